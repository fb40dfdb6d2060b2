// The SFTP channel against OpenSSH's sftp-server run directly on pipes.
#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "filesystems/sftp_channel.h"
#include "filesystems/sftp_errors.h"
#include "filesystems/sftp_local_files.h"
#include "foundation/runtime/debug_output.h"
#include "ssh/transport/remote_capabilities.h"
#include "sftp_test_link.h"
#include "tests/support/process.h"
#include "tests/support/sshd_peer.h"
#include "tests/support/temp_dir.h"
#include "support/peer.h"

namespace {

// SetUp both tests this path with access() and runs it, so on a machine without an executable here
// the tests are skipped rather than failed.
const char* kServer = "/usr/lib/openssh/sftp-server";

// Parses a fixed identification string once, on construction, and answers GetFlags from that
// record, so the channel is told of the same kind of server whatever version is installed.
class Capabilities : public SSH2::IRemoteCapabilities {
public:
    explicit Capabilities(const char* identification) { m_record.Parse(identification); }
    uint32_t GetFlags() override { return m_record.GetFlags(); }

private:
    SSH2::RemoteCapabilities m_record;
};

// The whole line must match, not a part of it, and nothing is said about order: two lines found by
// two calls may have been written either way round.
bool HasLine(VRecordingDebugOutput* debug, const std::string& line)
{
    VArray<VString> lines = debug->GetLines();
    for (unsigned i = 0; i < lines.GetCount(); i++)
        if (line == lines[i].GetString())
            return true;
    return false;
}

// Runs the server as a child on pipes and joins it to a channel through link. Replies reach the
// channel while link is pumped, and sink files each result under the context number given with the
// request. A test therefore sends, pumps until its context has results, and then looks them up by
// that number.
class OpenSshSftp : public ::testing::Test {
protected:
    // Virtual so that a derived fixture can put another program in front of the server. The -e
    // option sends its log to stderr instead of syslog, and QUIET silences it.
    virtual std::vector<std::string> ServerCommand() { return {kServer, "-e", "-l", "QUIET"}; }
    void SetUp() override
    {
        if (access(kServer, X_OK) != 0)
            TW_SKIP_WITHOUT_PEER("no sftp-server");
        debug = new VRecordingDebugOutput(9);
        channel = new SSH2::SftpChannel(&caps, debug);
        sink = new twtest::RecordingSink;
        // The sink has to be added before Attach: one added once the channel is ready gets no
        // ready callback, and the wait at the end of SetUp would never be met.
        channel->AddSink(sink);
        std::vector<std::string> command = ServerCommand();
        // An override of ServerCommand may fail or skip, but that leaves only the override itself.
        // SetUp has to look for it here, or it would go on to start the server.
        if (HasFatalFailure() || IsSkipped())
            return;
        link = new twtest::PipeLink(channel, command, dir.path());
        ASSERT_TRUE(link->Started());
        channel->Attach(link);
        // No test body runs until the version exchange is over, so tests can ask for the version
        // and the extensions at once.
        ASSERT_TRUE(link->PumpUntil([&] { return sink->ready > 0; }));
    }
    // GoogleTest calls this even when SetUp skipped or failed half way, so link, channel and sink
    // may each still be null and are checked first.
    void TearDown() override
    {
        if (link) {
            // The channel is closed while its link still exists; the link goes next, then the sink
            // is taken off the channel, and the debug output that the channel was constructed with
            // is released last.
            channel->Close(true);
            link.Reset();
        }
        if (channel) {
            channel->RemoveSink(sink);
            channel.Reset();
        }
        if (sink) {
            sink->DropHandles();
            sink.Reset();
        }
        debug.Reset();
    }
    // The cast goes through ISftpChannelSink, so that each request hands over the same IUnknown
    // pointer for the sink.
    IUnknown* U() { return static_cast<SSH2::ISftpChannelSink*>(sink); }
    // Results pile up per context for the life of the sink, so a number used twice in one test
    // would satisfy the wait with the older answer. The pump's own outcome is not passed on: the
    // vector can be shorter than count if the answers did not come.
    std::vector<twtest::SftpResult> Wait(uintptr_t context, size_t count = 1)
    {
        link->PumpUntil([&] { return sink->For(context).size() >= count; });
        return sink->For(context);
    }
    // Sends the open and pumps until it is answered. Callers compare the handle with null before
    // use, and choose a context that nothing else in the test uses.
    SSH2::SftpHandle* Open(const std::string& path, uint32_t pflags, uintptr_t context)
    {
        channel->OpenFile(path.c_str(), pflags, nullptr, U(), context);
        Wait(context);
        return sink->TakeHandle(context);
    }

