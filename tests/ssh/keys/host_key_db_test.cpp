// The host-key database: its index and older index, key-file names, the
// find, add, replace and remove operations, and concurrent programs.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/files/directory.h"
#include "key_test_support.h"
#include "support/case_names.h"
#include "ssh/keys/host_key_db.h"
#include "ssh/keys/key_errors.h"

namespace {

class HostKeyDbTest : public ::testing::Test {
protected:
    // The three keys are generated once and shared by all tests of the suite, so a test must not
    // change them.
    static void SetUpTestSuite()
    {
        keytest::SetUpKeyLibrary();
        for (auto& key : keys) {
            key = SSH2::CreatePrivateKey("ssh-ed25519");
            key->Generate(256, nullptr);
        }
    }
    static void TearDownTestSuite()
    {
        for (auto& key : keys)
            delete key;
    }
    SSH2::PublicKey* Key(int i) { return keys[i]->GetPublicKey(); }

    // Hands out the concrete class, and its deleter calls Release() where the default one would
    // use delete.
    std::unique_ptr<SSH2::HostKeyDatabase, void (*)(SSH2::HostKeyDatabase*)> Db(const std::string& folder)
    {
        return {static_cast<SSH2::HostKeyDatabase*>(SSH2::CreateHostKeyDatabase(folder.c_str())),
                [](SSH2::HostKeyDatabase* db) { db->Release(); }};
    }
    // Looks only in the folder "db", so it suits the tests that open their database there.
    std::string Index() { return twtest::ReadFileContents(dir.File("db/HostKeyDB.txt")); }

