// A session window's document against a real sshd over SFTP and SCP: the
// opening lines and hints, the start folder, changes of folder, listing in
// batches into the cache, Stop, the loss of the server's process and
// Reconnect, the keep-alive on an injected clock, and the connection given
// back to the pool between steps.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "sshd_document_fixture.h"
#include "support/case_names.h"

namespace {

using twtest::RecordingView;
using twtest::ScriptedRemoteDocument;
using RemoteDocumentTest = twtest::SshdDocumentTest;

struct Protocol {
    // The first text names the case in test names and messages; the second is the protocol name
    // given to the session configuration.
    const char* name;
    const char* protocol;
};
// GoogleTest finds this by argument lookup, so it has to stay in the namespace of its type.
// Without it a failure would show the parameter as raw bytes.
void PrintTo(const Protocol& p, std::ostream* os) { *os << p.name; }
const Protocol kProtocols[] = {{"sftp", "SFTP"}, {"scp", "SCP"}};


class RemoteDocumentOpening : public RemoteDocumentTest, public ::testing::WithParamInterface<Protocol> {};

TEST_P(RemoteDocumentOpening, LogsThreeLinesShowsTheRootAndListsTheHomeFolder)
{
    START_OR_SKIP();
    Open(GetParam().protocol);
    ASSERT_TRUE(WaitListed()) << view->LastStatus();
    std::vector<std::string> lines = view->LogLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Portage version 9.1.0 (Official Release - June 14, 2016)\n");
    EXPECT_EQ(lines[1], "Attempting to connect to 127.0.0.1\n");
    char expected[64];
    snprintf(expected, sizeof expected, "Session window %05u established for work", document->GetDocumentId());
    EXPECT_EQ(lines[2], expected);
    // The protocol's own lines follow.
    EXPECT_GT(lines.size(), 3u);
    // The log pane got them, with their marks, in a ring of "Log Buffer Size".
    ASSERT_GE(pane->Lines().GetCount(), 3u);
    EXPECT_EQ(pane->Lines().GetCapacity(), 500u);
    // The pane puts a mark and a blank before the text, so the view's line reappears here with "i
    // " in front.
    EXPECT_EQ(pane->Lines().Line(2).text, std::string("i ") + expected);

    std::vector<std::string> order = view->Sequence({1, 3, 9});
    ASSERT_GE(order.size(), 6u);
    EXPECT_EQ(order[0], "1");
    EXPECT_EQ(order[1], "3");
    EXPECT_EQ(order[2], "9.0");
    EXPECT_EQ(order.back(), "9.5");
    // Each batch: views off, the entries, views on.
    for (size_t i = 3; i + 1 < order.size(); i++)
        if (order[i] == "9.3") {
            // The loop runs from index 3 to the last but one, so both neighbours exist. A 9.3
            // without its 9.2 and 9.4 would mean that entries were added while the views were
            // still drawing.
            EXPECT_EQ(order[i - 1], "9.2");
            EXPECT_EQ(order[i + 1], "9.4");
        }
    // No start folder was given, so the expected one is the account's home as the system's user
    // database has it.
    struct passwd* pw = getpwnam(site.peer().user().c_str());
    ASSERT_NE(pw, nullptr);
    EXPECT_EQ(std::string(document->GetCurrentFolder().GetString()), pw->pw_dir);
    std::string status = view->LastStatus();
    EXPECT_TRUE(status.find(" entries") != std::string::npos) << status;
    EXPECT_TRUE(document->boxes.empty()) << document->boxes[0];
    // Idle: the connection is back in the pool.
    EXPECT_TRUE(Pooled());
    // Being connected is a state of the window and does not depend on holding a connection: it
    // stays true although the idle connection has gone back to the pool.
    EXPECT_TRUE(document->IsConnected());
}

TEST_P(RemoteDocumentOpening, AStoredInitialFolderIsEnteredAndHiddenEntriesAreCounted)
{
    START_OR_SKIP();
    Open(GetParam().protocol, tree + "/thousand");
    ASSERT_TRUE(WaitListed()) << view->LastStatus();
    EXPECT_EQ(std::string(document->GetCurrentFolder().GetString()), tree + "/thousand");
    // Here the client receives the hidden files and leaves them out itself, so it can count them:
    // 990 shown and 10 hidden make up the 1000.
    EXPECT_EQ(view->LastStatus(), "990 entries (plus 10 hidden entries)");
    std::vector<std::string> reading = view->StatusTexts();
    // The counts in these progress texts depend on how the entries arrive, so only the wording
    // around them is compared.
    EXPECT_TRUE(std::any_of(reading.begin(), reading.end(), [](const std::string& s) {
        return s.find(" entries retrieved (plus ") != std::string::npos && s.find("hidden entries) ...") != std::string::npos;
    }));
    EXPECT_EQ(view->Rows().size(), 990u);
    // Shown again: from the cache, at once.
    size_t from = Mark();
    document->SetShowHiddenFiles(true);
    // There is no wait before this check: a display from the cache is complete when the call
    // returns. It starts with 9.1, has a single batch and ends with 9.5.
    EXPECT_EQ(view->Sequence({9}, from), (std::vector<std::string>{"9.1", "9.2", "9.3", "9.4", "9.5"}));
    EXPECT_EQ(view->Rows(from).size(), 1000u);
    EXPECT_EQ(view->LastStatus(), "1000 entries");
}

INSTANTIATE_TEST_SUITE_P(Protocols, RemoteDocumentOpening, ::testing::ValuesIn(kProtocols), twtest::NameOfCase());

TEST_F(RemoteDocumentTest, AStartFolderWithoutItsParentFallsBackToTheServersFolder)
{
    START_OR_SKIP();
    Open("SFTP", tree + "/missing/deeper");
    ASSERT_TRUE(WaitListed()) << view->LastStatus();
    ASSERT_EQ(document->boxes.size(), 1u);
    // The message names the parent that was not found, not the folder asked for: for
    // missing/deeper it is missing. The failure does not end the session, which goes on in the
    // home folder.
    EXPECT_EQ(document->boxes[0], "Failed to find the specified path.\n\nInvalid parent directory: '" + tree +
                                      "/missing'.");
    struct passwd* pw = getpwnam(site.peer().user().c_str());
    EXPECT_EQ(std::string(document->GetCurrentFolder().GetString()), pw->pw_dir);
}

TEST_F(RemoteDocumentTest, AFailedChangeOfFolderShowsTheOldEntriesAgain)
{
    START_OR_SKIP();
    Open("SFTP", tree);
    ASSERT_TRUE(WaitListed());
    std::vector<std::string> before = view->Rows();
    // Both lists are sorted before they are compared, so the test checks which entries are shown
    // and not their order.
    std::sort(before.begin(), before.end());
    EXPECT_TRUE(std::find(before.begin(), before.end(), "a b.txt") != before.end());
    // The escapes are UTF-8 bytes, so this finds the name only if it comes through from the server
    // to the view unchanged.
    EXPECT_TRUE(std::find(before.begin(), before.end(), "\xc3\xbcn\xc3\xaf.txt") != before.end());
    EXPECT_TRUE(std::find(before.begin(), before.end(), ".profile") == before.end());

    size_t from = Mark();
    VUnknownPointer<FileAttributes> folder(Folder());
    document->ChangeDirectory(&frame, folder.Get(), "nope");
    ASSERT_TRUE(WaitListed(from));
    ASSERT_EQ(document->boxes.size(), 1u);
    EXPECT_EQ(document->boxes[0], "Change directory operation failed with 'nope'.\n\nNo such file or directory");
    std::vector<std::string> after = view->Rows(from);
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before);
    EXPECT_EQ(std::string(document->GetCurrentFolder().GetString()), tree);
    // A path the server's rules cannot parse is refused with its message.
    EXPECT_FALSE(document->BrowseToPath(&frame, ""));
    ASSERT_EQ(document->boxes.size(), 2u);
    EXPECT_EQ(document->boxes[1], "Failed to parse current directory!");

