// The SFTP tab's local disk: answers arrive later and in order (only
// Connect confirms at once), path resolution, the temporary folder, links,
// listings that report links as links, and the local file's requests.
#include "halyard/sftp/local_file_system.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "halyard/sftp/local_file.h"
#include "halyard/sftp/sftp_codes.h"
#include "sftp_tab_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using sftptab::StepDispatcher;

// One flat record for all kinds of answer. A callback fills what it carries and the rest keeps its
// default, so hasAttributes tells whether attributes came with the answer at all.
struct FsEvent {
    std::string what;
    uint32_t code = 0;
    std::string name;
    uint32_t cookie = 0;
    SSH2::SftpAttributes attributes;
    bool hasAttributes = false;
};

namespace Interface {
// Joins the sink interfaces in one type, so the same recorder can be passed to the file system, a
// directory listing and a file, and their answers land in one list in the order they arrive.
class FsRecorder : public IFileSystemStatusSink,
                   public IFileSystemSink,
                   public IStatSink,
                   public IPathSink,
                   public IDirectorySink,
                   public IFileSink {};
}  // namespace Interface

// Every sink the local objects answer through, recording what they hear.
class FsRecorder : public VUnknown<Interface::FsRecorder> {
public:
    // A connect confirmation has no report, so its code is recorded as 0, the same as a report of
    // success.
    void OnConnected(IFileSystem*, uint32_t cookie) override { Add("connected", nullptr, cookie); }
    void OnDisconnected(IFileSystem*, IReportMessageParams* r, uint32_t cookie) override
    {
        Add("disconnected", r, cookie);
    }
    void OnComplete(IFileSystem*, IReportMessageParams* r, uint32_t cookie) override { Add("status", r, cookie); }
    void OnStatError(IFileSystem*, IReportMessageParams* r, uint32_t cookie) override { Add("staterror", r, cookie); }
    // A stat answers through one of two callbacks: OnStat with attributes, or OnStatError with a
    // report. Recording them under different names lets a test tell which one came, not just which
    // code.
    void OnStat(IFileSystem*, const SSH2::SftpAttributes* a, uint32_t cookie) override
    {
        Add("stat", nullptr, cookie, nullptr, a);
    }
    void OnPath(IFileSystem*, IReportMessageParams* r, const char* name, const SSH2::SftpAttributes* a,
                uint32_t cookie) override
    {
        Add("path", r, cookie, name, a);
    }
    // Directory callbacks carry no cookie, so 0 stands in for it. The names "diropen" and
    // "dirclose" keep these events apart from the file's "open" and "close", which come through
    // overloads of the same methods.
    void OnOpen(IDirectory*, IReportMessageParams* r) override { Add("diropen", r, 0); }
    void OnEntry(IDirectory*, const char* name, const SSH2::SftpAttributes* a, bool) override
    {
        Add("entry", nullptr, 0, name, a);
    }
    void OnReadEnd(IDirectory*, IReportMessageParams* r) override { Add("end", r, 0); }
    void OnClose(IDirectory*, IReportMessageParams* r) override { Add("dirclose", r, 0); }
    void OnOpen(IFile*, uintptr_t cookie, IReportMessageParams* r) override { Add("open", r, uint32_t(cookie)); }
    void OnRead(IFile*, uintptr_t cookie, IReportMessageParams* r, IBuffer* b) override
    {
        // The bytes read are kept as text in name. They pass through c_str(), so the record ends
        // at the first zero byte; the temporary string lives until Add has copied it. A buffer is
        // needed with failed reads too, where an empty one gives "".
        Add("read", r, uint32_t(cookie), std::string(reinterpret_cast<const char*>(b->GetData()), b->GetDataLength()).c_str());
    }
    void OnWrite(IFile*, uintptr_t cookie, IReportMessageParams* r, IBuffer*, int written) override
    {
        // The count written is stored as decimal text in name, as the event has no number field
        // for it.
        Add("write", r, uint32_t(cookie), std::to_string(written).c_str());
    }
    void OnFStat(IFile*, uintptr_t cookie, IReportMessageParams* r, const SSH2::SftpAttributes* a) override
    {
        Add("fstat", r, uint32_t(cookie), nullptr, a);
    }
    void OnFSetStat(IFile*, uintptr_t cookie, IReportMessageParams* r) override { Add("fsetstat", r, uint32_t(cookie)); }
    void OnRequestReceipt(IFile*, uintptr_t cookie, IReportMessageParams* r, IPacket*) override
    {
        Add("receipt", r, uint32_t(cookie));
    }
    void OnSendReceipt(IFile*, uintptr_t cookie, IReportMessageParams* r) override { Add("sent", r, uint32_t(cookie)); }
    void OnClose(IFile*, uintptr_t cookie, IReportMessageParams* r) override { Add("close", r, uint32_t(cookie)); }