    static SSH2::PrivateKey* keys[3];
    // GoogleTest builds a new fixture for every test, so each one starts with a folder of its own,
    // while the static keys stay.
    twtest::TempDir dir{"hostkeys"};
};

SSH2::PrivateKey* HostKeyDbTest::keys[3];

// A newline at the end adds no empty last line: "a\nb\n" gives two lines. The byte order mark is
// not removed and stays at the front of the first line.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Load without any filter returns the number of entries, and a missing index counts as zero
// entries without an error. The missing parent folders are made too, and the database folder
// itself is open to its owner only. Reading a field while there is no current entry throws.
TEST_F(HostKeyDbTest, MissingIndexIsAnEmptyDatabaseAndMakesThePrivateFolder)
{
    auto db = Db(dir.File("a/b/db"));
    EXPECT_EQ(db->Load(nullptr, nullptr, 0, false), 0);
    EXPECT_EQ(db->GetLastError()->GetCode(), 0u);
    EXPECT_EQ(keytest::FileMode(dir.File("a/b/db")), 0700);
    EXPECT_THROW(db->GetPort(), VArray<SSH2::HostKeyDatabase::Entry>::OutOfRange);
}

// File names come from the host in lower case, the address and the port. A second key for the same
// three gets (0001) and an SSH1 entry the prefix ssh1_. The colons of an IPv6 address become
// underscores, and a missing address leaves its part empty, as in anyport__0.pub.
TEST_F(HostKeyDbTest, AddedKeysAreFoundByTheirHostAddressAndPort)
{
    auto db = Db(dir.File("db"));
    ASSERT_TRUE(db->AddKey(Key(0), "Gateway", "192.0.2.10", 22, false)) << db->GetLastError()->GetText();
    ASSERT_TRUE(db->AddKey(Key(1), "Gateway", "192.0.2.10", 22, false));
    ASSERT_TRUE(db->AddKey(Key(2), "Gateway", "192.0.2.10", 22, true));
    ASSERT_TRUE(db->AddKey(Key(2), "v6host", "2001:DB8:0::1", 2222, false));
    ASSERT_TRUE(db->AddKey(Key(2), "anyport", nullptr, 0, false));

    const std::string bom = "\xEF\xBB\xBF";
    // The first field is 1 for entries added with the SSH1 flag and 2 for the others. The host
    // keeps its spelling, the IPv6 address is stored in its short lower-case form, and a missing
    // address is written as 0.0.0.0.
    EXPECT_EQ(Index(), bom + "2,Gateway,192.0.2.10:22,gateway_192.0.2.10_22.pub\n"
                             "2,Gateway,192.0.2.10:22,gateway_192.0.2.10_22(0001).pub\n"
                             "1,Gateway,192.0.2.10:22,ssh1_gateway_192.0.2.10_22.pub\n"
                             "2,v6host,[2001:db8::1]:2222,v6host_2001_db8__1_2222.pub\n"
                             "2,anyport,0.0.0.0:0,anyport__0.pub\n");
    EXPECT_EQ(keytest::FileMode(dir.File("db/gateway_192.0.2.10_22.pub")), 0644);

    // Hosts match in any case, and every given part must match, so "other" finds nothing even with
    // a known address. Port 0 matches any port, both in the filter and in a stored entry (anyport
    // at 4022). A port alone selects nothing, whereas no filter at all returns all five entries,
    // the SSH1 one included.
    const struct {
        const char* host;
        const char* address;
        uint16_t port;
        bool ssh1;
        int count;
    } cases[] = {
        {"gateway", nullptr, 22, false, 2},
        {"GATEWAY", "192.0.2.10", 0, false, 2},
        {nullptr, "192.0.2.10", 22, true, 1},
        {"other", "192.0.2.10", 22, false, 0},
        {"gateway", nullptr, 2222, false, 0},
        {nullptr, "2001:db8::1", 2222, false, 1},
        {"anyport", "", 4022, false, 1},
        {nullptr, nullptr, 22, false, 0},
        {nullptr, nullptr, 0, false, 5},
    };
    for (const auto& c : cases) {
        // Every case reads the index through a new database, so no result can depend on an earlier
        // Load.
        auto reader = Db(dir.File("db"));
        EXPECT_EQ(reader->Load(c.host, c.address, c.port, c.ssh1), c.count)
            << (c.host ? c.host : "-") << " " << (c.address ? c.address : "-") << " " << c.port;
    }

    auto reader = Db(dir.File("db"));
    ASSERT_EQ(reader->Load("gateway", nullptr, 22, false), 2);
    // FindKey looks at the current entry only: the second key is in the loaded list, yet it is not
    // found until Next has moved there.
    reader->First();
    EXPECT_FALSE(reader->FindKey(Key(1)));
    ASSERT_TRUE(reader->Next());
    EXPECT_TRUE(reader->FindKey(Key(1)));
    // A failing Next leaves the last entry current. The checks below rely on this, as the file
    // read there is the one ending in (0001).
    EXPECT_FALSE(reader->Next());
    EXPECT_STREQ(reader->GetHost(), "Gateway");
    EXPECT_STREQ(reader->GetAddress(), "192.0.2.10");
    EXPECT_EQ(reader->GetPort(), 22);
    EXPECT_FALSE(reader->GetKind());

    VStringI sha1, md5, sha256;
    // The three fingerprints come back in the order SHA-1, MD5, SHA-256, and two of them are
    // compared with values computed directly from the key.
    ASSERT_TRUE(reader->GetEntryKey(&sha1, &md5, &sha256));
    EXPECT_EQ(std::string(sha256.GetString()), keytest::Fingerprint(Key(1), SSH2::kFingerprintSha256));
    EXPECT_EQ(std::string(md5.GetString()), keytest::Fingerprint(Key(1), SSH2::kFingerprintMd5));
    unsigned char* data;
    uint32_t size;
    int handle;
    // Returns the bytes of the key file together with an open handle. Both belong to the entry
    // info and go back through ReleaseEntryFileInfo, so the data must be compared before that
    // call.
    ASSERT_TRUE(reader->GetEntryFileInfo(&data, &size, &handle));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size),
              twtest::ReadFileContents(dir.File("db/gateway_192.0.2.10_22(0001).pub")));
    EXPECT_GE(handle, 0);
    reader->ReleaseEntryFileInfo(data, handle);
}