    // A relative change goes below the folder.
    from = Mark();
    // The folder item fetched before the failed change can be used again because that failure left
    // the window in the same folder.
    document->ChangeDirectory(&frame, folder.Get(), "sub");
    ASSERT_TRUE(WaitListed(from));
    EXPECT_EQ(std::string(document->GetCurrentFolder().GetString()), tree + "/sub");
    EXPECT_EQ(view->Rows(from), (std::vector<std::string>{"inner"}));
    EXPECT_TRUE(Pooled());
}

TEST_F(RemoteDocumentTest, ReListingKeepsTheExpandedSubTreeAndGoingUpIsServedFromTheCache)
{
    START_OR_SKIP();
    Open("SFTP", tree);
    ASSERT_TRUE(WaitListed());
    CacheNode* top = nullptr;
    std::vector<FileAttributes*> chain;
    VUnknownPointer<FileAttributes> folder(Folder());
    // Hands out the cache's own node for the folder as well as its children. The node is used
    // again after the refresh further down.
    ASSERT_TRUE(document->GetCachedChildren(folder.Get(), chain, &top));
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(top->IsListed());

    // Into sub, which lists inner.
    CacheNode* sub = nullptr;
    ASSERT_TRUE(document->GetCache()->FindChildByName(top, "sub", &sub));
    size_t from = Mark();
    ASSERT_TRUE(document->ShowFolder(&frame, sub->PeekAttributes()));
    ASSERT_TRUE(WaitListed(from));
    EXPECT_EQ(view->Rows(from), (std::vector<std::string>{"inner"}));

    // Up again: known, from the cache.
    from = Mark();
    VUnknownPointer<FileAttributes> subFolder(Folder());
    ASSERT_TRUE(document->GoUp(&frame, subFolder.Get()));
    // 9.1 as the first hint, with no operation running right after the call, shows that going up
    // did not involve the server.
    EXPECT_EQ(view->Sequence({9}, from).front(), "9.1");
    EXPECT_EQ(document->GetOperation(), 0);

    // A refresh asks the server and keeps sub's listed children.
    from = Mark();
    ASSERT_TRUE(document->Refresh(&frame, 1));
    ASSERT_TRUE(WaitListed(from));
    EXPECT_EQ(view->Sequence({9}, from).front(), "9.0");
    // The child is looked up again while top is the node from the start of the test, so the
    // refresh has to update the folder's node in place. Its own listing covers only sub itself;
    // inner can still be there only if the old children were carried over.
    ASSERT_TRUE(document->GetCache()->FindChildByName(top, "sub", &sub));
    EXPECT_TRUE(sub->IsListed());
    ASSERT_EQ(sub->GetCount(), 1);
    EXPECT_STREQ(sub->GetChild(0)->PeekAttributes()->GetName(), "inner");
}

