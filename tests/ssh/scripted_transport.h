// A client transport over a scripted socket: the caller hands it the
// server's bytes and drains the deferred procedures between reads. Free of
// the test framework, for the tests and the transport fuzz target alike.
#pragma once

#include <algorithm>
#include <string>

#include "foundation/runtime/dispatcher.h"
#include "net/scripted_socket.h"
#include "ssh/transport/client_transport.h"
#include "ssh/transport/service_map.h"
#include "transport_test_doubles.h"

namespace sshtest {

class ScriptedTransportRun {
public:
    // The library and the global dispatcher must run already. The login
    // stand-in answers "ssh-userauth"; host keys are accepted.
    explicit ScriptedTransportRun(const TransportSettings& settings)
        : ScriptedTransportRun(new PlainTransportConfig(settings))
    {
    }
    // `made` (a new reference) stands in for the session's configuration;
    // with `globalLogin` the stand-in is found in the process's map of
    // services, as the programs register theirs, instead of the transport's.
    explicit ScriptedTransportRun(PlainTransportConfig* made, bool globalLogin = false)
        : globalLogin(globalLogin),
          config(made),
          prompt(new ScriptedHostKeyPrompt(ScriptedHostKeyPrompt::kAccept)),
          sink(new TransportSinkRecorder()),
          socket(new nettest::ScriptedSocket()),
          transport(SSH2::CreateClientTransport(nullptr))
    {
        socket->peerAddress = "192.0.2.1";
        socket->deferWrites = true;
        Current() = this;
        if (globalLogin)
            SSH2::RegisterGlobalService("ssh-userauth", CreateLogin);
        else
            transport->RegisterService("ssh-userauth", CreateLogin);
        transport->SetHostKeyVerifier(static_cast<SSH2::IHostKeyVerifier*>(prompt));
        transport->Connect(socket, sink, config);
        RunDeferred();
    }
    ~ScriptedTransportRun()
    {
        // The server's bytes are all there is: its end of the stream follows.
        if (!socket->reads.empty())
            socket->Feed(std::string());
        RunDeferred();
        transport->Close(true);
        RunDeferred();
        transport.Reset();
        RunDeferred();
        socket->CompleteWrites();
        login.Reset();
        socket.Reset();
        config.Reset();
        prompt.Reset();
        sink.Reset();
        if (globalLogin)
            SSH2::UnregisterGlobalService("ssh-userauth");
        Current() = nullptr;
    }
    ScriptedTransportRun(const ScriptedTransportRun&) = delete;
    ScriptedTransportRun& operator=(const ScriptedTransportRun&) = delete;

    // The bytes in reads of `piece` bytes, while the transport reads and
    // the connection lasts.
    void Feed(const std::string& bytes, size_t piece)
    {
        for (size_t at = 0; at < bytes.size() && !socket->reads.empty() && !sink->disconnected; at += piece) {
            socket->Feed(bytes.substr(at, std::min(piece, bytes.size() - at)));
            RunDeferred();
        }
    }

    // Write completions and deferred procedures, until neither is left.
    void RunDeferred() { nettest::RunDeferred(socket); }

    const bool globalLogin;
    VUnknownPointer<PlainTransportConfig> config;
    VUnknownPointer<ScriptedHostKeyPrompt> prompt;
    VUnknownPointer<TransportSinkRecorder> sink;
    VUnknownPointer<nettest::ScriptedSocket> socket;
    VUnknownPointer<SSH2::ITransport> transport;
    VUnknownPointer<LoginStandIn> login;  // once the service started

private:
    static ScriptedTransportRun*& Current()
    {
        static ScriptedTransportRun* current = nullptr;
        return current;
    }
    static SSH2::Service* CreateLogin(const char*, SSH2::IPacketPump* pump)
    {
        LoginStandIn* service = new LoginStandIn(pump, "fuzz", "");
        service->AddRef();   // the run keeps one
        Current()->login = service;
        return service;
    }
};

}  // namespace sshtest
