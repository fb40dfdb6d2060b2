// The owner of an SSH1 client transport in the tests and the fuzz target:
// its sink records what the transport reports, offers scripted prompts and
// opens the session once the connection is ready, as the application's
// connection object does.
#pragma once

#include <functional>

#include "recording_session.h"
#include "ssh/forwarding/forwarding_interfaces.h"
#include "scripted_auth_ui.h"
#include "transport_test_doubles.h"

namespace sshtest {

class Ssh1Owner : public sshtest::TransportSinkRecorder, public SSH2::IAuthenticatorUISource {
public:
    explicit Ssh1Owner(sshtest::AuthScript& script)
        : ui(new sshtest::ScriptedAuthenticatorUI(script)), owner(new sshtest::SessionOwner),
          session(new sshtest::RecordingSession)
    {
    }
    ~Ssh1Owner() override
    {
        ui->Release();
        owner->Release();
        session->Release();
    }
    uint32_t QueryInterface(const IID& iid, void** out) override
    {
        if (iid == SSH2::IID_IAuthenticatorUISource)
            return AnswerQueryInterface(this, static_cast<SSH2::IAuthenticatorUISource*>(this), out);
        if (iid == SSH2::IID_IPortForwardManagerSource && forwarding)
            return AnswerQueryInterface(forwarding, forwarding, out);
        return TransportSinkRecorder::QueryInterface(iid, out);
    }
    SSH2::IAuthenticatorUI* GetAuthenticatorUI() override
    {
        ui->AddRef();
        return ui;
    }
    void OnConnected() override
    {
        TransportSinkRecorder::OnConnected();
        // SSH1 servers take forward requests only before the command starts.
        if (beforeSession)
            beforeSession();
        if (pump)
            sessionOpened = session->Open(pump, owner, nullptr);
        if (onConnected)
            onConnected();
    }

    SSH2::IAuthenticatorUI* ui;
    sshtest::SessionOwner* owner;
    sshtest::RecordingSession* session;
    SSH2::IPacketPump* pump = nullptr;
    // Finds the port-forward manager for the channel factories; not held.
    SSH2::IPortForwardManagerSource* forwarding = nullptr;
    bool sessionOpened = false;
    std::function<void()> beforeSession, onConnected;
};

}  // namespace sshtest