TEST_F(RemoteDocumentTest, StopDuringALongListingKeepsWhatCameAndLeavesTheWindowUsable)
{
    START_OR_SKIP();
    // So many entries arrive in several batches, which leaves time to act after the first one is
    // shown and before the last.
    std::string big = BigFolder(20000);
    Open("SFTP", tree);
    ASSERT_TRUE(WaitListed());
    size_t from = Mark();
    ASSERT_TRUE(document->BrowseToPath(&frame, big.c_str()));
    // Stop once the first batch is shown.
    ASSERT_TRUE(twtest::PumpUntil([&] { return !view->Rows(from).empty() || document->GetOperation() == 0; }));
    // The wait above also ends when the operation does. This tells a listing that was too quick
    // for the test from one that is still running.
    ASSERT_EQ(document->GetOperation(), RemoteDocument::kStepList) << "the listing ended before Stop";
    EXPECT_TRUE(document->CanStop());
    document->Stop();
    // Stop only asks for the end. The command goes off at once, but the step winds down by itself,
    // so the listing still has to be waited for.
    EXPECT_FALSE(document->CanStop());
    document->Stop();   // a second Stop does nothing
    ASSERT_TRUE(WaitListed(from));
    std::vector<std::string> statuses = view->StatusTexts(from);
    // Exactly one such status shows that the second Stop was ignored.
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "Canceling current operation..."), 1);
    size_t shown = view->Rows(from).size();
    EXPECT_GT(shown, 0u);
    EXPECT_LT(shown, 20000u);
    // How many entries came before the stop varies from run to run, so the status is compared with
    // the rows on show: 3000 rows would need "3000 entries".
    EXPECT_EQ(view->LastStatus(), std::to_string(shown) + " entries");
    EXPECT_TRUE(document->boxes.empty()) << document->boxes[0];
    EXPECT_TRUE(Pooled());

    // Usable: the same folder lists in full.
    from = Mark();
    ASSERT_TRUE(document->Refresh(&frame, 1));
    ASSERT_TRUE(WaitListed(from));
    EXPECT_EQ(view->Rows(from).size(), 20000u);
    EXPECT_EQ(view->LastStatus(), "20000 entries");
}

