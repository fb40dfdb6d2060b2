// Runs one client transport over the real socket layer until the login
// stand-in has its answer or the connection ends.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../foundation/qt_test_loop.h"
#include "foundation/runtime/dispatcher.h"
#include "foundation/runtime/qt_selector.h"
#include "foundation/runtime/resolver.h"
#include "net/select_socket.h"
#include "ssh/transport/client_transport.h"
#include "ssh/library_startup.h"
#include "transport_test_doubles.h"

namespace sshtest {

// Qt application, dispatcher, resolver and the SSH library, once.
inline void StartTransportRuntime()
{
    twtest::QtApp();
    if (!GetDeferredProcedureDispatcher())
        CreateDeferredProcedureDispatcher();
    if (!GetProcessResolver())
        StartProcessResolver();
    static bool started = false;
    if (!started) {
        VReportMessageParams result;
        SSH2::Initialize(&result);
        started = true;
    }
}

struct LoginScript {
    std::string user;
    std::string password;  // empty: the "none" method
};

inline LoginScript& CurrentLogin()
{
    static LoginScript script;
    return script;
}

inline LoginStandIn*& LastLogin()
{
    static LoginStandIn* last = nullptr;
    return last;
}

inline SSH2::Service* CreateLoginStandIn(const char*, SSH2::IPacketPump* pump)
{
    LoginStandIn* service = new LoginStandIn(pump, CurrentLogin().user, CurrentLogin().password);
    LastLogin() = service;
    service->AddRef();  // the test keeps one
    return service;
}

// The lengths of the writes the transport hands the socket.
class WriteCountingSocket : public VSelectSocket {
public:
    WriteCountingSocket() : VSelectSocket(GetQtSelector()) {}
    void Write(uint32_t cookie, IBuffer* buffer) override
    {
        lengths.push_back(buffer->GetDataLength());
        VSelectSocket::Write(cookie, buffer);
    }
    bool WriteNow(uint32_t cookie, IBuffer* buffer) override
    {
        lengths.push_back(buffer->GetDataLength());
        return VSelectSocket::WriteNow(cookie, buffer);
    }
    std::vector<uint32_t> lengths;
};

class ClientRun {
public:
    ClientRun(const TransportSettings& settings, ScriptedHostKeyPrompt::Answer answer, int debugLevel = 3)
        : config(new PlainTransportConfig(settings)),
          prompt(new ScriptedHostKeyPrompt(answer)),
          sink(new TransportSinkRecorder())
    {
        StartTransportRuntime();
        LastLogin() = nullptr;
        transport = SSH2::CreateClientTransport(nullptr);
        transport->RegisterService("ssh-userauth", CreateLoginStandIn);
        transport->SetHostKeyVerifier(static_cast<SSH2::IHostKeyVerifier*>(prompt));
        QueryHeldInterface<SSH2::IDebugControl>(transport, SSH2::IID_IDebugControl)->SetDebugLevel(debugLevel);
    }
    ~ClientRun()
    {
        if (transport) {
            transport->Close(true);
            twtest::PumpUntil([&] { return sink->disconnected; }, 3000);
            transport.Reset();
        }
        if (LastLogin())
            LastLogin()->Release();
        LastLogin() = nullptr;
        config.Reset();
        prompt.Reset();
        sink.Reset();
    }

    // Over `socket` when one is given (a test's own, counting its writes).
    void Connect(VSelectSocket* socket = nullptr)
    {
        VUnknownPointer<VSelectSocket> own = socket ? AddRefPointer(socket)
                                                    : VUnknownPointer<VSelectSocket>(new VSelectSocket(GetQtSelector()));
        transport->Connect(own, sink, config);
    }

    // Until the stand-in has `answers` answers or the connection ended.
    bool WaitForLogin(size_t answers = 1, int timeoutMs = 30000)
    {
        twtest::PumpUntil(
            [&] { return sink->disconnected || (LastLogin() && LastLogin()->answers.size() >= answers); },
            timeoutMs);
        return LastLogin() && LastLogin()->answers.size() >= answers;
    }
    bool WaitForEnd(int timeoutMs = 20000)
    {
        return twtest::PumpUntil([&] { return sink->disconnected; }, timeoutMs);
    }
    std::string Lines() const
    {
        std::string all;
        for (const std::string& line : sink->debugLines)
            all += line + "\n";
        return all;
    }

    VUnknownPointer<PlainTransportConfig> config;
    VUnknownPointer<ScriptedHostKeyPrompt> prompt;
    VUnknownPointer<TransportSinkRecorder> sink;
    VUnknownPointer<SSH2::ITransport> transport;
};

}  // namespace sshtest