    // The channel is given the address of caps. Members are destroyed in reverse order, so
    // declaring it ahead of the channel keeps it alive for longer.
    Capabilities caps{"SSH-2.0-OpenSSH_9.2p1 Debian-2+deb12u3"};
    twtest::TempDir dir{"sftp"};
    VUnknownPointer<VRecordingDebugOutput> debug;
    VUnknownPointer<SSH2::SftpChannel> channel;
    VUnknownPointer<twtest::RecordingSink> sink;
    VUnknownPointer<twtest::PipeLink> link;
};

TEST_F(OpenSshSftp, NegotiatesVersionThreeAndReadsItsExtensions)
{
    // INIT (draft-ietf-secsh-filexfer-02, 4): length 5, type 1, the version offered: 6 for a
    // server known to handle version 4 and up, else 3.
    ASSERT_FALSE(link->Sent().empty());
    char offered = (caps.GetFlags() & SSH2::kCapSftpVersion4Capable) ? 6 : 3;
    // The literal holds zero bytes, so its length of 8 is given explicitly; without it the string
    // would end at the first byte. Adding offered appends one raw byte, not a digit: for version 3
    // the packet is 00 00 00 05 01 00 00 00 03.
    EXPECT_EQ(std::string("\0\0\0\5\1\0\0\0", 8) + offered, link->Sent()[0]);
    EXPECT_EQ(3u, channel->GetVersion());
    EXPECT_TRUE(HasLine(debug, "RECV : Server Sftp Version: 3"));
    for (const char* name : {"posix-rename@openssh.com", "statvfs@openssh.com", "hardlink@openssh.com"})
        EXPECT_TRUE(channel->HasExtension(name)) << name;
    EXPECT_FALSE(channel->HasExtension("space-available"));

    // OpenSSH refuses our own initial requests: the options they stand for are dropped.
    EXPECT_TRUE(HasLine(debug, "SEND : fs-multiple-roots-supported request[On]"));
    EXPECT_TRUE(HasLine(debug, "RECV : fs-multiple-roots-supported reply: 8"));
    EXPECT_EQ(0u, channel->GetFlags() & SSH2::SftpChannel::kOptionMultipleRoots);
    EXPECT_FALSE(channel->HasRoots());
    EXPECT_EQ(1, sink->ready);
    EXPECT_TRUE(sink->errors.empty());
    // A sink added now is told the channel is ready already.
    VUnknownPointer<twtest::RecordingSink> late(new twtest::RecordingSink);
    EXPECT_TRUE(channel->AddSink(late));
    channel->RemoveSink(late);
    // The news is AddSink's return value and not a callback, so the count stays at 0.
    EXPECT_EQ(0, late->ready);
}

TEST_F(OpenSshSftp, ListsAThousandEntriesAsLsDoes)
{
    std::string folder = dir.File("many");
    mkdir(folder.c_str(), 0700);
    // Every seventh name, 143 of the 1000 (0, 7, up to 994), contains spaces, which would show a
    // listing that splits names at blanks.
    for (int i = 0; i < 1000; i++)
        dir.Write("many/f" + std::to_string(i) + (i % 7 == 0 ? " with space" : ""), "x");
    channel->OpenDirectory(folder.c_str(), U(), 1);
    Wait(1);
    SSH2::SftpHandle* handle = sink->TakeHandle(1);
    ASSERT_NE(nullptr, handle);
    channel->ReadDirectory(handle, U(), 2);
    // A listing gives one result per entry, all under context 2, and ends with one whose status is
    // not 0. The number of results is not fixed in advance, so the loop waits for that last status
    // instead of using Wait with a count.
    link->PumpUntil([&] {
        auto r = sink->For(2);
        return !r.empty() && r.back().status != 0;
    });
    std::vector<std::string> names;
    std::vector<twtest::SftpResult> entries = sink->For(2);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(uint32_t(SSH2::kSftpEof), entries.back().status);
    // The last result is the end-of-file status and carries no entry, hence i + 1: with 1003
    // results the first 1002 are names.
    for (size_t i = 0; i + 1 < entries.size(); i++)
        names.push_back(entries[i].name);
    std::sort(names.begin(), names.end());

    // With -a, ls prints "." and ".." too, so the channel has to deliver both. The two lists are
    // sorted the same way before they are compared, as a server may send entries in any order.
    twtest::ProcessResult ls = twtest::RunProcess({"ls", "-a", "-1", folder}, "", {{"LC_ALL", "C"}});
    std::vector<std::string> expected;
    std::istringstream lines(ls.output);
    for (std::string line; std::getline(lines, line);)
        expected.push_back(line);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, names);
    handle->AddRef();
    channel->CloseHandle(handle, U(), 3);
    EXPECT_EQ(0u, Wait(3)[0].status);
}