TEST_F(RemoteDocumentTest, ALostServerProcessIsReportedAndReconnectComesBackInTheSameFolder)
{
    START_OR_SKIP();
    std::string big = BigFolder(20000);
    Open("SFTP", tree);
    ASSERT_TRUE(WaitListed());
    // Killed during a listing, and reconnected as soon as the loss is
    // shown, several times: the session's shared transport may not have
    // handled its own loss yet, and the reconnect must not be handed that
    // dead transport (retries are off).
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        size_t from = Mark();
        // Only the first round has to go to the big folder. Each reconnect returns to it, so the
        // later rounds refresh it to get a long listing again.
        if (round == 0)
            ASSERT_TRUE(document->BrowseToPath(&frame, big.c_str()));
        else
            ASSERT_TRUE(document->Refresh(&frame, 1));
        ASSERT_TRUE(twtest::PumpUntil([&] { return !view->Rows(from).empty() || document->GetOperation() == 0; }));
        ASSERT_EQ(document->GetOperation(), RemoteDocument::kStepList);
        // SIGKILL can't be caught, so the serving processes have no chance to say goodbye and the
        // client sees the connection break off.
        for (pid_t serving : site.peer().SessionProcesses())
            kill(serving, SIGKILL);
        // Waits for the box as well as for the end of the step, so that Reconnect is not called
        // while the failed step is still being cleared up.
        ASSERT_TRUE(twtest::PumpUntil([&] { return !document->boxes.empty() && document->GetOperation() == 0; }));
        EXPECT_EQ(document->boxes, (std::vector<std::string>{"Connection for work terminated abnormally."}));
        std::vector<std::string> statuses = view->StatusTexts(from);
        EXPECT_TRUE(std::find(statuses.begin(), statuses.end(), "Not connected") != statuses.end());
        EXPECT_FALSE(document->IsConnected());
        EXPECT_EQ(Connections(), 0);

        from = Mark();
        // Emptied so that the check after the reconnect, and the exact comparison in the next
        // round, see only new boxes.
        document->boxes.clear();
        document->Reconnect();
        ASSERT_TRUE(WaitListed(from));
        EXPECT_TRUE(document->boxes.empty()) << document->boxes[0];
        EXPECT_EQ(std::string(document->GetCurrentFolder().GetString()), big);
        EXPECT_EQ(view->LastStatus(), "20000 entries");
        EXPECT_TRUE(document->IsConnected());
    }
}

