// The firewall questions asked while an SFTP session connects through dante
// (SOCKS5 with user name and password) to sshd: what they show, what the
// configuration folder keeps, and Cancel.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <string>
#include <vector>

#include "config/model/config_passphrase.h"
#include "config/model/firewall_config.h"
#include "config/model/session_config.h"
#include "net/net_status.h"
#include "net/net_test_util.h"
#include "protocols/modules/ssh_library_setup.h"
#include "protocols/sftp/sftp_config.h"
#include "support/dante_peer.h"
#include "support/sshd_peer.h"
#include "config_test_support.h"
#include "widgets/widget_test_support.h"
#include "options/firewall/firewall_runners.h"

namespace {

using nettest::RecordingSink;

// Lets a real connection bring up the firewall prompts: Answering installs a callback that fills
// in or cancels the dialogs, then runs Connect, which loads a session from the folder, opens its
// socket chain and waits for the connect status. The tests compare that status, the recorded
// prompts and the text of dante.ini. PutEntry comes before a connection that is meant to ask, as
// it writes the entry without credentials. Hook table, prompts and passphrase outlive a test, so
// they are set up and put back around it.
std::string Hex(int value)
{
    char text[16];
    // Eight digits padded with zeros, as the D: line of the entry gets them: port 1080 becomes
    // 00000438.
    snprintf(text, sizeof text, "%08x", unsigned(value));
    return text;
}

// What one question showed.
struct Asked {
    std::string title;
    QWidget* parent = nullptr;
    // Stays false for a cancelled question, which is recorded before the boxes are looked at.
    bool saveShown = false;
};

class FirewallPromptsPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        twtest::App();
        nettest::StartRuntime();
        twtest::RegisterFileTransferModules();
        ConfigPassphraseHolder::Instance().Reset();
        SetConfigPassphrase(L"cfg");
        ApplicationHookTable table;
        table.configRoot = &folder_.Root();
        SetApplicationHookTable(table);
        InstallFirewallDialogs();
    }
    void TearDown() override
    {
        // folder_ is destroyed after TearDown, so the hook table must drop the pointer to its root
        // here.
        SetFirewallPrompts(FirewallPrompts());
        SetApplicationHookTable(ApplicationHookTable());
        ConfigPassphraseHolder::Instance().Reset();
    }

    // Connects the session through its firewall; the connect status.
    uint32_t Connect(int sshPort, QWidget* window)
    {
        VUnknownPointer<SessionConfig> session(new SessionConfig());
        std::unique_ptr<VProfileKey> key(new VProfileKey(folder_.Root(), "Sessions/s", 0));
        key->SetString("Hostname", VString("127.0.0.1"));
        key->SetString("Firewall Name", VString("dante"));
        key->SetDword("[SSH2] Port", uint32_t(sshPort));
        session->Load(key.get());
        // The key is released before connecting; the session has loaded its values by then.
        key.reset();
        session->SetParentWindow(window);
        auto* config = dynamic_cast<SFTPConfig*>(session->GetTransferConnectConfig());
        EXPECT_NE(config, nullptr);
        // A fatal gtest assertion needs a void function, so the null case returns by hand.
        // 0xFFFFFFFF means that no connect status came: no config, no socket or no answer within
        // the wait.
        if (!config)
            return 0xFFFFFFFF;
        ISocket* chain = config->CreateSocket(config, nullptr);
        if (!chain)
            return 0xFFFFFFFF;
        VString host;
        uint16_t port = 0;
        config->GetHostAndPort(&host, &port);
        RecordingSink* sink = new RecordingSink();
        chain->SetSink(sink);
        chain->ConnectByName(0, host.GetString(), port, nullptr);
        uint32_t status = sink->WaitFor("connect", 1, 20000) ? sink->ConnectStatus() : 0xFFFFFFFF;
        // The status has been copied out, so the chain can close and go; the sink it was given is
        // released after it.
        chain->Close();
        chain->Release();
        sink->Release();
        return status;
    }

    // Answers each question with the account (or cancels), the save boxes
    // set as given; records what was asked.
    std::vector<Asked> Answering(const twtest::DantePeer& dante, bool save, bool cancel,
                                 const std::function<uint32_t()>& run, uint32_t& status)
    {
        std::vector<Asked> asked;
        // The watch exists before run() starts and lasts until this function returns, so it
        // catches the prompts that open while the connection is being made.
        twtest::ModalWatch answer([&](QDialog* d) {
            Asked a;
            a.title = d->windowTitle().toStdString();
            a.parent = d->parentWidget();
            if (cancel) {
                d->reject();
                asked.push_back(a);
                return;
            }
            if (auto* edit = d->findChild<QLineEdit*>("peditUsername"))
                QTest::keyClicks(edit, QString::fromStdString(dante.user()));
            if (auto* edit = d->findChild<QLineEdit*>("peditPassword"))
                QTest::keyClicks(edit, QString::fromStdString(dante.password()));
            for (QCheckBox* box : d->findChildren<QCheckBox*>()) {
                a.saveShown = !box->isHidden();
                box->setChecked(save);
            }
            // Recorded before the click, which closes the dialog and lets the connection go on.
            asked.push_back(a);
            d->findChild<QDialogButtonBox*>("pbtnOkCancel")->button(QDialogButtonBox::Ok)->click();
        });
        status = run();
        return asked;
    }

    std::string Ini() { return folder_.Read("Firewalls/dante.ini"); }
    // The store opened afresh, also for the runners.
    void Reopen()
    {
        folder_.Open();
        ApplicationHookTable table = GetApplicationHookTable();
        table.configRoot = &folder_.Root();
        SetApplicationHookTable(table);
    }
    // A SOCKS5 user and password entry on dante, without credentials.
    void PutEntry(const twtest::DantePeer& dante)
    {
        // Without user and password lines the next connection has to ask for both; writing the
        // file again also drops credentials saved earlier.
        folder_.Put("Firewalls/dante.ini", "S:\"Firewall Type\"=SOCKSv5_USERPASS\nS:\"Firewall Address\"=127.0.0.1\n"
                                           "D:\"Firewall Port\"=" + Hex(dante.port()) + "\n");
        Reopen();
    }

    twtest::ConfigFolder folder_;
};

