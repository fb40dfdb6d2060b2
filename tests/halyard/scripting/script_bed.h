// A local-shell session with its script end, and scripts written into a
// temporary folder and run on their own threads.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "../connection/connection_test_support.h"
#include "halyard/scripting/python_engine.h"
#include "halyard/scripting/script_session.h"
#include "session/session_bed.h"
#include "protocols/protocol_test_support.h"
#include "protocols/ssh2/ssh2_config.h"
#include "support/sshd_peer.h"
#include "support/temp_dir.h"

namespace twtest {

class ScriptBed {
public:
    // A local shell, or the session of `config` when given.
    explicit ScriptBed(SessionConfig* config = nullptr) : dir_("tw-script"), home_("tw-script-home")
    {
        static std::string s_home;
        s_home = home_.path();
        Halyard::LocalStream::SetAccountLookup([](Halyard::LocalAccount& account) {
            account.shell = "/bin/sh";
            account.home = s_home;
            return true;
        });
        if (config) {
            config->AddRef();
            config_ = config;
        } else {
            config_ = NewSessionConfig("Local Shell");
        }
        session = new BedSession(config_.Get());
        EXPECT_TRUE(Halyard::StartPython());
        script.reset(new Halyard::ScriptSession(session));
        script->SetEndedHandler([this](const VReportMessageParams& report) {
            ended = true;
            VReportMessageParams copy(report);
            code = copy.GetCode();
            this->report = code ? copy.GetTextNoNewline() : "";
        });
    }
    ~ScriptBed()
    {
        script.reset();
        EndSession(session);
        Halyard::LocalStream::SetAccountLookup(nullptr);
    }
    bool Connect() { return StartConnect() && session->WaitState(Halyard::kStateConnected); }
    bool StartConnect()
    {
        VReportMessageParams report;
        return session->Connect(report);
    }
    std::string Write(const std::string& name, const std::string& text) { return dir_.Write(name, text); }
    std::string Path(const std::string& name) { return dir_.File(name); }
    // Starts the script without waiting for its end.
    bool Start(const std::string& text, const std::string& name = "s.py")
    {
        ended = false;
        path = Write(name, text);
        VReportMessageParams error;
        return script->RunScript(path, error);
    }
    // Runs the script to its end; false when it did not end in time.
    bool Run(const std::string& text, int ms = 30000, const std::string& name = "s.py")
    {
        return Start(text, name) && WaitEnd(ms);
    }
    bool WaitEnd(int ms = 30000)
    {
        return PumpUntil([&] { return ended; }, ms);
    }

    BedSession* session = nullptr;
    std::unique_ptr<Halyard::ScriptSession> script;
    bool ended = false;
    uint32_t code = 0;
    std::string report, path;

private:
    TempDir dir_, home_;
    VUnknownPointer<SessionConfig> config_;
};

// A script that writes its findings to the bed's file "result"; err(f)
// answers the ScriptError that f raises as its code and text.
inline std::string ResultScript(ScriptBed& bed, const std::string& body)
{
    return "out = open('" + bed.Path("result") + "', 'w')\n"
           "def err(f):\n"
           "    try:\n"
           "        f()\n"
           "        return 'no error'\n"
           "    except ScriptError as e:\n"
           "        return '%x %s' % (e.errorCode, str(e).strip())\n" +
           body;
}

// The configuration of an SSH2 session to sshd that logs in with the peer's
// client key, stored through `saved` (which keeps it).
inline SessionConfig* KeyLoginSession(conntest::SavedSession& saved, SshdPeer& sshd)
{
    RegisterTerminalProtocols();
    RegisterTerminalSshModules();
    std::string keyPath = sshd.clientKeyPath();
    saved.Load(sshd.port(), sshd.user(), "publickey", [&](VProfileKey& k) {
        k.SetDword("Use Global Public Key", 0);
        k.SetString("Identity Filename", VString(keyPath.c_str()));
    });
    GetSSH2GlobalConfig()->m_autoAcceptHostKeys.SetValue(true);
    return saved.Session();
}

}  // namespace twtest