TEST_F(OpenSshSftp, OwnerAndGroupAsStatShowsThem)
{
    std::string file = dir.Write("owned", "abc");
    channel->Stat(file.c_str(), 0, U(), 1);
    std::vector<twtest::SftpResult> r = Wait(1);
    ASSERT_EQ(0u, r[0].status);
    ASSERT_TRUE(r[0].attributes.HasUidGid());
    EXPECT_EQ(3u, r[0].attributes.size);
    EXPECT_EQ(uint32_t(SSH2::kSftpTypeRegular), r[0].attributes.type);
    // The protocol gives only numbers here. IdToName looks them up on this machine, with false for
    // a user and true for a group, which works because the server runs on the same machine as the
    // test.
    VString owner(SSH2::ToLocalName(SSH2::IdToName(int32_t(r[0].attributes.uid), false)).GetString());
    VString group(SSH2::ToLocalName(SSH2::IdToName(int32_t(r[0].attributes.gid), true)).GetString());
    twtest::ProcessResult stat = twtest::RunProcess({"stat", "-c", "%U %G", file});
    EXPECT_EQ(stat.output, std::string(owner.GetString()) + " " + group.GetString() + "\n");
}

TEST_F(OpenSshSftp, StatvfsMatchesPython)
{
    channel->GetSpaceAvailable(dir.path().c_str(), U(), 1);
    std::vector<twtest::SftpResult> r = Wait(1);
    ASSERT_EQ("vfstat", r[0].kind);
    ASSERT_EQ(0u, r[0].status);
    // Python's os.statvfs asks the system directly, without the channel. The free block and free
    // file counts are not printed, since other processes can change them between the two calls.
    twtest::ProcessResult py = twtest::RunProcess(
        {"/usr/bin/python3", "-c",
         "import os,sys; s=os.statvfs(sys.argv[1]); print(s.f_bsize, s.f_frsize, s.f_blocks, s.f_files, s.f_namemax)",
         dir.path()});
    std::ostringstream ours;
    const SSH2::SftpFsStats& s = r[0].stats;
    ours << s.blockSize << " " << s.fragmentSize << " " << s.blocks << " " << s.files << " " << s.maxNameLength
         << "\n";
    EXPECT_EQ(py.output, ours.str());
    EXPECT_EQ(s.blocks, s.userBlocksAvailable);
}

