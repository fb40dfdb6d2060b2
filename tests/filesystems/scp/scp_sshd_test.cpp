// SCP transfers and remote-shell file operations against OpenSSH's sshd
// and its real scp, ls, mkdir...; scripted peers run as sshd's
// ForceCommand stand in for a broken scp.
#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>

#include "filesystems/listing/file_system_parser.h"
#include "filesystems/scp/scp_file_system.h"
#include "filesystems/sftp_errors.h"
#include "ssh/ssh_errors.h"
#include "foundation/containers/buffer.h"
#include "foundation/runtime/dispatcher.h"
#include "scp_recorders.h"
#include "ssh/sshd_login.h"
#include "tests/support/case_names.h"
#include "tests/support/temp_dir.h"

using namespace scptest;

namespace {

const uint32_t kRead = 0x1, kWrite = 0x2;

std::string RandomBytes(size_t n)
{
    std::mt19937 generator(7);
    std::string s(n, '\0');
    for (char& c : s)
        c = char(generator());
    return s;
}

class ScpOverSsh : public ::testing::Test {
protected:
    // Starts sshd (with `force` as its ForceCommand when given) and logs in.
    void Login(twtest::SshdOptions options = twtest::SshdOptions())
    {
        chmod(dir.path().c_str(), 0777);
        sshd.reset(new twtest::SshdPeer(options));
        if (!sshd->Start())
            TW_SKIP_WITHOUT_PEER("sshd could not start: " << sshd->why());
        if (sshd->password().empty())
            TW_SKIP_WITHOUT_PEER("no password user (not running as root)");
        script.user = sshtest::Wide(sshd->user());
        script.passwords = {sshtest::Wide(sshd->password())};
        connection.reset(new sshtest::Connection(*sshd, script));
        ASSERT_TRUE(connection->WaitForLogin()) << connection->Lines() << sshd->Log();
        dispatcher = CreateMsgDeferredProcedureDispatcher(nullptr);
        commands = new Commands;
    }
    void MakeFileSystem()
    {
        fs = new ScpFileSystem(connection->pump, dispatcher, commands);
        parser = CreateFileSystemParser(kParserUnix, 0, L'/', nullptr);
        fs->SetListingParser(parser);
    }
    void TearDown() override
    {
        if (fs) {
            fs->Close();
            fs.Reset();
        }
        parser.Reset();
        commands.Reset();
        if (dispatcher) {
            twtest::PumpUntil([] { return false; }, 50);
            dispatcher->Close();
            dispatcher.Reset();
        }
        connection.reset();
        sshd.reset();
    }

    // Downloads `path` in reads of `chunk` bytes; returns the bytes, and the
    // status of the open and of the read that ended it.
    std::string Download(const std::string& path, uint32_t* openCode, uint32_t* endCode, uint32_t chunk = 0x8000,
                         int settleMs = 0)
    {
        VUnknownPointer<IFile> file(fs->CreateFile());
        VUnknownPointer<FileRecorder> sink(new FileRecorder);
        file->SetSink(sink);
        file->Open(path.c_str(), kRead, kFileOpenExisting, SSH2::SftpAttributes(6), 1);
        EXPECT_TRUE(twtest::PumpUntil([&] { return sink->Count('o') > 0; }, 20000));
        *openCode = sink->Count('o') ? sink->events[0].code : 0xFFFFFFFF;
        *endCode = 0;
        // Lets whatever the peer sends, its channel close included, arrive
        // before the first read asks for it.
        if (settleMs)
            twtest::PumpUntil([] { return false; }, settleMs);
        std::string data;
        while (*openCode == 0) {
            size_t before = sink->Count('r');
            VUnknownPointer<VBasicBuffer> buffer(new VBasicBuffer(chunk));
            file->Read(2, buffer, 0, chunk);
            buffer.Reset();
            if (!twtest::PumpUntil([&] { return sink->Count('r') > before; }, 20000)) {
                ADD_FAILURE() << "read hangs";
                break;
            }
            const FileEvent* read = sink->Last('r');
            data += read->data;
            if (read->code || read->data.size() < chunk) {
                *endCode = read->code;
                break;
            }
        }
        file->Close(3);
        EXPECT_TRUE(twtest::PumpUntil([&] { return sink->Count('c') > 0; }, 20000)) << "close hangs";
        downloadCloseCode = sink->Count('c') ? sink->Last('c')->code : 0xFFFFFFFF;
        file->SetSink(nullptr);
        file.Reset();
        sink.Reset();
        return data;
    }