TEST_F(RemoteDocumentTest, TheKeepAliveGoesOutOnlyAfterTheIdleTimeAndNeverDuringAStep)
{
    START_OR_SKIP();
    Open("SFTP", tree);
    ASSERT_TRUE(WaitListed());
    auto busyHints = [&](size_t from) { return view->Sequence({2}, from).size(); };

    size_t from = Mark();
    // The clock stands exactly at the limit, which is not enough: the idle time has to be
    // exceeded, and one more second does that.
    now += RemoteDocument::kKeepAliveIdleSeconds;
    document->SendKeepAliveIfIdle();
    EXPECT_EQ(busyHints(from), 0u) << "within the idle time";

    // A running step holds it back too.
    now += 1;
    VUnknownPointer<FileAttributes> folder(Folder());
    ASSERT_TRUE(document->Refresh(&frame, 1));
    // Marked after the refresh has begun, because starting that step sends a kind 2 hint of its
    // own.
    size_t during = Mark();
    document->SendKeepAliveIfIdle();
    EXPECT_EQ(busyHints(during), 0u);
    ASSERT_TRUE(WaitListed(from));

    // The listing was activity: another full idle time must pass.
    from = Mark();
    // With the first listing at time 0 and a limit of K, the refresh ran at K + 1. The earliest
    // keep-alive is then due at 2K + 2, so nothing goes out at 2K + 1, although K + 1 would have
    // been enough without the refresh.
    now += RemoteDocument::kKeepAliveIdleSeconds;
    document->SendKeepAliveIfIdle();
    EXPECT_EQ(busyHints(from), 0u);
    now += 1;
    document->SendKeepAliveIfIdle();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(view->Sequence({2}, from), (std::vector<std::string>{"2", "2"}));
    EXPECT_TRUE(document->boxes.empty());
    EXPECT_TRUE(Pooled());
}

TEST_F(RemoteDocumentTest, ChangedOptionsResizeTheLogAndRedisplayTheList)
{
    START_OR_SKIP();
    Open("SFTP", tree);
    ASSERT_TRUE(WaitListed());
    GlobalConfig& global = scope.Global();
    // Nothing changed since the options were saved: nothing to tell.
    global.CommitAll();
    size_t from = Mark();
    document->OnGlobalConfigChanged(global);
    EXPECT_TRUE(view->Sequence({9, 11}, from).empty());

    std::vector<std::string> texts;
    for (int i = 0; i < 60; i++)
        texts.push_back("line " + std::to_string(i));
    std::vector<LogTextItem> items(texts.size());
    for (size_t i = 0; i < texts.size(); i++)
        items[i].Set(texts[i].c_str(), uint32_t(texts[i].size()), kLogTextEngine, 1);
    document->AppendLogText(1, items.data(), unsigned(items.size()));
    const LogLineRing& ring = pane->Lines();
    // The ring has to hold more than its new capacity, or shrinking it would drop nothing and
    // prove nothing. The newest text is copied first because the ring's contents change.
    ASSERT_GT(ring.GetCount(), 50u);
    std::string newest = ring.Line(ring.GetCount() - 1).text;
    global.SetNumber("Log Buffer Size", 50);
    from = Mark();
    document->OnGlobalConfigChanged(global);
    // A change of log size sends only hint 11, with the new size in it, and leaves the file list
    // alone.
    EXPECT_EQ(view->Sequence({9, 11}, from), (std::vector<std::string>{"11"}));
    EXPECT_EQ(view->hints.back().logCount, 50);
    EXPECT_EQ(ring.GetCapacity(), 50u);
    EXPECT_EQ(ring.GetCount(), 50u);
    // Index 0 is the oldest line and 49 the newest of 50, so shrinking has dropped lines from the
    // old end.
    EXPECT_EQ(ring.Line(49).text, newest);

    // The list's display options redraw it from the cache.
    global.CommitAll();
    // Inverted rather than set to true, so that it is a change whatever the value was.
    global.SetFlag("Display Local Time for Remote Files", !global.GetFlag("Display Local Time for Remote Files"));
    from = Mark();
    document->OnGlobalConfigChanged(global);
    EXPECT_EQ(view->Sequence({9, 11}, from), (std::vector<std::string>{"9.1", "9.2", "9.3", "9.4", "9.5"}));
    EXPECT_EQ(document->GetOperation(), 0);
    EXPECT_TRUE(Pooled());
}