TEST_F(OpenSshSftp, ManyReadsInFlightComeBackWhole)
{
    std::string content;
    // The i / 300 term shifts the pattern every 300 bytes, so that neighbouring blocks differ:
    // block 0 starts with 'a', while at i = 32768 the sum is 229485, which is 9 modulo 26, and
    // block 1 starts with 'j'. Blocks joined in the wrong order would be noticed.
    for (int i = 0; i < 40 * 32768; i++)
        content += char('a' + (i * 7 + i / 300) % 26);
    std::string file = dir.Write("big", content);
    SSH2::SftpHandle* handle = Open(file, 0x1, 1);
    ASSERT_NE(nullptr, handle);
    // Each read asks for 100000 bytes, yet the offsets advance by 32768. The pieces fit together
    // only if the channel cuts each request to 32768; longer answers would overlap in the joined
    // text.
    for (uintptr_t i = 0; i < 40; i++)
        channel->Read(handle, uint64_t(i) * 32768, 100000, U(), 100 + i);
    // Nothing has been pumped since the loop, so no answer can have been taken in yet and all 40
    // requests must still be counted.
    EXPECT_EQ(40u, channel->GetOutstandingCount());
    link->PumpUntil([&] { return channel->GetOutstandingCount() == 0; });
    std::string joined;
    for (uintptr_t i = 0; i < 40; i++) {
        // Looking results up by context puts them in file order, whatever order the server
        // answered in.
        std::vector<twtest::SftpResult> r = sink->For(100 + i);
        ASSERT_EQ(1u, r.size());
        ASSERT_EQ(0u, r[0].status);
        joined += r[0].data;   // each asked for 32768 bytes at most
    }
    EXPECT_EQ(content, joined);
    handle->AddRef();
    channel->CloseHandle(handle, U(), 2);
    Wait(2);
}

TEST_F(OpenSshSftp, AppendOnlyAccessAppends)
{
    std::string file = dir.Write("log", "first\n");
    // APPEND_DATA access with OPEN_EXISTING and APPEND_DATA flags.
    channel->OpenFileEx(file.c_str(), 0x4, 0x2 | 0x8, nullptr, U(), 1);
    Wait(1);
    SSH2::SftpHandle* handle = sink->TakeHandle(1);
    ASSERT_NE(nullptr, handle) << "open failed";
    // The offset of 0 is deliberate input: if it were obeyed, the 7 bytes of "second\n" would
    // cover all 6 bytes of "first\n" and the file would hold the second line alone.
    channel->Write(handle, 0, "second\n", 7, U(), 2);
    EXPECT_EQ(0u, Wait(2)[0].status);
    handle->AddRef();
    channel->CloseHandle(handle, U(), 3);
    Wait(3);
    std::ifstream in(file);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ("first\nsecond\n", all);
}

TEST_F(OpenSshSftp, OverwritingRenameIsOneRequest)
{
    std::string from = dir.Write("from", "new");
    std::string to = dir.Write("to", "old");
    // Counting packets tells a single overwriting request from a sequence of removes and renames,
    // which would leave the same file contents behind.
    size_t before = link->Sent().size();
    channel->Rename(from.c_str(), to.c_str(), SSH2::SftpChannel::kRenameOverwrite, U(), 1);
    EXPECT_EQ(0u, Wait(1)[0].status);
    EXPECT_EQ(before + 1, link->Sent().size());
    std::ifstream in(to);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ("new", all);

    // A failed overwrite leaves the target in place.
    channel->Rename(dir.File("missing").c_str(), to.c_str(), SSH2::SftpChannel::kRenameOverwrite, U(), 2);
    EXPECT_EQ(uint32_t(SSH2::kSftpNoSuchFile), Wait(2)[0].status);
    EXPECT_EQ(0, access(to.c_str(), F_OK));
}