TEST_F(FirewallPromptsPeer, AsksOverTheConnectingWindowAndSavesOnlyOnRequest)
{
    twtest::SshdPeer sshd;
    TW_START_PEER_OR_SKIP(sshd);
    twtest::DantePeer::Options options;
    options.usernameAuth = true;
    twtest::DantePeer dante(options);
    TW_START_PEER_OR_SKIP(dante);
    QWidget window;
    window.setObjectName("connectingWindow");

    struct Case {
        const char* name;
        bool save;
    } cases[] = {{"NotSaved", false}, {"Saved", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PutEntry(dante);
        uint32_t status = 0;
        std::vector<Asked> asked =
            Answering(dante, c.save, false, [&] { return Connect(sshd.port(), &window); }, status);
        EXPECT_EQ(status, 0u);
        // A fatal check, since the elements are read by index next.
        ASSERT_EQ(asked.size(), 2u);
        EXPECT_EQ(asked[0].title, "Enter Firewall Username");
        EXPECT_EQ(asked[1].title, "Enter Firewall Password");
        EXPECT_EQ(asked[0].parent, &window);
        EXPECT_EQ(asked[1].parent, &window);
        EXPECT_TRUE(asked[1].saveShown);
        const std::string ini = Ini();
        EXPECT_EQ(ini.find("S:\"Firewall User\"=" + dante.user()) != std::string::npos, c.save) << ini;
        EXPECT_EQ(ini.find("S:\"Firewall Password V2\"=02:") != std::string::npos, c.save) << ini;
        EXPECT_EQ(ini.find(dante.password()), std::string::npos) << ini;
        if (c.save) {
            // The new session reads the entry from the reopened folder, so no prompt at all, with
            // status 0, shows that both saved values were read back and worked.
            Reopen();
            asked = Answering(dante, false, false, [&] { return Connect(sshd.port(), &window); }, status);
            EXPECT_EQ(status, 0u);
            EXPECT_TRUE(asked.empty());
        }
    }
}

TEST_F(FirewallPromptsPeer, WithoutThePassphraseNoSaveBoxAndCancelEndsTheAttempt)
{
    twtest::SshdPeer sshd;
    TW_START_PEER_OR_SKIP(sshd);
    twtest::DantePeer::Options options;
    options.usernameAuth = true;
    twtest::DantePeer dante(options);
    TW_START_PEER_OR_SKIP(dante);
    PutEntry(dante);
    ASSERT_TRUE(SetConfigPassphraseUnavailable(1));
    QWidget window;
    uint32_t status = 0;
    // The callback ticks the save box even though it is hidden, so this also shows that the
    // password is held back from the file when the box is set.
    std::vector<Asked> asked = Answering(dante, true, false, [&] { return Connect(sshd.port(), &window); }, status);
    EXPECT_EQ(status, 0u);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_FALSE(asked[1].saveShown);
    // The user name may be saved; the password cannot be.
    const std::string ini = Ini();
    EXPECT_NE(ini.find("S:\"Firewall User\"=" + dante.user()), std::string::npos) << ini;
    EXPECT_EQ(ini.find("Firewall Password V2\"=02:"), std::string::npos) << ini;

    // The first connection saved the user name. Writing the entry again removes it, so the user
    // name question comes back for the cancel case.
    PutEntry(dante);
    asked = Answering(dante, false, true, [&] { return Connect(sshd.port(), &window); }, status);
    EXPECT_EQ(status, kStatusFirewallCancelled);
    // Cancel at the user name ends the attempt, so the password is not asked.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Enter Firewall Username");
}

}  // namespace
