/*
 * Checks the session store against folders of ini files, from loading and listing to saving,
 * ordering, copying and renaming. A test usually puts its files in place, opens the folder and
 * builds a SessionDatabase on the result. It then checks the outcome by queries, by a second
 * database on the same folder or by reading the raw file text. The base fixture sets up the
 * process-wide passphrase and protocol registrations that the sessions depend on and takes them
 * down again, and the later fixtures build on it.
 */
#include "config/model/session_database.h"

#include <gtest/gtest.h>

#include <string>

#include <unistd.h>

#include "config/model/config_passphrase.h"
#include "config_folder.h"
#include "test_protocols.h"

using twtest::ConfigFolder;

namespace {

class SessionDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clears whatever passphrase an earlier test may have left before setting this one.
        ConfigPassphraseHolder::Instance().Reset();
        SetConfigPassphrase(L"cfg");
        twtest::RegisterFileClientProtocols();
    }
    // Undoes SetUp in reverse order, so that no registration or passphrase leaks into the next
    // test. The folder member still exists here, as members are destroyed after TearDown.
    void TearDown() override
    {
        twtest::UnregisterProtocols();
        ConfigPassphraseHolder::Instance().Reset();
    }
    ConfigFolder folder;
};

TEST_F(SessionDatabaseTest, LoadsOnlySessionsAndGivesAFreshDefault)
{
    folder.Put("Sessions/Work/host.ini", "S:\"Transfer Protocol Name\"=FTP\nS:\"Hostname\"=ftp.example\n");
    SessionDatabase database(folder.Open());

    VUnknownPointer<SessionConfig> host(database.LoadSession("Work/host"));
    ASSERT_TRUE(host);
    EXPECT_STREQ(host->GetSessionName().GetString(), "host");
    EXPECT_STREQ(host->GetSessionPath().GetString(), "Work/host");
    EXPECT_STREQ(host->GetTransferHostName().GetString(), "ftp.example");
    // The file stores no port, so 21 is the default that comes with the FTP configuration.
    EXPECT_EQ(host->GetActiveConnectConfig()->GetPort(), 21);

    // There is no Default.ini here, yet this name still loads and gives SFTP on port 22. Other
    // missing names give nothing, as "Work/none" shows below.
    VUnknownPointer<SessionConfig> fresh(database.LoadSession("Default"));
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fresh->IsDefaultSession());
    EXPECT_STREQ(fresh->GetTransferProtocolName().GetString(), "SFTP");
    EXPECT_EQ(fresh->GetActiveConnectConfig()->GetPort(), 22);

    // Empty, null, a folder, a missing session and a path that climbs out of the session tree all
    // give an empty pointer.
    EXPECT_FALSE(database.LoadSession(""));
    EXPECT_FALSE(database.LoadSession(nullptr));
    EXPECT_FALSE(database.LoadSession("Work"));
    EXPECT_FALSE(database.LoadSession("Work/none"));
    EXPECT_FALSE(database.LoadSession("../Firewalls/x"));
}

TEST_F(SessionDatabaseTest, TellsSessionsFromFoldersAndListsThem)
{
    folder.Put("Sessions/b.ini", "S:\"Hostname\"=b\n");
    folder.Put("Sessions/a.ini", "S:\"Hostname\"=a\n");
    folder.Put("Sessions/Default.ini", "S:\"Hostname\"=\n");
    // This file holds data about the folder and must not be listed as a session. Its "b:a:" order
    // must not affect the plain listing either.
    folder.Put("Sessions/__FolderData__.ini", "S:\"Session List\"=b:a:\n");
    folder.Put("Sessions/Work/inner.ini", "S:\"Hostname\"=i\n");
    folder.Put("Sessions/Empty/__FolderData__.ini", "D:\"Is Expanded\"=00000001\n");
    SessionDatabase database(folder.Open());

    EXPECT_TRUE(database.SessionExists("a"));
    // SessionExists is true for a folder as well; IsFolder is the call that tells the two apart.
    EXPECT_TRUE(database.SessionExists("Work"));
    EXPECT_FALSE(database.SessionExists("c"));
    EXPECT_TRUE(database.IsFolder("Work"));
    EXPECT_FALSE(database.IsFolder("a"));
    EXPECT_FALSE(database.IsFolder("c"));

    VStringArray names;
    database.GetSessionNames("", names);
    ASSERT_EQ(names.GetCount(), 3u);
    // Upper case sorts before lower case, so "Default" comes ahead of "a".
    EXPECT_STREQ(names[0].GetString(), "Default");
    EXPECT_STREQ(names[1].GetString(), "a");
    EXPECT_STREQ(names[2].GetString(), "b");
    // The same array is passed again and ends up with two names, not five, so the call replaces
    // the old content.
    database.GetFolderNames("", names);
    ASSERT_EQ(names.GetCount(), 2u);
    EXPECT_STREQ(names[0].GetString(), "Empty");
    EXPECT_STREQ(names[1].GetString(), "Work");

    EXPECT_TRUE(database.FolderHasEntries(""));
    EXPECT_TRUE(database.FolderHasEntries("Work"));
    // A folder that holds nothing but its own data file counts as having no entries.
    EXPECT_FALSE(database.FolderHasEntries("Empty"));
    EXPECT_FALSE(database.FolderHasEntries("a"));
}