// sftp-server behind a filter that drops posix-rename@openssh.com from its
// VERSION reply (when its third argument is "drop"), as servers without the
// extension answer. As root the server runs as the local test account, so
// that a read-only folder holds.
const char kWithoutPosixRename[] = R"(
import os, struct, sys
uid, gid = int(sys.argv[1]), int(sys.argv[2])
drop = sys.argv.pop(3) == 'drop'
if uid >= 0:
    os.setgroups([])
    os.setgid(gid)
    os.setuid(uid)
r, w = os.pipe()
pid = os.fork()
if pid == 0:
    os.dup2(w, 1)
    os.close(r)
    os.close(w)
    os.execv(sys.argv[3], sys.argv[3:])
os.close(w)
def read(n):
    data = b''
    while len(data) < n:
        more = os.read(r, n - len(data))
        if not more:
            sys.exit(0)
        data += more
    return data
def field(body, at):
    n = struct.unpack('>I', body[at:at + 4])[0]
    return body[at + 4:at + 4 + n], at + 4 + n
def send(data):
    while data:
        data = data[os.write(1, data):]
body = read(struct.unpack('>I', read(4))[0])
kept, at = body[:5], 5
while at < len(body):
    name, at = field(body, at)
    value, at = field(body, at)
    if name != b'posix-rename@openssh.com' or not drop:
        kept += struct.pack('>I', len(name)) + name + struct.pack('>I', len(value)) + value
send(struct.pack('>I', len(kept)) + kept)
while True:
    data = os.read(r, 65536)
    if not data:
        break
    send(data)
os.waitpid(pid, 0)
)";

// With posix-rename (true) or without it.
class OpenSshSftpRenames : public OpenSshSftp, public ::testing::WithParamInterface<bool> {
protected:
    // The script takes uid, gid and the keep or drop word, and removes the last of these, so that
    // its arguments from the third on are the server's own command line. Both parameter values go
    // through the same filter and so differ in the extension alone. A uid of -1 makes the script
    // keep the account it was started with.
    std::vector<std::string> ServerCommand() override
    {
        std::string uid = "-1", gid = "-1";
        if (geteuid() == 0) {
            std::string password, why;
            if (twtest::EnsureTestUser(user, password, why)) {
                struct passwd* account = getpwnam(user.c_str());
                if (account) {
                    uid = std::to_string(account->pw_uid);
                    gid = std::to_string(account->pw_gid);
                    // The temporary folder was made by root, so the account the server switches to
                    // must own it before it can rename anything inside.
                    Own(dir.path());
                }
            }
            // An empty user records that no account was found: Own then does nothing, and
            // PermissionsHold answers false for root.
            if (uid == "-1")
                user.clear();
        }
        return {"/usr/bin/python3", "-c", kWithoutPosixRename, uid, gid, GetParam() ? "keep" : "drop", kServer,
                "-e", "-l", "QUIET"};
    }
    // Hands the path to the account the server runs as.
    void Own(const std::string& path)
    {
        // The colon with no group after it makes chown set the account's login group as well.
        if (!user.empty())
            twtest::RunProcess({"chown", "-R", user + ":", path});
    }
    // Whether the server is held by a read-only folder (root is not).
    bool PermissionsHold() const { return geteuid() != 0 || !user.empty(); }

    // The account the server runs as when the tests run as root, else empty. ServerCommand sets it
    // during SetUp, before any test body calls Own or PermissionsHold.
    std::string user;
};

// A folder that cannot be opened gives an empty set, which the caller's comparison with {"to"}
// reports as a failure.
std::set<std::string> Names(const std::string& folder)
{
    std::set<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (struct dirent* e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, ".."))
                names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