TEST_F(HostKeyDbTest, ReplaceRemoveAndCopyKeepTheOtherEntries)
{
    auto db = Db(dir.File("db"));
    ASSERT_TRUE(db->AddKey(Key(0), "alpha", "192.0.2.7", 22, false));
    ASSERT_TRUE(db->AddKey(Key(1), "beta", "192.0.2.8", 22, false));
    // A second line naming alpha's file keeps the file when alpha's line goes.
    std::string index = Index() + "# kept comment\n2,gamma,192.0.2.9:22,alpha_192.0.2.7_22.pub\n2,bad,not-an-address,x.pub\n";
    dir.Write("db/HostKeyDB.txt", index, 0644);

    // A second database reads the index as edited by hand above; the first one was filled before
    // that edit.
    auto changer = Db(dir.File("db"));
    ASSERT_EQ(changer->Load("alpha", nullptr, 22, false), 1);
    changer->First();
    // The entry itself stays: it remains current with the new key and keeps its file name, under
    // which it is copied below.
    ASSERT_TRUE(changer->ReplaceEntryKey(Key(2)));
    EXPECT_TRUE(changer->FindKey(Key(2)));
    // The result is 0 or an errno value. With the flag false an existing target is left alone and
    // EEXIST comes back; with true it is replaced.
    EXPECT_EQ(changer->CopyEntryTo(dir.path().c_str(), false), 0);
    EXPECT_EQ(changer->CopyEntryTo(dir.path().c_str(), false), EEXIST);
    EXPECT_EQ(changer->CopyEntryTo(dir.path().c_str(), true), 0);
    EXPECT_EQ(twtest::ReadFileContents(dir.File("alpha_192.0.2.7_22.pub")),
              twtest::ReadFileContents(dir.File("db/alpha_192.0.2.7_22.pub")));
    // Only alpha's own line goes. The comment and the line with the unreadable address are no
    // entries, yet they must survive the rewrite in their old order.
    ASSERT_TRUE(changer->RemoveEntry()) << changer->GetLastError()->GetText();
    EXPECT_TRUE(VPathStatus(dir.File("db/alpha_192.0.2.7_22.pub").c_str()).Exists());
    EXPECT_EQ(Lines(Index()), (std::vector<std::string>{"\xEF\xBB\xBF" "2,beta,192.0.2.8:22,beta_192.0.2.8_22.pub",
                                                          "# kept comment",
                                                          "2,gamma,192.0.2.9:22,alpha_192.0.2.7_22.pub",
                                                          "2,bad,not-an-address,x.pub"}));

    // Nothing else names beta's file, so this time the key file goes together with its line.
    ASSERT_EQ(changer->Load("beta", nullptr, 22, false), 1);
    changer->First();
    ASSERT_TRUE(changer->RemoveEntry());
    EXPECT_FALSE(VPathStatus(dir.File("db/beta_192.0.2.8_22.pub").c_str()).Exists());
}