// The listing takes each entry's kind from the folder itself; every odd
// layout must still list as opening the key would tell it.
TEST_F(SessionDatabaseTest, ListingTellsEntriesApartByTheirFolderEntry)
{
    folder.Put("Sessions/plain.ini", "S:\"Hostname\"=p\n");
    folder.Put("Sessions/both.ini", "S:\"Hostname\"=b\n");          // a session with a folder of its name
    folder.Put("Sessions/both/inner.ini", "S:\"Hostname\"=i\n");
    folder.Put("Sessions/odd.ini/x.ini", "S:\"Hostname\"=x\n");    // a folder named like a file
    folder.Put("Sessions/Work/__FolderData__.ini", "S:\"Session List\"=\n");
    std::string sessions = folder.Path() + "/Sessions/";
    // Three links: one to a real session file, one to a file that does not exist and one to a
    // folder.
    ASSERT_EQ(symlink((sessions + "plain.ini").c_str(), (sessions + "linked.ini").c_str()), 0);
    ASSERT_EQ(symlink((sessions + "none.ini").c_str(), (sessions + "gone.ini").c_str()), 0);
    ASSERT_EQ(symlink((sessions + "Work").c_str(), (sessions + "WorkLink").c_str()), 0);
    SessionDatabase database(folder.Open());

    auto joined = [](const VStringArray& names) {
        std::string text;
        for (unsigned i = 0; i < names.GetCount(); i++)
            text += std::string(names[i].GetString()) + ":";
        return text;
    };
    VStringArray names;
    database.GetSessionNames("", names);
    EXPECT_EQ(joined(names), "both:linked:plain:");
    // A link that leads nowhere has no value file, so it is no session.
    database.GetFolderNames("", names);
    // "gone" has lost its ".ini" suffix because it was a dead link to a value file, while
    // "odd.ini" is a real directory and keeps its full name.
    EXPECT_EQ(joined(names), "Work:WorkLink:gone:odd.ini:");
    // Whatever is listed as a session must also load, so listing and opening have to agree.
    for (const char* session : {"both", "linked", "plain"}) {
        VUnknownPointer<SessionConfig> config(database.LoadSession(session));
        EXPECT_TRUE(config) << session;
    }
    EXPECT_TRUE(database.IsFolder("odd.ini"));
    database.GetSessionNames("odd.ini", names);
    EXPECT_EQ(joined(names), "x:");
}

TEST_F(SessionDatabaseTest, UniqueNamesCountFromOne)
{
    folder.Put("Sessions/host.ini", "S:\"Hostname\"=h\n");
    folder.Put("Sessions/host (1).ini", "S:\"Hostname\"=h\n");
    folder.Put("Sessions/Work/other.ini", "S:\"Hostname\"=h\n");
    SessionDatabase database(folder.Open());
    // "host" and "host (1)" are both taken, so the count goes on to 2.
    EXPECT_STREQ(database.GetUniqueName("", "host").GetString(), "host (2)");
    // A folder blocks a name just as a session does.
    EXPECT_STREQ(database.GetUniqueName("", "Work").GetString(), "Work (1)");
    // Only the given folder is searched, so the "host" at the top does not matter inside Work.
    EXPECT_STREQ(database.GetUniqueName("Work", "host").GetString(), "host");
    EXPECT_STREQ(JoinSessionPath("Work", "host").GetString(), "Work/host");
    // An empty folder means the top level, and no leading slash is added.
    EXPECT_STREQ(JoinSessionPath("", "host").GetString(), "host");
}

