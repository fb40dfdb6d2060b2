// What the connection front end's tests share: a widget application, the
// runtime and the SSH library, a saved SFTP session in a throwaway
// configuration folder, an answerer that plays the user for each dialog as
// it appears, and one login of a session through the application's prompts.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/model/config_passphrase.h"
#include "connection/dialogs/login_dialog_forms.h"
#include "connection/prompts/authenticator_ui.h"
#include "net/select_socket.h"
#include "ssh/auth/userauth_service.h"
#include "ssh/channels/connection_service.h"
#include "ssh/transport/client_transport.h"
#include "config/model/session_config.h"
#include "config/model/session_database.h"
#include "protocols/modules/ssh_library_setup.h"
#include "protocols/sftp/sftp_config.h"
#include "ssh/library_startup.h"
#include "ssh/settings/ssh2_global_config.h"
#include "support/temp_dir.h"
#include "../config/model/config_folder.h"
#include "../foundation/qt_test_loop.h"
#include "../net/net_test_util.h"
#include "../protocols/protocol_test_support.h"
#include "../ssh/sshd_login.h"
#include "../ssh/transport_test_doubles.h"

namespace conntest {

inline void StartWidgetRuntime()
{
    static int argc = 1;
    static char name[] = "tw_connection_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QApplication(argc, argv);
    InstallLoginDialogForms();
    nettest::StartRuntime();
    static bool started = false;
    if (!started) {
        VReportMessageParams result;
        SSH2::Initialize(&result);
        started = true;
    }
}

// Plays the user: each modal window that appears is handed, once, to
// `answer` with its object name.
class DialogAnswerer {
public:
    using Answer = std::function<void(QWidget* dialog, const std::string& name)>;
    explicit DialogAnswerer(Answer answer) : m_answer(std::move(answer))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start(10);
    }
    std::vector<std::string> seen;

private:
    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal->property("tw_answered").toBool())
            return;
        modal->setProperty("tw_answered", true);
        std::string name = modal->objectName().toStdString();
        seen.push_back(name);
        m_answer(modal, name);
    }
    Answer m_answer;
    QTimer m_timer;
};

inline QAbstractButton* ButtonNamed(QWidget* dialog, const QString& text)
{
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
        // As shown: mnemonic marks dropped, "&&" read as "&".
        QString shown = button->text();
        shown.replace("&&", QChar(1)).remove('&').replace(QChar(1), '&');
        if (shown == text)
            return button;
    }
    return nullptr;
}

// A saved SFTP session "s" for 127.0.0.1:`port` in a folder of its own,
// with host keys kept in a folder of the test's.
class SavedSession {
public:
    SavedSession() : hostKeys_("hostkeys")
    {
        StartWidgetRuntime();
        twtest::RegisterFileTransferModules();
        ConfigPassphraseHolder::Instance().Reset();
        SetConfigPassphrase(L"cfg");
        ApplicationHookTable table;
        table.configRoot = &folder_.Root();
        SetApplicationHookTable(table);
        GetSSH2GlobalConfig()->m_hostKeyDatabase.SetValue(hostKeys_.path().c_str());
        GetSSH2GlobalConfig()->m_autoAcceptHostKeys.SetValue(false);
    }
    ~SavedSession()
    {
        session_.Reset();
        SetApplicationHookTable(ApplicationHookTable());
        ConfigPassphraseHolder::Instance().Reset();
    }

