// The SFTP file system and directory against OpenSSH's sftp-server and the
// scripted server, both on pipes: owners, listings, failures with their
// codes, and requests made after the server has gone.
#include "filesystems/sftp_file_system.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "filesystems/sftp_directory.h"
#include "filesystems/stream_file.h"
#include "foundation/runtime/debug_output.h"
#include "memory_file.h"
#include "ssh/library_settings.h"
#include "ssh/transport/remote_capabilities.h"
#include "sftp_test_link.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "support/peer.h"

namespace {

// Exercises SftpFileSystem and its directories through the sinks a caller would pass in, plus the
// free helpers for status reports, wildcards and attributes. The fixture builds a channel, a file
// system and a pipe link to a server, and a Recorder turns every callback into an Event that tests
// compare by name, code and cookie. Some answers come from the server and others from procedures
// queued on a dispatcher that runs only on request, so waiting means pumping the link and running
// that queue together. This split lets tests prove that a request is answered after its call
// returns and not inside it.
const char* kServer = "/usr/lib/openssh/sftp-server";
// Status 4 and a status the mapping does not know, such as 77, both end up as this code; status 8
// ends up as the one below. The table in the status report test pins both.
const uint32_t kGeneralFailure = 0xE1110001;
const uint32_t kUnsupported = 0xE111002F;

// Runs queued procedures only when asked, so "later" can be told from "now".
class StepDispatcher : public VUnknown<IDeferredProcedureDispatcher> {
public:
    void Queue(IDeferredProcedure* procedure, uintptr_t argument) override
    {
        // The queue holds a counted pointer, so a procedure stays alive until it has run even if
        // its creator lets go of it first.
        m_queue.push_back({AddRefPointer(procedure), argument});
    }
    // Closing runs what is still queued, so answers already promised to a sink are not dropped.
    void Close() override { RunAll(); }
    void RunAll()
    {
        while (!m_queue.empty()) {
            // The item leaves the queue before it runs. A procedure may queue another one or end
            // up in RunAll again, and must not find itself still at the front. Anything queued
            // meanwhile is run by the same loop.
            auto item = std::move(m_queue.front());
            m_queue.pop_front();
            item.first->Execute(item.second);
        }
    }

private:
    std::deque<std::pair<VUnknownPointer<IDeferredProcedure>, uintptr_t>> m_queue;
};

// A code of 0 means that the callback brought no report or a report with code 0; tests read both
// as success.
struct Event {
    std::string what;
    uint32_t code = 0;
    std::string text;   // the report's one-line text
    std::string name;
    uint32_t cookie = 0;
    bool hasAttributes = false;
    SSH2::SftpAttributes attributes;
};

// Every sink a file-system caller can hand over, recording what it hears.
class Recorder : public VUnknown<IFileSystemStatusSink>,
                 public IFileSystemDebugSink,
                 public IFileSystemSink,
                 public ::IStatSink,
                 public ::IVFStatSink,
                 public IPathSink,
                 public IFileHashSink,
                 public IDirectorySink,
                 public IDirectorySink::IChange {
public:
    // With false, QueryInterface refuses the change sink, which gives a directory sink that cannot
    // hear about changes.
    explicit Recorder(bool withChangeHalf = true) : m_changes(withChangeHalf) {}
    uint32_t QueryInterface(const IID& iid, void** out) override
    {
        // Only the change sink can be asked for. The cast matters because each base class has its
        // own address inside the object, and the caller will use the pointer as an IChange. The
        // reference added here belongs to the caller.
        if (m_changes && iid == IID_IDirectoryChangeSink) {
            *out = static_cast<IDirectorySink::IChange*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Several interfaces meet in this class, so both calls are sent to one base and the object
    // keeps a single reference count.
    int32_t AddRef() override { return VUnknown<IFileSystemStatusSink>::AddRef(); }
    int32_t Release() override { return VUnknown<IFileSystemStatusSink>::Release(); }

    void OnConnected(IFileSystem*, uint32_t cookie) override { Add("connected", nullptr, cookie); }
    void OnDisconnected(IFileSystem*, IReportMessageParams* report, uint32_t cookie) override
    {
        Add("disconnected", report, cookie);
        // The shared list shows the order between recorders, which their separate event lists
        // cannot show.
        if (order)
            order->push_back(cookie);
    }
    void OnDebugText(IFileSystem*, const char* text) override { Add("debug", nullptr, 0).name = text; }
    void OnComplete(IFileSystem*, IReportMessageParams* report, uint32_t cookie) override
    {
        Add("complete", report, cookie);
    }
    void OnStatError(IFileSystem*, IReportMessageParams* report, uint32_t cookie) override
    {
        Add("staterror", report, cookie);
    }
    void OnStat(IFileSystem*, const SSH2::SftpAttributes* attributes, uint32_t cookie) override
    {
        Event& e = Add("stat", nullptr, cookie);
        e.hasAttributes = true;
        // The attributes are copied into the event, so tests can look at them after the callback
        // has returned.
        e.attributes = *attributes;
    }
    void OnVFStatError(IFileSystem*, IReportMessageParams* report, uint32_t cookie) override
    {
        Add("vfstaterror", report, cookie);
    }
    // Only the arrival is recorded; the figures themselves are not kept.
    void OnVFStat(IFileSystem*, const SSH2::SftpFsStats*, uint32_t cookie) override { Add("vfstat", nullptr, cookie); }
    void OnPath(IFileSystem*, IReportMessageParams* report, const char* name, const SSH2::SftpAttributes*,
                uint32_t cookie) override
    {
        // A null name is stored as an empty string, since a std::string must not be built from a
        // null pointer.
        Add("path", report, cookie).name = name ? name : "";
    }
    void OnHashError(IFileSystem*, IReportMessageParams* report, uint32_t cookie) override
    {
        Add("hasherror", report, cookie);
    }
    void OnHash(IFileSystem*, int, const char* algorithm, const unsigned char*, int, uint32_t cookie) override
    {
        Add("hash", nullptr, cookie).name = algorithm;
    }
    void OnHashesDone(IFileSystem*, uint32_t cookie) override { Add("hashesdone", nullptr, cookie); }

    // Directory callbacks carry no cookie, so their events keep 0 and are told apart by name and
    // position.
    void OnOpen(IDirectory*, IReportMessageParams* report) override { Add("open", report, 0); }
    void OnEntry(IDirectory*, const char* name, const SSH2::SftpAttributes* attributes, bool) override
    {
        Event& e = Add("entry", nullptr, 0);
        e.name = name;
        e.hasAttributes = true;
        e.attributes = *attributes;
    }
    void OnReadEnd(IDirectory*, IReportMessageParams* report) override { Add("readend", report, 0); }
    void OnClose(IDirectory*, IReportMessageParams* report) override { Add("close", report, 0); }
    void OnAction1(IDirectory*, const char* name) override { Add("added", nullptr, 0).name = name; }
    void OnAction2(IDirectory*, const char* name) override { Add("removed", nullptr, 0).name = name; }
    void OnAction3(IDirectory*, const char* name) override { Add("modified", nullptr, 0).name = name; }
    void OnRenameAction(IDirectory*, const char* a, const char* b) override
    {
        Add("renamed", nullptr, 0).name = std::string(a) + ">" + b;
    }
    void OnAction254(IDirectory*) override { Add("unnamed", nullptr, 0); }
    void OnOtherAction(IDirectory*, const char* name) override { Add("other", nullptr, 0).name = name; }
    void OnChangesRead(IDirectory*, IReportMessageParams* report) override { Add("changesread", report, 0); }

    std::vector<Event> events;
    std::vector<uint32_t>* order = nullptr;   // shared by several owners

private:
    // Returns a reference to the stored event so that a callback can fill in more fields. It holds
    // only until the next Add, because the vector may move its elements when it grows.
    Event& Add(const char* what, IReportMessageParams* report, uint32_t cookie)
    {
        Event e;
        e.what = what;
        e.cookie = cookie;
        if (report) {
            // Code and text are taken out of the report during the callback, so the event needs no
            // hold on the report afterwards.
            e.code = report->GetCode();
            e.text = report->GetOneLineTextTrimmed();
        }
        events.push_back(e);
        return events.back();
    }
    bool m_changes;
};

class FixedCapabilities : public SSH2::IRemoteCapabilities {
public:
    uint32_t GetFlags() override { return SSH2::kCapUnknownSftpExtensions; }
};

std::string ScriptPath()
{
    const char* source = getenv("TW_SOURCE_DIR");
    // Without TW_SOURCE_DIR the path is relative, which works when the tests are started from the
    // top of the source tree.
    return std::string(source ? source : ".") + "/tests/filesystems/scripted_sftp_server.py";
}

// One request on the file system, made on `r` with cookie 5.
typedef void (*FsCall)(IFileSystem* fs, Recorder* r);

struct AnswerCase {
    const char* title;
    // A plain function pointer, so only lambdas without captures fit. That lets the case tables be
    // static; whatever a call needs reaches it through its two parameters.
    FsCall call;
    const char* answer;   // the sink call that must arrive
    uint32_t code;
};

class SftpFs : public ::testing::Test {
protected:
    void TearDown() override { Stop(); }

    // Starts `argv` on a pipe and builds the file system over its channel.
    void Start(const std::vector<std::string>& argv, bool closeChannelOnClose = false, const char* version = nullptr)
    {
        debug = new VRecordingDebugOutput(0);
        channel = new SSH2::SftpChannel(&caps, debug);
        if (version)
            channel->SetPreferredVersion(version);
        dispatcher = new StepDispatcher;
        // This setting is library-wide, so Stop has to clear it again before the next test brings
        // its own dispatcher.
        SSH2::SetDispatcher(dispatcher);
        fs = new SftpFileSystem(dispatcher, channel, closeChannelOnClose);
        owner = new Recorder;
        // The owner is registered before the link is attached, so it is present when the channel
        // becomes ready. Its cookie 7 comes back in every connect and disconnect event it hears.
        fs->Connect(owner, owner, 7);
        link = new twtest::PipeLink(channel, argv, dir.path());
        ASSERT_TRUE(link->Started());
        channel->Attach(link);
        // The dispatcher is not run during this wait, so the connected event has to arrive without
        // the help of a queued procedure.
        ASSERT_TRUE(link->PumpUntil([&] { return !owner->events.empty(); }));
        ASSERT_EQ("connected", owner->events[0].what);
        // Dropped so that tests can count the owner's events from zero.
        owner->events.clear();
    }
    void StartOpenSsh(bool closeChannelOnClose = false)
    {
        if (access(kServer, X_OK) != 0)
            TW_SKIP_WITHOUT_PEER("no sftp-server");
        Start({kServer, "-e", "-l", "QUIET"}, closeChannelOnClose);
    }
    void StartScripted(const char* version = "6", const std::vector<std::string>& faults = {})
    {
        std::vector<std::string> argv = {"/usr/bin/python3", ScriptPath()};
        // Each fault becomes its own option pair: {"reorder-reads", "short-reads"} adds "--fault
        // reorder-reads --fault short-reads" to the command line.
        for (const std::string& f : faults) {
            argv.push_back("--fault");
            argv.push_back(f);
        }
        Start(argv, false, version);
    }
    void Stop()
    {
        // Takes things down from the top: file system, queued procedures, channel, link. Each
        // stage is checked first, because a skipped or failed start leaves some of them unset.
        // Close may be a repeat here, since several tests have already closed the file system
        // themselves.
        if (fs) {
            fs->Close();
            fs.Reset();
        }
        if (dispatcher) {
            // Closing the file system may have queued last procedures. They run while the channel
            // and the link still exist.
            dispatcher->RunAll();
            SSH2::SetDispatcher(nullptr);
            dispatcher.Reset();
        }
        if (link) {
            channel->Close(true);
            link.Reset();
        }
        channel.Reset();
        owner.Reset();
        debug.Reset();
        fs = nullptr;
        dispatcher = nullptr;
        link = nullptr;
        channel = nullptr;
        owner = nullptr;
        debug = nullptr;
    }
    // Pumps until the recorder holds `count` events (the dispatcher runs too).
    bool WaitFor(Recorder* r, size_t count, int ms = 10000)
    {
        // The condition also runs the dispatcher, so answers that depend on the server and answers
        // that were merely queued both count. More events than asked for also satisfy it, and
        // false means that time ran out.
        return link->PumpUntil(
            [&] {
                dispatcher->RunAll();
                return r->events.size() >= count;
            },
            ms);
    }
    std::string LastPacketHex()
    {
        static const char digits[] = "0123456789abcdef";
        std::string out;
        // Two digits per byte, high half first, so the byte 0x3d becomes "3d". At least one packet
        // must have been sent, and the result describes whichever was sent last, so call it right
        // after the request of interest.
        for (unsigned char c : link->Sent().back()) {
            out += digits[c >> 4];
            out += digits[c & 15];
        }
        return out;
    }

    // A stream on a new file of the file system, opened; the open's event
    // is the sink's first.
    struct OpenedStream {
        VUnknownPointer<IFile> file;
        VUnknownPointer<IStreamFile> stream;
        VUnknownPointer<twtest::RecordingStreamSink> sink;
    };
    OpenedStream OpenStream(const char* path, uint32_t access, int disposition)
    {
        OpenedStream s{VUnknownPointer<IFile>(fs->CreateFile()), VUnknownPointer<IStreamFile>(new StreamFile()),
                       VUnknownPointer<twtest::RecordingStreamSink>(new twtest::RecordingStreamSink)};
        EXPECT_NE(nullptr, s.file);
        s.stream->Attach(s.file, 0);
        s.stream->SetSink(s.sink);
        s.stream->Open(path, access, disposition, SSH2::SftpAttributes(), 1);
        // Waits for the open's answer without judging it, because some callers want the open to
        // fail. They check the code of the first event themselves.
        EXPECT_TRUE(link->PumpUntil([&] { return !s.sink->events.empty(); }));
        return s;
    }
    void CloseStream(OpenedStream& s)
    {
        s.stream->Close(2);
        link->PumpUntil([&] {
            dispatcher->RunAll();
            // back() needs an event in the list. The open's answer provides it, or the answers to
            // the reads where a test has cleared the list. The wait ends when the newest event is
            // the close.
            return s.sink->events.back().kind == 'c';
        });
        s.stream->SetSink(nullptr);
        s.stream.Reset();
        s.file.Reset();
        s.sink.Reset();
    }

    // Each request is answered once, after the call has returned.
    void RunOneAnswerCases(const AnswerCase* cases, size_t count)
    {
        for (size_t i = 0; i < count; i++) {
            SCOPED_TRACE(cases[i].title);
            VUnknownPointer<Recorder> r(new Recorder);
            cases[i].call(fs, r);
            // Checked before any pumping or dispatching: a caller may hold locks or half-set state
            // during the call, so even a failure known at once has to come later.
            EXPECT_TRUE(r->events.empty()) << "answered inside the call";
            link->PumpUntil([&] {
                dispatcher->RunAll();
                return !r->events.empty();
            });
            // Exactly one event, not at least one: an answer given twice fails here, as does one
            // that never came before the wait ended.
            ASSERT_EQ(1u, r->events.size());
            EXPECT_EQ(cases[i].answer, r->events[0].what);
            EXPECT_EQ(cases[i].code, r->events[0].code) << r->events[0].text;
            EXPECT_EQ(5u, r->events[0].cookie);
        }
    }

    twtest::TempDir dir{"remotefs2"};
    // The channel is given the address of this plain member, so it is declared ahead of the
    // channel and is destroyed after it.
    FixedCapabilities caps;
    VUnknownPointer<VRecordingDebugOutput> debug;
    VUnknownPointer<SSH2::SftpChannel> channel;
    VUnknownPointer<StepDispatcher> dispatcher;
    VUnknownPointer<SftpFileSystem> fs;
    VUnknownPointer<Recorder> owner;
    VUnknownPointer<twtest::PipeLink> link;
};

TEST_F(SftpFs, ServerFailuresReachTheSinksWithTheirCodes)
{
    StartOpenSsh();
    mkdir(dir.File("existing").c_str(), 0755);
    // The file inside is what makes the rmdir case fail; an empty folder would simply be removed.
    dir.Write("existing/inside", "x");
    static const AnswerCase cases[] = {
        {"stat of a missing file", [](IFileSystem* fs, Recorder* r) { fs->Stat(r, "missing", 0, 5); }, "staterror",
         uint32_t(ENOENT)},
        {"lstat of a missing file", [](IFileSystem* fs, Recorder* r) { fs->LStat(r, "missing", 0, 5); },
         "staterror", uint32_t(ENOENT)},
        {"mkdir of an existing folder",
         [](IFileSystem* fs, Recorder* r) { fs->MkDir(r, "existing", SSH2::SftpAttributes(), 5); }, "complete",
         kGeneralFailure},
        {"remove of a missing file", [](IFileSystem* fs, Recorder* r) { fs->Remove(r, "missing", 5); }, "complete",
         uint32_t(ENOENT)},
        {"rmdir of a folder that is not empty", [](IFileSystem* fs, Recorder* r) { fs->RmDir(r, "existing", 5); },
         "complete", kGeneralFailure},
        {"readlink of a plain folder", [](IFileSystem* fs, Recorder* r) { fs->ReadLink(r, "existing", 5); }, "path",
         kGeneralFailure},
        {"copy-file, which the server does not offer",
         [](IFileSystem* fs, Recorder* r) { fs->CopyFile(r, "a", "b", false, SSH2::SftpAttributes(), 5); },
         "complete", kUnsupported},
    };
    RunOneAnswerCases(cases, sizeof(cases) / sizeof(cases[0]));
}

// A server's generic failure says nothing of what failed: the report adds
// the operation and the path.
TEST_F(SftpFs, GenericFailuresNameTheOperationAndThePath)
{
    StartOpenSsh();
    mkdir(dir.File("existing").c_str(), 0755);
    dir.Write("existing/inside", "x");
    struct Case {
        const char* title;
        // Each row pairs a call with the whole expected text. The generic failure gains two lines,
        // while a failure with a specific code, such as the missing file, keeps its text without
        // them.
        std::function<void(IFileSystem*, Recorder*)> call;
        const char* text;
    } cases[] = {
        {"mkdir of an existing folder",
         [](IFileSystem* fs, Recorder* r) { fs->MkDir(r, "existing", SSH2::SftpAttributes(), 5); },
         "Failure\nOperation: mkdir\nPath:      existing"},
        {"rmdir of a folder that is not empty", [](IFileSystem* fs, Recorder* r) { fs->RmDir(r, "existing", 5); },
         "Failure\nOperation: rmdir\nPath:      existing"},
        {"a missing file keeps its own text", [](IFileSystem* fs, Recorder* r) { fs->Remove(r, "missing", 5); },
         "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        VUnknownPointer<Recorder> r(new Recorder);
        c.call(fs, r);
        link->PumpUntil([&] {
            dispatcher->RunAll();
            return !r->events.empty();
        });
        ASSERT_EQ(1u, r->events.size());
        EXPECT_EQ(c.text, r->events[0].text);
    }

    // A folder opened as a file to upload into.
    OpenedStream upload = OpenStream("existing", 0x2, kFileCreateAlways);
    ASSERT_FALSE(upload.sink->events.empty());
    EXPECT_EQ(kGeneralFailure, upload.sink->events[0].code);
    EXPECT_EQ("Failure\nOperation: open\nPath:      existing", upload.sink->events[0].text);
    // The stream is closed even though its open failed, and the close still has to be answered for
    // this call to finish its wait.
    CloseStream(upload);
}

// An upload onto a full disk: the write's generic failure names the file.
TEST_F(SftpFs, AFullDiskNamesTheWriteAndThePath)
{
    // With this fault the open succeeds and the write is refused, so the path in the text must
    // have been remembered from the open; the write call itself passes none.
    StartScripted("3", {"disk-full"});
    OpenedStream upload = OpenStream("up", 0x2, kFileCreateAlways);
    ASSERT_FALSE(upload.sink->events.empty());
    ASSERT_EQ(0u, upload.sink->events[0].code);
    VUnknownPointer<IBuffer> data(new VBasicBuffer("bytes", 5));
    upload.stream->Write(2, data);
    data.Reset();
    ASSERT_TRUE(link->PumpUntil([&] { return upload.sink->events.size() > 1; }));
    EXPECT_EQ(kGeneralFailure, upload.sink->events[1].code);
    EXPECT_EQ("Failure\nOperation: write\nPath:      up", upload.sink->events[1].text);
    CloseStream(upload);
}

TEST_F(SftpFs, SuccessfulRequestsAgainstOpenSsh)
{
    StartOpenSsh();
    dir.Write("file", std::string(1234, 'z'));
    VUnknownPointer<Recorder> r(new Recorder);
    fs->Stat(r, "file", 0, 1);
    fs->MkDir(r, "made", SSH2::SftpAttributes(), 2);
    fs->Rename(r, "file", "moved", 0, 3);
    fs->RealPath(r, ".", nullptr, 0, 4);
    fs->GetSpaceAvailable(r, ".", 6);
    ASSERT_TRUE(WaitFor(r, 5));
    // The realpath takes a stat first: answers come by cookie, not in order.
    std::map<uint32_t, Event> by;
    // emplace refuses a cookie that is already present, so this also proves that no request was
    // answered twice.
    for (const Event& e : r->events)
        EXPECT_TRUE(by.emplace(e.cookie, e).second) << "cookie " << e.cookie << " twice";
    EXPECT_EQ("stat", by[1].what);
    EXPECT_EQ(1234u, by[1].attributes.size);
    for (uint32_t cookie : {2u, 3u}) {
        EXPECT_EQ("complete", by[cookie].what);
        EXPECT_EQ(0u, by[cookie].code) << by[cookie].text;
    }
    EXPECT_EQ("path", by[4].what);
    char cwd[4096];
    // The server names its working folder with symbolic links resolved, so the temporary folder's
    // path is resolved the same way before the comparison.
    EXPECT_EQ(std::string(realpath(dir.path().c_str(), cwd)), by[4].name);
    EXPECT_EQ("vfstat", by[6].what);

    // A named user's home comes back as a name to the extension.
    fs->GetHomeDirectory(r, L"root", 7);
    // The recorder already holds five events, so the sixth, at index 5, is the answer to this
    // request.
    ASSERT_TRUE(WaitFor(r, 6));
    EXPECT_EQ("path", r->events[5].what);
    EXPECT_EQ(0u, r->events[5].code) << r->events[5].text;
    EXPECT_EQ(std::string(getpwnam("root")->pw_dir), r->events[5].name);
    struct stat st;
    // Looks at the disk directly, to show that the successful answers match real changes.
    EXPECT_EQ(0, stat(dir.File("made").c_str(), &st));
    EXPECT_EQ(0, stat(dir.File("moved").c_str(), &st));
}

TEST_F(SftpFs, PermissionFailureAsAnUnprivilegedUser)
{
    // Root is needed because setpriv has to switch the server to another user id, and because the
    // files must belong to someone other than that user.
    if (access(kServer, X_OK) != 0 || geteuid() != 0)
        TW_SKIP_WITHOUT_PEER("needs root and sftp-server");
    // The folder is root's: the server, run as nobody, may look but not touch.
    chmod(dir.path().c_str(), 0755);
    // Mode 0644 lets the server read the file, but removing it needs write access to the folder,
    // which 0755 gives only to its owner. The 0700 folder below cannot even be entered, so a stat
    // inside it is refused.
    dir.Write("owned", "secret", 0644);
    mkdir(dir.File("private").c_str(), 0700);
    Start({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", kServer, "-e", "-l", "QUIET"});
    static const AnswerCase cases[] = {
        {"remove of a root file", [](IFileSystem* fs, Recorder* r) { fs->Remove(r, "owned", 5); }, "complete",
         uint32_t(EACCES)},
        {"mkdir in a root folder",
         [](IFileSystem* fs, Recorder* r) { fs->MkDir(r, "new", SSH2::SftpAttributes(), 5); }, "complete",
         uint32_t(EACCES)},
        {"stat inside a closed folder",
         [](IFileSystem* fs, Recorder* r) { fs->Stat(r, "private/x", 0, 5); }, "staterror", uint32_t(EACCES)},
    };
    RunOneAnswerCases(cases, sizeof(cases) / sizeof(cases[0]));
    struct stat st;
    // The refused remove must also have left the file in place.
    EXPECT_EQ(0, stat(dir.File("owned").c_str(), &st));
}

TEST_F(SftpFs, RequestsAfterTheServerWasKilledFailLater)
{
    StartOpenSsh();
    VUnknownPointer<Recorder> second(new Recorder);
    fs->Connect(second, nullptr, 8);
    // The channel is already up, so this owner is told inside Connect, with no pumping in between.
    ASSERT_EQ(1u, second->events.size());
    EXPECT_EQ("connected", second->events[0].what);
    EXPECT_TRUE(owner->events.empty()) << "the first owner heard the second connect";

    link->KillServer();
    ASSERT_TRUE(WaitFor(owner, 1));
    // Two events, because this owner's list still holds the connected one from above.
    ASSERT_TRUE(WaitFor(second, 2));
    // A server that ends by itself is a failure, named as such.
    EXPECT_EQ("disconnected", owner->events[0].what);
    EXPECT_EQ(0xE11000ECu, owner->events[0].code) << owner->events[0].text;
    EXPECT_EQ(7u, owner->events[0].cookie);
    EXPECT_EQ("disconnected", second->events[1].what);
    EXPECT_EQ(0xE11000ECu, second->events[1].code);
    EXPECT_EQ(8u, second->events[1].cookie);
    second.Reset();

    // With the channel gone the getters answer at once with nothing: null objects, a zero payload
    // and an empty newline. Callers have to check the pointers before using them.
    EXPECT_EQ(nullptr, fs->CreateFile());
    EXPECT_EQ(nullptr, fs->CreateDirectory());
    EXPECT_EQ(0, fs->GetMaxReadPayload());
    EXPECT_EQ("", std::string(fs->GetNewline().GetString()));

    static const AnswerCase cases[] = {
        {"remove", [](IFileSystem* fs, Recorder* r) { fs->Remove(r, "x", 5); }, "complete", kGeneralFailure},
        {"stat", [](IFileSystem* fs, Recorder* r) { fs->Stat(r, "x", 0, 5); }, "staterror", kGeneralFailure},
        {"realpath", [](IFileSystem* fs, Recorder* r) { fs->RealPath(r, ".", nullptr, 0, 5); }, "path",
         kGeneralFailure},
        {"space", [](IFileSystem* fs, Recorder* r) { fs->GetSpaceAvailable(r, ".", 5); }, "vfstaterror",
         kGeneralFailure},
        {"check-file-name",
         [](IFileSystem* fs, Recorder* r) { fs->CheckFileName(r, "x", "md5", 0, 0, 0, 5); }, "hasherror",
         kGeneralFailure},
        {"home directory of a named user",
         [](IFileSystem* fs, Recorder* r) { fs->GetHomeDirectory(r, L"someone", 5); }, "path", kGeneralFailure},
    };
    // No packet can be sent any more, yet each kind of request still answers through its own sink
    // callback, once and after the call has returned.
    RunOneAnswerCases(cases, sizeof(cases) / sizeof(cases[0]));

    VUnknownPointer<Recorder> r(new Recorder);
    fs->Remove(r, "x", 5);
    // Running the queue is enough to deliver the answer; the link is not pumped, since no server
    // is left to hear from.
    dispatcher->RunAll();
    ASSERT_EQ(1u, r->events.size());
    EXPECT_EQ("Connection has gone down.", r->events[0].text);
    // A new owner is told at once that there is no channel.
    fs->Connect(r, nullptr, 9);
    ASSERT_EQ(2u, r->events.size());
    EXPECT_EQ("disconnected", r->events[1].what);
    EXPECT_EQ(kFsErrNoSftpChannel, r->events[1].code);
    EXPECT_EQ(9u, r->events[1].cookie);
}

TEST_F(SftpFs, CloseWithoutTheChannelTellsEveryOwnerInOrder)
{
    StartOpenSsh(false);
    VUnknownPointer<Recorder> second(new Recorder);
    VUnknownPointer<Recorder> removed(new Recorder);
    fs->Connect(second, nullptr, 8);
    fs->Connect(removed, nullptr, 9);
    VUnknownPointer<Recorder> stranger(new Recorder);
    fs->RemoveSink(stranger);   // never registered: nothing changes
    fs->RemoveSink(removed);
    fs->SetOption(0);
    EXPECT_EQ(0, fs->GetOption());
    fs->SetOption(42);
    EXPECT_EQ(42, fs->GetOption());

    // Every owner hears of the end before Close returns, in their order.
    std::vector<uint32_t> order;
    // All three recorders write their cookies into one list, so the order between them can be
    // checked. The removed one takes part too and would show up as a 9.
    owner->order = second->order = removed->order = &order;
    // The connected events are dropped so that whatever is recorded next comes from Close.
    owner->events.clear();
    second->events.clear();
    removed->events.clear();
    fs->Close();
    ASSERT_EQ(1u, owner->events.size());
    ASSERT_EQ(1u, second->events.size());
    EXPECT_EQ("disconnected", owner->events[0].what);
    EXPECT_EQ(0u, owner->events[0].code);
    EXPECT_EQ("disconnected", second->events[0].what);
    EXPECT_EQ(0u, second->events[0].code);
    EXPECT_TRUE(removed->events.empty()) << "a removed owner heard the close";
    EXPECT_EQ(std::vector<uint32_t>({7, 8}), order);
    // The list is local to this test, while the fixture's owner lives on into TearDown and may
    // hear more there. Its pointer is cleared before the list goes away.
    owner->order = nullptr;
    EXPECT_TRUE(stranger->events.empty());
    // The channel stays open for others.
    EXPECT_TRUE(channel->IsReady());
    second.Reset();
    removed.Reset();
}

TEST_F(SftpFs, CloseWithTheChannelReportsAnOrderlyEnd)
{
    StartOpenSsh(true);
    fs->Close();
    ASSERT_TRUE(WaitFor(owner, 1));
    EXPECT_EQ("disconnected", owner->events[0].what);
    // Code 0 sets an end asked for by this side apart from a server that died, which reports
    // 0xE11000EC to its owners.
    EXPECT_EQ(0u, owner->events[0].code) << owner->events[0].text;
}

TEST_F(SftpFs, ListingAgainstTheFolder)
{
    StartOpenSsh();
    std::set<std::string> expected = {".", ".."};
    for (int i = 0; i < 300; i++) {
        // 7919 shares no factor with 1000, so the 300 names all differ while their order is
        // scattered: i = 1 gives entry-919 and i = 2 gives entry-838.
        std::string name = "entry-" + std::to_string(i * 7919 % 1000);
        dir.Write(name, std::string(size_t(i), 'q'));
        expected.insert(name);
    }
    mkdir(dir.File("sub").c_str(), 0755);
    expected.insert("sub");

    VUnknownPointer<IDirectory> d(fs->CreateDirectory());
    ASSERT_NE(nullptr, d);
    EXPECT_TRUE(d->IsCaseSensitive());
    VUnknownPointer<Recorder> r(new Recorder);
    d->SetSink(r);
    d->Close();   // never opened: no request, no call
    EXPECT_TRUE(r->events.empty());
    size_t sent = link->Sent().size();
    EXPECT_EQ(sent, link->Sent().size());

    d->Open(".");
    ASSERT_TRUE(WaitFor(r, 1));
    ASSERT_EQ("open", r->events[0].what);
    ASSERT_EQ(0u, r->events[0].code);
    // One call has to deliver the whole folder, 303 names with the two dot entries and "sub", and
    // finish with readend; the test does not ask again.
    d->ReadNext();
    ASSERT_TRUE(link->PumpUntil([&] { return r->events.back().what == "readend"; }));
    EXPECT_EQ(0u, r->events.back().code) << r->events.back().text;
    std::set<std::string> seen;
    for (const Event& e : r->events)
        if (e.what == "entry") {
            // The set alone would hide repeated names, so each insert is checked for being new.
            EXPECT_TRUE(seen.insert(e.name).second) << "twice: " << e.name;
            if (e.name == "sub") {
                EXPECT_EQ(SSH2::kSftpTypeDirectory, e.attributes.type);
            }
        }
    EXPECT_EQ(expected, seen);
    d->Close();
    ASSERT_TRUE(link->PumpUntil([&] { return r->events.back().what == "close"; }));
    EXPECT_EQ(0u, r->events.back().code);

    // A change watch needs an extension sftp-server does not offer.
    r->events.clear();
    d->OpenChangeWatch(".", true, 31, 0);
    ASSERT_TRUE(WaitFor(r, 1));
    EXPECT_EQ("open", r->events[0].what);
    EXPECT_EQ(kUnsupported, r->events[0].code);
    // The directory lets go of the sink before either is released, so a late callback cannot reach
    // a recorder that the test is done with.
    d->SetSink(nullptr);
    d.Reset();
}

TEST_F(SftpFs, ListingFailures)
{
    StartOpenSsh();
    VUnknownPointer<IDirectory> d(fs->CreateDirectory());
    VUnknownPointer<Recorder> r(new Recorder);
    d->SetSink(r);
    d->Open("no-such-folder");
    ASSERT_TRUE(WaitFor(r, 1));
    EXPECT_EQ("open", r->events[0].what);
    EXPECT_EQ(uint32_t(ENOENT), r->events[0].code);
    // Reading a directory that did not open fails through the sink, later.
    d->ReadNext();
    // The failure is already known, yet nothing may be recorded inside the call; it arrives in the
    // wait below.
    EXPECT_EQ(1u, r->events.size());
    ASSERT_TRUE(WaitFor(r, 2));
    EXPECT_EQ("readend", r->events[1].what);
    EXPECT_EQ(uint32_t(EBADF), r->events[1].code);
    d->SetSink(nullptr);
    d.Reset();
}

TEST_F(SftpFs, ServerDetailsFromTheScriptedServer)
{
    StartScripted("6");
    EXPECT_EQ(6, fs->GetProtocolVersion());
    EXPECT_TRUE(fs->HasServerNewline());
    EXPECT_EQ("\r\n", std::string(fs->GetNewline().GetString()));
    EXPECT_EQ(0x8000FFFDu, fs->GetSupportedAttributeMask());
    EXPECT_EQ(2, fs->GetRootCount());
    EXPECT_FALSE(fs->SupportsCopyFile());

    // Default-fs-attribs forbid "\", ":", "*" and "?"; "/" always stays.
    EXPECT_EQ(L"a_b_c/d_e", std::wstring(fs->SanitizeFileName(L"a:b\\c/d?e").GetString()));
    EXPECT_EQ(L"plain", std::wstring(fs->SanitizeFileName(L"plain").GetString()));

    VReportMessageParams description;
    fs->GetServerDescription(&description);
    EXPECT_EQ(kFsMsgServerVendor, description.GetCode());
    std::string text = description.GetText();
    EXPECT_NE(std::string::npos, text.find("Vendor:                Scripted Peers\n")) << text;
    EXPECT_NE(std::string::npos, text.find("Build number:          0102000000000007\n")) << text;
    EXPECT_NE(std::string::npos, text.find("Sftp protocol version: 6\n")) << text;

    // Its flags word lacks the case bit.
    VUnknownPointer<IDirectory> d(fs->CreateDirectory());
    EXPECT_FALSE(d->IsCaseSensitive());
    d.Reset();

    // The flags asked for in a stat.
    VUnknownPointer<Recorder> r(new Recorder);
    dir.Write("f", "abc");
    fs->Stat(r, "f", 0, 1);
    // Read before the second Stat goes out, because the helper looks at the last packet sent.
    std::string zero = LastPacketHex();
    fs->Stat(r, "f", 0xFFFFFFFF, 2);
    std::string all = LastPacketHex();
    // The flags word is the packet's last four bytes, hence the last eight digits. Zero stands for
    // a default set of 0x3d, and all ones is cut down to the mask the server supports, 0x8000FFFD,
    // as checked above.
    EXPECT_EQ("0000003d", zero.substr(zero.size() - 8));
    EXPECT_EQ("8000fffd", all.substr(all.size() - 8));
    ASSERT_TRUE(WaitFor(r, 2));
    EXPECT_EQ("stat", r->events[0].what);
    EXPECT_EQ(3u, r->events[0].attributes.size);

    // Extensions the server lists answer; the others are refused by it.
    static const AnswerCase cases[] = {
        {"space-available", [](IFileSystem* fs, Recorder* r) { fs->GetSpaceAvailable(r, ".", 5); }, "vfstat", 0},
        {"check-file-name", [](IFileSystem* fs, Recorder* r) { fs->CheckFileName(r, "f", "md5", 0, 0, 0, 5); },
         "hasherror", kUnsupported},
        {"get-temp-folder",
         [](IFileSystem* fs, Recorder* r) { fs->GetTempFolder(r, false, SSH2::SftpAttributes(), 5); }, "path",
         kUnsupported},
        {"make-temp-folder",
         [](IFileSystem* fs, Recorder* r) { fs->GetTempFolder(r, true, SSH2::SftpAttributes(), 5); }, "path",
         kUnsupported},
        {"home directory of a named user",
         [](IFileSystem* fs, Recorder* r) { fs->GetHomeDirectory(r, L"someone", 5); }, "path", kUnsupported},
    };
    RunOneAnswerCases(cases, sizeof(cases) / sizeof(cases[0]));

    // The current user's home is a realpath of "." that must exist.
    r->events.clear();
    fs->GetHomeDirectory(r, L"", 3);
    ASSERT_TRUE(WaitFor(r, 1));
    EXPECT_EQ("path", r->events[0].what);
    EXPECT_EQ(0u, r->events[0].code) << r->events[0].text;
    EXPECT_FALSE(r->events[0].name.empty());
    EXPECT_EQ(3u, r->events[0].cookie);
}

TEST_F(SftpFs, ServerWithoutVendorOrAttributes)
{
    StartOpenSsh();
    VReportMessageParams description;
    fs->GetServerDescription(&description);
    EXPECT_EQ(kFsMsgNoServerVendor, description.GetCode());
    EXPECT_NE(std::string::npos, std::string(description.GetText()).find("Sftp protocol version: 3"));
    // This server announces no forbidden characters, so the colon stays, unlike with the scripted
    // server.
    EXPECT_EQ(L"a:b", std::wstring(fs->SanitizeFileName(L"a:b").GetString()));
    EXPECT_EQ("\n", std::string(fs->GetNewline().GetString()));
    fs->Close();
    // After Close the description can still be asked for; what is no longer known is shown as a
    // placeholder.
    fs->GetServerDescription(&description);
    EXPECT_NE(std::string::npos, std::string(description.GetText()).find("<Unknown>"));
}

TEST_F(SftpFs, StreamedDownloadFromAServerThatReordersAndShortensReplies)
{
    // Replies come back last first, and none carries more than 100 bytes:
    // every read needs follow-ups, and completions must still be in order.
    StartScripted("3", {"reorder-reads", "short-reads"});
    std::string data = twtest::Pattern(50 * 1024 * 1024 + 333, 9);
    dir.Write("big", data);
    OpenedStream opened = OpenStream("big", 0x1, kFileOpenExisting);
    // Borrowed pointers: "opened" keeps the references until CloseStream releases them at the end
    // of the test.
    IStreamFile* stream = opened.stream;
    twtest::RecordingStreamSink* sink = opened.sink;
    ASSERT_FALSE(sink->events.empty());
    ASSERT_EQ(0u, sink->events[0].code);
    sink->events.clear();

    const uint32_t kChunk = 32768;
    const size_t kInFlight = 16;
    std::string out;
    size_t issued = 0, done = 0;
    bool ended = false;
    while (!ended) {
        while (issued - done < kInFlight) {
            VUnknownPointer<IBuffer> b(new VBasicBuffer(kChunk));
            stream->Read(++issued, b, kChunk);
        }
        ASSERT_TRUE(link->PumpUntil([&] { return sink->events.size() > done; }, 30000));
        for (; done < sink->events.size(); done++) {
            const auto& e = sink->events[done];
            // Cookies have to come back in the order of issue although the replies are reversed,
            // so a completion is held back until the ones before it are done.
            ASSERT_EQ(done + 1, e.cookie);
            if (e.code == kFsErrEndOfFile)
                ended = true;
            else if (!ended)
                out += e.data;
            ASSERT_TRUE(e.code == 0 || e.code == kFsErrEndOfFile) << e.code;
        }
    }
    // The reads behind the first end-of-file are collected before the stream is closed.
    link->PumpUntil([&] { return sink->events.size() == issued; });
    EXPECT_EQ(data.size(), out.size());
    EXPECT_TRUE(out == data) << "the data differs";
    // Every 100-byte reply was followed up for the rest of its request.
    EXPECT_GT(link->Sent().size(), data.size() / 100);
    CloseStream(opened);
}

TEST(SftpStatusReport, CodesAndTexts)
{
    struct Case {
        uint32_t status;
        const wchar_t* serverText;
        uint32_t code;
        const char* text;   // null: the system's text for the error number
    } cases[] = {
        {1, nullptr, kFsErrEndOfFile, "Reached the end of the file."},
        {2, L"gone", uint32_t(ENOENT), nullptr},
        {3, nullptr, uint32_t(EACCES), nullptr},
        {4, L"it broke", kGeneralFailure, "it broke"},
        {4, nullptr, kGeneralFailure, "General Failure."},
        {7, nullptr, 0xE11000CC, "The operation was aborted because the channel closed."},
        {8, nullptr, kUnsupported, "Operation unsupported."},
        {11, nullptr, uint32_t(EEXIST), nullptr},
        {15, nullptr, 0xA1110004, "User quota exceeded."},
        {24, nullptr, 0xE111003D, "The file is a directory."},
        {30, nullptr, 0xE111003C, "The specified group was invalid."},
        {77, L"odd server", kGeneralFailure, "odd server"},
        {77, nullptr, kGeneralFailure, "General Failure."},
    };
    // Status 0 is success, and success is expressed by having no report at all, even when the
    // server sent a text with it.
    EXPECT_EQ(nullptr, MakeSftpStatusReport(0, L"fine"));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "status " << c.status);
        // The server's own text is used for the generic failure and for unknown statuses, and a
        // fixed text stands in when it sent none: status 77 gives "odd server" or "General
        // Failure.".
        VUnknownPointer<VReportMessageParams> report(MakeSftpStatusReport(c.status, c.serverText));
        ASSERT_NE(nullptr, report);
        EXPECT_EQ(c.code, report->GetCode());
        // Rows without a text compare the code alone, since the wording of system errors depends
        // on the platform.
        if (c.text) {
            EXPECT_EQ(std::string(c.text), report->GetOneLineTextTrimmed());
        }
    }
}

// ---- The helpers of the SFTP commands ----

TEST(SftpFsHelpers, SplitWildcardPath)
{
    // Without a wildcard the path is unescaped in place, so "esc\*aped" becomes "esc*aped" and
    // both outputs are empty. With one in the last part the path stays as given, and the folder is
    // returned unescaped: "a\[b/x?" splits into "a[b/" and "x?". A wildcard in a folder part is
    // refused.
    struct Case {
        const wchar_t* path;
        bool ok;
        const wchar_t* directory;
        const wchar_t* pattern;
        const wchar_t* pathAfter;
    } cases[] = {
        {L"plain/file", true, L"", L"", L"plain/file"},
        {L"esc\\*aped", true, L"", L"", L"esc*aped"},
        {L"*.txt", true, L"", L"*.txt", L"*.txt"},
        {L"dir/sub/*.c", true, L"dir/sub/", L"*.c", L"dir/sub/*.c"},
        {L"/*.c", true, L"/", L"*.c", L"/*.c"},
        {L"a\\[b/x?", true, L"a[b/", L"x?", L"a\\[b/x?"},
        {L"d*r/file", false, L"", L"", L"d*r/file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.path);
        // Both outputs start with old content, so each row also proves that they are overwritten,
        // even when the split is refused.
        VUnicodeString path(c.path), directory(L"stale"), pattern(L"stale");
        EXPECT_EQ(c.ok, SplitWildcardPath(path, directory, pattern));
        EXPECT_EQ(std::wstring(c.directory), directory.GetString());
        EXPECT_EQ(std::wstring(c.pattern), pattern.GetString());
        EXPECT_EQ(std::wstring(c.pathAfter), path.GetString());
    }
}

TEST(SftpFsHelpers, MatchListingEntry)
{
    SSH2::SftpAttributes file, folder;
    file.type = SSH2::kSftpTypeRegular;
    folder.type = SSH2::kSftpTypeDirectory;
    // An empty pattern lets every name through, and a non-empty literal lets "x.h" pass although
    // the pattern is "*.c". Otherwise the mode decides what the pattern may match: with 0 a file
    // matches and a folder does not, with 1 it is the other way round, and with 2 the folder
    // matches. "X.C" fits "*.c" only when case is ignored.
    struct Case {
        int mode;
        const wchar_t* pattern;
        const wchar_t* literal;
        const wchar_t* name;
        bool folder;
        bool caseSensitive;
        bool match;
    } cases[] = {
        {0, L"", L"", L"anything", true, true, true},
        {0, L"*.c", L"given", L"x.h", false, true, true},
        {0, L"*.c", L"", L"x.c", false, true, true},
        {0, L"*.c", L"", L"x.c", true, true, false},
        {1, L"*.c", L"", L"x.c", true, true, true},
        {1, L"*.c", L"", L"x.c", false, true, false},
        {2, L"*.c", L"", L"x.c", true, true, true},
        {0, L"*.c", L"", L"X.C", false, true, false},
        {0, L"*.c", L"", L"X.C", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.pattern << " " << c.name);
        EXPECT_EQ(c.match, MatchListingEntry(c.mode, c.pattern, c.literal, c.name, c.folder ? folder : file,
                                             c.caseSensitive));
    }
}

TEST(SftpFsHelpers, MakeWritableAttributes)
{
    SSH2::SftpAttributes readOnly(6);
    readOnly.flags = SSH2::kSftpAttrBits | SSH2::kSftpAttrPermissions;
    readOnly.attribBits = 0x1;
    readOnly.attribBitsValid = 0x1;
    // A regular file that everyone may read and nobody may write. The expected 0100644 adds the
    // owner's write bit, 0200, and leaves the file type bits alone.
    readOnly.permissions = 0100444;
    SSH2::SftpAttributes* out = MakeWritableAttributes(readOnly);
    EXPECT_TRUE(out->flags & SSH2::kSftpAttrBits);
    // The bit stays marked as valid while its value becomes 0: that asks for read-only to be
    // cleared, whereas an invalid bit would say nothing about it.
    EXPECT_EQ(0x1u, out->attribBitsValid & 0x1);
    EXPECT_EQ(0u, out->attribBits & 0x1);
    EXPECT_TRUE(out->HasPermissions());
    EXPECT_EQ(0100644u, out->permissions);
    // The result is a new object that the caller owns, so each of the two is deleted here.
    delete out;

    // Writable by others already, and read-only bit not valid: nothing to do.
    SSH2::SftpAttributes others(6);
    others.flags = SSH2::kSftpAttrBits | SSH2::kSftpAttrPermissions;
    others.attribBits = 0x1;
    others.attribBitsValid = 0;
    // 0446 gives write access to others (0002) but not to the owner (0200); the bit for others is
    // enough for the permissions to be left out.
    others.permissions = 0446;
    out = MakeWritableAttributes(others);
    // Neither flag is set, so the returned attributes ask for no change to the bits or the
    // permissions.
    EXPECT_FALSE(out->flags & SSH2::kSftpAttrBits);
    EXPECT_FALSE(out->HasPermissions());
    delete out;

    EXPECT_EQ(L"abc", std::wstring(ConcatenateTexts(VUnicodeString(L"a"), L"b", L"c").GetString()));
}

}  // namespace