TEST_F(SessionDatabaseTest, SavesIntoNewFoldersAndDeletes)
{
    SessionDatabase database(folder.Open());
    VUnknownPointer<SessionConfig> created(database.LoadSession("Default"));
    // Neither Deep nor Er exists yet; saving has to create both.
    created->SetSessionPath("Deep/Er/new");
    created->GetActiveConnectConfig()->SetHostName("new.example");
    ASSERT_TRUE(database.SaveSession(*created));
    // A configuration that was never given a path is refused. The temporary pointer lives until
    // the end of the full expression, so the object outlasts the call.
    EXPECT_FALSE(database.SaveSession(*VUnknownPointer<SessionConfig>(new SessionConfig())));

    // A second database on the reopened folder shows that the session was really stored.
    SessionDatabase reopened(folder.Open());
    EXPECT_TRUE(reopened.IsFolder("Deep/Er"));
    VUnknownPointer<SessionConfig> loaded(reopened.LoadSession("Deep/Er/new"));
    ASSERT_TRUE(loaded);
    EXPECT_STREQ(loaded->GetTransferHostName().GetString(), "new.example");
    EXPECT_FALSE(reopened.FolderHasEntries("Deep/Er/new"));

    // Deleting a folder takes everything below it along, and deleting it again returns false
    // because nothing is left.
    EXPECT_TRUE(reopened.DeleteEntry("Deep"));
    EXPECT_FALSE(reopened.SessionExists("Deep/Er/new"));
    EXPECT_FALSE(reopened.DeleteEntry("Deep"));
}

TEST_F(SessionDatabaseTest, ASessionCopiedFromAStoredOneIsWrittenWhole)
{
    folder.Put("Sessions/Default.ini", "S:\"Transfer Protocol Name\"=FTP\nD:\"Port\"=00000015\n"
                                       "S:\"Hostname\"=template.example\nD:\"Operating System\"=00000003\n");
    SessionDatabase database(folder.Open());
    VUnknownPointer<SessionConfig> template_(database.LoadSession("Default"));
    // No value of the clone is set by hand except its path. A save that wrote only changed values
    // would leave these settings out of the new file.
    VUnknownPointer<SessionConfig> copy(template_->Clone());
    copy->SetSessionPath("copy");
    ASSERT_TRUE(database.SaveSession(*copy));

    SessionDatabase reopened(folder.Open());
    VUnknownPointer<SessionConfig> loaded(reopened.LoadSession("copy"));
    ASSERT_TRUE(loaded);
    EXPECT_STREQ(loaded->GetTransferProtocolName().GetString(), "FTP");
    EXPECT_STREQ(loaded->GetTransferHostName().GetString(), "template.example");
    EXPECT_EQ(loaded->m_operatingSystem.GetValue(), 3u);
}

TEST_F(SessionDatabaseTest, ProductProtocolDecidesWhetherASessionIsForTheProgram)
{
    // Each file covers one case: a registered protocol, None, only the other protocol key set, and
    // a protocol name that nobody registered.
    folder.Put("Sessions/ftp.ini", "S:\"Transfer Protocol Name\"=FTP\n");
    folder.Put("Sessions/none.ini", "S:\"Transfer Protocol Name\"=None\n");
    folder.Put("Sessions/blank.ini", "S:\"Protocol Name\"=SSH2\n");
    folder.Put("Sessions/gone.ini", "S:\"Transfer Protocol Name\"=Gopher\n");
    SessionDatabase database(folder.Open());
    EXPECT_TRUE(database.IsSessionForProduct(kProductFileClient, "ftp"));
    // The same session is judged per product: its FTP transfer protocol serves the file client and
    // does not make it a terminal session.
    EXPECT_FALSE(database.IsSessionForProduct(kProductTerminalClient, "ftp"));
    EXPECT_FALSE(database.IsSessionForProduct(kProductFileClient, "none"));
    EXPECT_FALSE(database.IsSessionForProduct(kProductFileClient, "blank"));
    EXPECT_FALSE(database.IsSessionForProduct(kProductFileClient, "gone"));
    EXPECT_FALSE(database.IsSessionForProduct(kProductFileClient, "missing"));
}