    // Uploads `data` to `path` with `mode`; returns the close's status, or
    // the open's when it failed.
    uint32_t Upload(const std::string& path, const std::string& data, uint32_t mode, bool waitWrites = true)
    {
        VUnknownPointer<IFile> file(fs->CreateFile());
        VUnknownPointer<FileRecorder> sink(new FileRecorder);
        file->SetSink(sink);
        file->SetExpectedSize(data.size());
        SSH2::SftpAttributes attributes(6);
        attributes.SetPermissions(mode);
        file->Open(path.c_str(), kWrite, kFileCreateAlways, attributes, 1);
        EXPECT_TRUE(twtest::PumpUntil([&] { return sink->Count('o') > 0; }, 20000));
        uint32_t code = sink->Count('o') ? sink->events[0].code : 0xFFFFFFFF;
        if (code == 0) {
            size_t issued = 0;
            for (size_t at = 0; at < data.size(); at += 0x8000) {
                size_t n = std::min<size_t>(0x8000, data.size() - at);
                VUnknownPointer<VBasicBuffer> buffer(new VBasicBuffer(uint32_t(n)));
                buffer->Append(data.data() + at, uint32_t(n), 0);
                file->Write(2, buffer, at);
                buffer.Reset();
                issued++;
                if (waitWrites) {
                    EXPECT_TRUE(twtest::PumpUntil([&] { return sink->Count('w') == issued; }, 20000));
                }
            }
            file->Close(3);
            EXPECT_TRUE(twtest::PumpUntil([&] { return sink->Count('c') > 0; }, 20000)) << "close hangs";
            code = sink->Count('c') ? sink->Last('c')->code : 0xFFFFFFFF;
        }
        file->SetSink(nullptr);
        file.Reset();
        sink.Reset();
        return code;
    }