// Without posix-rename the overwrite is built of plain renames, and the
// target is never missing: not when the source is, nor when the target's
// folder cannot be written. Each answer is the one posix-rename gives.
TEST_P(OpenSshSftpRenames, OverwritingRenameNeverLosesTheTarget)
{
    // Confirms that the filter did its work; otherwise both parameter values could be testing the
    // same path through Rename.
    ASSERT_EQ(GetParam(), channel->HasExtension("posix-rename@openssh.com"));
    struct Case {
        const char* name;
        const char* source;   // null: missing; "/": a folder holding "inside"
        const char* target;   // null: missing; "/": a folder holding "kept"
        bool readOnlyTarget;
        uint32_t status;
        const char* afterTarget;
        // The value ~0u means that both ways of renaming give the same status.
        uint32_t posixStatus = ~0u;   // posix-rename's, where it differs
    } cases[] = {
        {"source present", "new", "old", false, SSH2::kSftpOk, "new"},
        {"source missing", nullptr, "old", false, SSH2::kSftpNoSuchFile, "old"},
        {"target missing", "new", nullptr, false, SSH2::kSftpOk, "new"},
        {"target folder read-only", "new", "old", true, 3 /* permission denied */, "old"},
        // A POSIX rename puts neither a file in a folder's place nor a
        // folder in a file's: neither does this.
        {"target is a folder", "new", "/", false, SSH2::kSftpFailure, "/"},
        // sftp-server answers ENOTDIR as "no such file".
        {"folder onto a file", "/", "old", false, SSH2::kSftpFailure, "old", SSH2::kSftpNoSuchFile},
    };
    uintptr_t context = 100;
    for (const Case& c : cases) {
        if (c.readOnlyTarget && !PermissionsHold()) {
            ADD_FAILURE() << c.name << ": no unprivileged account to run the server as";
            continue;
        }
        // The context number also names the case's folder, such as case100, so no case sees files
        // left by another.
        std::string base = dir.File(std::string("case") + std::to_string(context));
        mkdir(base.c_str(), 0755);
        mkdir((base + "/src").c_str(), 0755);
        mkdir((base + "/dst").c_str(), 0755);
        std::string from = base + "/src/from", to = base + "/dst/to";
        bool sourceFolder = c.source && std::string(c.source) == "/";
        if (sourceFolder) {
            mkdir(from.c_str(), 0755);
            // TempDir's Write takes a path relative to its root, so the root and the slash after
            // it are cut off. With a root of /tmp/x, 6 characters long, substr(7) turns
            // /tmp/x/case100/src/from into case100/src/from.
            dir.Write(from.substr(dir.path().size() + 1) + "/inside", "inside");
        } else if (c.source) {
            dir.Write(from.substr(dir.path().size() + 1), c.source);
        }
        bool folder = c.target && std::string(c.target) == "/";
        if (folder) {
            mkdir(to.c_str(), 0755);
            dir.Write(to.substr(dir.path().size() + 1) + "/kept", "kept");
        } else if (c.target) {
            dir.Write(to.substr(dir.path().size() + 1), c.target);
        }
        // Must follow the creation of the files: when the tests run as root these belong to root,
        // and the server's account would be refused even in the cases meant to succeed.
        Own(base);
        // Only the target's folder loses write permission. The source's folder stays writable, so
        // a step that moves the source away first could succeed and must then be undone.
        if (c.readOnlyTarget)
            chmod((base + "/dst").c_str(), 0555);
        channel->Rename(from.c_str(), to.c_str(), SSH2::SftpChannel::kRenameOverwrite, U(), context);
        std::vector<twtest::SftpResult> r = Wait(context);
        ASSERT_EQ(1u, r.size()) << c.name;
        // For a folder renamed onto a file this expects kSftpNoSuchFile with the extension and
        // kSftpFailure without it. Rows with no posixStatus expect the same status in both runs.
        EXPECT_EQ(GetParam() && c.posixStatus != ~0u ? c.posixStatus : c.status, r[0].status) << c.name;
        if (folder)
            EXPECT_EQ("kept", twtest::ReadFileContents(to + "/kept")) << c.name;
        else
            EXPECT_EQ(c.afterTarget, twtest::ReadFileContents(to)) << c.name;
        // Nothing is left beside the target, and a failed rename keeps the source.
        EXPECT_EQ(std::set<std::string>{"to"}, Names(base + "/dst")) << c.name;
        if (c.source && c.status != SSH2::kSftpOk) {
            EXPECT_EQ(sourceFolder ? "inside" : c.source, twtest::ReadFileContents(sourceFolder ? from + "/inside" : from))
                << c.name;
        }
        // Removing an entry needs write permission on its folder, so a user other than root could
        // not clean up under a folder left at 0555.
        chmod((base + "/dst").c_str(), 0755);
        context++;
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, OpenSshSftpRenames, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "WithPosixRename" : "WithoutPosixRename");
                         });

