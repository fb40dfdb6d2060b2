// A logged-in connection to a real sshd over the real transport and socket
// layer, and a session run to its end on it.
#pragma once

#include <string>

#include "ssh/auth/userauth_service.h"
#include "ssh/channels/connection_service.h"
#include "recording_session.h"
#include "scripted_auth_ui.h"
#include "support/sshd_peer.h"
#include "transport_harness.h"

namespace sshtest {

class AuthSink : public sshtest::TransportSinkRecorder, public SSH2::IAuthenticatorUISource {
public:
    explicit AuthSink(AuthScript& script) : ui(new sshtest::ScriptedAuthenticatorUI(script)) {}
    ~AuthSink() override { ui->Release(); }
    SSH2::IAuthenticatorUI* GetAuthenticatorUI() override
    {
        ui->AddRef();
        return ui;
    }
    SSH2::IAuthenticatorUI* ui;
};

inline std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// One logged-in connection: the real transport with the real
// authentication service and the scripted prompts.
class Connection {
public:
    // `withSink`, when given, takes the place of a plain AuthSink (the
    // connection takes its reference).
    Connection(const twtest::SshdPeer& sshd, AuthScript& script, AuthSink* withSink = nullptr)
    {
        sshtest::TransportSettings settings;
        settings.host = sshd.host();
        settings.port = (uint16_t)sshd.port();
        run = new ClientRun(settings, ScriptedHostKeyPrompt::kAccept, 3);
        run->sink->Release();
        sink = withSink ? withSink : new AuthSink(script);
        run->sink = sink;
        run->transport->RegisterService("ssh-userauth", SSH2::CreateAuthenticationService);
        pump = dynamic_cast<SSH2::IPacketPump*>(run->transport);
        run->Connect();
    }
    ~Connection() { delete run; }

    bool WaitForLogin(int timeoutMs = 30000)
    {
        return twtest::PumpUntil([&] { return sink->disconnected || HasConnectionService(); }, timeoutMs) &&
               HasConnectionService();
    }
    bool HasConnectionService()
    {
        SSH2::Service* service = pump->GetService();
        bool yes = dynamic_cast<SSH2::ConnectionService*>(service) != nullptr;
        if (service)
            service->Release();
        return yes;
    }
    std::string Lines() const { return run->Lines(); }

    ClientRun* run;
    AuthSink* sink;
    SSH2::IPacketPump* pump;
};

// Runs one session to its end.
struct SessionRun {
    SessionRun() : owner(new SessionOwner), session(new RecordingSession) {}
    ~SessionRun()
    {
        session->Release();
        owner->Release();
    }
    bool RunOn(Connection& c, int timeoutMs = 60000)
    {
        if (!session->Open(c.pump, owner, nullptr))
            return false;
        return twtest::PumpUntil([&] { return owner->closed || c.sink->disconnected; }, timeoutMs) && owner->closed;
    }
    SessionOwner* owner;
    RecordingSession* session;
};

}  // namespace sshtest
