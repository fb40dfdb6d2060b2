// The same session window over FTP and FTP with explicit TLS against
// vsftpd: the opening lines and hints, the server's folder, a stored start
// folder, and a failed change of folder; and the data connection type
// changed in the session's options while the window is open.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>

#include <QCheckBox>

#include "../../engine/ftp/ftp_connection_fixture.h"
#include "document_test_support.h"
#include "net/tls_context.h"
#include "portage/dialogs/config_callbacks.h"
#include "support/process.h"
#include "support/scripted_ftp_server.h"
#include "support/temp_dir.h"
#include "support/vsftpd_peer.h"
#include "options/session_options/session_options_support.h"

namespace {

using twtest::FtpsMode;
using twtest::RecordingView;
using twtest::ScriptedRemoteDocument;

// Bases are constructed in the order they are listed and destroyed in reverse, so WidgetsFirst has
// to stay first to be there before the connection fixture and to outlast it. The parameter selects
// plain FTP or explicit TLS, and each test runs once for both.
class RemoteDocumentFtp : private twtest::WidgetsFirst,
                          public ftptest::ConnectionFixture, public ::testing::WithParamInterface<FtpsMode> {
protected:
    void SetUp() override
    {
        // The base goes first so that the settings below are laid over its own. The program name
        // and version come back in the first log line. With no retries, a failed connection ends
        // the attempt instead of starting another.
        ConnectionFixture::SetUp();
        scope_.App().programName = "Portage";
        scope_.App().version = "9.1.0";
        scope_.Global().SetFlag("Hide Dot Files", true);
        scope_.Global().SetNumber("Retry Attempts", 0);
    }
    void TearDown() override
    {
        // The view was built on a raw pointer to the document, so it goes first. The pump's
        // condition is never true, so it runs for its full time and lets events still queued from
        // the closed window arrive before the folder and the base fixture go.
        view.reset();
        document.reset();
        twtest::PumpUntil([] { return false; }, 100);
        // The trusted roots path is global and points into this test's temporary folder, so it
        // must not stay set for the next test.
        SetTrustedRootsPath(nullptr);
        // The path is still empty when Start gave up before choosing it, and then there is nothing
        // to remove.
        if (!tree.empty())
            twtest::RemoveTree(tree);
        ConnectionFixture::TearDown();
    }
    // Prepares the server, the roots it needs for TLS and a folder of known content. On false the
    // reason is in why, which START_OR_SKIP hands on. Nothing is opened yet, so a test can still
    // change settings between Start and Open.
    bool Start()
    {
        peer = std::make_unique<twtest::VsftpdPeer>(GetParam());
        if (!peer->Start()) {
            why = peer->why();
            return false;
        }
        if (GetParam() != FtpsMode::kNone) {
            std::string trustedWhy;
            if (!peer->MakeTrustedRoots(roots.path() + "/trusted", trustedWhy)) {
                why = trustedWhy;
                return false;
            }
            SetTrustedRootsPath((roots.path() + "/trusted").c_str());
        }
        struct passwd* account = getpwnam(peer->user().c_str());
        if (account == nullptr) {
            why = "no test account";
            return false;
        }
        // The process number keeps test runs that overlap out of each other's folder. Removing the
        // tree first clears what an earlier run with the same number may have left.
        tree = peer->home() + "/remotedoc-" + std::to_string(getpid());
        twtest::RemoveTree(tree);
        mkdir(tree.c_str(), 0755);
        mkdir((tree + "/thousand").c_str(), 0755);
        for (int i = 0; i < 1000; i++) {
            // The names for 0 to 9 get a leading dot, so .f0 to .f9 are 10 hidden files and f10 to
            // f999 are 990 visible ones. The counts in the tests below rest on this split.
            std::string name = tree + "/thousand/" + (i < 10 ? "." : "") + "f" + std::to_string(i);
            close(open(name.c_str(), O_CREAT | O_WRONLY, 0644));
        }
        // The files were created by the account running the test, so they are handed to the one
        // that logs in.
        twtest::RunProcess({"chown", "-R", peer->user(), tree});
        return true;
    }
    // Builds a session for the mode under test and opens its window without waiting for the
    // listing; WaitListed does that. An empty initial folder leaves the choice to the server. The
    // view is attached before the document is opened so that it records the hints from the very
    // first one.
    void Open(const std::string& initial)
    {
        VUnknownPointer<SessionConfig> config(new SessionConfig);
        config->SetSessionPath("Work/vsftpd-doc");
        config->SetSessionName("work");
        config->SetTransferProtocolName(GetParam() == FtpsMode::kNone ? "FTP" : "FTP/SSL (explicit)");
        IConnectConfig* connect = config->GetTransferConnectConfig();
        ASSERT_NE(connect, nullptr);
        // The test of the opening lines repeats this choice of host in the text it expects, so the
        // two have to change together.
        connect->SetHostName(GetParam() == FtpsMode::kNone ? "127.0.0.1" : "localhost");
        connect->SetPort(uint16_t(peer->port()));
        // The cast is unchecked and holds only for protocols whose transfer configuration is a
        // RemoteConnectConfig, as with the two FTP names set above.
        auto* remote = static_cast<RemoteConnectConfig*>(connect);
        remote->GetHostPart()->SetUserName(peer->user().c_str());
        if (!initial.empty())
            config->SetInitialRemoteDirectory(initial.c_str());
        document = std::make_unique<ScriptedRemoteDocument>(nullptr, nullptr, config.Get());
        ASSERT_NE(document->GetSession(), nullptr);
        // The password goes to the session that the document made in its constructor, not into the
        // configuration, and has to be there before OpenSessionWindow starts to connect.
        document->GetSession()->SetPassword(peer->password().c_str());
        document->SetFrame(&frame);
        view = std::make_unique<RecordingView>(document.get());
        ASSERT_TRUE(document->OnNewDocument());
        ASSERT_TRUE(document->OpenSessionWindow("work"));
    }
    // Both conditions are needed. The operation is also 0 when no step has started, and an end of
    // listing could belong to an earlier one. Passing the hint count taken before an action as
    // from restricts the search to that action's own hints.
    bool WaitListed(size_t from = 0)
    {
        return twtest::PumpUntil([&] { return document->GetOperation() == 0 && view->ListingEnded(from); },
                                 60000);
    }

    std::unique_ptr<twtest::VsftpdPeer> peer;
    twtest::TempDir roots{"remotedoc-ftp-roots"};
    twtest::StandInFrame frame;
    std::unique_ptr<ScriptedRemoteDocument> document;
    std::unique_ptr<RecordingView> view;
    std::string tree;
    std::string why;
};

// A macro, so that the skip leaves the test body itself; inside a function it would leave only
// that function. The do and while make it a single statement.
#define START_OR_SKIP()                \
    do {                               \
        if (!Start())                  \
            TW_SKIP_WITHOUT_PEER(why); \
    } while (0)

TEST_P(RemoteDocumentFtp, OpensInTheServersFolderWithTheOpeningLinesAndHints)
{
    START_OR_SKIP();
    Open("");
    ASSERT_TRUE(WaitListed()) << view->LastStatus() << (document->boxes.empty() ? "" : document->boxes[0]);
    std::vector<std::string> lines = view->LogLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Portage version 9.1.0 (Official Release - June 14, 2016)\n");
    EXPECT_EQ(lines[1], std::string("Attempting to connect to ") +
                            (GetParam() == FtpsMode::kNone ? "127.0.0.1" : "localhost") + "\n");
    char expected[64];
    // The number is padded with zeros to five digits, so document 7 would read "Session window
    // 00007 established for work". Unlike the two lines before it, this one has no newline at its
    // end.
    snprintf(expected, sizeof expected, "Session window %05u established for work", document->GetDocumentId());
    EXPECT_EQ(lines[2], expected);
    std::vector<std::string> order = view->Sequence({1, 3, 9});
    ASSERT_GE(order.size(), 4u);
    EXPECT_EQ(order[0], "1");
    EXPECT_EQ(order[1], "3");
    // A listing starts with 9.0 when the server is asked and with 9.1 when the cache supplies it,
    // and it ends with 9.5 in both cases. A newly opened window has to ask.
    EXPECT_EQ(order[2], "9.0");
    EXPECT_EQ(order.back(), "9.5");
    EXPECT_EQ(std::string(document->GetCurrentFolder().GetString()), peer->home());
    // Indexing the first box is fine here because the streamed part is evaluated only when the
    // check fails, and then there is at least one box.
    EXPECT_TRUE(document->boxes.empty()) << document->boxes[0];
}

TEST_P(RemoteDocumentFtp, AStoredFolderIsEnteredAndAFailedChangeShowsItAgain)
{
    START_OR_SKIP();
    Open(tree + "/thousand");
    ASSERT_TRUE(WaitListed()) << view->LastStatus() << (document->boxes.empty() ? "" : document->boxes[0]);
    EXPECT_EQ(std::string(document->GetCurrentFolder().GetString()), tree + "/thousand");
    // The test's FTP configuration asks for no "-a": vsftpd leaves the dot
    // files out itself.
    EXPECT_EQ(view->LastStatus(), "990 entries");
    size_t from = view->hints.size();
    VUnknownPointer<FileAttributes> folder(document->GetCurrentFolderItem());
    document->ChangeDirectory(&frame, folder.Get(), "nope");
    ASSERT_TRUE(WaitListed(from));
    ASSERT_EQ(document->boxes.size(), 1u);
    // The box joins the window's own sentence and the server's reply, code included, with an empty
    // line between them.
    EXPECT_EQ(document->boxes[0], "Change directory operation failed with 'nope'.\n\n550 Failed to change directory.");
    // Only rows recorded since the failed change are counted, so 990 means that the old folder was
    // listed again and not merely left on show.
    EXPECT_EQ(view->Rows(from).size(), 990u);
}

TEST_P(RemoteDocumentFtp, AQuotedCommandShowsTheRepliesAndTheFolderComesBackFromWhereverTheCommandWent)
{
    START_OR_SKIP();
    Open(tree + "/thousand");
    ASSERT_TRUE(WaitListed()) << view->LastStatus();
    ASSERT_TRUE(document->CanQuoteCommand());
    EXPECT_FALSE(document->CanSubstituteUser());

    // Cancelled: nothing goes out.
    size_t from = view->hints.size();
    document->OnToolsQuoteCommand();
    EXPECT_TRUE(view->Sequence({2}, from).empty());

    // A reply of several lines, one refused command, and a command that
    // moves the server elsewhere: each reply is shown whole, and the
    // listing that follows asks the server for the window's folder again.
    const struct {
        const char* command;
        // The reply's first line is compared by its beginning only and its last line in full. For
        // a reply of one line both checks look at the same text: "500 Unknown command." starts
        // with "500 " and is also the last line. HELP opens with "214-", the FTP mark for a reply
        // that continues.
        const char* first;
        const char* last;
    } cases[] = {
        {"HELP", "214-", "214 Help OK."},
        {"NOPE", "500 ", "500 Unknown command."},
        {"CWD /", "250 ", "250 Directory successfully changed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        from = view->hints.size();
        size_t shown = document->outputs.size();
        // The scripted prompt takes its answer from this list. It was empty for the cancelled call
        // above.
        document->commandAnswers = {c.command};
        document->OnToolsQuoteCommand();
        ASSERT_TRUE(WaitListed(from)) << view->LastStatus();
        ASSERT_EQ(document->outputs.size(), shown + 1);
        const std::vector<std::string>& reply = document->outputs.back();
        ASSERT_FALSE(reply.empty());
        EXPECT_EQ(reply.front().rfind(c.first, 0), 0u) << reply.front();
        EXPECT_EQ(reply.back(), c.last);
        // 9.0 shows that the server was asked again. A redisplay from the cache would give the
        // same rows and hide that the server's own folder had moved, as it does after CWD.
        EXPECT_EQ(view->Sequence({9}, from).front(), "9.0");
        EXPECT_EQ(view->Rows(from).size(), 990u);
        EXPECT_EQ(std::string(document->GetCurrentFolder().GetString()), tree + "/thousand");
    }
    EXPECT_TRUE(document->boxes.empty()) << document->boxes[0];
}

// The idle connection takes the session's own data connection type as soon
// as OK is pressed: the next listing opens its data connection actively.
TEST_P(RemoteDocumentFtp, SessionOptionsGiveTheIdleConnectionTheSessionsDataConnectionType)
{
    START_OR_SKIP();
    // The dialog shows the FTP module's own page: Portage's registry.
    GetProtocolModuleRegistry().Clear();
    twtest::LoadPortageProtocols();
    InstallSessionOptionsDialog();
    Open(tree + "/thousand");
    ASSERT_TRUE(WaitListed()) << view->LastStatus();
    // Whether the log shows the command going out since line `from`.
    auto sent = [&](size_t from, const std::string& verb) {
        // The start is capped at the number of lines, so a mark past the end gives an empty range.
        // A line counts if it is the verb alone or the verb and a blank: "PORT 127,0,0,1,4,1"
        // matches PORT, but a longer word beginning with PORT does not.
        std::vector<std::string> lines = view->LogLines();
        return std::any_of(lines.begin() + std::min(from, lines.size()), lines.end(), [&](const std::string& line) {
            return line == verb || line.rfind(verb + " ", 0) == 0;
        });
    };
    EXPECT_TRUE(sent(0, "PASV"));

    // Queued before EditSessionOptions is called, because that call does not return until the
    // dialog is closed. The lambda runs while the dialog is up, finds it, clears the passive box
    // and presses OK.
    twtest::Later([] {
        auto* dialog = twtest::FindShown<SessionOptionsDialog>();
        ASSERT_TRUE(dialog);
        twtest::Settle();
        twtest::Select(*dialog, {"Connection", "FTP"});
        twtest::Widget<QCheckBox>(*dialog, "pchkPasvDataConnection")->setCheckState(Qt::Unchecked);
        twtest::PressOk(*dialog);
    });
    EXPECT_EQ(document->EditSessionOptions(), 1);
    SetSessionOptionsRunner(nullptr);
    EXPECT_EQ(document->GetSession()->GetDataConnectionType(), 1);

    // Two separate marks: one counts log lines, for the commands sent, and the other counts hints,
    // for the wait and the rows. The PASV from the first listing lies before the first mark and so
    // can't spoil the check.
    size_t seen = view->LogLines().size();
    size_t from = view->hints.size();
    ASSERT_TRUE(document->Refresh(&frame, 1));
    ASSERT_TRUE(WaitListed(from)) << view->LastStatus();
    EXPECT_FALSE(sent(seen, "PASV"));
    // Either command makes the client the side that listens for the data connection, and which one
    // is sent does not matter here.
    EXPECT_TRUE(sent(seen, "PORT") || sent(seen, "EPRT"));
    EXPECT_EQ(view->Rows(from).size(), 990u);
}

INSTANTIATE_TEST_SUITE_P(Modes, RemoteDocumentFtp, ::testing::Values(FtpsMode::kNone, FtpsMode::kExplicit),
                         [](const ::testing::TestParamInfo<FtpsMode>& info) {
                             return std::string(twtest::FtpsModeName(info.param));
                         });

// A server whose folders are not Unix paths: the current folder it names
// is not one, so the window tells the user once, turns flat and lists the
// folder as the server's own.
class RemoteDocumentFlatFtp : public ftptest::ConnectionFixture {};

TEST_F(RemoteDocumentFlatFtp, AnUnparsableCurrentFolderGivesTheNoticeAndAFlatSession)
{
    twtest::ScriptedFtpServer server([](twtest::FtpSession& s, const std::string& line) {
        // Without a blank, find gives npos and substr returns the whole line, so "USER tester"
        // becomes USER and "PWD" stays PWD. Commands expected without an argument are compared as
        // whole lines. Any CWD is accepted, so the server never objects to the odd folder name.
        std::string verb = line.substr(0, line.find(' '));
        if (verb == "USER")
            s.Reply("331 Password required");
        else if (verb == "PASS")
            s.Reply("230 Logged in");
        else if (line == "SYST")
            s.Reply("215 UNIX Type: L8");
        else if (line == "PWD")
            s.Reply("257 \"SYS$USER:[TESTER]\" is the current directory");
        else if (verb == "TYPE" || verb == "NOOP" || verb == "SITE" || verb == "CWD")
            s.Reply("250 OK");
        else if (line == "PASV")
            s.ReplyPassive();
        else if (verb == "LIST")
            s.SendOverData("-rw-r--r--   1 tester   staff         5 Jan  1 12:00 one.txt\r\n"
                           "-rw-r--r--   1 tester   staff         5 Jan  1 12:00 two.txt\r\n");
        else if (line == "QUIT")
            s.Reply("221 Goodbye.");
        else
            s.Reply("500 " + verb + " not understood");
    });
    ASSERT_TRUE(server.Start());
    VUnknownPointer<SessionConfig> config(new SessionConfig);
    config->SetSessionPath("Work/flat");
    config->SetSessionName("flat");
    config->SetTransferProtocolName("FTP");
    IConnectConfig* connect = config->GetTransferConnectConfig();
    connect->SetHostName("127.0.0.1");
    connect->SetPort(uint16_t(server.port()));
    static_cast<RemoteConnectConfig*>(connect)->GetHostPart()->SetUserName("tester");
    twtest::StandInFrame frame;
    // Locals are destroyed in reverse order, so the view goes before the document it points to,
    // and the document before its frame. Keep the three declarations in this order.
    ScriptedRemoteDocument document(nullptr, nullptr, config.Get());
    document.GetSession()->SetPassword("secret");
    document.SetFrame(&frame);
    RecordingView view(&document);
    ASSERT_TRUE(document.OnNewDocument());
    // The tree is still supported at this point, since the folder's form is known only once the
    // server has answered PWD. The same check after the listing gives false.
    EXPECT_TRUE(document.SupportsFolderTree());
    ASSERT_TRUE(document.OpenSessionWindow("flat"));
    ASSERT_TRUE(twtest::PumpUntil([&] { return document.GetOperation() == 0 && view.ListingEnded(); }, 30000))
        << view.LastStatus();
    EXPECT_EQ(document.notices, (std::vector<std::string>{"flat"}));
    EXPECT_FALSE(document.SupportsFolderTree());
    EXPECT_EQ(std::string(document.GetCurrentFolder().GetString()), "SYS$USER:[TESTER]");
    EXPECT_EQ(view.Rows(), (std::vector<std::string>{"one.txt", "two.txt"}));
    EXPECT_EQ(view.LastStatus(), "2 entries");
    EXPECT_TRUE(document.boxes.empty()) << document.boxes[0];
}

}  // namespace