// Packets with their request numbers blanked, to compare two runs.
std::vector<std::string> WithoutIds(const std::vector<std::string>& sent, size_t from)
{
    // A request starts with 4 bytes of length, 1 of type and 4 of request number. Keeping bytes 0
    // to 4 and those from 9 on drops just the number, which differs between runs. A packet shorter
    // than 9 bytes has no complete number and is kept whole.
    std::vector<std::string> out;
    for (size_t i = from; i < sent.size(); i++)
        out.push_back(sent[i].size() >= 9 ? sent[i].substr(0, 5) + sent[i].substr(9) : sent[i]);
    return out;
}

// A check told the path is a folder sends the REALPATH that follows a
// folder's STAT with it. Whatever the path really is, the caller hears what
// the check that waits for the STAT's answer hears, and the wire carries
// the same requests, plus the early REALPATH where the STAT's answer calls
// for another (a file) or for none (a path that is gone).
TEST_F(OpenSshSftp, ACheckOfAKnownFolderSendsItsRealPathWithTheStat)
{
    ASSERT_EQ(0, mkdir(dir.File("folder").c_str(), 0755));
    dir.Write("folder/file", "x");
    // The link's text is relative and is resolved from the folder the link is in, so it leads to
    // the folder made above.
    ASSERT_EQ(0, symlink("folder", dir.File("link").c_str()));
    const unsigned always = SSH2::SftpChannel::kRealPathStatAlways;
    const unsigned statIf = SSH2::SftpChannel::kRealPathStatIf;
    const struct {
        const char* what;
        const char* path;
        unsigned control;
        bool extraRequest;
    } cases[] = {
        {"a folder", "folder", always, false},
        {"a folder named with dots", "folder/../folder/.", always, false},
        {"a link to a folder", "link", always, false},
        {"a folder, checked if there", "folder", statIf, false},
        {"a file after all", "folder/file", always, true},
        {"gone", "missing", always, true},
        {"gone, checked if there", "missing", statIf, false},
    };
    uintptr_t context = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir.File(c.path);
        struct Run {
            size_t atOnce = 0;
            std::vector<std::string> packets;
            std::vector<twtest::SftpResult> results;
        } plain, told;
        // Both runs send the same request over the same channel, one after the other; the added
        // flag is the only difference in what is asked.
        for (Run* run : {&plain, &told}) {
            unsigned control = c.control | (run == &told ? SSH2::SftpChannel::kRealPathFolderExpected : 0);
            size_t before = link->Sent().size();
            channel->RealPath(path.c_str(), nullptr, control, U(), ++context);
            // Taken before any pumping, so it counts just the packets RealPath sent by itself: 1
            // when it waits for the STAT's answer, 2 when the REALPATH goes along.
            run->atOnce = link->Sent().size() - before;
            Wait(context);
            // The caller can have its answer while the early REALPATH is still unanswered. Waiting
            // for the count to reach 0 keeps that exchange out of the next run's packets.
            ASSERT_TRUE(link->PumpUntil([&] { return channel->GetOutstandingCount() == 0; }));
            run->packets = WithoutIds(link->Sent(), before);
            run->results = sink->For(context);
        }
        EXPECT_EQ(1u, plain.atOnce);
        EXPECT_EQ(2u, told.atOnce) << "the REALPATH waited for the STAT's answer";
        ASSERT_EQ(1u, plain.results.size());
        ASSERT_EQ(1u, told.results.size());
        const twtest::SftpResult& a = plain.results[0];
        const twtest::SftpResult& b = told.results[0];
        EXPECT_EQ(a.status, b.status);
        EXPECT_EQ(a.text, b.text);
        EXPECT_EQ(a.name, b.name);
        ASSERT_EQ(a.hasAttributes, b.hasAttributes);
        if (a.hasAttributes) {
            EXPECT_EQ(a.attributes.type, b.attributes.type);
        }
        std::vector<std::string> expected = plain.packets;
        if (c.extraRequest) {
            ASSERT_GE(told.packets.size(), 2u);
            // The early REALPATH is the second packet of the told run, so it is put second in the
            // expected list too. For the file, plain sends STAT and one REALPATH, and STAT, early
            // REALPATH, REALPATH is expected; for the missing path, STAT alone becomes STAT and
            // REALPATH.
            expected.insert(expected.begin() + 1, told.packets[1]);
            // The inserted packet was copied from the told run and so equals itself in the
            // comparison below. Its type, the byte after the 4 of length, is therefore checked
            // separately.
            EXPECT_EQ(char(16), told.packets[1][4]) << "a REALPATH";
        }
        EXPECT_EQ(expected, told.packets);
    }
    // The answers are the server's: a folder's real path, and a file's
    // under its folder's.
    char* real = realpath(dir.File("folder").c_str(), nullptr);
    ASSERT_NE(nullptr, real);
    for (const char* name : {"folder", "link", "folder/file"}) {
        SCOPED_TRACE(name);
        channel->RealPath(dir.File(name).c_str(), nullptr,
                          always | SSH2::SftpChannel::kRealPathFolderExpected, U(), ++context);
        std::vector<twtest::SftpResult> r = Wait(context);
        ASSERT_EQ(1u, r.size());
        EXPECT_EQ(0u, r[0].status);
        bool file = std::string(name) == "folder/file";
        EXPECT_EQ(std::string(real) + (file ? "/file" : ""), r[0].name);
        EXPECT_EQ(unsigned(file ? SSH2::kSftpTypeRegular : SSH2::kSftpTypeDirectory), unsigned(r[0].attributes.type));
    }
    free(real);
}

