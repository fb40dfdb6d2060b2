// The host keys page over a folder that the SFTP client filled itself: two
// real sshd servers, each key accepted and saved at the front end's
// host-key prompt, then listed by the page, and a second login silent.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTreeWidget>

#include <memory>
#include <string>
#include <vector>

#include "connection/connection_test_support.h"
#include "key_tool_support.h"
#include "screenshot_support.h"
#include "ssh/keyfiles/key_file.h"
#include "ssh/keys/host_key_db.h"
#include "ssh/keys/key_model.h"
#include "support/sshd_peer.h"
#include "options/key_tools/host_keys_page.h"

namespace {

// Writes the text to a file first, because the reader used here opens a path, and returns the
// first key found in it. The answer is null if the file does not open as a key store or has no
// entry. The caller owns the key, and every call uses the same name, server.pub.
std::unique_ptr<SSH2::PublicKey> PublicKeyFromText(const twtest::TempDir& dir, const std::string& text)
{
    const std::string path = dir.Write("server.pub", text, 0644);
    VReportMessageParams error;
    VUnknownPointer<SSH2::KeyStore> store(SSH2::OpenKeyFile(path.c_str(), error, false));
    // The null test has to come first, and MoveNext has to run before GetPublicKey, which reads
    // the entry it moved to.
    if (!store || !store->MoveNext())
        return nullptr;
    return std::unique_ptr<SSH2::PublicKey>(store->GetPublicKey());
}

class HostKeysFromSshd : public ::testing::Test {
protected:
    void SetUp() override
    {
        TW_START_PEER_OR_SKIP(first_);
        TW_START_PEER_OR_SKIP(second_);
        // Both logins set the peer's password on the session, so without one there is nothing to
        // log in with and the case is skipped.
        if (first_.password().empty())
            TW_SKIP_WITHOUT_PEER("the password account needs root");
    }
    // Logs in to both servers, saving each key at the prompt.
    void AcceptAndSaveBoth()
    {
        for (twtest::SshdPeer* sshd : {&first_, &second_}) {
            SFTPConfig* config = saved_.Load(sshd->port(), sshd->user());
            config->SetPassword(sshd->password().c_str());
            // The answerer lives to the end of the loop body and so covers the Connect below. The
            // ASSERT inside leaves just the lambda, so a missing button fails the case without a
            // click.
            conntest::DialogAnswerer answerer([](QWidget* dialog, const std::string&) {
                QAbstractButton* save = conntest::ButtonNamed(dialog, "Accept & Save");
                ASSERT_NE(save, nullptr);
                save->click();
            });
            EXPECT_TRUE(conntest::Connect(config).loggedIn) << sshd->port();
            // Comparing the whole list also catches a second dialog, not just a missing one.
            EXPECT_EQ(answerer.seen, std::vector<std::string>{"NewHostKeyDialog"});
        }
    }
    // The page on the folder the client wrote, through the same settings.
    static std::unique_ptr<SSH2::HostKeysPage> ShowPage()
    {
        auto page = std::make_unique<SSH2::HostKeysPage>(GetSSH2GlobalConfig());
        page->resize(520, 420);
        page->show();
        QApplication::processEvents();
        return page;
    }
    static twtest::SshdOptions Keys(const char* type, const char* set)
    {
        twtest::SshdOptions options;
        // With a single key type per server it is known beforehand which key will be offered:
        // ed25519 by first_, ecdsa by second_.
        options.hostKeyTypes = {type};
        options.hostKeySet = set;
        return options;
    }
    // The application first: the session's set-up takes the one there is.
    keytools::HomeFolder home_;
    twtest::SshdPeer first_{Keys("ed25519", "")};
    twtest::SshdPeer second_{Keys("ecdsa", "second")};
    // Members are destroyed in reverse order, so the session goes before the servers and the home
    // folder goes last.
    conntest::SavedSession saved_;
};

TEST_F(HostKeysFromSshd, TheClientsSavedKeysAreListedAndTheNextLoginAsksNothing)
{
    AcceptAndSaveBoth();
    auto shown = ShowPage();
    SSH2::HostKeysPage& page = *shown;
    QTreeWidget* tree = keytools::Child<QTreeWidget>(&page, "ptreeHostKeys");
    std::vector<std::string> rows;
    // A row reads host|port. Both servers share one address, so the port alone tells the rows
    // apart.
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        rows.push_back((tree->topLevelItem(i)->text(0) + "|" + tree->topLevelItem(i)->text(1)).toStdString());
    EXPECT_EQ(rows, (std::vector<std::string>{"127.0.0.1|" + std::to_string(first_.port()),
                                              "127.0.0.1|" + std::to_string(second_.port())}));

    // Each entry holds the key its server offers.
    VUnknownPointer<SSH2::IHostKeyDatabase> db(SSH2::CreateHostKeyDatabase(saved_.hostKeys().path().c_str()));
    const std::pair<twtest::SshdPeer*, const char*> servers[] = {{&first_, "ed25519"}, {&second_, "ecdsa"}};
    for (const auto& server : servers) {
        std::unique_ptr<SSH2::PublicKey> offered = PublicKeyFromText(home_.dir(), server.first->hostPublicKey(server.second));
        ASSERT_TRUE(offered) << server.second;
        ASSERT_EQ(db->Load(nullptr, "127.0.0.1", uint16_t(server.first->port()), false), 1);
        db->First();
        EXPECT_TRUE(db->FindKey(offered.get())) << server.second;
    }

    for (twtest::SshdPeer* sshd : {&first_, &second_}) {
        SFTPConfig* config = saved_.Load(sshd->port(), sshd->user());
        config->SetPassword(sshd->password().c_str());
        // A dialog here is a failure, but it is still closed so that the login is not left waiting
        // for an answer.
        conntest::DialogAnswerer none([](QWidget* dialog, const std::string& name) {
            ADD_FAILURE() << "no dialog expected: " << name;
            dialog->close();
        });
        EXPECT_TRUE(conntest::Connect(config).loggedIn) << sshd->port();
        EXPECT_TRUE(none.seen.empty());
    }
}

// The DISABLED_ prefix keeps this out of an ordinary run; the test below asks for it by its full
// name.
TEST_F(HostKeysFromSshd, DISABLED_Screenshot)
{
    AcceptAndSaveBoth();
    auto page = ShowPage();
    twtest::SaveScreenshot(page.get(), "host_keys_page_sshd");
}

// A plain TEST without the fixture, so this process starts no servers of its own for it.
TEST(HostKeysFromSshdOnX, Screenshot)
{
    twtest::RunScreenshotsUnderXvfb("HostKeysFromSshd.DISABLED_Screenshot", {"host_keys_page_sshd"});
}

}  // namespace