    // `extra` writes further keys of the session before it is loaded.
    SFTPConfig* Load(int port, const std::string& user, const char* methods = "password",
                     const std::function<void(VProfileKey&)>& extra = nullptr)
    {
        session_ = new SessionConfig();
        std::unique_ptr<VProfileKey> key = folder_.Session("s");
        key->SetString("Hostname", VString("127.0.0.1"));
        key->SetString("Username", VString(user.c_str()));
        key->SetString("SSH2 Authentications V2", VString(methods));
        key->SetDword("[SSH2] Port", uint32_t(port));
        if (extra)
            extra(*key);
        session_->Load(key.get());
        return dynamic_cast<SFTPConfig*>(session_->GetTransferConnectConfig());
    }
    // Saves a further SFTP session `name` for 127.0.0.1:`port` with its
    // password, reached through `firewall` when given.
    void Store(const char* name, int port, const std::string& user, const std::string& password,
               const char* firewall = nullptr)
    {
        VUnknownPointer<SessionConfig> session(new SessionConfig());
        std::unique_ptr<VProfileKey> key = folder_.Session(name);
        key->SetString("Hostname", VString("127.0.0.1"));
        key->SetString("Username", VString(user.c_str()));
        key->SetString("SSH2 Authentications V2", VString("password"));
        key->SetDword("[SSH2] Port", uint32_t(port));
        if (firewall)
            key->SetString("Firewall Name", VString(firewall));
        session->Load(key.get());
        dynamic_cast<SFTPConfig*>(session->GetTransferConnectConfig())->SetPassword(password.c_str());
        session->Save(key.get(), true);
    }
    // Writes the keys of a further session `name` as they are, unloaded.
    void StoreKeys(const char* name, const std::function<void(VProfileKey&)>& keys)
    {
        std::unique_ptr<VProfileKey> key = folder_.Session(name);
        keys(*key);
    }
    // The session Load made last.
    SessionConfig* Session() const { return session_.Get(); }
    // The saved session of that path, as the session database loads it.
    SessionConfig* Find(const char* name) { return SessionDatabase(folder_.Root()).LoadSession(name); }
    bool Save(SessionConfig& session) { return SessionDatabase(folder_.Root()).SaveSession(session); }

    // Writes the session back and answers the file's text.
    std::string SaveAndRead()
    {
        {
            std::unique_ptr<VProfileKey> key = folder_.Session("s");
            session_->Save(key.get(), true);
        }
        return folder_.Read("Sessions/s.ini");
    }
    std::string HostKeyIndex() const { return twtest::ReadFileContents(hostKeys_.File("HostKeyDB.txt")); }
    const twtest::TempDir& hostKeys() const { return hostKeys_; }

private:
    twtest::ConfigFolder folder_;
    twtest::TempDir hostKeys_;
    VUnknownPointer<SessionConfig> session_;
};

struct Login {
    bool loggedIn = false;
    uint32_t disconnectCode = 0;
    std::vector<std::string> debugLines;
};

// One connection of the session's configuration, with the application's
// prompts installed, until it logged in or ended.
inline Login Connect(SshSessionConfig* config)
{
    VUnknownPointer<SSH2::ITransport> transport(SSH2::CreateClientTransport(nullptr));
    transport->RegisterService("ssh-userauth", SSH2::CreateAuthenticationService);
    EXPECT_TRUE(AttachAuthenticatorUI(transport.Get(), config, 1));
    VUnknownPointer<sshtest::TransportSinkRecorder> sink(new sshtest::TransportSinkRecorder);
    VUnknownPointer<ISocket> socket(config->CreateSocket(config, nullptr));
    transport->Connect(socket.Get(), sink.Get(), config);
    SSH2::IPacketPump* pump = QueryHeldInterface<SSH2::IPacketPump>(transport.Get(), SSH2::IID_IPacketPump);
    Login result;
    twtest::PumpUntil([&] { return sink->disconnected || sshtest::HasConnectionService(pump); }, 30000);
    result.loggedIn = sshtest::HasConnectionService(pump);
    result.disconnectCode = sink->disconnectCode;
    result.debugLines = sink->debugLines;
    transport->Close(true);
    twtest::PumpUntil([&] { return sink->disconnected; }, 5000);
    return result;
}

inline int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

inline bool HasLine(const Login& login, const std::string& text)
{
    for (const std::string& line : login.debugLines)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

}  // namespace conntest