TEST_F(OpenSshSftp, KilledServerFailsEveryOutstandingRequest)
{
    std::string file = dir.Write("data", std::string(100000, 'z'));
    SSH2::SftpHandle* handle = Open(file, 0x1, 1);
    ASSERT_NE(nullptr, handle);
    // All five requests are sent without pumping, so they are still outstanding when the server is
    // killed.
    for (uintptr_t i = 0; i < 5; i++)
        channel->Read(handle, 0, 1000, U(), 10 + i);
    link->KillServer();  // before any reply was read
    link->PumpUntil([&] { return !sink->closed.empty(); });
    ASSERT_EQ(1u, sink->closed.size());
    EXPECT_EQ(SSH2::kSftpErrUnexpectedClose, sink->closed[0]);
    for (uintptr_t i = 0; i < 5; i++) {
        std::vector<twtest::SftpResult> r = sink->For(10 + i);
        // Exactly one result per read: a request failed both on its own and again by the closing
        // channel would show up as two.
        ASSERT_EQ(1u, r.size());
        EXPECT_EQ(uint32_t(SSH2::kSftpConnectionLost), r[0].status);
        EXPECT_EQ(L"The operation was aborted because the channel closed.", r[0].text);
    }
    // A request after the end fails as well, and not inside the call.
    channel->Stat("/", 0, U(), 20);
    std::vector<twtest::SftpResult> r = sink->For(20);
    ASSERT_EQ(1u, r.size());
    EXPECT_EQ(uint32_t(SSH2::kSftpConnectionLost), r[0].status);
    EXPECT_EQ(L"Connection lost.", r[0].text);
    handle->AddRef();
    channel->CloseHandle(handle, U(), 21);
    // Closing a handle differs from the Stat above: with the connection gone it still reports
    // status 0.
    EXPECT_EQ(0u, sink->For(21)[0].status);
}

}  // namespace
