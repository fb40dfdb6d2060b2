// The SFTP channel against the scripted server (scripted_sftp_server.py),
// which speaks versions 3 to 6, announces every extension the channel keeps
// and misbehaves on command. The server parses each request strictly for the
// version in force and answers SSH_FX_BAD_MESSAGE to a wrongly shaped one.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include "filesystems/sftp_channel.h"
#include "filesystems/sftp_errors.h"
#include "filesystems/sftp_file.h"
#include "filesystems/stream_file.h"
#include "foundation/runtime/debug_output.h"
#include "ssh/library_settings.h"
#include "ssh/library_startup.h"
#include "ssh/transport/remote_capabilities.h"
#include "memory_file.h"
#include "sftp_test_link.h"
#include "tests/support/at_scope_end.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

// A server that handles unknown extensions (our initial requests go out).
const uint32_t kHandlesExtensions = SSH2::kCapUnknownSftpExtensions;

class FixedCapabilities : public SSH2::IRemoteCapabilities {
public:
    explicit FixedCapabilities(uint32_t flags) : m_flags(flags) {}
    uint32_t GetFlags() override { return m_flags; }

private:
    uint32_t m_flags;
};

// Runs queued procedures only when asked, so "later" can be told from "now".
class ManualDispatcher : public VUnknown<IDeferredProcedureDispatcher> {
public:
    void Queue(IDeferredProcedure* procedure, uintptr_t argument) override
    {
        m_queue.push_back({AddRefPointer(procedure), argument});
    }
    void Close() override { RunAll(); }
    void RunAll()
    {
        while (!m_queue.empty()) {
            auto item = std::move(m_queue.front());
            m_queue.pop_front();
            item.first->Execute(item.second);
        }
    }

private:
    std::deque<std::pair<VUnknownPointer<IDeferredProcedure>, uintptr_t>> m_queue;
};

std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Golden packets are written as hex with blanks between fields.
std::string Golden(const char* spaced)
{
    std::string out;
    for (const char* p = spaced; *p; p++)
        if (*p != ' ')
            out += *p;
    return out;
}

// Whether the packets sent are the golden ones; an "x" there stands for any
// hexadecimal digit.
bool MatchesGolden(const std::string& golden, const std::string& sent)
{
    if (golden.size() != sent.size())
        return false;
    for (size_t i = 0; i < golden.size(); i++)
        if (golden[i] != sent[i] && !(golden[i] == 'x' && isxdigit((unsigned char)sent[i])))
            return false;
    return true;
}

std::string ScriptPath()
{
    const char* source = getenv("TW_SOURCE_DIR");
    return std::string(source ? source : ".") + "/tests/filesystems/scripted_sftp_server.py";
}

// Notes whether the channel's lock was free while the link was called to
// acknowledge data: another thread must be able to take it meanwhile.
class LockProbeLink : public twtest::PipeLink {
public:
    using PipeLink::PipeLink;
    ~LockProbeLink() override
    {
        for (std::thread& t : threads)
            t.join();
    }
    void AdjustWindow(uint32_t) override
    {
        auto taken = std::make_shared<std::atomic<bool>>(false);
        SSH2::SftpChannel* channel = probed;
        threads.emplace_back([channel, taken] {
            channel->GetVersion();
            *taken = true;
        });
        for (int i = 0; i < 200 && !*taken; i++)
            usleep(5000);
        calls++;
        if (*taken)
            lockFree++;
    }
    SSH2::SftpChannel* probed = nullptr;
    int calls = 0;
    int lockFree = 0;
    std::vector<std::thread> threads;
};