TEST_F(SessionDatabaseTest, UnknownKeysSurviveASave)
{
    folder.Put("Sessions/term.ini", "S:\"Emulation\"=Xterm\nS:\"Transfer Protocol Name\"=FTP\n"
                                    "S:\"Hostname\"=h\nD:\"Rows\"=00000030\n");
    {
        // The inner block ends the database and the session before the file is read back.
        SessionDatabase database(folder.Open());
        VUnknownPointer<SessionConfig> session(database.LoadSession("term"));
        ASSERT_TRUE(session);
        session->GetActiveConnectConfig()->SetHostName("other");
        ASSERT_TRUE(database.SaveSession(*session));
    }
    std::string text = folder.Read("Sessions/term.ini");
    // Emulation and Rows are keys the session does not handle, so a save must merge into the
    // existing file and not rewrite it from known options.
    EXPECT_NE(text.find("S:\"Emulation\"=Xterm\n"), std::string::npos) << text;
    EXPECT_NE(text.find("D:\"Rows\"=00000030\n"), std::string::npos) << text;
    EXPECT_NE(text.find("S:\"Hostname\"=other\n"), std::string::npos) << text;
}

TEST_F(SessionDatabaseTest, SessionCommitRevertAndOptionLookup)
{
    folder.Put("Sessions/s.ini", "S:\"Transfer Protocol Name\"=FTP\nS:\"Hostname\"=h\nD:\"Port\"=00000015\n");
    SessionDatabase database(folder.Open());
    VUnknownPointer<SessionConfig> session(database.LoadSession("s"));
    ASSERT_TRUE(session);
    // Makes the loaded values the state that Revert goes back to.
    session->Commit();
    EXPECT_FALSE(session->IsChanged());

    // FindOption looks up by key name and returns a base type, so the cast also checks which kind
    // of option was found.
    VProfileString* host = dynamic_cast<VProfileString*>(session->FindOption("Hostname"));
    ASSERT_TRUE(host);
    host->SetValue("changed");
    auto* port = dynamic_cast<VProfile<unsigned short>*>(session->FindOption("Port"));
    ASSERT_TRUE(port);
    *port = 2121;
    // This key is not in the file; an option is found because the session knows it, not because it
    // is stored.
    EXPECT_TRUE(session->FindOption("Operating System"));
    EXPECT_FALSE(session->FindOption("No Such Key"));
    EXPECT_TRUE(session->IsChanged());

    session->Revert();
    EXPECT_FALSE(session->IsChanged());
    // Both edits are undone, "changed" back to "h" and 2121 back to 21.
    EXPECT_STREQ(session->GetTransferHostName().GetString(), "h");
    EXPECT_EQ(session->GetActiveConnectConfig()->GetPort(), 21);

    // Switching protocol makes that protocol's configuration on the same host part.
    session->SetTransferProtocolName("SFTP");
    // The host name carries over to the new protocol but the port does not: 22 is the SFTP
    // default, not the 21 stored for FTP.
    EXPECT_EQ(session->GetActiveConnectConfig()->GetPort(), 22);
    EXPECT_STREQ(session->GetTransferHostName().GetString(), "h");
    session->SetTransferProtocolName("None");
    EXPECT_FALSE(session->HasTransferProtocol());
    // With None there is no active configuration, so callers have to check before they use it.
    EXPECT_FALSE(session->GetActiveConnectConfig());
}

TEST_F(SessionDatabaseTest, FirewallListTravelsSerialised)
{
    folder.Put("Firewalls/socks.ini", "S:\"Firewall Type\"=SOCKSv5\n");
    // Starts empty; the list is written into it in serialised form and rebuilt from it below.
    VUnknownPointer<VBasicBuffer> buffer(new VBasicBuffer(0u));
    ASSERT_TRUE(SessionConfig::GetFirewallList(folder.Open(), buffer));
    VStringArray names;
    ASSERT_TRUE(names.Deserialize(buffer));
    ASSERT_EQ(names.GetCount(), 2u);
    // "None" heads the list although no file of that name was put there, so one stored firewall
    // gives two names.
    EXPECT_STREQ(names[0].GetString(), "None");
    EXPECT_STREQ(names[1].GetString(), "socks");
}