    twtest::TempDir dir{"scp"};
    sshtest::AuthScript script;
    std::unique_ptr<twtest::SshdPeer> sshd;
    std::unique_ptr<sshtest::Connection> connection;
    VUnknownPointer<VMsgDeferredProcedureDispatcher> dispatcher;
    VUnknownPointer<Commands> commands;
    VUnknownPointer<IFileSystemParser> parser;
    VUnknownPointer<ScpFileSystem> fs;
    // The close's status of the last Download.
    uint32_t downloadCloseCode = 0;
};

#define LOGIN_OR_STOP(...)                     \
    do {                                       \
        Login(__VA_ARGS__);                    \
        if (IsSkipped() || HasFatalFailure())  \
            return;                            \
        MakeFileSystem();                      \
    } while (0)

TEST_F(ScpOverSsh, DownloadsLargeAndEmptyFilesIntact)
{
    LOGIN_OR_STOP();
    std::string big = RandomBytes(20 * 1024 * 1024);
    dir.Write("big.bin", big, 0644);
    dir.Write("empty", "", 0644);
    uint32_t openCode, endCode;
    std::string got = Download(dir.File("big.bin"), &openCode, &endCode);
    EXPECT_EQ(openCode, 0u);
    ASSERT_EQ(got.size(), big.size());
    EXPECT_TRUE(got == big);

    got = Download(dir.File("empty"), &openCode, &endCode);
    EXPECT_EQ(openCode, 0u);
    EXPECT_EQ(got, "");
    EXPECT_EQ(endCode, kFsErrEndOfFile);

    // A download of a missing file fails in the open with scp's own words.
    got = Download(dir.File("missing"), &openCode, &endCode);
    EXPECT_EQ(openCode, kScpErrPeer);
}

// Bytes nobody reads yet hold their channel window: a reader slower than
// the network stops the remote scp instead of filling memory.
TEST_F(ScpOverSsh, AnUnreadDownloadHoldsThePeerBack)
{
    const size_t size = 48u << 20;
    std::string sent = dir.File("sent");
    twtest::SshdOptions options;
    options.scripts = {{"peer.sh", "#!/bin/sh\nhead -c 1 >/dev/null; printf 'C0644 " + std::to_string(size) +
                                       " f\\n'; head -c 1 >/dev/null; head -c " + std::to_string(size) +
                                       " /dev/zero; touch '" + sent + "'; sleep 1; printf '\\000'; head -c 1 >/dev/null\n"}};
    options.forceCommand = "{dir}/peer.sh";
    LOGIN_OR_STOP(options);
    VUnknownPointer<IFile> file(fs->CreateFile());
    VUnknownPointer<FileRecorder> sink(new FileRecorder);
    file->SetSink(sink);
    file->Open("/whatever", kRead, kFileOpenExisting, SSH2::SftpAttributes(6), 1);
    ASSERT_TRUE(twtest::PumpUntil([&] { return sink->Count('o') > 0; }, 20000));
    ASSERT_EQ(sink->events[0].code, 0u);
    twtest::PumpUntil([] { return false; }, 3000);
    EXPECT_NE(access(sent.c_str(), F_OK), 0) << "the peer sent it all before any read";

    size_t got = 0;
    const uint32_t chunk = 1u << 20;
    while (got < size) {
        size_t before = sink->Count('r');
        VUnknownPointer<VBasicBuffer> buffer(new VBasicBuffer(chunk));
        file->Read(2, buffer, 0, chunk);
        buffer.Reset();
        ASSERT_TRUE(twtest::PumpUntil([&] { return sink->Count('r') > before; }, 20000)) << "read hangs at " << got;
        const FileEvent* read = sink->Last('r');
        ASSERT_EQ(read->code, 0u);
        got += read->data.size();
        sink->events.clear();
    }
    EXPECT_EQ(got, size);
    // Closed before the peer's final status, which comes a second later:
    // the close waits for it rather than making the peer fail to send it.
    file->Close(3);
    ASSERT_TRUE(twtest::PumpUntil([&] { return sink->Count('c') > 0; }, 20000));
    EXPECT_EQ(sink->Last('c')->code, 0u);
    EXPECT_EQ(access(sent.c_str(), F_OK), 0);
    file->SetSink(nullptr);
}

TEST_F(ScpOverSsh, UploadsKeepModeSizeAndNamesVerbatim)
{
    LOGIN_OR_STOP();
    std::string marker = dir.File("PWNED");
    std::string big = RandomBytes(20 * 1024 * 1024 + 17);
    ASSERT_EQ(Upload(dir.File("upload.bin"), big, 0640), 0u);
    struct stat st;
    ASSERT_EQ(stat(dir.File("upload.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(uint64_t(st.st_size), big.size());
    EXPECT_TRUE(twtest::ReadFileContents(dir.File("upload.bin")) == big);
    // No write at all: the close alone stores the empty file.
    ASSERT_EQ(Upload(dir.File("empty.bin"), "", 0600), 0u);
    ASSERT_EQ(stat(dir.File("empty.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);

    // Whatever the names hold, they reach the disk as written and run nothing.
    // The marker's slashes make the name a chain of folders.
    std::string tricky = dir.path() + "/tricky $(touch " + marker + ") `touch " + marker + "`";
    std::filesystem::create_directories(tricky);
    for (std::string at = tricky; at.size() > dir.path().size(); at = at.substr(0, at.rfind('/')))
        chmod(at.c_str(), 0777);
    const char* names[] = {"with blank", "quote\"d", "dollar$HOME", "back`tick", "$(touch PWNED)",
                           "-dash", "back\\slash"};
    for (const char* name : names) {
        std::string path = tricky + "/" + name;
        EXPECT_EQ(Upload(path, std::string("content of ") + name, 0600), 0u) << name;
        EXPECT_EQ(twtest::ReadFileContents(path), std::string("content of ") + name) << name;
        uint32_t openCode, endCode;
        EXPECT_EQ(Download(path, &openCode, &endCode), std::string("content of ") + name) << name;
    }
    EXPECT_NE(access(marker.c_str(), F_OK), 0) << "a name ran as a command";
    EXPECT_NE(access((tricky + "/PWNED").c_str(), F_OK), 0) << "a name ran as a command";

    // A line end can never be carried: refused before anything runs.
    EXPECT_EQ(Upload(tricky + "/line\nend", "x", 0600), kScpErrBadName);
}

TEST_F(ScpOverSsh, ClosingWithUnsentWritesReportsAbort)
{
    LOGIN_OR_STOP();
    // More than the peer's window, so writes are still queued when the close runs.
    std::string data = RandomBytes(12 * 1024 * 1024);
    uint32_t code = Upload(dir.File("cut.bin"), data, 0644, false);
    EXPECT_EQ(code, kFsErrAborted);
}

TEST_F(ScpOverSsh, RunsFileCommandsThroughTheShell)
{
    LOGIN_OR_STOP();
    dir.Write("plain.txt", "123456", 0640);
    VUnknownPointer<RequestRecorder> r(new RequestRecorder);
    auto wait = [&](int n) { return twtest::PumpUntil([&] { return r->answered >= n; }, 20000); };

    fs->Stat(r->AsStat(), dir.File("plain.txt").c_str(), 0, 1);
    ASSERT_TRUE(wait(1));
    EXPECT_EQ(r->codes[0], 0u);
    EXPECT_EQ(r->attributes.size, 6u);
    EXPECT_EQ(r->attributes.permissions & 07777, 0640u);

    fs->Stat(r->AsStat(), dir.File("missing").c_str(), 0, 2);
    ASSERT_TRUE(wait(2));
    EXPECT_EQ(r->codes[1], 2u);

    fs->MkDir(r, dir.File("made dir").c_str(), SSH2::SftpAttributes(6), 3);
    ASSERT_TRUE(wait(3));
    EXPECT_EQ(r->codes[2], 0u);
    struct stat st;
    EXPECT_EQ(stat(dir.File("made dir").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));

    fs->RmDir(r, dir.File("made dir").c_str(), 4);
    ASSERT_TRUE(wait(4));
    EXPECT_EQ(r->codes[3], 0u);
    EXPECT_NE(stat(dir.File("made dir").c_str(), &st), 0);

    dir.Write("old name", "x", 0666);
    fs->Rename(r, dir.File("old name").c_str(), dir.File("new $name").c_str(), 0, 5);
    ASSERT_TRUE(wait(5));
    EXPECT_EQ(r->codes[4], 0u);
    EXPECT_EQ(stat(dir.File("new $name").c_str(), &st), 0);

    fs->Remove(r, dir.File("new $name").c_str(), 6);
    ASSERT_TRUE(wait(6));
    EXPECT_EQ(r->codes[5], 0u);
    EXPECT_NE(stat(dir.File("new $name").c_str(), &st), 0);

    // A failing command that says its path is missing answers 2, not rm's
    // exit status; one that finds it there answers 17.
    fs->Remove(r, dir.File("new $name").c_str(), 7);
    ASSERT_TRUE(wait(7));
    EXPECT_EQ(r->codes[6], 2u);
    fs->MkDir(r, dir.File("no parent/made").c_str(), SSH2::SftpAttributes(6), 13);
    ASSERT_TRUE(wait(8));
    EXPECT_EQ(r->codes[7], 2u);
    fs->MkDir(r, dir.path().c_str(), SSH2::SftpAttributes(6), 14);
    ASSERT_TRUE(wait(9));
    EXPECT_EQ(r->codes[8], 17u);
    // Any other failure answers with what the command said, not its exit
    // status read as a system error.
    fs->RmDir(r, dir.path().c_str(), 15);
    ASSERT_TRUE(wait(10));
    EXPECT_EQ(r->codes[9], kFsErrRemoteText);

    fs->RealPath(r->AsPath(), ".", nullptr, 3, 8);
    ASSERT_TRUE(wait(11));
    EXPECT_EQ(r->codes[10], 0u);
    struct passwd* pw = getpwnam(sshd->user().c_str());
    ASSERT_NE(pw, nullptr);
    char resolved[PATH_MAX];
    std::string home = realpath(pw->pw_dir, resolved) ? resolved : "/";
    EXPECT_EQ(r->path, home);

    // The compose path is resolved relative to the path.
    VArray<VString> compose;
    compose.Add(VString(dir.path().c_str() + 1));
    fs->RealPath(r->AsPath(), "/", &compose, 3, 9);
    ASSERT_TRUE(wait(12));
    EXPECT_EQ(r->path, std::string(realpath(dir.path().c_str(), resolved)));

    // Output whose last line has no line end still counts.
    commands->realPath = "printf '%%s' \"%1\"";
    fs->RealPath(r->AsPath(), "/no/line/end", nullptr, 3, 10);
    ASSERT_TRUE(wait(13));
    EXPECT_EQ(r->codes[12], 0u);
    EXPECT_EQ(r->path, "/no/line/end");

    // What SCP cannot do answers with an error instead of never.
    fs->LStat(r->AsStat(), dir.File("plain.txt").c_str(), 0, 11);
    fs->ReadLink(r->AsPath(), dir.File("plain.txt").c_str(), 12);
    ASSERT_TRUE(wait(15));
    EXPECT_EQ(r->codes[13], kScpErrNotSupported);
    EXPECT_EQ(r->codes[14], kScpErrNotSupported);
    r.Reset();

    EXPECT_EQ(fs->SanitizeFileName(L"a b").GetString(), std::wstring(L"a b"));
}

TEST_F(ScpOverSsh, ListsAFolderAsLsDoes)
{
    LOGIN_OR_STOP();
    std::string folder = dir.File("many");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    for (int i = 0; i < 500; i++)
        dir.Write("many/file " + std::to_string(i), std::string(size_t(i), 'x'), 0644);
    // Names that are no UTF-8 come as their bytes, for the sink to refuse.
    for (const char* name : {"caf\xe9 1", "\xe9\xe8"})
        dir.Write(std::string("many/") + name, "x", 0644);
    VUnknownPointer<DirectoryRecorder> sink(new DirectoryRecorder);
    VUnknownPointer<IDirectory> directory(fs->CreateDirectory());
    directory->SetSink(sink);
    directory->Open(folder.c_str());
    ASSERT_TRUE(twtest::PumpUntil([&] { return sink->opened; }, 20000));
    EXPECT_EQ(sink->openCode, 0u);
    directory->ReadNext();
    ASSERT_TRUE(twtest::PumpUntil([&] { return sink->ended; }, 20000));
    EXPECT_EQ(sink->endCode, 0u);

    std::multiset<std::string> expected;
    DIR* d = opendir(folder.c_str());
    while (struct dirent* e = readdir(d))
        expected.insert(e->d_name);
    closedir(d);
    std::multiset<std::string> got(sink->names.begin(), sink->names.end());
    EXPECT_EQ(got.size(), 504u);
    EXPECT_TRUE(got == expected);
    for (size_t i = 0; i < sink->names.size(); i++)
        if (sink->names[i].compare(0, 5, "file ") == 0) {
            EXPECT_EQ(sink->sizes[i], std::stoull(sink->names[i].substr(5))) << sink->names[i];
        }

    directory->Close();
    EXPECT_FALSE(sink->closed);
    EXPECT_TRUE(twtest::PumpUntil([&] { return sink->closed; }, 5000));

    // A folder that cannot be entered fails the open.
    VUnknownPointer<DirectoryRecorder> missing(new DirectoryRecorder);
    VUnknownPointer<IDirectory> other(fs->CreateDirectory());
    other->SetSink(missing);
    other->Open(dir.File("nope").c_str());
    ASSERT_TRUE(twtest::PumpUntil([&] { return missing->opened; }, 20000));
    EXPECT_NE(missing->openCode, 0u);
    other->SetSink(nullptr);
    other.Reset();
    missing.Reset();
    directory->SetSink(nullptr);
}

// A command the server's system kills reports no exit status, only the
// signal: its output may be cut anywhere, so it must not read as success.
TEST_F(ScpOverSsh, ACommandEndedBySignalFails)
{
    LOGIN_OR_STOP();
    dir.Write("kept", "x", 0644);
    commands->list = "cd \"%1\" && ls -la | head -3; kill -KILL $$";
    VUnknownPointer<DirectoryRecorder> sink(new DirectoryRecorder);
    VUnknownPointer<IDirectory> directory(fs->CreateDirectory());
    directory->SetSink(sink);
    directory->Open(dir.path().c_str());
    ASSERT_TRUE(twtest::PumpUntil([&] { return sink->opened; }, 20000));
    ASSERT_EQ(sink->openCode, 0u);
    directory->ReadNext();
    ASSERT_TRUE(twtest::PumpUntil([&] { return sink->ended; }, 20000));
    EXPECT_EQ(sink->endCode, SSH2::kErrEndedBySignal);
    directory->SetSink(nullptr);
    directory.Reset();

    commands->remove = "rm \"%1\"; kill -TERM $$";
    VUnknownPointer<RequestRecorder> r(new RequestRecorder);
    fs->Remove(r, dir.File("kept").c_str(), 1);
    ASSERT_TRUE(twtest::PumpUntil([&] { return r->answered > 0; }, 20000));
    EXPECT_EQ(r->codes[0], SSH2::kErrEndedBySignal);
}

TEST_F(ScpOverSsh, ConnectAndCloseReachEverySinkInOrder)
{
    LOGIN_OR_STOP();
    std::vector<std::string> log;
    VUnknownPointer<StatusRecorder> a(new StatusRecorder(&log, "a"));
    VUnknownPointer<StatusRecorder> b(new StatusRecorder(&log, "b"));
    fs->Connect(a, nullptr, 1);
    fs->Connect(b, nullptr, 2);
    EXPECT_EQ(fs->GetMaxWritePayload(), 0x4000);
    VUnknownPointer<RequestRecorder> r(new RequestRecorder);
    fs->Stat(r->AsStat(), dir.path().c_str(), 0, 1);
    ASSERT_TRUE(twtest::PumpUntil([&] { return r->answered > 0; }, 20000));
    // Learned from the channel of the first command.
    EXPECT_NE(fs->GetMaxWritePayload(), 0x4000);
    EXPECT_GT(fs->GetMaxWritePayload(), 0);
    fs->Close();
    EXPECT_EQ(log, (std::vector<std::string>{"connected a", "connected b", "disconnected a", "disconnected b"}));
    a.Reset();
    b.Reset();
}

// Scripted stand-ins for scp, each run whatever the client asks for.
struct BrokenPeer {
    const char* name;
    const char* script;
    bool upload;
    uint32_t openCode;
    // What the reads give after an open that succeeded.
    const char* data;
    // How long the client waits after the open before it reads.
    int settleMs;
    // The close's status after an open that succeeded.
    uint32_t closeCode;
};

void PrintTo(const BrokenPeer& p, std::ostream* os) { *os << p.name; }

class ScpBrokenPeers : public ScpOverSsh, public ::testing::WithParamInterface<BrokenPeer> {};

const BrokenPeer kBrokenPeers[] = {
    {"malformed_header", "head -c 1 >/dev/null; printf 'C12 5 f\\n'; head -c 1 >/dev/null\n", false,
     kScpErrBadMessage, "", 0, 0},
    {"times_line", "head -c 1 >/dev/null; printf 'T1 0 1 0\\n'; head -c 1 >/dev/null\n", false,
     kScpErrBadMessage, "", 0, 0},
    {"remote_command_fails", "echo 'scp: no scp here' >&2; exit 3\n", false, 3, "", 0, 0},
    {"refuses_upload", "printf '\\001scp: Permission denied\\n'\n", true, kScpErrPeer, "", 0, 0},
    // A file that ends before its announced size is no complete download.
    {"closes_early", "head -c 1 >/dev/null; printf 'C0644 100 f\\n'; head -c 1 >/dev/null; printf 0123456789\n",
     false, 0, "0123456789", 0, SSH2::kSftpErrChannelClosed},
    // The bytes and the channel's close are all in before the first read.
    {"closes_early_read_late",
     "head -c 1 >/dev/null; printf 'C0644 100 f\\n'; head -c 1 >/dev/null; printf 0123456789\n", false, 0,
     "0123456789", 1500, SSH2::kSftpErrChannelClosed},
    {"fails_after_data",
     "head -c 1 >/dev/null; printf 'C0644 4 f\\n'; head -c 1 >/dev/null; printf 0123; exit 1\n", false, 0,
     "0123", 0, 1},
    // The data went out, but the peer never said it stored it.
    {"upload_ends_without_status",
     "printf '\\000'; head -n 1 >/dev/null; printf '\\000'; head -c 4 >/dev/null\n", true, SSH2::kSftpErrChannelClosed,
     "", 0, 0},
    {"upload_stored", "printf '\\000'; head -n 1 >/dev/null; printf '\\000'; head -c 5 >/dev/null; printf '\\000'\n",
     true, 0, "", 0, 0},
};

TEST_P(ScpBrokenPeers, FailWithTheirCodesAndNeverHang)
{
    const BrokenPeer& peer = GetParam();
    twtest::SshdOptions options;
    options.scripts = {{"peer.sh", std::string("#!/bin/sh\n") + peer.script}};
    options.forceCommand = "{dir}/peer.sh";
    LOGIN_OR_STOP(options);
    if (peer.upload) {
        EXPECT_EQ(Upload("/tmp/whatever", "data", 0644), peer.openCode);
        return;
    }
    uint32_t openCode, endCode;
    std::string got = Download("/tmp/whatever", &openCode, &endCode, 64, peer.settleMs);
    EXPECT_EQ(openCode, peer.openCode);
    EXPECT_EQ(got, peer.data);
    if (openCode == 0) {
        EXPECT_EQ(downloadCloseCode, peer.closeCode);
    }
}

INSTANTIATE_TEST_SUITE_P(Peers, ScpBrokenPeers, ::testing::ValuesIn(kBrokenPeers), twtest::NameOfCase());

}  // namespace

namespace {

std::string DeviceScript()
{
    const char* source = getenv("TW_SOURCE_DIR");
    return std::string(source ? source : ".") + "/tests/filesystems/scp/scripted_device.py";
}

TEST_F(ScpOverSsh, DeviceShellWaitsForPromptsAndAnswersItsQuestions)
{
    std::string logPath = dir.File("device.log");
    twtest::SshdOptions options;
    options.forceCommand = "/usr/bin/python3 " + DeviceScript() + " " + logPath;
    Login(options);
    if (IsSkipped() || HasFatalFailure())
        return;
    commands->shell = true;
    commands->errorMarker = "%Error";
    commands->initial = {"terminal length 0", "enable"};
    commands->prompts = {{"Router>", kShellPromptReady, false, "", false},
                         {"Router#", kShellPromptReady, false, "", false},
                         {"--More--\\s*$", kShellPromptAutomatic, true, " ", false},
                         {"Password:\\s*$", kShellPromptQuestion, true, "", true}};
    commands->mkdir = "mkdir %1";
    commands->cd = "cd %1";
    commands->list = "dir %1";
    MakeFileSystem();

    ASSERT_TRUE(twtest::PumpUntil([&] { return !commands->shown.empty(); }, 20000)) << connection->Lines();
    EXPECT_EQ(commands->shown[0], "enable|Password:|secret");
    commands->responder->OnPromptResponse(true, "s3cret", true);
    commands->responder.Reset();

    // A device failure is a line of output, not an exit status.
    VUnknownPointer<RequestRecorder> r(new RequestRecorder);
    fs->MkDir(r, "flash:/x", SSH2::SftpAttributes(6), 1);
    ASSERT_TRUE(twtest::PumpUntil([&] { return r->answered > 0; }, 20000)) << connection->Lines();
    EXPECT_EQ(r->codes[0], 0xE13D009Cu);

    // Words the device cannot quote are refused before anything is typed.
    fs->MkDir(r, "flash:/a b", SSH2::SftpAttributes(6), 2);
    ASSERT_TRUE(twtest::PumpUntil([&] { return r->answered > 1; }, 5000));
    EXPECT_EQ(r->codes[1], kScpErrBadName);
    r.Reset();

    // The pager's prompt is answered and its erasure kept out of the lines.
    VUnknownPointer<DirectoryRecorder> sink(new DirectoryRecorder);
    VUnknownPointer<IDirectory> directory(fs->CreateDirectory());
    directory->SetSink(sink);
    directory->Open("flash:");
    ASSERT_TRUE(twtest::PumpUntil([&] { return sink->opened; }, 20000));
    directory->ReadNext();
    ASSERT_TRUE(twtest::PumpUntil([&] { return sink->ended; }, 20000)) << connection->Lines();
    EXPECT_EQ(sink->names,
              (std::vector<std::string>{"file1", "file2", "file3", "file4", "file5", "file6"}));
    directory->SetSink(nullptr);
    directory.Reset();
    sink.Reset();

    std::string log = twtest::ReadFileContents(logPath);
    EXPECT_EQ(log.find("EARLY"), std::string::npos) << log;
    EXPECT_NE(log.find("CMD terminal length 0\nCMD enable\nPW s3cret\n"), std::string::npos) << log;
    EXPECT_NE(log.find("MORE b' '"), std::string::npos) << log;
    std::string lines = connection->Lines();
    EXPECT_NE(lines.find("********"), std::string::npos);
    EXPECT_EQ(lines.find("s3cret"), std::string::npos) << "the password reached the log:\n" << lines;
}

}  // namespace