    // Open to the tests, which clear it before a step and then index into what the step added.
    std::vector<FsEvent> events;

private:
    void Add(const char* what, IReportMessageParams* r, uint32_t cookie, const char* name = nullptr,
             const SSH2::SftpAttributes* a = nullptr)
    {
        // Name and attributes are copied, so an event stays readable after the callback has
        // returned and its pointers are gone.
        FsEvent e;
        e.what = what;
        // A missing report counts as 0, so a check for code 0 holds both for "no report" and for
        // "reported success".
        e.code = r ? r->GetCode() : 0;
        e.cookie = cookie;
        e.name = name ? name : "";
        if (a) {
            e.attributes = *a;
            e.hasAttributes = true;
        }
        events.push_back(e);
    }
};

// Runs a LocalFileSystem on a dispatcher that the test steps by hand: requests queue up until
// RunAll, which lets a test look at the events before and after the answers are delivered.
class LocalFs : public ::testing::Test {
protected:
    void SetUp() override
    {
        dispatcher = new StepDispatcher;
        fs = new LocalFileSystem(dispatcher, nullptr);
        r = new FsRecorder;
    }
    void TearDown() override
    {
        // The first run delivers what the test left queued while the file system still exists; the
        // second takes care of anything that letting go of it adds to the queue.
        dispatcher->RunAll();
        fs.Reset();
        dispatcher->RunAll();
    }
    // The one answer of a request made by `call`: none inside the call.
    FsEvent Answer(const std::function<void()>& call)
    {
        // Old events go first, so the count below covers this request alone.
        r->events.clear();
        call();
        EXPECT_TRUE(r->events.empty()) << "answered inside the call";
        dispatcher->RunAll();
        // EXPECT rather than ASSERT, because a gtest ASSERT needs a function returning void. With
        // no answer the caller gets a blank event, whose empty what fails the next comparison
        // instead of an index running off an empty list.
        EXPECT_EQ(1u, r->events.size());
        return r->events.empty() ? FsEvent() : r->events[0];
    }

    // Declared first and so destroyed last: the folder outlasts the objects that work inside it.
    twtest::TempDir dir{"sftp-localfs"};
    VUnknownPointer<StepDispatcher> dispatcher;
    VUnknownPointer<LocalFileSystem> fs;
    VUnknownPointer<FsRecorder> r;
};