TEST_F(RemoteDocumentTest, ASecondCloseQueryWhileTheFirstQuestionIsOpenIsRefused)
{
    START_OR_SKIP();
    scope.Global().SetFlag("Show Confirm Disconnect Dialog", true);
    Open("SFTP", tree);
    ASSERT_TRUE(WaitListed());
    // Starts as true so that the test also fails if the hook never runs. The hook asks to close a
    // second time while the first box is still open.
    bool nested = true;
    document->duringBox = [&] { nested = document->CanCloseFrame(); };
    document->answers = {kResultNo};
    EXPECT_FALSE(document->CanCloseFrame());
    EXPECT_FALSE(nested);
    // One box for two queries: the inner one was refused without a question of its own.
    ASSERT_EQ(document->boxes.size(), 1u);
    EXPECT_EQ(document->boxes[0], "Do you want to close the connection for work?");
    EXPECT_TRUE(document->IsConnected());
    document->answers = {kResultYes};
    EXPECT_TRUE(document->CanCloseFrame());
    // Answering yes does more than permit the closing: the query itself has ended the connection
    // by the time it returns.
    EXPECT_FALSE(document->IsConnected());
}

struct BadLogin {
    const char* name;
    bool refusedPort;
    // Null keeps the login that works, for the case in which the port is what fails.
    const char* password;
};
void PrintTo(const BadLogin& b, std::ostream* os) { *os << b.name; }
const BadLogin kBadLogins[] = {{"refused_port", true, nullptr}, {"wrong_password", false, "not-the-password"}};

class RemoteDocumentBadLogin : public RemoteDocumentTest, public ::testing::WithParamInterface<BadLogin> {};

TEST_P(RemoteDocumentBadLogin, TheAttemptFailsWithItsMessageAndTheWindowStaysUsable)
{
    START_OR_SKIP();
    const BadLogin& bad = GetParam();
    if (bad.password)
        site.login().script.passwords = {sshtest::Wide(bad.password)};
    // Done by hand instead of with Open, because the configuration has to be altered, and the
    // server stopped, before the document is made from it.
    VUnknownPointer<SessionConfig> config = site.NewSessionConfig("SFTP");
    config->SetSessionName("work");
    if (bad.refusedPort) {
        // A port nothing listens on: the server's, once it is stopped.
        auto* sftp = dynamic_cast<SFTPConfig*>(config->GetTransferConnectConfig());
        site.peer().Stop();
        sftp->SetPort(uint16_t(site.peer().port()));
    }
    document = std::make_unique<ScriptedRemoteDocument>(nullptr, nullptr, config.Get());
    document->SetFrame(&frame);
    view = std::make_unique<RecordingView>(document.get());
    ASSERT_TRUE(document->OnNewDocument());
    document->OpenSessionWindow("work");
    // Waits for the operation alone. No listing takes place after a failed login, so a wait for
    // the end of one would run into its time limit.
    ASSERT_TRUE(twtest::PumpUntil([&] { return document->GetOperation() == 0; }, 60000));
    std::vector<std::string> statuses = view->StatusTexts();
    std::string all;
    for (const std::string& s : statuses)
        all += "[" + s + "]";
    EXPECT_TRUE(std::find(statuses.begin(), statuses.end(), "Attempt to connect to 127.0.0.1 failed.\n") !=
                statuses.end())
        << all;
    ASSERT_FALSE(document->boxes.empty());
    // Only the beginning is compared, because the reason after the empty line differs between a
    // refused port and a wrong password.
    EXPECT_EQ(document->boxes[0].rfind("Attempt to connect to 127.0.0.1 failed.\n\n", 0), 0u) << document->boxes[0];
    EXPECT_FALSE(document->IsConnected());
    EXPECT_TRUE(std::find(document->sounds.begin(), document->sounds.end(), 3) != document->sounds.end());
    // Neither the first hint of a successful opening nor any listing hint was sent, so the views
    // were never told of a session that did not come about.
    EXPECT_EQ(view->Sequence({1, 9}).size(), 0u);
    EXPECT_EQ(Connections(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, RemoteDocumentBadLogin, ::testing::ValuesIn(kBadLogins), twtest::NameOfCase());

}  // namespace