TEST_F(SessionDatabaseTest, DetailsTextAndCommandLine)
{
    // The multi-line value starts with its line count in hex, and each of its lines begins with
    // one space that is not part of the text.
    folder.Put("Sessions/d.ini", "S:\"Transfer Protocol Name\"=FTP\nS:\"Protocol Name\"=None\nS:\"Hostname\"=h.example\n"
                                 "Z:\"Description\"=00000002\n first\n second\nS:\"Firewall Name\"=socks\n");
    SessionDatabase database(folder.Open());
    VUnknownPointer<SessionConfig> session(database.LoadSession("d"));
    ASSERT_TRUE(session);
    // The host line ends with a bare newline, while the description lines are joined by a carriage
    // return and newline with none after the last.
    EXPECT_STREQ(session->GetDetailsText().GetString(), "Hostname: h.example\nfirst\r\nsecond");
    EXPECT_STREQ(session->BuildCommandLine().GetString(), "/FIREWALL socks /S \"d\"");
    session->SetTransferProtocolName("None");
    // Without a transfer protocol the text is empty, even though the host name and description are
    // still in the file.
    EXPECT_STREQ(session->GetDetailsText().GetString(), "");
}

}  // namespace

namespace {

// Adds nothing to the base fixture; it only gives the ordering tests a suite of their own.
class FolderOrderTest : public SessionDatabaseTest {};

TEST_F(FolderOrderTest, ListsInLogicalAndManualOrder)
{
    for (const char* name : {"host10", "host9", "alpha", ".hidden"})
        folder.Put(std::string("Sessions/") + name + ".ini", "S:\"Hostname\"=h\n");
    // The manual list names "gone", which has no file, and leaves out host10, so both kinds of
    // mismatch are covered.
    folder.Put("Sessions/__FolderData__.ini", "S:\"Session List\"=host9:gone:alpha:\n");
    SessionDatabase database(folder.Open());
    auto names = [&](int order, bool hide) {
        VStringArray list;
        database.GetSessionNames("", list, order, hide);
        std::string joined;
        for (const VString& name : list)
            joined += std::string(name.GetString()) + ";";
        return joined;
    };
    // Plain character order: the dot comes first, and "host10" precedes "host9" because '1' is
    // less than '9'.
    EXPECT_EQ(names(kSortListing, false), ".hidden;alpha;host10;host9;");
    // Logical order compares digits as numbers, so 9 comes before 10, and hiding removes the name
    // with the leading dot.
    EXPECT_EQ(names(kSortLogical, true), "alpha;host9;host10;");
    // Listed names come first in their stored order, "gone" is skipped, and the unlisted host10
    // follows at the end.
    EXPECT_EQ(names(kSortManual, true), "host9;alpha;host10;");
}

TEST_F(FolderOrderTest, AddsNextToTheReferenceAndMoves)
{
    SessionDatabase database(folder.Open());
    VUnknownPointer<SessionConfig> config(database.LoadSession("Default"));
    // An empty reference appends, giving "b". Then "a" goes before "b", and "c" goes after "a",
    // which makes a, c, b.
    ASSERT_TRUE(database.AddSession("", "b", *config, "", false, kSortManual));
    ASSERT_TRUE(database.AddSession("", "a", *config, "b", false, kSortManual));
    ASSERT_TRUE(database.AddSession("", "c", *config, "a", true, kSortManual));
    ASSERT_TRUE(database.AddFolder("", "Work", "", false, kSortManual));
    ASSERT_TRUE(database.AddFolder("Work", "Inner"));
    // AddSession changes the configuration it is given: after three calls on one object, its path
    // is that of the last.
    EXPECT_STREQ(config->GetSessionPath().GetString(), "c");
    // Read afresh from the store, so this checks what was written and not a list held in memory.
    ProfileFolderData root(folder.Root(), "");
    ASSERT_EQ(root.sessionList.GetCount(), 3u);
    EXPECT_STREQ(root.sessionList[0].GetString(), "a");
    EXPECT_STREQ(root.sessionList[1].GetString(), "c");
    EXPECT_STREQ(root.sessionList[2].GetString(), "b");
    ASSERT_EQ(root.folderList.GetCount(), 1u);
    EXPECT_TRUE(database.IsFolder("Work/Inner"));

    database.MoveInList("b", "a", false);
    EXPECT_STREQ(ProfileFolderData(folder.Root(), "").sessionList[0].GetString(), "b");
    // When the reference is not in the list, the moved name ends up off the manual list, so a
    // lookup gives -1.
    database.MoveInList("c", "missing", true);
    EXPECT_EQ(ProfileFolderData(folder.Root(), "").sessionList.Find("c"), -1);

    // Deleting a session must also take its name out of the folder's manual list.
    EXPECT_TRUE(database.DeleteEntry("a"));
    EXPECT_EQ(ProfileFolderData(folder.Root(), "").sessionList.Find("a"), -1);

    EXPECT_FALSE(database.IsFolderExpanded("Work"));
    database.SetFolderExpanded("Work", true);
    // A new database sees the flag, so the expanded state is stored with the folder and not kept
    // in the object.
    EXPECT_TRUE(SessionDatabase(folder.Open()).IsFolderExpanded("Work"));
}

TEST_F(FolderOrderTest, InsertionRule)
{
    // A listed reference puts N directly before or after it. One that is not listed sends N to the
    // front for before ("n") and to the end for after ("q"). An empty reference, or any order but
    // manual as with kSortListing here, appends.
    struct Case {
        const char* reference;
        bool after;
        int order;
        const char* expected;
    } cases[] = {
        {"y", false, kSortManual, "x;N;y;"}, {"y", true, kSortManual, "x;y;N;"},
        {"n", false, kSortManual, "N;x;y;"}, {"q", true, kSortManual, "x;y;N;"},
        {"x", false, kSortListing, "x;y;N;"}, {"", false, kSortManual, "x;y;N;"},
    };
    for (const Case& c : cases) {
        VStringArray list;
        list.Add(VString("x"));
        list.Add(VString("y"));
        InsertListName(list, "N", c.reference, c.after, c.order);
        InsertListName(list, "x", "y", true, kSortManual);   // already listed: stays
        std::string joined;
        for (const VString& name : list)
            joined += std::string(name.GetString()) + ";";
        EXPECT_EQ(joined, c.expected) << c.reference;
    }
}

TEST_F(FolderOrderTest, ExpandsFoldersIntoTheirSessions)
{
    folder.Put("Sessions/a.ini", "S:\"Hostname\"=h\n");
    folder.Put("Sessions/Work/b.ini", "S:\"Hostname\"=h\n");
    folder.Put("Sessions/Work/Deep/c.ini", "S:\"Hostname\"=h\n");
    SessionDatabase database(folder.Open());
    EXPECT_FALSE(database.IsEmpty());
    VStringArray names, sessions, unknown;
    for (const char* name : {"a", "Work", "nope"})
        names.Add(VString(name));
    // A folder is replaced by its sessions at every depth, each with its full path, so "Work"
    // gives "Work/b" and "Work/Deep/c". Names that are neither session nor folder go to the third
    // array.
    database.ExpandSessionPaths(names, sessions, unknown);
    ASSERT_EQ(sessions.GetCount(), 3u);
    EXPECT_STREQ(sessions[0].GetString(), "a");
    EXPECT_STREQ(sessions[1].GetString(), "Work/b");
    EXPECT_STREQ(sessions[2].GetString(), "Work/Deep/c");
    ASSERT_EQ(unknown.GetCount(), 1u);
    EXPECT_STREQ(unknown[0].GetString(), "nope");

    ConfigFolder other;
    other.Put("Sessions/only.ini", "S:\"Hostname\"=h\n");
    // One session at the top level still counts as empty here, so IsEmpty must not be read as
    // "holds no sessions".
    EXPECT_TRUE(SessionDatabase(other.Open()).IsEmpty());
}

}  // namespace