TEST_F(LocalFs, OnlyConnectAnswersInsideTheCall)
{
    // No RunAll comes before the checks, so the event can only have been recorded during Connect
    // itself.
    fs->Connect(r, nullptr, 4);
    ASSERT_EQ(1u, r->events.size());
    EXPECT_EQ("connected", r->events[0].what);
    EXPECT_EQ(4u, r->events[0].cookie);

    sftptab::WriteAll(dir.File("f"), "abc");
    std::string f = dir.File("f"), missing = dir.File("missing"), sub = dir.File("sub");
    struct Case {
        const char* title;
        std::function<void()> call;
        const char* answer;
        uint32_t code;
    };
    // The rows build on each other and must stay in this order. The first mkdir makes the second
    // fail and gives rmdir its folder. The rename moves f to missing, so the first remove succeeds
    // and the second finds nothing; "stat of nothing" has to come before that rename.
    const Case cases[] = {
        {"mkdir", [&] { fs->MkDir(r, sub.c_str(), SSH2::SftpAttributes(6), 5); }, "status", 0},
        {"mkdir again", [&] { fs->MkDir(r, sub.c_str(), SSH2::SftpAttributes(6), 5); }, "status", EEXIST},
        {"rmdir", [&] { fs->RmDir(r, sub.c_str(), 5); }, "status", 0},
        {"stat", [&] { fs->Stat(r, f.c_str(), 0, 5); }, "stat", 0},
        {"stat of nothing", [&] { fs->Stat(r, missing.c_str(), 0, 5); }, "staterror", ENOENT},
        {"read a non-link", [&] { fs->ReadLink(r, f.c_str(), 5); }, "path", EINVAL},
        {"home of nobody known", [&] { fs->GetHomeDirectory(r, L"no-such-user-here", 5); }, "path", 0},
        {"link", [&] { fs->Link(r, missing.c_str(), f.c_str(), true, 5); }, "status", kFsErrNotImplemented},
        {"copy", [&] { fs->CopyFile(r, f.c_str(), missing.c_str(), false, SSH2::SftpAttributes(6), 5); }, "status",
         kFsErrNotImplemented},
        {"rename", [&] { fs->Rename(r, f.c_str(), missing.c_str(), 0, 5); }, "status", 0},
        {"remove", [&] { fs->Remove(r, missing.c_str(), 5); }, "status", 0},
        {"remove again", [&] { fs->Remove(r, missing.c_str(), 5); }, "status", ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        FsEvent e = Answer(c.call);
        EXPECT_EQ(c.answer, e.what);
        EXPECT_EQ(c.code, e.code);
        EXPECT_EQ(5u, e.cookie);
    }
    // f went away with the rename, and neither the refused link nor the refused copy brought it
    // back.
    EXPECT_FALSE(sftptab::Exists(f));
}

TEST_F(LocalFs, AnswersKeepTheOrderOfTheRequests)
{
    std::string a = dir.File("a");
    // All four requests are queued before anything runs. The two stats name the same path but must
    // differ: cookie 2 sees the folder made by 1, cookie 4 finds it removed by 3. Work done out of
    // order would change the kind of answer, not just its position.
    fs->MkDir(r, a.c_str(), SSH2::SftpAttributes(6), 1);
    fs->Stat(r, a.c_str(), 0, 2);
    fs->RmDir(r, a.c_str(), 3);
    fs->Stat(r, a.c_str(), 0, 4);
    EXPECT_TRUE(r->events.empty());
    dispatcher->RunAll();
    ASSERT_EQ(4u, r->events.size());
    const char* expected[] = {"status", "stat", "status", "staterror"};
    for (uint32_t i = 0; i < 4; i++) {
        EXPECT_EQ(expected[i], r->events[i].what);
        EXPECT_EQ(i + 1, r->events[i].cookie);
    }
    EXPECT_EQ(SSH2::kSftpTypeDirectory, r->events[1].attributes.type);
}

TEST_F(LocalFs, CloseTellsEverySinkLaterInTheOrderTheyCame)
{
    VUnknownPointer<FsRecorder> sinks[3] = {VUnknownPointer<FsRecorder>(new FsRecorder),
                                            VUnknownPointer<FsRecorder>(new FsRecorder),
                                            VUnknownPointer<FsRecorder>(new FsRecorder)};
    // A different cookie for each sink, so the checks below can tell that a sink was told with the
    // cookie it connected with.
    for (int i = 0; i < 3; i++)
        fs->Connect(sinks[i], nullptr, uint32_t(10 + i));
    // Drops the immediate "connected" events, leaving the lists empty for Close.
    for (int i = 0; i < 3; i++)
        sinks[i]->events.clear();
    fs->Close();
    for (int i = 0; i < 3; i++)
        EXPECT_TRUE(sinks[i]->events.empty()) << "told inside Close";
    dispatcher->RunAll();
    for (int i = 0; i < 3; i++) {
        ASSERT_EQ(1u, sinks[i]->events.size());
        EXPECT_EQ("disconnected", sinks[i]->events[0].what);
        EXPECT_EQ(0u, sinks[i]->events[0].code);
        EXPECT_EQ(uint32_t(10 + i), sinks[i]->events[0].cookie);
    }
    // The list is empty now: a second close tells nobody.
    fs->Close();
    dispatcher->RunAll();
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(1u, sinks[i]->events.size());
}

TEST_F(LocalFs, RealPathCleansAndResolves)
{
    // Only a and c exist. The paths x/y and a/b do not, which is what separates the rows that
    // check the path from those that don't.
    mkdir(dir.File("a").c_str(), 0755);
    mkdir(dir.File("c").c_str(), 0755);
    std::string base = dir.path();
    struct Case {
        const char* title;
        std::string path;
        std::vector<std::string> compose;
        unsigned char control;
        uint32_t code;
        std::string result;
    };
    // With control 1, base//x///y becomes base/x/y with code 0 although nothing is there; with
    // control 3 the same path gives ENOENT and an empty name. A relative part is appended, so
    // base/a and b give base/a/b, while an absolute part replaces the path before it.
    const Case cases[] = {
        {"doubled slashes, no check", base + "//x///y", {}, 1, 0, base + "/x/y"},
        {"doubled slashes, status required", base + "//x///y", {}, 3, ENOENT, ""},
        {"relative compose", base + "/a", {"b"}, 1, 0, base + "/a/b"},
        {"absolute compose", base + "/a", {base + "/c"}, 2, 0, base + "/c"},
        {"existing folder, status required", base + "//a/", {}, 3, 0, base + "/a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        VArray<VString> compose;
        for (const std::string& part : c.compose)
            compose.Add(VString(part.c_str()));
        // A row without parts passes null rather than an empty array.
        FsEvent e = Answer([&] { fs->RealPath(r, c.path.c_str(), c.compose.empty() ? nullptr : &compose, c.control, 9); });
        EXPECT_EQ("path", e.what);
        EXPECT_EQ(c.code, e.code);
        EXPECT_EQ(c.result, e.name);
    }
    // Only a checked path carries its status.
    FsEvent e = Answer([&] { fs->RealPath(r, (base + "/a").c_str(), nullptr, 3, 9); });
    EXPECT_EQ(SSH2::kSftpTypeDirectory, e.attributes.type);
    e = Answer([&] { fs->RealPath(r, (base + "/a").c_str(), nullptr, 1, 9); });
    // The folder exists here too, so empty flags mean that the status was left out, not that it
    // could not be had.
    EXPECT_EQ(0u, e.attributes.flags);
}

// Puts an environment variable back when the scope ends, also when an ASSERT leaves the test
// early. The environment belongs to the whole process, so a changed value would otherwise reach
// later tests.
class EnvironmentGuard {
public:
    explicit EnvironmentGuard(const char* name) : m_name(name)
    {
        const char* value = getenv(name);
        // Unset and set to an empty string are different states; this flag lets the destructor
        // restore the right one.
        m_had = value != nullptr;
        if (value)
            m_value = value;
    }
    ~EnvironmentGuard()
    {
        if (m_had)
            setenv(m_name, m_value.c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    // Not copied: the name must outlive the guard, as the string literals used here do.
    const char* m_name;
    bool m_had;
    std::string m_value;
};

TEST_F(LocalFs, TemporaryFolders)
{
    EnvironmentGuard temp("TEMP"), tmp("TMP");
    // With TEMP naming a folder that doesn't exist and TMP unset, the answer falls back to /tmp.
    setenv("TEMP", dir.File("missing").c_str(), 1);
    unsetenv("TMP");
    FsEvent e = Answer([&] { fs->GetTempFolder(r, false, SSH2::SftpAttributes(6), 3); });
    char real[4096];
    // /tmp may itself be a link, so the expected name is its resolved form.
    ASSERT_NE(nullptr, realpath("/tmp", real));
    EXPECT_EQ(real, e.name);
    EXPECT_EQ(0u, e.code);

    // A new folder takes the first free number and is the user's alone,
    // whatever mode is asked for.
    setenv("TEMP", dir.path().c_str(), 1);
    // Number 0 is taken, so the new folder must be Sftp_00000001.
    mkdir(dir.File("Sftp_00000000").c_str(), 0755);
    SSH2::SftpAttributes open(6);
    open.SetPermissions(0777);
    e = Answer([&] { fs->GetTempFolder(r, true, open, 3); });
    EXPECT_EQ(0u, e.code);
    EXPECT_EQ(dir.File("Sftp_00000001"), e.name);
    // The mask 07777 takes in the setuid, setgid and sticky bits as well, so those must be clear
    // too.
    EXPECT_EQ(0700u, sftptab::StatOf(dir.File("Sftp_00000001")).st_mode & 07777);
}

TEST_F(LocalFs, LinksAndHomes)
{
    sftptab::WriteAll(dir.File("target"), "x");
    // The link holds a relative target. ReadLink must give back that text as stored, "target", and
    // not the full path it leads to.
    ASSERT_EQ(0, symlink("target", dir.File("link").c_str()));
    FsEvent e = Answer([&] { fs->ReadLink(r, dir.File("link").c_str(), 1); });
    EXPECT_EQ(0u, e.code);
    EXPECT_EQ("target", e.name);
    e = Answer([&] { fs->ReadLink(r, dir.File("target").c_str(), 1); });
    EXPECT_EQ(uint32_t(EINVAL), e.code);
    EXPECT_EQ("", e.name);

    // The same path asked both ways: LStat describes the link, Stat the file behind it.
    e = Answer([&] { fs->LStat(r, dir.File("link").c_str(), 0, 1); });
    EXPECT_EQ(SSH2::kSftpTypeSymlink, e.attributes.type);
    e = Answer([&] { fs->Stat(r, dir.File("link").c_str(), 0, 1); });
    EXPECT_EQ(SSH2::kSftpTypeRegular, e.attributes.type);

    e = Answer([&] { fs->GetHomeDirectory(r, L"", 1); });
    EXPECT_EQ(0u, e.code);
    EXPECT_FALSE(e.name.empty());
    // An unknown user is not an error: the code is 0, as the table in the first test shows, and
    // the empty path alone says that there is no home.
    e = Answer([&] { fs->GetHomeDirectory(r, L"no-such-user-here", 1); });
    EXPECT_EQ("", e.name);

    VReportMessageParams description;
    // These last calls return their results directly, so the dispatcher isn't run for them.
    fs->GetServerDescription(&description);
    EXPECT_EQ(0x61110022u, description.GetCode());
    EXPECT_STREQ("Native filesystem", description.GetOneLineTextTrimmed());
    // Colon and backslash are ordinary characters in a POSIX file name and stay as they are.
    EXPECT_EQ(VUnicodeString(L"a:b\\c"), fs->SanitizeFileName(L"a:b\\c"));
    EXPECT_STREQ("sha1,sha224,sha256,sha384,sha512,md5", fs->GetReceiptHashAlgorithms().GetString());
}

TEST_F(LocalFs, ListingsReportLinksAsLinks)
{
    mkdir(dir.File("tree").c_str(), 0755);
    mkdir(dir.File("outside").c_str(), 0755);
    sftptab::WriteAll(dir.File("tree/file"), "12345");
    // A relative target is resolved from the folder holding the link, so this one leads from tree
    // to the existing outside folder.
    ASSERT_EQ(0, symlink("../outside", dir.File("tree/folder-link").c_str()));
    ASSERT_EQ(0, symlink("nowhere", dir.File("tree/dangling").c_str()));
    VUnknownPointer<IDirectory> listing(fs->CreateDirectory());
    listing->SetSink(r);
    listing->Open(dir.File("tree").c_str());
    // Asked for before the open has been answered. This single ReadNext brings the whole listing,
    // up to "end".
    listing->ReadNext();
    EXPECT_TRUE(r->events.empty());
    dispatcher->RunAll();
    // Keyed by name, because the system returns folder entries in no set order.
    std::map<std::string, unsigned> types;
    ASSERT_FALSE(r->events.empty());
    EXPECT_EQ("diropen", r->events.front().what);
    EXPECT_EQ("end", r->events.back().what);
    for (const FsEvent& e : r->events)
        if (e.what == "entry")
            types[e.name] = e.attributes.type;
    std::map<std::string, unsigned> expected = {{".", SSH2::kSftpTypeDirectory},
                                                {"..", SSH2::kSftpTypeDirectory},
                                                {"file", SSH2::kSftpTypeRegular},
                                                {"folder-link", SSH2::kSftpTypeSymlink},
                                                {"dangling", SSH2::kSftpTypeSymlink}};
    EXPECT_EQ(expected, types);

    // Opening again while open closes the old listing but keeps the sink.
    r->events.clear();
    listing->Open(dir.File("outside").c_str());
    listing->ReadNext();
    dispatcher->RunAll();
    // At least the close of the old listing, the new open and the end; the entries come in
    // between.
    ASSERT_GE(r->events.size(), 3u);
    EXPECT_EQ("dirclose", r->events[0].what);
    EXPECT_EQ("diropen", r->events[1].what);
    EXPECT_EQ(0u, r->events[1].code);
    EXPECT_EQ("end", r->events.back().what);

    // A close answers once and lets the sink go.
    r->events.clear();
    listing->Close();
    dispatcher->RunAll();
    ASSERT_EQ(1u, r->events.size());
    EXPECT_EQ("dirclose", r->events[0].what);
    // The sink is not set again, so this open goes unheard: the count of 1 below is still the
    // earlier "dirclose".
    listing->Open(dir.File("tree").c_str());
    dispatcher->RunAll();
    EXPECT_EQ(1u, r->events.size()) << "a closed listing kept its sink";

    // Dropped while open: the folder handle goes with it (ASan sees a leak otherwise).
    listing.Reset();
    dispatcher->RunAll();

    VUnknownPointer<IDirectory> missing(fs->CreateDirectory());
    missing->SetSink(r);
    r->events.clear();
    missing->Open(dir.File("none").c_str());
    dispatcher->RunAll();
    ASSERT_EQ(1u, r->events.size());
    EXPECT_EQ(uint32_t(ENOENT), r->events[0].code);
}

TEST_F(LocalFs, FileRequests)
{
    sftptab::WriteAll(dir.File("data"), "hello");
    // Held as LocalFile rather than IFile for the HasWriteAccess check further down.
    VUnknownPointer<LocalFile> file(static_cast<LocalFile*>(fs->CreateFile()));
    file->SetSink(r);
    VUnknownPointer<IBuffer> buffer(new VBasicBuffer(16));
    struct Step {
        const char* title;
        std::function<void()> call;
        const char* answer;
        uint32_t code;
        std::string name;
    };
    // One file object goes through all the steps. The refused first open must leave it fit for the
    // second. Reading 16 bytes at offset 1 of "hello" gives the 4 that are left, "ello", with code
    // 0: a short read is no error, while one starting at 100 reports the end of the file.
    const Step steps[] = {
        {"create new over an existing file",
         [&] { file->Open(dir.File("data").c_str(), 0x103, kFileCreateNew, SSH2::SftpAttributes(6), 1); }, "open",
         EEXIST, ""},
        {"open for reading", [&] { file->Open(dir.File("data").c_str(), 0x81, kFileOpenExisting, SSH2::SftpAttributes(6), 2); },
         "open", 0, ""},
        {"read", [&] { file->Read(3, buffer, 1, 16); }, "read", 0, "ello"},
        {"read past the end", [&] { file->Read(4, buffer, 100, 16); }, "read", kFsErrEndOfFile, ""},
        {"fstat", [&] { file->FStat(0, 5); }, "fstat", 0, ""},
        {"close", [&] { file->Close(6); }, "close", 0, ""},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.title);
        r->events.clear();
        s.call();
        EXPECT_TRUE(r->events.empty());
        dispatcher->RunAll();
        ASSERT_EQ(1u, r->events.size());
        EXPECT_EQ(s.answer, r->events[0].what);
        EXPECT_EQ(s.code, r->events[0].code);
        EXPECT_EQ(s.name, r->events[0].name);
    }
    EXPECT_FALSE(file->HasWriteAccess());

    // A file that can be opened but not read: the error is the system's.
    VUnknownPointer<IFile> folder(fs->CreateFile());
    folder->SetSink(r);
    // Linux lets a folder be opened for reading and refuses the read itself, so the open answers 0
    // and EISDIR belongs to the read.
    folder->Open(dir.path().c_str(), 0x81, kFileOpenExisting, SSH2::SftpAttributes(6), 1);
    folder->Read(2, buffer, 0, 16);
    folder->Close(3);
    // Clearing after the three calls removes the last step's "close" and would also remove an
    // answer given too early, which the count of 3 would then show.
    r->events.clear();
    dispatcher->RunAll();
    ASSERT_EQ(3u, r->events.size());
    EXPECT_EQ(0u, r->events[0].code);
    EXPECT_EQ(uint32_t(EISDIR), r->events[1].code);
}

}  // namespace
