// One connection to a real sshd over the real transport and socket layer,
// logged in by the real authentication service with scripted prompts.
#pragma once

#include <string>

#include "ssh/auth/userauth_service.h"
#include "ssh/channels/connection_service.h"
#include "recording_session.h"
#include "scripted_auth_ui.h"
#include "support/sshd_peer.h"
#include "transport_harness.h"

namespace sshtest {

class AuthSink : public TransportSinkRecorder, public SSH2::IAuthenticatorUISource {
public:
    explicit AuthSink(AuthScript& script) : ui(new ScriptedAuthenticatorUI(script)) {}
    uint32_t QueryInterface(const IID& iid, void** out) override
    {
        void* p = iid == SSH2::IID_IAuthenticatorUISource ? static_cast<SSH2::IAuthenticatorUISource*>(this) : nullptr;
        return AnswerQueryInterface(this, p, out);
    }
    SSH2::IAuthenticatorUI* GetAuthenticatorUI() override { return AddRefPointer(ui.Get()).Detach(); }
    VUnknownPointer<SSH2::IAuthenticatorUI> ui;
};

inline std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// Puts a login sink answering from `script` in place of the run's recorder
// and lets the real authentication service log in; the run holds the sink.
inline AuthSink* UseScriptedLogin(ClientRun& run, AuthScript& script)
{
    AuthSink* sink = new AuthSink(script);
    run.sink = sink;
    run.transport->RegisterService("ssh-userauth", SSH2::CreateAuthenticationService);
    return sink;
}

// True once the login has finished and the connection service runs.
inline bool HasConnectionService(SSH2::IPacketPump* pump)
{
    return VUnknownPointer<SSH2::ConnectionService>(SSH2::GetConnectionService(pump)).Get() != nullptr;
}

class Connection {
public:
    // With `connect` false the caller may change run's configuration first
    // and then calls run->Connect().
    Connection(const twtest::SshdPeer& sshd, AuthScript& script, int debugLevel = 3,
               TransportSettings settings = TransportSettings(), bool connect = true)
    {
        settings.host = sshd.host();
        settings.port = (uint16_t)sshd.port();
        run = new ClientRun(settings, ScriptedHostKeyPrompt::kAccept, debugLevel);
        sink = UseScriptedLogin(*run, script);
        pump = QueryHeldInterface<SSH2::IPacketPump>(run->transport, SSH2::IID_IPacketPump);
        if (connect)
            run->Connect();
    }
    ~Connection() { delete run; }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool WaitForLogin(int timeoutMs = 30000)
    {
        return twtest::PumpUntil([&] { return sink->disconnected || HasConnectionService(); }, timeoutMs) &&
               HasConnectionService();
    }
    bool HasConnectionService() { return sshtest::HasConnectionService(pump); }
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
        session.Reset();
        owner.Reset();
    }
    bool RunOn(Connection& c, int timeoutMs = 60000)
    {
        if (!session->Open(c.pump, owner, nullptr))
            return false;
        return twtest::PumpUntil([&] { return owner->closed || c.sink->disconnected; }, timeoutMs) && owner->closed;
    }
    VUnknownPointer<SessionOwner> owner;
    VUnknownPointer<RecordingSession> session;
};

}  // namespace sshtest