TEST_F(HostKeyDbTest, OlderIndexIsReadThenConvertedOnTheFirstChange)
{
    VUnknownPointer<SSH2::KeyStore> writer(SSH2::CreateKeyFileForFormat(SSH2::kFormatRfc4716PublicKey, dir.File("db/a.pub").c_str()));
    // The writer has only been given a path so far; the folder must exist by the time
    // SavePublicKey creates the file.
    mkdir(dir.File("db").c_str(), 0700);
    ASSERT_TRUE(writer->SavePublicKey(Key(0)));
    // Lets go of the writer before its file is read back and copied under the other names.
    writer.Reset();
    // The last name ends up beside db and not inside it, so the index line that points there names
    // an existing file outside the folder.
    for (const char* name : {"h.pub", "v6.pub", "same.pub", "../escape.pub"})
        dir.Write(std::string("db/") + name, twtest::ReadFileContents(dir.File("db/a.pub")), 0644);
    dir.Write("escape.pub", "", 0644);
    // The older form is host:address:port=file, with *SSH1: in front for the older protocol and
    // underscores for the colons of an IPv6 address. Four of the six lines become entries: the one
    // with an address but no port is skipped, and so is the one whose file lies outside the
    // folder.
    const std::string old = "# older index\n"
                            "*SSH1:alpha:192.0.2.7:2222=a.pub\n"
                            "host_only=h.pub\n"
                            "alpha:192.0.2.7=a.pub\n"
                            "v6:2001_db8__1:22=v6.pub\n"
                            "192.0.2.5:192.0.2.5:22=same.pub\n"
                            "evil:192.0.2.6:22=../escape.pub\n";
    dir.Write("db/hostsmap.txt", old, 0644);

    auto db = Db(dir.File("db"));
    ASSERT_EQ(db->Load(nullptr, nullptr, 0, false), 4);
    const struct {
        bool ssh1;
        const char* host;
        const char* address;
        uint16_t port;
    } expected[] = {
        {true, "alpha", "192.0.2.7", 2222},
        {false, "host_only", "", 0},
        {false, "v6", "2001:db8::1", 22},
        {false, "", "192.0.2.5", 22},
    };
    db->First();
    // Entries must come in the order of their lines; the result of the last Next is of no
    // interest, since the count was checked above.
    for (const auto& e : expected) {
        EXPECT_EQ(db->GetKind(), e.ssh1);
        EXPECT_STREQ(db->GetHost(), e.host);
        EXPECT_STREQ(db->GetAddress(), e.address);
        EXPECT_EQ(db->GetPort(), e.port);
        db->Next();
    }

    ASSERT_TRUE(db->AddKey(Key(1), "new", "192.0.2.99", 22, false)) << db->GetLastError()->GetText();
    // The conversion writes a new index and leaves the older one byte for byte as it was.
    EXPECT_EQ(twtest::ReadFileContents(dir.File("db/hostsmap.txt")), old);
    // Lines that are entries change to the new form in place, while the comment and the two
    // skipped lines are carried over unchanged. The byte order mark goes in front of whatever
    // comes first, here the comment.
    EXPECT_EQ(Lines(Index()), (std::vector<std::string>{"\xEF\xBB\xBF# older index",
                                                          "1,alpha,192.0.2.7:2222,a.pub",
                                                          "2,host_only,0.0.0.0:0,h.pub",
                                                          "alpha:192.0.2.7=a.pub",
                                                          "2,v6,[2001:db8::1]:22,v6.pub",
                                                          "2,,192.0.2.5:22,same.pub",
                                                          "evil:192.0.2.6:22=../escape.pub",
                                                          "2,new,192.0.2.99:22,new_192.0.2.99_22.pub"}));
    // Four converted entries and the added one; the older file, still present, is not counted a
    // second time.
    EXPECT_EQ(db->Load(nullptr, nullptr, 0, false), 5);
}

// Adds `count` hosts named prefix0, prefix1, ...; removes every other one
// right after adding it when `remove` is set. Exits with the failures.
int AddHosts(const std::string& folder, const std::string& prefix, int count, bool remove, SSH2::PublicKey* key)
{
    int failures = 0;
    for (int i = 0; i < count; i++) {
        // A new database in every round, so each change has to start from the index as the other
        // process may just have left it.
        VUnknownPointer<SSH2::IHostKeyDatabase> db(SSH2::CreateHostKeyDatabase(folder.c_str()));
        std::string host = prefix + std::to_string(i);
        if (!db->AddKey(key, host.c_str(), nullptr, 22, false))
            failures++;
        // RemoveEntry follows AddKey directly, without First, because the entry just added is the
        // current one.
        if (remove && i % 2 == 0 && !db->RemoveEntry())
            failures++;
    }
    return failures;
}