namespace {

class CopyRenameTest : public SessionDatabaseTest {
protected:
    void SetUp() override
    {
        // An override hides the base version, so it has to be called by hand; without it there
        // would be no passphrase and no registered protocols.
        SessionDatabaseTest::SetUp();
        // Terminal-side keys the model does not know must travel too.
        folder.Put("Sessions/Work/host.ini", "S:\"Transfer Protocol Name\"=FTP\nS:\"Hostname\"=h\nS:\"Emulation\"=Xterm\n");
        folder.Put("Sessions/Work/Deep/inner.ini", "S:\"Hostname\"=i\n");
        folder.Put("Sessions/Work/__FolderData__.ini", "S:\"Session List\"=host:\nS:\"Folder List\"=Deep:\n"
                                                       "D:\"Is Expanded\"=00000001\n");
        // The list also names x and y, which have no files. They act as markers that show where a
        // copied or renamed entry lands.
        folder.Put("Sessions/Home/__FolderData__.ini", "S:\"Session List\"=x:host:y:\n");
        folder.Put("Sessions/Home/host.ini", "S:\"Hostname\"=other\n");
    }
};

TEST_F(CopyRenameTest, CopiesSessionsWithEveryValueAndFoldersWhole)
{
    SessionDatabase database(folder.Open());
    // Home already has a "host", so the copy becomes "host (1)". Placed after "x", it makes the
    // list x, host (1), host, y, hence index 1 below.
    EXPECT_STREQ(database.CopyEntry("Work/host", "Home", true, "x", true, kSortManual).GetString(), "Home/host (1)");
    ProfileFolderData home(folder.Root(), "Home");
    EXPECT_EQ(home.sessionList.Find("host (1)"), 1);

    EXPECT_STREQ(database.CopyEntry("Work", "", true).GetString(), "Work (1)");
    // The expanded state lives in the folder's own data file, so it travels with the copy.
    EXPECT_TRUE(database.IsFolderExpanded("Work (1)"));
    EXPECT_TRUE(database.SessionExists("Work (1)/Deep/inner"));
    // The target lies inside the source. The copy must take the content as it was before, or it
    // would go on copying itself; the check for "Work/Work/Work" guards that.
    EXPECT_STREQ(database.CopyEntry("Work", "Work", true).GetString(), "Work/Work");
    EXPECT_TRUE(database.SessionExists("Work/Work/host"));
    EXPECT_FALSE(database.SessionExists("Work/Work/Work"));
    // A missing source gives an empty name, which is how the caller learns that nothing was
    // copied.
    EXPECT_TRUE(database.CopyEntry("Nowhere", "", true).IsEmpty());

    std::string copied = folder.Read("Sessions/Home/host (1).ini");
    EXPECT_NE(copied.find("S:\"Emulation\"=Xterm\n"), std::string::npos) << copied;
    EXPECT_NE(copied.find("S:\"Hostname\"=h\n"), std::string::npos) << copied;
}

TEST_F(CopyRenameTest, RenamesInPlaceAndRefusesTakenNames)
{
    SessionDatabase database(folder.Open());
    // "x" is in Home's manual list but has no file, and a listed name alone is not enough to
    // rename.
    EXPECT_FALSE(database.RenameEntry("Home/x", "z"));
    EXPECT_TRUE(database.RenameEntry("Home/host", "renamed"));
    EXPECT_FALSE(database.SessionExists("Home/host"));
    ProfileFolderData home(folder.Root(), "Home");
    // The new name takes over the old slot between x and y.
    EXPECT_EQ(home.sessionList.Find("renamed"), 1);

    EXPECT_FALSE(database.RenameEntry("Work/host", "Deep"));   // taken by the folder
    // Only the case differs, so the entry must not be refused as clashing with itself. Afterwards
    // no helper entry named "__host__" may remain.
    EXPECT_TRUE(database.RenameEntry("Work/host", "HOST"));
    EXPECT_TRUE(database.SessionExists("Work/HOST"));
    EXPECT_FALSE(database.SessionExists("Work/__host__"));

    EXPECT_TRUE(database.RenameEntry("Work", "Job"));
    EXPECT_TRUE(database.SessionExists("Job/Deep/inner"));
    EXPECT_FALSE(database.SessionExists("Work"));
    VStringArray roots;
    database.GetFolderNames("", roots);
    // The top-level folders are now Home and Job in sorted order, which puts Job at index 1.
    EXPECT_EQ(roots.Find("Job"), 1);
    // The session went through two renames, its own and then its folder's, and must still hold the
    // key the model does not know.
    std::string moved = folder.Read("Sessions/Job/HOST.ini");
    EXPECT_NE(moved.find("S:\"Emulation\"=Xterm\n"), std::string::npos) << moved;
}

}  // namespace
