// Forwards added on the "Port Forwarding" page, saved and read back, used by
// the SSH library's forwarding against sshd: a fixed forward to a socat
// echo, and a dynamic one that a SOCKS5 client goes through to the same echo.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <string>

#include "config_test_support.h"
#include "forward_test_support.h"
#include "forwarding/forwarding_test_support.h"
#include "ssh/forwarding/port_forward_manager.h"
#include "ssh/forwarding/tcp_channel.h"
#include "ssh/settings/ssh2_common_session_config.h"
#include "support/socat_peer.h"
#include "options/forwarding/port_forward_pages.h"

using namespace SSH2;

namespace {

// Fills the dialog: texts typed, boxes clicked, then OK.
void Answer(std::unique_ptr<twtest::ModalWatch>& watch, std::vector<std::pair<const char*, std::string>> fields)
{
    watch = std::make_unique<twtest::ModalWatch>([fields](QDialog* d) {
        for (const auto& field : fields) {
            if (auto* box = d->findChild<QCheckBox*>(field.first)) {
                box->click();
                continue;
            }
            auto* edit = d->findChild<QLineEdit*>(field.first);
            ASSERT_NE(edit, nullptr) << field.first;
            edit->setFocus();
            QTest::keyClicks(edit, QString::fromStdString(field.second));
        }
        d->findChild<QDialogButtonBox*>("pboxOkCancel")->button(QDialogButtonBox::Ok)->click();
    });
}

std::string Port16(int port)
{
    return std::string(1, char((port >> 8) & 0xFF)) + std::string(1, char(port & 0xFF));
}

TEST(ForwardThroughTheEngine, PageForwardsCarryBytesThroughSshd)
{
    twtest::App();
    twtest::SocatPeer echo;
    TW_START_PEER_OR_SKIP(echo);
    twtest::SshdPeer sshd;
    TW_START_PEER_OR_SKIP(sshd);
    if (sshd.password().empty())
        TW_SKIP_WITHOUT_PEER("no password user (not running as root)");
    const int fixedPort = twtest::FreeLoopbackPort();
    int socksPort = twtest::FreeLoopbackPort();
    while (socksPort == fixedPort)
        socksPort = twtest::FreeLoopbackPort();

    // Added on the page, through its window.
    twtest::ConfigFolder folder;
    {
        VUnknownPointer<SSH2CommonSessionConfig> edited(new SSH2CommonSessionConfig());
        {
            SessionPortForwardGeneralPage page(&edited->GetPortForwardTable(), nullptr);
            std::unique_ptr<twtest::ModalWatch> watch;
            // Set, not typed: typing the local port would copy it into the
            // destination port.
            watch = std::make_unique<twtest::ModalWatch>([&](QDialog* d) {
                d->findChild<QLineEdit*>("peditName")->setText("echo");
                d->findChild<QCheckBox*>("pchkUseBindAddress")->click();
                d->findChild<QLineEdit*>("peditBindAddress")->setText("127.0.0.1");
                d->findChild<QLineEdit*>("peditLocalPort")->setText(QString::number(fixedPort));
                d->findChild<QCheckBox*>("pchkHost")->click();
                d->findChild<QLineEdit*>("peditHostname")->setText("127.0.0.1");
                d->findChild<QLineEdit*>("peditRemotePort")->setText(QString::number(echo.port()));
                d->findChild<QDialogButtonBox*>("pboxOkCancel")->button(QDialogButtonBox::Ok)->click();
            });
            page.findChild<QPushButton*>("pbtnAdd")->click();
            Answer(watch, {{"peditName", "socks"}, {"pchkDynamicForward", ""},
                           {"peditLocalPort", std::to_string(socksPort)}});
            page.findChild<QPushButton*>("pbtnAdd")->click();
        }
        ASSERT_EQ(edited->GetPortForwardTable().Entries().GetCount(), 2u);
        VProfileKey key(folder.Root(), "Sessions/s", kProfileKeyCreate);
        edited->Save(&key, true);
    }
    const std::string ini = folder.Read("Sessions/s.ini");
    EXPECT_NE(ini.find("Port Forward Table V2"), std::string::npos) << ini;
    folder.Open();
    VUnknownPointer<SSH2CommonSessionConfig> stored(new SSH2CommonSessionConfig());
    {
        VProfileKey key(folder.Root(), "Sessions/s", 0);
        stored->Load(&key);
    }
    ASSERT_EQ(stored->GetPortForwardTable().Entries().GetCount(), 2u);

    // Used by a connection to sshd.
    sshtest::AuthScript script;
    script.user = sshtest::Wide(sshd.user());
    script.passwords = {sshtest::Wide(sshd.password())};
    sshtest::Connection c(sshd, script, 3, sshtest::TransportSettings(), false);
    auto* sink = new sshtest::ForwardingAuthSink(script);
    c.run->sink = sink;
    c.sink = sink;
    c.run->Connect();
    ASSERT_TRUE(c.WaitForLogin()) << c.sink->disconnectText << c.Lines() << sshd.Log();
    VUnknownPointer<sshtest::RecordingForwardClient> client(new sshtest::RecordingForwardClient);
    VUnknownPointer<PortForwardManager> manager(static_cast<PortForwardManager*>(
        CreatePortForwardManager(c.pump, static_cast<IForwardingConfig*>(stored.Get()), client)));
    sink->source->manager = manager;
    manager->SyncLocalForwards();
    EXPECT_TRUE(manager->IsLocalForwardActive("echo")) << client->All();
    EXPECT_TRUE(manager->IsLocalForwardActive("socks")) << client->All();

    const std::string data = sshtest::Bytes(64 * 1024, 7);
    {
        sshtest::TcpClientRun run("127.0.0.1", fixedPort, data);
        ASSERT_TRUE(twtest::PumpUntil([&] { return run.done.load(); }, 60000)) << client->All();
        EXPECT_FALSE(run.connectFailed);
        EXPECT_TRUE(run.output == data) << run.output.size();
    }
    {
        const std::string request = std::string("\x05\x01\x00", 3) + std::string("\x05\x01\x00\x01\x7f\x00\x00\x01", 8) +
                                    Port16(echo.port()) + "hello through socks";
        sshtest::TcpClientRun run("127.0.0.1", socksPort, request);
        ASSERT_TRUE(twtest::PumpUntil([&] { return run.done.load(); }, 60000)) << client->All();
        EXPECT_FALSE(run.connectFailed);
        ASSERT_GE(run.output.size(), 12u) << run.output;
        EXPECT_EQ(run.output.substr(0, 4), std::string("\x05\x00\x05\x00", 4));
        EXPECT_EQ(run.output.substr(12), "hello through socks");
    }
    manager->StopLocalForwards();
    sink->source->manager = nullptr;
    manager.Reset();
}

}  // namespace