TEST_F(HostKeyDbTest, TwoProgramsAddingAtOnceLoseNoEntry)
{
    const std::string folder = dir.File("db");
    // The folder and the index exist before the fork, so the children compete over changes to the
    // index and not over creating it. The seed entry also shows whether one of them overwrites
    // what was there before.
    auto first = Db(folder);
    ASSERT_TRUE(first->AddKey(Key(0), "seed", nullptr, 22, false));
    pid_t children[2];
    for (int c = 0; c < 2; c++) {
        children[c] = fork();
        ASSERT_GE(children[c], 0);
        // The child leaves through _exit, so it runs neither the rest of the test nor the cleanup
        // of the fixture it shares with its parent. Its status carries the failures: at most 50
        // adds and 25 removals, which fits into the eight bits an exit status keeps.
        if (children[c] == 0)
            _exit(AddHosts(folder, c == 0 ? "left" : "right", 50, c == 1, Key(c)));
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A child killed by a signal has no exit status to read, so this is checked first.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    auto db = Db(folder);
    // The seed, all 50 of "left" and the 25 odd-numbered ones of "right", whose even-numbered
    // hosts were removed again.
    ASSERT_EQ(db->Load(nullptr, nullptr, 0, false), 1 + 50 + 25);
    std::vector<std::string> hosts;
    db->First();
    // The body runs before the first Next, which would otherwise skip the first entry; the count
    // checked above guarantees that there is one.
    do
        hosts.push_back(db->GetHost());
    while (db->Next());
    for (int i = 0; i < 50; i++) {
        EXPECT_NE(std::find(hosts.begin(), hosts.end(), "left" + std::to_string(i)), hosts.end()) << i;
        bool kept = i % 2 == 1;
        EXPECT_EQ(std::find(hosts.begin(), hosts.end(), "right" + std::to_string(i)) != hosts.end(), kept) << i;
    }
}

// ---- Removing several entries at once

struct RemoveCase {
    // Becomes part of the test name, where GoogleTest accepts only letters, digits and
    // underscores.
    std::string name;
    std::string indexName;  // "HostKeyDB.txt" or the older "hostsmap.txt"
    std::string index;
    // The order counts, because the removal stops at the first name it cannot find.
    std::vector<SSH2::HostKeyEntryName> names;
    int removed;  // how many of the names go
};
// GoogleTest finds this through the namespace of the type and prints the name instead of the raw
// bytes of the struct.
void PrintTo(const RemoveCase& c, std::ostream* out) { *out << c.name; }

// Three lines share a.pub, two of them naming the same host in different case, so the file may go
// only when no line needs it any more. The file gone.pub is never created, which is why "missing"
// cannot be found.
const char kNewIndex[] = "# kept comment\n"
                         "2,alpha,192.0.2.7:22,a.pub\n"
                         "2,beta,192.0.2.8:22,b.pub\n"
                         "2,gamma,192.0.2.9:22,a.pub\n"
                         "2,bad,not-an-address,x.pub\n"
                         "2,ALPHA,192.0.2.7:22,a.pub\n"
                         "1,delta,192.0.2.10:0,d.pub\n"
                         "2,host_only,0.0.0.0:0,h.pub\n"
                         "2,missing,192.0.2.12:22,gone.pub\n";
// A line of the newer format in the older index is no entry until the first
// rewrite has converted the index.
const char kOldIndex[] = "# older index\n"
                         "*SSH1:alpha:192.0.2.7:2222=a.pub\n"
                         "host_only=h.pub\n"
                         "alpha:192.0.2.7=a.pub\n"
                         "v6:2001_db8__1:22=v6.pub\n"
                         "2,zeta,192.0.2.11:22,z.pub\n"
                         "192.0.2.5:192.0.2.5:22=same.pub\n";

class RemoveEntriesTest : public ::testing::TestWithParam<RemoveCase> {
protected:
    // Called twice with different folders, it gives both ways of removing the same starting point.
    // The key files hold plain text and no keys: the lookup needs a file to exist but does not
    // depend on a readable key in it.
    std::string Fill(const std::string& folder)
    {
        mkdir(dir.File(folder).c_str(), 0700);
        for (const char* name : {"a.pub", "b.pub", "d.pub", "h.pub", "v6.pub", "z.pub", "same.pub"})
            dir.Write(folder + "/" + name, std::string("key ") + name, 0644);
        dir.Write(folder + "/" + GetParam().indexName, GetParam().index, 0644);
        return dir.File(folder);
    }
    // Every file of the folder with its contents.
    static std::map<std::string, std::string> Snapshot(const std::string& folder)
    {
        // The sorted map makes two folders comparable whatever order readdir returns. As every
        // name is taken, a temporary or lock file left by only one of the two ways would show up
        // as a difference.
        std::map<std::string, std::string> files;
        DIR* dir = opendir(folder.c_str());
        while (dirent* item = readdir(dir)) {
            std::string name = item->d_name;
            if (name != "." && name != "..")
                files[name] = twtest::ReadFileContents(folder + "/" + name);
        }
        closedir(dir);
        return files;
    }
    // The way the page deleted before: a filtered Load, the walk to the exact
    // entry and RemoveEntry, row by row.
    static int RowByRow(const std::string& folder, const std::vector<SSH2::HostKeyEntryName>& names)
    {
        int removed = 0;
        for (const SSH2::HostKeyEntryName& name : names) {
            // Each name gets a new database and a new Load, so it sees the index as the previous
            // removal left it, including a conversion from the older form.
            VUnknownPointer<SSH2::IHostKeyDatabase> db(SSH2::CreateHostKeyDatabase(folder.c_str()));
            bool found = false;
            if (db->Load(name.host, name.address, name.port, name.ssh1) > 0) {
                db->First();
                do {
                    // The filter in Load is looser than an exact name: it ignores case, and port 0
                    // matches any port. All four fields are therefore compared before an entry may
                    // be removed.
                    found = db->GetKind() == name.ssh1 && VString(name.host) == db->GetHost() &&
                            VString(name.address) == db->GetAddress() && db->GetPort() == name.port;
                } while (!found && db->Next());
            }
            // The first name that is not found ends the walk, and the names after it stay even if
            // they exist.
            if (!found || !db->RemoveEntry())
                break;
            ++removed;
        }
        return removed;
    }
    twtest::TempDir dir{"hostkeys-batch"};
};

// Runs the same names through both ways and compares the folders file by file. The row-by-row
// result is first checked against the expected count, so the reference itself cannot drift
// unnoticed.
TEST_P(RemoveEntriesTest, LeavesTheFolderAsRowByRowDoes)
{
    const RemoveCase& c = GetParam();
    const std::string expected = Fill("row-by-row"), batch = Fill("batch");
    const auto before = Snapshot(batch);
    EXPECT_EQ(RowByRow(expected, c.names), c.removed);

    VUnknownPointer<SSH2::IHostKeyDatabase> db(SSH2::CreateHostKeyDatabase(batch.c_str()));
    // Starts at -1 so that the call has to store a count, even when that count is 0.
    int removed = -1;
    // Success means that every name went; a walk that stopped early returns false but still
    // reports how many it removed.
    EXPECT_EQ(db->RemoveEntries(c.names.data(), int(c.names.size()), &removed), c.removed == int(c.names.size()));
    EXPECT_EQ(removed, c.removed);
    EXPECT_EQ(Snapshot(batch), Snapshot(expected));
    // With nothing removed, the older index must not be converted either: no new index file may
    // appear.
    if (c.removed == 0) {
        EXPECT_EQ(Snapshot(batch), before);
    }
}

// In the case with "missing", beta goes and gamma stays although it exists. The two older-index
// cases differ in order: removing host_only first converts the index and turns the zeta line into
// an entry, so all four names go. With zeta first there is no such entry yet, and the walk ends
// before any change.
INSTANTIATE_TEST_SUITE_P(
    HostKeyDb, RemoveEntriesTest,
    ::testing::Values(
        RemoveCase{"all_found_shared_file_and_duplicate_line",
                   "HostKeyDB.txt",
                   kNewIndex,
                   {{"alpha", "192.0.2.7", 22, false}, {"delta", "192.0.2.10", 0, true}, {"host_only", "", 0, false},
                    {"gamma", "192.0.2.9", 22, false}},
                   4},
        RemoveCase{"vanished_name_stops_the_walk",
                   "HostKeyDB.txt",
                   kNewIndex,
                   {{"beta", "192.0.2.8", 22, false}, {"missing", "192.0.2.12", 22, false},
                    {"gamma", "192.0.2.9", 22, false}},
                   1},
        RemoveCase{"same_name_twice_stops_at_the_second",
                   "HostKeyDB.txt",
                   kNewIndex,
                   {{"beta", "192.0.2.8", 22, false}, {"beta", "192.0.2.8", 22, false}},
                   1},
        RemoveCase{"older_index_converted_once",
                   "hostsmap.txt",
                   kOldIndex,
                   {{"host_only", "", 0, false}, {"zeta", "192.0.2.11", 22, false}, {"v6", "2001:db8::1", 22, false},
                    {"", "192.0.2.5", 22, false}},
                   4},
        RemoveCase{"first_name_missing_changes_nothing",
                   "hostsmap.txt",
                   kOldIndex,
                   {{"zeta", "192.0.2.11", 22, false}, {"host_only", "", 0, false}},
                   0}),
    twtest::NameOfCase());

}  // namespace