class ScriptedSftp : public ::testing::Test {
protected:
    void TearDown() override { Stop(); }
    // Ends the current server and channel, so a case can start another.
    void Stop()
    {
        if (link) {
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
        link = nullptr;
        probe = nullptr;
        channel = nullptr;
        sink = nullptr;
        debug = nullptr;
    }

    // Starts the server with `args` and waits until the channel is ready or closed.
    void Start(const std::vector<std::string>& args, const char* preferred, uint32_t quirks = kHandlesExtensions)
    {
        caps.reset(new FixedCapabilities(quirks));
        debug = new VRecordingDebugOutput(9);
        channel = new SSH2::SftpChannel(caps.get(), debug);
        channel->SetPreferredVersion(preferred);
        sink = new twtest::RecordingSink;
        channel->AddSink(sink);
        std::vector<std::string> argv = {"/usr/bin/python3", ScriptPath(), "--log", dir.File("server.log")};
        argv.insert(argv.end(), args.begin(), args.end());
        if (probeLock) {
            probe = new LockProbeLink(channel, argv, dir.path());
            probe->probed = channel;
            link = probe;
        } else {
            link = new twtest::PipeLink(channel, argv, dir.path());
        }
        ASSERT_TRUE(link->Started());
        channel->Attach(link);
        ASSERT_TRUE(link->PumpUntil([&] { return sink->ready > 0 || !sink->closed.empty(); }));
    }
    IUnknown* U() { return static_cast<SSH2::ISftpChannelSink*>(sink); }
    std::vector<twtest::SftpResult> Wait(uintptr_t context, size_t count = 1)
    {
        link->PumpUntil([&] { return sink->For(context).size() >= count || !sink->closed.empty(); });
        return sink->For(context);
    }
    // The hex of every packet sent from index `from` on, joined by "|".
    std::string SentSince(size_t from)
    {
        std::string out;
        for (size_t i = from; i < link->Sent().size(); i++)
            out += (out.empty() ? "" : "|") + Hex(link->Sent()[i]);
        return out;
    }
    std::string ServerLog()
    {
        std::ifstream in(dir.File("server.log"));
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    bool HasLine(const std::string& line)
    {
        VArray<VString> lines = debug->GetLines();
        for (unsigned i = 0; i < lines.GetCount(); i++)
            if (line == lines[i].GetString())
                return true;
        return false;
    }

    std::unique_ptr<FixedCapabilities> caps;
    twtest::TempDir dir{"sftp-scripted"};
    VUnknownPointer<VRecordingDebugOutput> debug;
    VUnknownPointer<SSH2::SftpChannel> channel;
    VUnknownPointer<twtest::RecordingSink> sink;
    VUnknownPointer<twtest::PipeLink> link;
    bool probeLock = false;           // Start makes a LockProbeLink
    LockProbeLink* probe = nullptr;   // that link, while it runs
};

const std::vector<std::string> kSelectable = {"--version", "3", "--versions", "3,4,5,6"};

// The server answers version 3 and lists 3 to 6; the preferred version is selected.
TEST_F(ScriptedSftp, SelectsEachVersionAndKeepsTheExtensionData)
{
    SSH2::SetProductIdentity("tw-sftp-test", "4.5.6");
    for (unsigned version = 3; version <= 6; version++) {
        SCOPED_TRACE(version);
        std::string v = std::to_string(version);
        Start(kSelectable, v.c_str());
        ASSERT_EQ(1, sink->ready);
        EXPECT_EQ(version, channel->GetVersion());
        // INIT: uint32 length 5, byte SSH_FXP_INIT, uint32 version.
        EXPECT_EQ(Golden("00000005 01 0000000") + v, Hex(link->Sent()[0]));
        // version-select (draft-13, 5.5): SSH_FXP_EXTENDED, id 0, the name, the version text.
        EXPECT_EQ(Golden("0000001c c8 00000000 0000000e 76657273696f6e2d73656c656374 00000001 3") + v,
                  Hex(link->Sent()[1]));
        EXPECT_NE(std::string::npos, ServerLog().find("select " + v + "\n"));
        EXPECT_TRUE(HasLine("SELECT-NEW-VERSION: " + v));

        EXPECT_EQ("\r\n", std::string(channel->GetNewline().GetString()));
        SSH2::SftpVendor vendor = channel->GetVendor();
        EXPECT_EQ(L"Scripted Peers", std::wstring(vendor.vendorName.GetString()));
        EXPECT_EQ(L"scripted-sftp", std::wstring(vendor.productName.GetString()));
        EXPECT_EQ(L"1.2", std::wstring(vendor.productVersion.GetString()));
        EXPECT_EQ(0x0102000000000007u, vendor.build);
        EXPECT_TRUE(HasLine("PRODUCT-BUILD: 0102000000000007"));

        // The roots of the fs-multiple-roots reply replace those of the VERSION packet.
        ASSERT_EQ(2u, channel->GetRootCount());
        EXPECT_EQ(L"/", std::wstring(channel->GetRoot(0).GetString()));
        EXPECT_EQ(L"D:", std::wstring(channel->GetRoot(1).GetString()));
        EXPECT_EQ(4, channel->GetRootFlags(1));
        EXPECT_NE(0u, channel->GetFlags() & SSH2::SftpChannel::kOptionMultipleRoots);

        SSH2::SftpDefaultFsAttribs fs;
        ASSERT_TRUE(channel->GetDefaultFsAttribs(&fs));
        EXPECT_EQ(0x11u, fs.value);
        EXPECT_EQ(L"\\:*?", std::wstring(fs.text.GetString()));
        ASSERT_EQ(2u, fs.list.GetCount());
        EXPECT_EQ(L"second", std::wstring(fs.list[1].GetString()));

        SSH2::SftpSupported s = channel->GetSupported();
        EXPECT_EQ(2, s.kind);
        EXPECT_EQ(0x8000FFFDu, s.attributeMask);
        EXPECT_EQ(0x3u, s.attributeBits);
        EXPECT_EQ(0x7Fu, s.openFlags);
        EXPECT_EQ(0x1F01FFu, s.accessMask);
        EXPECT_EQ(0x10000u, s.maxReadSize);
        EXPECT_EQ(1, s.openBlockVector);
        EXPECT_EQ(2, s.blockVector);
        ASSERT_EQ(1u, s.attributeExtensions.GetCount());
        EXPECT_STREQ("attr-x@tarnwick.example", s.attributeExtensions[0].GetString());
        EXPECT_TRUE(channel->HasExtension("space-available"));
        EXPECT_TRUE(channel->HasExtension("read-directory-changes@tarnwick.example"));
        EXPECT_FALSE(channel->HasExtension("Space-Available"));

        // Our vendor-id (its reply is not awaited): the maker's name, the product identity, and
        // the library's major, minor and build numbers as the draft's uint64 build.
        link->PumpUntil([&] { return channel->GetOutstandingCount() == 0; });
        SSH2::LibraryVersion library = {};
        SSH2::GetLibraryVersion(&library);
        char build[17];
        snprintf(build, sizeof(build), "%04x%04x%08x", library.major & 0xFFFF, library.minor & 0xFFFF,
                 library.build);
        EXPECT_NE(std::string::npos,
                  ServerLog().find("vendor Tarnwick Software, Inc.|tw-sftp-test|4.5.6|" + std::string(build) + "\n"))
            << ServerLog();
        EXPECT_NE(std::string::npos, ServerLog().find("roots 1\n"));
        Stop();
        remove(dir.File("server.log").c_str());
    }
    SSH2::ClearProductIdentity();
}

TEST_F(ScriptedSftp, NoVersionWithinTheLimitSelectsNothing)
{
    // Preferred text empty and no version-4 quirk: the limit is 3, and 4 and 6 lie above it.
    Start({"--version", "3", "--versions", "3,4,6"}, "");
    ASSERT_EQ(1, sink->ready);
    EXPECT_EQ(3u, channel->GetVersion());
    EXPECT_EQ(Golden("00000005 01 00000003"), Hex(link->Sent()[0]));
    for (const std::string& packet : link->Sent())
        EXPECT_EQ(std::string::npos, packet.find("version-select"));
    EXPECT_EQ(std::string::npos, ServerLog().find("select"));
}

// The new version's defaults stand in only for a record the server did not send.
TEST_F(ScriptedSftp, VersionSelectKeepsTheAnnouncedSupportRecord)
{
    struct Case {
        bool versionsLast;
        uint32_t attributeMask, openFlags;
    } cases[] = {
        {false, 0x8000FFFD, 0x7F},   // "supported2" read after the selection
        {true, 0x8000FFFD, 0x7F},    // ... and before it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.versionsLast);
        std::vector<std::string> args = kSelectable;
        if (c.versionsLast)
            args.insert(args.end(), {"--fault", "versions-last"});
        Start(args, "5");
        ASSERT_EQ(1, sink->ready);
        EXPECT_EQ(5u, channel->GetVersion());
        SSH2::SftpSupported s = channel->GetSupported();
        EXPECT_EQ(2, s.kind);
        EXPECT_EQ(c.attributeMask, s.attributeMask);
        EXPECT_EQ(c.openFlags, s.openFlags);
        EXPECT_TRUE(channel->SupportsTextMode());
        Stop();
        remove(dir.File("server.log").c_str());
    }
}

// Each whole digest of a check-file reply is one hash; the reply ends in EOF.
TEST_F(ScriptedSftp, CheckFileNameCutsTheReplyIntoDigests)
{
    // The hashers are registered at library start-up.
    VReportMessageParams started;
    ASSERT_TRUE(SSH2::Initialize(&started));
    twtest::AtScopeEnd stopper([] { SSH2::Uninitialize(); });
    struct Case {
        const char* algorithms;
        uint32_t block;
        std::vector<std::string> fault;
        uint32_t status;        // of the closing OnStatus
        const char* used;       // algorithm the hashes are reported under; null: none
    } cases[] = {
        {"sha256", 0, {}, 1, "sha256"},
        {"sha256", 1000, {}, 1, "sha256"},
        {"nope,md5,sha1", 700, {}, 1, "md5"},
        // Bytes short of a digest after the last hash are ignored.
        {"sha256", 1000, {"--fault", "hash-tail"}, 1, "sha256"},
        {"sha1", 0, {"--fault", "hash-tail"}, 1, "sha1"},
        // An algorithm we cannot hash with: no hashes at all.
        {"unknown-whirl", 0, {}, 8, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.algorithms) + " block " + std::to_string(c.block) +
                     (c.fault.empty() ? "" : " " + c.fault[1]));
        std::vector<std::string> args = {"--version", "6"};
        args.insert(args.end(), c.fault.begin(), c.fault.end());
        Start(args, "6");
        ASSERT_EQ(1, sink->ready);
        std::string content;
        for (int i = 0; i < 2500; i++)
            content += char('a' + i % 23);
        dir.Write("f", content, 0644);
        channel->CheckFileName(dir.File("f").c_str(), c.algorithms, 0, 0, c.block, U(), 3);
        link->PumpUntil([&] {
            std::vector<twtest::SftpResult> r = sink->For(3);
            return (!r.empty() && r.back().kind == "status") || !sink->closed.empty();
        });
        std::vector<twtest::SftpResult> r = sink->For(3);
        ASSERT_FALSE(r.empty());
        EXPECT_EQ("status", r.back().kind);
        EXPECT_EQ(c.status, r.back().status) << testing::PrintToString(r.back().text);
        std::string got;
        for (size_t i = 0; i + 1 < r.size(); i++) {
            EXPECT_EQ("hash", r[i].kind);
            EXPECT_EQ(uint32_t(i), r[i].status) << "hash index";
            EXPECT_EQ(c.used ? c.used : "", r[i].name);
            got += (got.empty() ? "" : " ") + Hex(r[i].data);
        }
        std::string expected;
        if (c.used) {
            twtest::ProcessResult reference = twtest::RunProcess(
                {"/usr/bin/python3", "-c",
                 "import hashlib,sys\n"
                 "d=open(sys.argv[1],'rb').read(); b=int(sys.argv[3]) or len(d)\n"
                 "print(' '.join(hashlib.new(sys.argv[2], d[i:i+b]).hexdigest() for i in range(0,len(d),b)))",
                 dir.File("f"), c.used, std::to_string(c.block)});
            ASSERT_EQ(0, reference.exitCode) << reference.errors;
            expected = reference.output.substr(0, reference.output.size() - 1);
        }
        EXPECT_EQ(expected, got);
        Stop();
        remove(dir.File("server.log").c_str());
    }
}

TEST_F(ScriptedSftp, DirectoryChangesReachTheirOwnCalls)
{
    struct Case {
        std::vector<std::string> fault;
        uint32_t status;
    } cases[] = {
        {{}, 0},
        // A rename whose second name is missing: the list is not valid.
        {{"--fault", "short-changes"}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        std::vector<std::string> args = {"--version", "6"};
        args.insert(args.end(), c.fault.begin(), c.fault.end());
        Start(args, "6");
        ASSERT_EQ(1, sink->ready);
        // The watch's handle comes from an ordinary directory open.
        channel->OpenDirectoryChange(dir.path().c_str(), true, 1, 2, U(), 1);
        Wait(1);
        SSH2::SftpHandle* handle = sink->TakeHandle(1);
        ASSERT_NE(nullptr, handle);
        EXPECT_NE(std::string::npos, ServerLog().find("watch 1 1 2\n"));
        channel->ReadDirectoryChanges(handle, U(), 2);
        std::vector<twtest::SftpResult> r = Wait(2);
        ASSERT_EQ(1u, r.size());
        EXPECT_EQ(c.status, r[0].status);
        if (c.status) {
            EXPECT_EQ(L"Invalid 'read-directory-changes@tarnwick.example' response.", r[0].text);
        }
        std::vector<std::string> changes;
        for (const twtest::SftpResult& each : sink->results)
            if (each.kind == "change")
                changes.push_back(each.name);
        EXPECT_EQ((std::vector<std::string>{"added added.txt", "renamed old.txt new.txt", "unnamed",
                                            "modified changed.txt", "removed gone.txt", "other odd.txt"}),
                  changes);
        Stop();
        remove(dir.File("server.log").c_str());
    }
}

// "space-available" when listed (its byte counts made into blocks), else
// statvfs@openssh.com.
TEST_F(ScriptedSftp, FreeSpaceAsksByTheListedExtension)
{
    Start({"--version", "6"}, "6");
    ASSERT_EQ(1, sink->ready);
    size_t before = link->Sent().size();
    channel->GetSpaceAvailable(".", U(), 5);
    std::vector<twtest::SftpResult> r = Wait(5);
    ASSERT_EQ(1u, r.size());
    ASSERT_EQ(0u, r[0].status);
    EXPECT_NE(std::string::npos, SentSince(before).find(Hex("space-available")));
    // 1048576 on the device, 524288 unused, 262144 for the user, unit 0 (512).
    const SSH2::SftpFsStats& s = r[0].stats;
    EXPECT_EQ(512u, s.blockSize);
    EXPECT_EQ(512u, s.fragmentSize);
    EXPECT_EQ(2048u, s.blocks);
    EXPECT_EQ(1024u, s.freeBlocks);
    EXPECT_EQ(1024u, s.blocksAvailable);
    EXPECT_EQ(2147483647u, s.files);
    EXPECT_EQ(2147483647u, s.availableFiles);
    EXPECT_EQ(255u, s.maxNameLength);
    EXPECT_EQ(512u, s.userBlocksAvailable);
    Stop();

    Start({"--version", "6", "--plain"}, "6");
    before = link->Sent().size();
    channel->GetSpaceAvailable(".", U(), 6);
    r = Wait(6);
    ASSERT_EQ(1u, r.size());
    EXPECT_EQ(0u, r[0].status);
    EXPECT_NE(std::string::npos, SentSince(before).find(Hex("statvfs@openssh.com")));
    EXPECT_EQ(r[0].stats.blocks, r[0].stats.userBlocksAvailable);
}

TEST_F(ScriptedSftp, VolumeInformationEntriesKeepTheirFieldOrder)
{
    Start({"--version", "6"}, "6");
    ASSERT_EQ(1, sink->ready);
    VArray<SSH2::SftpVolumeInfo> list;
    channel->GetVolumeInformation(nullptr, &list, U(), 4);
    std::vector<twtest::SftpResult> r = Wait(4);
    ASSERT_EQ(1u, r.size());
    EXPECT_EQ(0u, r[0].status);
    ASSERT_EQ(2u, list.GetCount());
    for (unsigned n = 1; n <= 2; n++) {
        const SSH2::SftpVolumeInfo& v = list[n - 1];
        EXPECT_STREQ(("Vol" + std::to_string(n)).c_str(), v.texts[0].GetString());
        EXPECT_STREQ(("Label" + std::to_string(n)).c_str(), v.texts[3].GetString());
        // Stored as the wire's first, second, fourth and third number.
        EXPECT_EQ(n * 10 + 1, v.values[0]);
        EXPECT_EQ(n * 10 + 2, v.values[1]);
        EXPECT_EQ(n * 10 + 4, v.values[2]);
        EXPECT_EQ(n * 10 + 3, v.values[3]);
        EXPECT_EQ(n % 2 == 1, v.flag);
    }
}

// Closing a handle acknowledges owed data first, without holding the
// channel's lock while the packet channel is called.
TEST_F(ScriptedSftp, ClosingAHandleAcknowledgesWithTheLockFree)
{
    probeLock = true;
    Start({"--version", "6"}, "6");
    ASSERT_EQ(1, sink->ready);
    dir.Write("f", "abc", 0644);
    channel->OpenFile("f", 0x1, nullptr, U(), 1);
    Wait(1);
    SSH2::SftpHandle* handle = sink->TakeHandle(1);
    ASSERT_NE(nullptr, handle);
    handle->AddRef();
    channel->CloseHandle(handle, U(), 2);
    EXPECT_EQ(1, probe->calls);
    EXPECT_EQ(1, probe->lockFree);
    EXPECT_EQ(0u, Wait(2)[0].status);
}

// The server's error stream (sshd passes none from a subsystem, so fed here).
TEST_F(ScriptedSftp, ErrorStreamTextReachesTheOwnersCleaned)
{
    Start({"--plain"}, "3", 0);
    struct {
        std::string data;
        std::vector<std::string> texts;
    } cases[] = {
        // Leading blanks go, line feeds become spaces, other control bytes are dropped.
        {"  warning:\tsomething\nnext line\x01\n", {"warning:something next line "}},
        {" \r\n\t", {}},
        {"\x1b[1mbold\x7f\x80", {"\x1b[1mbold"}},
    };
    for (const auto& c : cases) {
        sink->errorTexts.clear();
        channel->OnExtendedData(c.data.data(), uint32_t(c.data.size()));
        EXPECT_EQ(c.texts, sink->errorTexts) << Hex(c.data);
    }
}

// The version INIT offers, from the preferred text and the server's quirks.
TEST_F(ScriptedSftp, InitOffersThePreferredVersion)
{
    const char* draft = "draft-ietf-secsh-filexfer-11@tarnwick.example";
    struct {
        const char* preferred;
        uint32_t quirks;
        const char* init;
    } cases[] = {
        {"", 0, "00000005 01 00000003"},
        {"", SSH2::kCapSftpVersion4Capable, "00000005 01 00000006"},
        {"5", 0, "00000005 01 00000005"},
        {draft, 0, "00000005 01 00000003"},
        {draft, SSH2::kCapSftpVersion4Capable, "00000005 01 00000006"},
        {"6", SSH2::kCapUseSftpVersion4, "00000005 01 00000004"},
        {"junk", SSH2::kCapUseSftpVersion4 | SSH2::kCapSftpVersion4Capable, "00000005 01 00000004"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.preferred) + " " + std::to_string(c.quirks));
        Start({"--plain"}, c.preferred, c.quirks);
        ASSERT_EQ(1, sink->ready);
        EXPECT_EQ(Golden(c.init), Hex(link->Sent()[0]));
        Stop();
    }
}

TEST_F(ScriptedSftp, DraftNameSelectsVersionSix)
{
    Start({"--version", "3", "--versions", "3,draft-ietf-secsh-filexfer-11@tarnwick.example"},
          "draft-ietf-secsh-filexfer-11@tarnwick.example", kHandlesExtensions | SSH2::kCapSftpVersion4Capable);
    ASSERT_EQ(1, sink->ready);
    EXPECT_EQ(Golden("00000005 01 00000006"), Hex(link->Sent()[0]));
    EXPECT_EQ(6u, channel->GetVersion());
    EXPECT_NE(std::string::npos, ServerLog().find("select 6\n"));
}

TEST_F(ScriptedSftp, ServerWithoutExtensionsIsReadyAtOnce)
{
    Start({"--plain"}, "4", 0);
    ASSERT_EQ(1, sink->ready);
    EXPECT_EQ(4u, channel->GetVersion());
    EXPECT_EQ(1u, link->Sent().size());   // INIT alone
    // Version defaults stand in for the missing "supported" records.
    SSH2::SftpSupported s = channel->GetSupported();
    EXPECT_EQ(0, s.kind);
    EXPECT_EQ(0x800001FDu, s.attributeMask);
    EXPECT_EQ(0x3Fu, s.openFlags);
    EXPECT_EQ(0xFFFFu, s.maxReadSize);
}

// Requests of each version against packets written from the drafts (-02 for 3,
// -04 for 4, -05 for 5, -13 for 6). The server must also accept each one.
struct GoldenCase {
    unsigned version;
    const char* what;
    std::function<void(SSH2::SftpChannel*, IUnknown*, uintptr_t)> request;
    const char* packets;   // fields spaced, packets joined by "|"
};

void StatA(SSH2::SftpChannel* c, IUnknown* s, uintptr_t x) { c->Stat("a", 0x1D, s, x); }
void LStatA(SSH2::SftpChannel* c, IUnknown* s, uintptr_t x) { c->LStat("a", 0x5, s, x); }
void OpenCreate(SSH2::SftpChannel* c, IUnknown* s, uintptr_t x) { c->OpenFile("n", 0x1A, nullptr, s, x); }
void OpenAppend(SSH2::SftpChannel* c, IUnknown* s, uintptr_t x) { c->OpenFileEx("a", 0x4, 0x2 | 0x8, nullptr, s, x); }
void RenameOver(SSH2::SftpChannel* c, IUnknown* s, uintptr_t x)
{
    c->Rename("a", "b", SSH2::SftpChannel::kRenameOverwrite, s, x);
}
void MakeDir(SSH2::SftpChannel* c, IUnknown* s, uintptr_t x)
{
    SSH2::SftpAttributes attributes(c->GetVersion());
    attributes.SetType(SSH2::kSftpTypeDirectory);
    attributes.SetPermissions(0755);
    c->MakeDirectory("d", &attributes, s, x);
}
void SetSize(SSH2::SftpChannel* c, IUnknown* s, uintptr_t x)
{
    SSH2::SftpAttributes attributes(c->GetVersion());
    attributes.SetSize(2);
    c->SetStat("a", attributes, s, x);
}
void RealPathStatIf(SSH2::SftpChannel* c, IUnknown* s, uintptr_t x) { c->RealPath("a", nullptr, 2, s, x); }
void SymbolicLink(SSH2::SftpChannel* c, IUnknown* s, uintptr_t x) { c->Link("l", "a", true, s, x); }

const GoldenCase kGoldenCases[] = {
    // STAT: a path; from version 4 the flags of the attributes wanted.
    {3, "stat", StatA, "0000000a 11 00000000 00000001 61"},
    {4, "stat", StatA, "0000000e 11 00000000 00000001 61 0000001d"},
    {6, "lstat", LStatA, "0000000e 07 00000000 00000001 61 00000005"},
    // OPEN with WRITE|CREAT|TRUNC and no attributes: pflags up to 4; from 5 the
    // desired access (WRITE_DATA|WRITE_ATTRIBUTES) and CREATE_TRUNCATE.
    {3, "open", OpenCreate, "00000012 03 00000000 00000001 6e 0000001a 00000000"},
    {4, "open", OpenCreate, "00000013 03 00000000 00000001 6e 0000001a 00000000 05"},
    {5, "open", OpenCreate, "00000017 03 00000000 00000001 6e 00000102 00000001 00000000 05"},
    {6, "open", OpenCreate, "00000017 03 00000000 00000001 6e 00000102 00000001 00000000 05"},
    // Append-only access below 5 needs WRITE with APPEND to be writable at all.
    {3, "append", OpenAppend, "00000012 03 00000000 00000001 61 00000006 00000000"},
    {5, "append", OpenAppend, "00000017 03 00000000 00000001 61 00000004 0000000a 00000000 05"},
    // RENAME with overwrite: up to 4 an LSTAT of the target first, which an existing one would
    // follow with one of the source and the move aside to "b.<8 hex digits>.renaming" (here it
    // is missing, so the rename follows); from 5 the flags word.
    {3, "rename", RenameOver, "0000000a 07 00000000 00000001 62|0000000f 12 00000000 00000001 61 00000001 62"},
    {4, "rename", RenameOver,
     "0000000e 07 00000000 00000001 62 00000004|0000000f 12 00000000 00000001 61 00000001 62"},
    {5, "rename", RenameOver, "00000013 12 00000000 00000001 61 00000001 62 00000001"},
    // MKDIR with permissions: no type byte in 3, the directory type after the flags from 4.
    {3, "mkdir", MakeDir, "00000012 0e 00000000 00000001 64 00000004 000001ed"},
    {4, "mkdir", MakeDir, "00000013 0e 00000000 00000001 64 00000004 02 000001ed"},
    {6, "mkdir", MakeDir, "00000013 0e 00000000 00000001 64 00000004 02 000001ed"},
    // SETSTAT of the size.
    {3, "setstat", SetSize, "00000016 09 00000000 00000001 61 00000001 0000000000000002"},
    {5, "setstat", SetSize, "00000017 09 00000000 00000001 61 00000001 05 0000000000000002"},
    // REALPATH: 6 sends the control byte; below, a STAT of size, permissions and times.
    {6, "realpath", RealPathStatIf, "0000000b 10 00000000 00000001 61 02"},
    {4, "realpath", RealPathStatIf, "0000000e 11 00000000 00000001 61 0000003d|0000000a 10 00000000 00000001 2e"},
    // Links: SSH_FXP_LINK in 6, link path first, then target and the symbolic flag.
    {6, "link", SymbolicLink, "00000010 15 00000000 00000001 6c 00000001 61 01"},
};

TEST_F(ScriptedSftp, RequestsMatchTheDraftsByteForByte)
{
    dir.Write("a", "abc");
    unsigned current = 0;
    for (const GoldenCase& c : kGoldenCases) {
        SCOPED_TRACE(std::to_string(c.version) + " " + c.what);
        if (c.version != current) {
            Stop();
            current = c.version;
            Start(kSelectable, std::to_string(c.version).c_str());
            ASSERT_EQ(c.version, channel->GetVersion());
        }
        static uintptr_t context = 100;
        context++;
        size_t before = link->Sent().size();
        c.request(channel, U(), context);
        std::vector<twtest::SftpResult> r = Wait(context);
        link->PumpUntil([&] { return channel->GetOutstandingCount() == 0; }, 2000);
        EXPECT_PRED2(MatchesGolden, Golden(c.packets), SentSince(before));
        ASSERT_EQ(1u, r.size());
        EXPECT_NE(uint32_t(SSH2::kSftpBadMessage), r[0].status) << "the server could not parse it";
        sink->DropHandles();
        // Undo what changed, so each case starts from the same tree.
        remove(dir.File("n").c_str());
        rmdir(dir.File("d").c_str());
        if (access(dir.File("a").c_str(), F_OK) != 0)
            rename(dir.File("b").c_str(), dir.File("a").c_str());
        dir.Write("a", "abc");
    }
}

// Requests on a file handle, against the drafts' layouts. The server's first
// handle is "h0000"; every request goes out with the lowest free id, 0.
struct HandleCase {
    unsigned version;
    const char* what;
    std::function<void(SSH2::SftpChannel*, SSH2::SftpHandle*, IUnknown*, uintptr_t)> request;
    const char* packet;   // fields spaced; empty when nothing may be sent
    uint32_t status;      // of the result
};

void FStatH(SSH2::SftpChannel* c, SSH2::SftpHandle* h, IUnknown* s, uintptr_t x) { c->FStat(h, 0x5, s, x); }
void ReadH(SSH2::SftpChannel* c, SSH2::SftpHandle* h, IUnknown* s, uintptr_t x) { c->Read(h, 2, 100000, s, x); }
void WriteH(SSH2::SftpChannel* c, SSH2::SftpHandle* h, IUnknown* s, uintptr_t x) { c->Write(h, 1, "xy", 2, s, x); }
void TruncateH(SSH2::SftpChannel* c, SSH2::SftpHandle* h, IUnknown* s, uintptr_t x)
{
    SSH2::SftpAttributes attributes(c->GetVersion());
    attributes.SetSize(2);
    c->FSetStat(h, attributes, s, x);
}
void BlockH(SSH2::SftpChannel* c, SSH2::SftpHandle* h, IUnknown* s, uintptr_t x) { c->Block(h, 0, 3, 0x40, s, x); }
void UnblockH(SSH2::SftpChannel* c, SSH2::SftpHandle* h, IUnknown* s, uintptr_t x) { c->Unblock(h, 0, 3, s, x); }
void CloseH(SSH2::SftpChannel* c, SSH2::SftpHandle* h, IUnknown* s, uintptr_t x)
{
    h->AddRef();   // CloseHandle takes a reference over
    c->CloseHandle(h, s, x);
}

const HandleCase kHandleCases[] = {
    // FSTAT: the handle; from version 4 the flags of the attributes wanted.
    {3, "fstat", FStatH, "0000000e 08 00000000 00000005 6830303030", 0},
    {4, "fstat", FStatH, "00000012 08 00000000 00000005 6830303030 00000005", 0},
    // READ asks for at most 32768 bytes.
    {3, "read", ReadH, "0000001a 05 00000000 00000005 6830303030 0000000000000002 00008000", 0},
    {3, "write", WriteH, "0000001c 06 00000000 00000005 6830303030 0000000000000001 00000002 7879", 0},
    // FSETSTAT of the size: the type byte from version 4.
    {3, "fsetstat", TruncateH, "0000001a 0a 00000000 00000005 6830303030 00000001 0000000000000002", 0},
    {6, "fsetstat", TruncateH, "0000001b 0a 00000000 00000005 6830303030 00000001 05 0000000000000002", 0},
    // Byte-range locks exist from version 6 only.
    {5, "block", BlockH, "", 8},
    {6, "block", BlockH,
     "00000022 16 00000000 00000005 6830303030 0000000000000000 0000000000000003 00000040", 0},
    {5, "unblock", UnblockH, "", 8},
    {6, "unblock", UnblockH, "0000001e 17 00000000 00000005 6830303030 0000000000000000 0000000000000003", 0},
    {3, "close", CloseH, "0000000e 04 00000000 00000005 6830303030", 0},
    {6, "close", CloseH, "0000000e 04 00000000 00000005 6830303030", 0},
};

TEST_F(ScriptedSftp, HandleRequestsMatchTheDraftsByteForByte)
{
    unsigned current = 0;
    SSH2::SftpHandle* handle = nullptr;
    for (const HandleCase& c : kHandleCases) {
        SCOPED_TRACE(std::to_string(c.version) + " " + c.what);
        if (c.version != current) {
            Stop();
            current = c.version;
            dir.Write("a", "abcdef");
            Start(kSelectable, std::to_string(c.version).c_str());
            ASSERT_EQ(c.version, channel->GetVersion());
            link->PumpUntil([&] { return channel->GetOutstandingCount() == 0; }, 2000);
            channel->OpenFile("a", 0x3, nullptr, U(), 1);
            Wait(1);
            handle = sink->TakeHandle(1);
            ASSERT_NE(nullptr, handle);
        }
        static uintptr_t context = 100;
        context++;
        size_t before = link->Sent().size();
        c.request(channel, handle, U(), context);
        std::vector<twtest::SftpResult> r = Wait(context);
        EXPECT_EQ(Golden(c.packet), SentSince(before));
        ASSERT_EQ(1u, r.size());
        EXPECT_EQ(c.status, r[0].status) << testing::PrintToString(r[0].text);
    }
}

// Without posix-rename@openssh.com an overwriting rename below 5 moves the
// target aside first; when the rename itself then fails, its error is what
// the caller hears.
TEST_F(ScriptedSftp, FallbackOverwritingRenameReportsTheRenamesOwnFailure)
{
    Start({}, "4");
    ASSERT_FALSE(channel->HasExtension("posix-rename@openssh.com"));
    dir.Write("from", "new");
    dir.Write("to", "old");
    channel->Rename("from", "to", SSH2::SftpChannel::kRenameOverwrite, U(), 1);
    channel->Rename("missing", "gone", SSH2::SftpChannel::kRenameOverwrite, U(), 2);
    link->PumpUntil([&] { return channel->GetOutstandingCount() == 0; });
    std::vector<twtest::SftpResult> moved = sink->For(1), failed = sink->For(2);
    ASSERT_EQ(1u, moved.size());
    EXPECT_EQ(0u, moved[0].status);
    EXPECT_EQ("new", twtest::ReadFileContents(dir.File("to")));
    // Nothing is at "gone" to move aside: the plain rename's answer is delivered.
    ASSERT_EQ(1u, failed.size());
    EXPECT_EQ(uint32_t(SSH2::kSftpNoSuchFile), failed[0].status);
}

// Replies that break the protocol close the channel with their own code;
// every request still outstanding then fails as aborted.
struct BrokenReplyCase {
    const char* fault;
    uint32_t closedWith;
    bool listing;   // the probe is a READDIR, else two STATs
};

const BrokenReplyCase kBrokenReplies[] = {
    {"unknown-id", SSH2::kSftpErrInvalidRequestId, false},
    {"unknown-type", SSH2::kSftpErrInvalidPacketType, false},
    {"malformed-name", SSH2::kSftpErrParse, true},
};

TEST_F(ScriptedSftp, BrokenRepliesCloseTheChannel)
{
    for (const BrokenReplyCase& c : kBrokenReplies) {
        SCOPED_TRACE(c.fault);
        Start({"--fault", c.fault}, "4");
        ASSERT_EQ(1, sink->ready);
        if (c.listing) {
            channel->OpenDirectory(".", U(), 1);
            Wait(1);
            SSH2::SftpHandle* handle = sink->TakeHandle(1);
            ASSERT_NE(nullptr, handle);
            channel->ReadDirectory(handle, U(), 2);
            link->PumpUntil([&] { return !sink->closed.empty(); });
            // The whole entry stays delivered; then the parse error, once.
            std::vector<twtest::SftpResult> r = sink->For(2);
            ASSERT_EQ(2u, r.size());
            EXPECT_EQ("whole", r[0].name);
            EXPECT_EQ(0u, r[0].status);
            EXPECT_EQ(SSH2::kSftpErrParse, r[1].status);
            EXPECT_EQ(L"Error parsing SFTP packet from server.  Closed SFTP channel.", r[1].text);
        } else {
            channel->Stat(".", 0, U(), 1);
            channel->Stat(".", 0, U(), 2);
            link->PumpUntil([&] { return !sink->closed.empty(); });
            for (uintptr_t context : {uintptr_t(1), uintptr_t(2)}) {
                std::vector<twtest::SftpResult> r = sink->For(context);
                ASSERT_EQ(1u, r.size());
                EXPECT_EQ(uint32_t(SSH2::kSftpConnectionLost), r[0].status);
                EXPECT_EQ(L"The operation was aborted because the channel closed.", r[0].text);
            }
        }
        ASSERT_EQ(1u, sink->closed.size());
        EXPECT_EQ(c.closedWith, sink->closed[0]);
        EXPECT_EQ(c.closedWith, channel->GetLastError().GetCode());
        EXPECT_EQ(0u, channel->GetOutstandingCount());
        Stop();
    }
}

TEST_F(ScriptedSftp, UnknownPacketTypeIsNamedInTheError)
{
    Start({"--fault", "unknown-type"}, "3");
    channel->Stat(".", 0, U(), 1);
    link->PumpUntil([&] { return !sink->closed.empty(); });
    EXPECT_STREQ("Invalid SFTP packet type 99.  Closed SFTP channel.",
                 channel->GetLastError().GetTextNoNewline());
}

TEST_F(ScriptedSftp, StatusOkIsNoAnswerToRequestsForData)
{
    Start({"--fault", "status-ok"}, "4");
    dir.Write("a", "abc");
    VUnknownPointer<SSH2::SftpHandle> handle(new SSH2::SftpHandle(VString("h"), nullptr));
    channel->OpenFile("a", 0x1, nullptr, U(), 1);
    channel->Stat("a", 0, U(), 2);
    channel->Read(handle, 0, 10, U(), 3);
    channel->Remove("missing-is-fine", U(), 4);
    for (uintptr_t context = 1; context <= 3; context++) {
        std::vector<twtest::SftpResult> r = Wait(context);
        ASSERT_EQ(1u, r.size()) << context;
        EXPECT_EQ(uint32_t(SSH2::kSftpFailure), r[0].status) << context;
        EXPECT_EQ(nullptr, r[0].handle);
        EXPECT_FALSE(r[0].hasAttributes);
        EXPECT_TRUE(r[0].data.empty());
    }
    EXPECT_NE(uint32_t(SSH2::kSftpFailure), Wait(4)[0].status);
    EXPECT_TRUE(sink->closed.empty());
}

TEST_F(ScriptedSftp, ReplyOfTheWrongKindIsDroppedAndTheRequestWaits)
{
    Start({"--fault", "name-for-stat"}, "5");
    channel->Stat(".", 0, U(), 1);
    std::vector<twtest::SftpResult> r = Wait(1);
    ASSERT_EQ(1u, r.size());
    EXPECT_EQ("stat", r[0].kind);
    EXPECT_EQ(0u, r[0].status);
    EXPECT_EQ(uint32_t(SSH2::kSftpTypeDirectory), r[0].attributes.type);
    EXPECT_TRUE(HasLine("Discarding packet of type SFTP_NAME; not appropriate for request SFTP_STAT."));
    EXPECT_TRUE(sink->closed.empty());
}

TEST_F(ScriptedSftp, VersionAboveSixIsAProtocolError)
{
    Start({"--version", "7"}, "6");
    ASSERT_EQ(1u, sink->closed.size());
    EXPECT_EQ(0, sink->ready);
    EXPECT_EQ(SSH2::kSftpErrVersionTooHigh, sink->closed[0]);
    EXPECT_STREQ("The SFTP server answered with protocol version 7, above the highest version this client "
                 "speaks (6).  Closed SFTP channel.",
                 channel->GetLastError().GetTextNoNewline());
    // Nothing but INIT went out: no request was made at an unknown version.
    EXPECT_EQ(1u, link->Sent().size());
}

// Requests the negotiated version cannot carry fail later, from the dispatcher, unsent.
struct RefusedCase {
    const char* version;
    const char* what;
    std::function<void(SSH2::SftpChannel*, IUnknown*, uintptr_t)> request;
};

const RefusedCase kRefused[] = {
    {"1", "rename", [](SSH2::SftpChannel* c, IUnknown* s, uintptr_t x) { c->Rename("a", "b", 0, s, x); }},
    {"4", "hard link", [](SSH2::SftpChannel* c, IUnknown* s, uintptr_t x) { c->Link("l", "a", false, s, x); }},
    {"5", "block",
     [](SSH2::SftpChannel* c, IUnknown* s, uintptr_t x) {
         VUnknownPointer<SSH2::SftpHandle> handle(new SSH2::SftpHandle(VString("h"), nullptr));
         c->Block(handle, 0, 10, 1, s, x);
     }},
    {"6", "directory changes unlisted",
     [](SSH2::SftpChannel* c, IUnknown* s, uintptr_t x) { c->OpenDirectoryChange(".", true, 1, 2, s, x); }},
};

TEST_F(ScriptedSftp, RequestsAboveTheVersionFailLaterUnsent)
{
    VUnknownPointer<ManualDispatcher> dispatcher(new ManualDispatcher);
    SSH2::SetDispatcher(dispatcher);
    for (const RefusedCase& c : kRefused) {
        SCOPED_TRACE(c.what);
        Start({"--version", c.version, "--plain"}, c.version, 0);
        ASSERT_EQ(unsigned(atoi(c.version)), channel->GetVersion());
        size_t before = link->Sent().size();
        c.request(channel, U(), 1);
        EXPECT_TRUE(sink->For(1).empty()) << "answered inside the call";
        dispatcher->RunAll();
        std::vector<twtest::SftpResult> r = sink->For(1);
        ASSERT_EQ(1u, r.size());
        EXPECT_EQ(uint32_t(SSH2::kSftpOpUnsupported), r[0].status);
        EXPECT_EQ(L"Operation unsupported.", r[0].text);
        EXPECT_EQ(before, link->Sent().size());
        Stop();
    }
    SSH2::SetDispatcher(nullptr);
}

// Replies out of order, shorter than asked or in one-byte pieces reach the right request.
TEST_F(ScriptedSftp, ReadsComeBackToTheirOwnRequests)
{
    std::string content;
    for (int i = 0; i < 4000; i++)
        content += char('a' + (i * 13 + i / 97) % 26);
    dir.Write("data", content);
    struct {
        const char* fault;
        size_t returned;
    } cases[] = {{"reorder-reads", 1000}, {"short-reads", 100}, {"trickle", 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        Start({"--fault", c.fault}, "6");
        channel->OpenFile("data", 0x1, nullptr, U(), 1);
        Wait(1);
        SSH2::SftpHandle* handle = sink->TakeHandle(1);
        ASSERT_NE(nullptr, handle);
        for (uintptr_t i = 0; i < 4; i++)
            channel->Read(handle, i * 1000, 1000, U(), 10 + i);
        link->PumpUntil([&] { return channel->GetOutstandingCount() == 0; });
        for (uintptr_t i = 0; i < 4; i++) {
            std::vector<twtest::SftpResult> r = sink->For(10 + i);
            ASSERT_EQ(1u, r.size());
            EXPECT_EQ(0u, r[0].status);
            EXPECT_EQ(content.substr(i * 1000, c.returned), r[0].data) << i;
        }
        Stop();
    }
}

// Only a STATUS end-of-file ends a read. An empty DATA inside the file is
// asked again; one that keeps coming fails the download instead of ending
// it short as if it were complete.
TEST_F(ScriptedSftp, EmptyDataInsideAFileIsNoEndOfFile)
{
    std::string content;
    for (int i = 0; i < 300000; i++)
        content += char('a' + (i * 7 + i / 1000) % 26);
    dir.Write("data", content);
    struct {
        const char* fault;
        bool whole;
        uint32_t last;
    } cases[] = {{"empty-data", true, kFsErrEndOfFile}, {"empty-data-always", false, kFsErrNoData}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        Start({"--fault", c.fault}, "3");
        VUnknownPointer<SftpFile> file(new SftpFile(channel));
        VUnknownPointer<StreamFile> stream(new StreamFile());
        VUnknownPointer<twtest::RecordingStreamSink> events(new twtest::RecordingStreamSink);
        stream->Attach(file, 0);
        stream->SetSink(events);
        stream->Open("data", 0x1, kFileOpenExisting, SSH2::SftpAttributes(), 1);
        ASSERT_TRUE(link->PumpUntil([&] { return !events->events.empty(); }));
        ASSERT_EQ(0u, events->events[0].code);
        std::string got;
        uint32_t last = 0;
        for (uintptr_t cookie = 2; last == 0 && cookie < 100; cookie++) {
            VUnknownPointer<IBuffer> buffer(new VBasicBuffer(32768u));
            stream->Read(cookie, buffer, 32768);
            buffer.Reset();
            ASSERT_TRUE(link->PumpUntil([&] { return events->events.size() == cookie; }));
            last = events->events.back().code;
            got += events->events.back().data;
        }
        EXPECT_EQ(c.last, last);
        EXPECT_EQ(c.whole, got == content) << got.size() << " of " << content.size() << " bytes";
        if (!c.whole) {
            EXPECT_LT(got.size(), content.size());
        }
        stream->Close(3);
        link->PumpUntil([&] { return events->events.back().kind == 'c'; });
        stream->SetSink(nullptr);
        stream.Reset();
        file.Reset();
        events.Reset();
        Stop();
    }
}

// A version-6 NAME may end the listing with its flag; without the flag the
// channel asks again until SSH_FX_EOF.
TEST_F(ScriptedSftp, ListingEndsByFlagOrByEndOfFile)
{
    mkdir(dir.File("many").c_str(), 0700);
    for (int i = 0; i < 120; i++)
        dir.Write("many/f" + std::to_string(i), "");
    struct {
        std::vector<std::string> args;
        size_t readdirs;   // 122 names in batches of 50
    } cases[] = {{{}, 3}, {{"--fault", "no-end-of-list"}, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.readdirs);
        Start(c.args, "6");
        channel->OpenDirectory("many", U(), 1);
        Wait(1);
        SSH2::SftpHandle* handle = sink->TakeHandle(1);
        ASSERT_NE(nullptr, handle);
        size_t before = link->Sent().size();
        channel->ReadDirectory(handle, U(), 2);
        link->PumpUntil([&] {
            auto r = sink->For(2);
            return !r.empty() && r.back().status != 0;
        });
        std::vector<twtest::SftpResult> r = sink->For(2);
        ASSERT_EQ(123u, r.size());
        EXPECT_EQ(uint32_t(SSH2::kSftpEof), r.back().status);
        EXPECT_EQ(c.readdirs, link->Sent().size() - before);
        Stop();
    }
}

}  // namespace
