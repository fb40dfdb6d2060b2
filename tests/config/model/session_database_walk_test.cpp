// Carrying the Default session's changes into every saved session: what is
// counted, what is written, and what each session keeps of its own.
#include "config/model/session_database.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "config/model/config_passphrase.h"
#include "config/model/sibling_programs.h"
#include "config_folder.h"
#include "test_protocols.h"

using twtest::ChangedLines;
using twtest::ConfigFolder;
using twtest::Lines;

namespace {

// Saves alpha, Work/beta, Work/Deep/gamma and Default through the real database, then lets each
// test apply an edited Default to the other three. The index into kSessions carries meaning: 1 is
// the session made read-only, 2 is the one with its own visual bell.
class SessionWalk : public ::testing::Test {
protected:
    void SetUp() override
    {
        ConfigPassphraseHolder::Instance().Reset();
        SetConfigPassphrase(L"cfg");
        SetTerminalClientInstalled(true);
        twtest::RegisterFileClientProtocols();
        SessionDatabase database(folder.Open());
        for (const char* path : {"alpha", "Work/beta", "Work/Deep/gamma", "Default"}) {
            VUnknownPointer<SessionConfig> session(new SessionConfig());
            session->SetSessionPath(path);
            session->SetTransferProtocolName("FTP");
            // gamma's own value of a member the Default edit leaves alone.
            session->GetTerminalConfig().m_visualBell = std::string(path) == "Work/Deep/gamma";
            // A fatal failure here ends SetUp, and gtest then skips the test body, so no test runs
            // on a half-built folder.
            ASSERT_TRUE(database.SaveSession(*session));
        }
        // Written by hand, this file lies among the sessions but is not one. It names Deep as a
        // subfolder and beta as a session, and the listing test expects no path for it.
        folder.Put("Sessions/Work/__FolderData__.ini", "S:\"Folder List\"=Deep:\nS:\"Session List\"=beta:\n");
        for (const char* name : kSessions)
            before.push_back(folder.Read(std::string("Sessions/") + name + ".ini"));
        // Done last, because the saves above must still be able to write beta.ini. From here on
        // its text has to stay equal to before[1].
        ASSERT_EQ(0, chmod((folder.Path() + "/Sessions/Work/beta.ini").c_str(), 0444));
    }
    void TearDown() override
    {
        twtest::UnregisterProtocols();
        SetTerminalClientInstalled(false);
        ConfigPassphraseHolder::Instance().Reset();
    }

    const char* const kSessions[3] = {"alpha", "Work/beta", "Work/Deep/gamma"};
    ConfigFolder folder;
    // Texts of the three files right after the first save, in the order of kSessions. Default has
    // no entry.
    std::vector<std::string> before;
};

TEST_F(SessionWalk, ListsEverySessionFolderByFolderWithoutTheFolderData)
{
    VStringArray paths;
    SessionDatabase(folder.Open()).GetAllSessionPaths(paths);
    std::vector<std::string> got;
    for (const VString& path : paths)
        got.push_back(path.GetString());
    // Sessions of a folder come before those of its subfolders: Work/beta precedes
    // Work/Deep/gamma. The vectors are compared in order, so a changed walk order fails too.
    EXPECT_EQ(got, (std::vector<std::string>{"Default", "alpha", "Work/beta", "Work/Deep/gamma"}));
}

TEST_F(SessionWalk, OnlyTheChangedMemberReachesTheWritableSessionsAndReadOnlyOnesAreCounted)
{
    SessionDatabase database(folder.Open());
    VUnknownPointer<SessionConfig> defaults(database.LoadSession("Default"));
    ASSERT_TRUE(defaults);
    // Commit makes the loaded values the baseline, so the bell set below is the one difference to
    // carry over. It has to come before the edit.
    defaults->Commit();
    defaults->GetTerminalConfig().m_audioBell = false;

    SessionApplyCount count = database.ApplyToAllSessions(*defaults);
    // Default itself is not counted: alpha, beta and gamma are found, and beta with mode 0444 is
    // not updated.
    EXPECT_EQ(count.found, 3);
    EXPECT_EQ(count.updated, 2);

    // A difference is one added and one removed line, in this order: the bell goes from 1 to 0 and
    // no other line may move.
    const std::vector<std::string> audioOff = {"+" + Lines(twtest::Dword("Audio Bell", 0))[0],
                                               "-" + Lines(twtest::Dword("Audio Bell", 1))[0]};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(kSessions[i]);
        std::string after = folder.Read(std::string("Sessions/") + kSessions[i] + ".ini");
        if (i == 1)
            EXPECT_EQ(after, before[size_t(i)]) << "read-only, untouched";
        else
            EXPECT_EQ(ChangedLines(before[size_t(i)], after), audioOff);
    }
    // gamma keeps its own visual bell; the Default one is not written here.
    VUnknownPointer<SessionConfig> gamma(SessionDatabase(folder.Open()).LoadSession("Work/Deep/gamma"));
    ASSERT_TRUE(gamma);
    EXPECT_TRUE(bool(gamma->GetTerminalConfig().m_visualBell));
    EXPECT_FALSE(bool(gamma->GetTerminalConfig().m_audioBell));
    // The edit lived in memory only. Applying it leaves the stored Default with its bell on.
    VUnknownPointer<SessionConfig> stored(SessionDatabase(folder.Open()).LoadSession("Default"));
    EXPECT_TRUE(bool(stored->GetTerminalConfig().m_audioBell));
}

TEST_F(SessionWalk, AnUnchangedDefaultWritesNothingNew)
{
    SessionDatabase database(folder.Open());
    VUnknownPointer<SessionConfig> defaults(database.LoadSession("Default"));
    ASSERT_TRUE(defaults);
    defaults->Commit();
    SessionApplyCount count = database.ApplyToAllSessions(*defaults);
    EXPECT_EQ(count.found, 3);
    // Still 2 with nothing to change, so the number tells how many sessions could be written, not
    // how many files got new text.
    EXPECT_EQ(count.updated, 2);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(folder.Read(std::string("Sessions/") + kSessions[i] + ".ini"), before[size_t(i)]) << kSessions[i];
}

}  // namespace
