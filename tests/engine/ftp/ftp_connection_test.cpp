// The FTP connection of the engine against a live vsftpd: a saved session
// connects and logs in, the folder and file commands complete through the
// owner's sink, arguments that would split a command are refused, and a
// wrong password ends the connect with the refusal.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <pwd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <string>

#include "ftp_connection_fixture.h"
#include "engine/base/engine_status.h"
#include "engine/ftp/ftp_connection.h"
#include "engine/session/session_cache.h"
#include "foundation/containers/buffer.h"
#include "foundation/runtime/resolver.h"
#include "net/tls_context.h"
#include "support/temp_dir.h"
#include "support/vsftpd_peer.h"

namespace {

// SHA-256 of what passes, in pieces.
class Sha256 {
public:
    // The digest starts with the object, so Add can be called at once and the hash of no bytes at
    // all is still defined.
    Sha256() : context_(EVP_MD_CTX_new()) { EVP_DigestInit_ex(context_, EVP_sha256(), nullptr); }
    ~Sha256() { EVP_MD_CTX_free(context_); }
    // The object owns its context and frees it in the destructor; a copy would free the same
    // context twice.
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void Add(const char* data, size_t size) { EVP_DigestUpdate(context_, data, size); }
    // Ends the digest as well as printing it: call it once per object, after the last Add.
    std::string Hex()
    {
        unsigned char digest[32];
        unsigned int length = 0;
        EVP_DigestFinal_ex(context_, digest, &length);
        static const char kDigits[] = "0123456789abcdef";
        std::string hex;
        // High half of each byte first, so 0x3f becomes "3f"; the 32 bytes of SHA-256 give 64
        // characters.
        for (unsigned int i = 0; i < length; ++i)
            hex += std::string{kDigits[digest[i] >> 4], kDigits[digest[i] & 15]};
        return hex;
    }

private:
    EVP_MD_CTX* context_;
};

// Repeatable test data: the same n gives the same bytes on each call, and a shorter run is the
// beginning of a longer one, so a test needs no stored copy of a file to know its contents.
std::string PatternBytes(size_t n)
{
    std::string bytes(n, '\0');
    uint32_t x = 12345;
    for (char& c : bytes) {
        // A linear congruential step in 32 bits, where the overflow simply wraps. Its lowest bits
        // repeat after very few steps, so the byte comes from bits 16 to 23, which repeat only
        // after 2^24 steps. That is more than the 8 MB asked for here, so a block lost, doubled or
        // put at the wrong offset shows up in a comparison.
        x = x * 1103515245u + 12345u;
        c = char(x >> 16);
    }
    return bytes;
}

class FtpConnectionTest : public ftptest::ConnectionFixture {
protected:
    void SetUp() override
    {
        // The server comes up first: without one, the rest of the setup and the test body have
        // nothing to talk to.
        TW_START_PEER_OR_SKIP(peer_);
        ConnectionFixture::SetUp();
        // The process id keeps runs at the same time apart in the shared home, and the test name
        // keeps the tests of one run apart.
        folder_ = "conn-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
    // The account's home is shared by every run: each test takes its
    // folder (large files among them) with it.
    void TearDown() override
    {
        ConnectionFixture::TearDown();
        // GoogleTest calls TearDown even when SetUp skipped or failed. folder_ is set last in
        // SetUp and may then still be empty, and the path below would name the account's whole
        // home instead of one folder in it.
        if (peer_.running())
            twtest::RemoveTree(peer_.home() + "/" + folder_);
    }

    // The saved session of the test account, with the given password.
    uint32_t Connect(const std::string& password)
    {
        AddSession(peer_.host(), peer_.port(), peer_.user(), password);
        return OpenConnection();
    }

    // GoogleTest builds a new fixture object for each test, so each test has its own server
    // process.
    twtest::VsftpdPeer peer_;
    // Relative to the account's home: sent as it is in commands, and appended to peer_.home()
    // where a test looks at the disk directly.
    std::string folder_;
};

TEST_F(FtpConnectionTest, SavedSessionLogsInAndRunsFolderAndFileCommands)
{
    // Port and password are handed in, the user name is not; the next check makes sure that the
    // session brought the name of the server's account.
    AddFixtureSession("ftp", peer_.port(), peer_.password());
    ASSERT_STREQ(session_->GetUserName().GetString(), peer_.user().c_str());
    ASSERT_EQ(OpenConnection(), 0u) << Log() << peer_.Log();
    EXPECT_TRUE(connection_->IsConnected());
    EXPECT_FALSE(connection_->IsEncrypted());
    EXPECT_EQ(Count("ready"), 1u);
    // The command must be logged while its argument must not: the first check proves that the
    // login was logged at all, without which the second would pass on an empty log.
    EXPECT_NE(Log().find("PASS "), std::string::npos) << Log();
    EXPECT_EQ(Log().find(peer_.password()), std::string::npos) << "password in the log:\n" << Log();

    ASSERT_EQ(Await("create-directory", connection_->CreateDirectory(folder_.c_str())), 0u) << Log();
    ASSERT_EQ(Await("change-directory", connection_->ChangeDirectory(folder_.c_str(), 0)), 0u) << Log();
    VString ignored;
    // The folder is read from GetCurrentFolder after the request has completed; the string passed
    // here is not looked at.
    ASSERT_EQ(Await("current", connection_->GetCurrentDirectory(ignored)), 0u) << Log();
    EXPECT_EQ(std::string(connection_->GetCurrentFolder().GetString()), peer_.home() + "/" + folder_);

    // The server's home is a folder on this machine, so the file can be made and examined on disk.
    // The blank in its name shows that a name with spaces travels as one argument.
    std::string local = peer_.home() + "/" + folder_ + "/a b";
    { std::ofstream(local) << "data"; }
    // The test process made the file, but the server works under the account's rights, and only a
    // file's owner (or root) may change its mode.
    chown(local.c_str(), getpwnam(peer_.user().c_str())->pw_uid, getpwnam(peer_.user().c_str())->pw_gid);
    // The mode is a number written in octal, and the command must carry octal digits too: 0644 is
    // 420 in decimal, yet the log has to show 644.
    ASSERT_EQ(Await("permissions", connection_->SetPermissions("a b", 0644)), 0u) << Log();
    EXPECT_NE(Log().find("SITE chmod 644 a b"), std::string::npos) << Log();
    struct stat info {};
    ASSERT_EQ(stat(local.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);

    ASSERT_EQ(Await("rename", connection_->Rename("a b", "c d")), 0u) << Log();
    ASSERT_EQ(Await("delete", connection_->DeleteFile("c d")), 0u) << Log();
    // The file is already gone, so this must fail; the requests that follow show that a refused
    // command does not end the session.
    EXPECT_NE(Await("delete", connection_->DeleteFile("c d")), 0u) << "deleting a missing file succeeded";
    ASSERT_EQ(Await("keep-alive", connection_->SendKeepAlive()), 0u) << Log();
    ASSERT_EQ(Await("command", connection_->SendCommand("STAT")), 0u) << Log();
    // folder_ is relative to the home, so the parent has to be current again before the folder can
    // be removed by that name. It is empty by now, as the server requires for a removal.
    ASSERT_EQ(Await("change-directory", connection_->ChangeToParentDirectory(0)), 0u) << Log();
    ASSERT_EQ(Await("remove-directory", connection_->RemoveDirectory(folder_.c_str())), 0u) << Log();
}

TEST_F(FtpConnectionTest, ListingEqualsTheServersTree)
{
    // 1000 entries made on the server's side: files of several sizes and folders.
    std::string base = peer_.home() + "/" + folder_;
    ASSERT_EQ(mkdir(base.c_str(), 0755), 0);
    struct passwd* account = getpwnam(peer_.user().c_str());
    // Name to size and folder flag. Folders are entered with size 0 on both sides, because the
    // size a server lists for a folder depends on its file system.
    std::map<std::string, std::pair<uint64_t, bool>> expected;
    for (int i = 0; i < 1000; ++i) {
        std::string name = "entry " + std::to_string(i);
        std::string path = base + "/" + name;
        // Every tenth entry is a folder, which makes 100 folders and 900 files. File sizes grow by
        // 7 bytes per index: "entry 1" has 7 bytes, "entry 999" has 6993.
        if (i % 10 == 0) {
            ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
            expected[name] = {0, true};
        } else {
            std::ofstream(path) << std::string(size_t(i * 7), 'x');
            expected[name] = {uint64_t(i * 7), false};
        }
        chown(path.c_str(), account->pw_uid, account->pw_gid);
    }
    chown(base.c_str(), account->pw_uid, account->pw_gid);

    ASSERT_EQ(Connect(peer_.password()), 0u) << Log() << peer_.Log();
    EXPECT_NE(Log().find("Remote operating system type is UNIX."), std::string::npos) << Log();
    ASSERT_EQ(Await("read-directory", connection_->ReadDirectory(0, folder_.c_str())), 0u) << Log();
    // The first pass only runs to the end of the listing. Each poll takes at most one entry,
    // releases it, and the comma expression yields false so that the pump goes on.
    ASSERT_TRUE(twtest::PumpUntil(
        [&] {
            FileAttributes* probe = nullptr;
            return connection_->GetNextEntry(&probe) == kEngineNoMoreEntries || (probe && (probe->Release(), false));
        },
        15000))
        << Log();
    // The first listing is dropped so that the entries collected below come from the second read.
    ASSERT_EQ(connection_->ClearListing(), kStatusSuccess);
    // Read again, taking the entries as the progress calls announce them.
    ASSERT_EQ(Await("read-directory", connection_->ReadDirectory(0, folder_.c_str())), 0u) << Log();
    std::map<std::string, std::pair<uint64_t, bool>> listed;
    size_t timesOff = 0;
    ASSERT_TRUE(twtest::PumpUntil(
        [&] {
            FileAttributes* entry = nullptr;
            uint32_t status;
            // Takes whatever has arrived so far. Any status but success leaves the loop, but only
            // kEngineNoMoreEntries ends the pump; otherwise the next poll carries on with later
            // entries.
            while ((status = connection_->GetNextEntry(&entry)) == kStatusSuccess) {
                listed[entry->GetName()] = {entry->IsDirectory() ? 0 : entry->GetSize(), entry->IsDirectory()};
                // LIST gives the time to the minute: the entry's is the file's, truncated.
                struct stat info {};
                stat((base + "/" + entry->GetName()).c_str(), &info);
                // The entry's time counts 100-nanosecond ticks from 1601. Subtracting the ticks up
                // to 1970 and dividing by ten million gives Unix seconds, comparable with
                // st_mtime.
                int64_t listedSeconds =
                    int64_t((*entry->GetModificationTime() - 116444736000000000ull) / 10000000ull);
                // Integer division drops the seconds: 125 / 60 * 60 is 120. Mismatches are counted
                // instead of checked one by one, so a wrong time zone gives one message and not a
                // thousand.
                timesOff += listedSeconds != info.st_mtime / 60 * 60;
                entry->Release();
            }
            return status == kEngineNoMoreEntries;
        },
        15000));
    for (const auto& call : sink_.calls) {
        if (call.name == "entries") {
            EXPECT_EQ(call.status, 0u) << "a progress call that is not a success";
        }
    }
    // Comparing whole maps catches missing entries, extra ones and wrong sizes or kinds together.
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(timesOff, 0u) << "entries whose time is not the file's to the minute";

    EXPECT_EQ(Await("keep-alive", connection_->SendKeepAlive()), 0u) << Log();
}

TEST_F(FtpConnectionTest, UploadAndDownloadRoundTripAndResumeFromAnOffset)
{
    ASSERT_EQ(Connect(peer_.password()), 0u) << Log() << peer_.Log();
    ASSERT_EQ(Await("create-directory", connection_->CreateDirectory(folder_.c_str())), 0u) << Log();
    ASSERT_EQ(Await("change-directory", connection_->ChangeDirectory(folder_.c_str(), 0)), 0u) << Log();
    // Not a multiple of the 65536-byte pieces: 128 full pieces go out and then one of 321 bytes,
    // so a short last write is covered.
    const std::string bytes = PatternBytes(8 * 1024 * 1024 + 321);

    ASSERT_EQ(Await("open", connection_->OpenFile("big.bin", kOpenWrite | kOpenCreateA, 0, 0, nullptr, bytes.size())),
              0u)
        << Log();
    for (size_t at = 0; at < bytes.size(); at += 65536) {
        std::string piece = bytes.substr(at, 65536);
        VUnknownPointer<IBuffer> buffer(new VBasicBuffer(piece.data(), uint32_t(piece.size())));
        uint32_t taken = 0;
        uint32_t status = connection_->WriteFile(buffer, &taken);
        // A write may finish at once, with its count in taken, or stay pending, in which case the
        // count arrives through the sink.
        if (status == kStatusPending) {
            ASSERT_EQ(Await("write", status), 0u) << Log();
            taken = sink_.lastWritten;
        }
        ASSERT_EQ(status == kStatusPending ? 0u : status, 0u);
        // The loop moves on by whole pieces and never sends a remainder again, so a partly
        // accepted piece would leave a hole in the file.
        ASSERT_EQ(taken, piece.size());
    }
    ASSERT_EQ(Await("close", connection_->CloseFile()), 0u) << Log();

    struct Case {
        uint64_t offset;
        bool rest;
    };
    // Offset 0 must send no REST at all; offset 1234 must send it and deliver only the tail,
    // 8388929 - 1234 = 8387695 bytes.
    for (Case c : {Case{0, false}, Case{1234, true}}) {
        SCOPED_TRACE(c.offset);
        // The sink gathers data and log lines across transfers; without clearing, the second case
        // would see the first one's bytes.
        sink_.received.clear();
        sink_.logLines.clear();
        ASSERT_EQ(Await("open", connection_->OpenFile("big.bin", kOpenRead, uint32_t(c.offset), 0, nullptr, 0)), 0u)
            << Log();
        for (;;) {
            VUnknownPointer<IBuffer> buffer(new VBasicBuffer(65536));
            uint32_t status = Await("read", connection_->ReadFile(buffer));
            // Any status but 0 ends the loop, so a failed read cannot spin forever; only the end
            // of the file is the expected one.
            if (status != 0) {
                EXPECT_EQ(status, kEngineEndOfFile) << Log();
                break;
            }
        }
        ASSERT_EQ(Await("close", connection_->CloseFile()), 0u) << Log();
        // Compared inside EXPECT_TRUE so that a mismatch prints the length and not megabytes of
        // binary data.
        EXPECT_TRUE(sink_.received == bytes.substr(size_t(c.offset))) << "received " << sink_.received.size();
        EXPECT_EQ(Log().find("REST ") != std::string::npos, c.rest) << Log();
        if (c.rest) {
            EXPECT_NE(Log().find("REST 1234"), std::string::npos) << Log();
        }
    }

    // A missing file fails the open and leaves the session usable.
    EXPECT_NE(Await("open", connection_->OpenFile("missing.bin", kOpenRead, 0, 0, nullptr, 0)), 0u);
    // The failed open left no file open, so the read is refused by its direct return value, with
    // nothing to wait for.
    EXPECT_EQ(connection_->ReadFile(nullptr), kEngineFileNotOpened);
    EXPECT_EQ(Await("keep-alive", connection_->SendKeepAlive()), 0u) << Log();
}

// A job cancelled between files closes the next file before the server has
// answered its open: the close waits for that answer and ends the transfer,
// the late open is not reported, and the session serves the next request.
TEST_F(FtpConnectionTest, AFileClosedWhileItsOpenIsOutstandingLeavesTheSessionUsable)
{
    ASSERT_EQ(Connect(peer_.password()), 0u) << Log() << peer_.Log();
    ASSERT_EQ(Await("create-directory", connection_->CreateDirectory(folder_.c_str())), 0u) << Log();
    ASSERT_EQ(Await("change-directory", connection_->ChangeDirectory(folder_.c_str(), 0)), 0u) << Log();
    const std::string bytes = PatternBytes(300000);
    ASSERT_EQ(Upload("whole.bin", bytes), 0u) << Log();
    struct Case {
        const char* name;
        uint32_t flags;
    };
    for (const Case& c : {Case{"up", kOpenWrite | kOpenCreateA}, Case{"down", kOpenRead}}) {
        SCOPED_TRACE(c.name);
        // The upload that is cut off goes to a file of its own, leaving whole.bin intact for the
        // download that ends each case.
        const char* path = c.flags & kOpenWrite ? "cut.bin" : "whole.bin";
        size_t opens = Count("open");
        // Pending means that the server's answer is still due. No Await comes between this and
        // CloseFile, which keeps the open outstanding when the close is requested.
        ASSERT_EQ(connection_->OpenFile(path, c.flags, 0, 0, nullptr, 0), kStatusPending);
        size_t closes = Count("close");
        uint32_t closed = Await("close", connection_->CloseFile());
        // The count shows that the sink really received the close, exactly once; the status from
        // Await alone would not tell.
        ASSERT_EQ(Count("close"), closes + 1) << "the close never completed\n" << Log();
        // A download cut off early may end in the server's 426.
        if (c.flags & kOpenWrite) {
            EXPECT_EQ(closed, 0u) << Log();
        }
        EXPECT_EQ(Count("open"), opens) << "the open given up was reported";
        // A complete transfer afterwards shows that no late reply of the abandoned one was taken
        // for an answer to a new command.
        EXPECT_EQ(Download("whole.bin"), 0u) << Log();
        EXPECT_TRUE(sink_.received == bytes) << "received " << sink_.received.size();
    }
}

TEST_F(FtpConnectionTest, ArgumentsHoldingLineEndsAreRefusedBeforeTheServer)
{
    ASSERT_EQ(Connect(peer_.password()), 0u) << Log() << peer_.Log();
    // A command line in FTP ends with CR LF. Sent unchecked, the first text would turn one request
    // into two, the second being DELE y; the other two cover a lone LF and a lone CR.
    const char* cases[] = {"x\r\nDELE y", "x\ny", "x\r"};
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        // The statuses are compared directly, without Await: the refusal comes from the call
        // itself and not from a server reply.
        EXPECT_EQ(connection_->CreateDirectory(text), kEngineInvalidArgument);
        EXPECT_EQ(connection_->DeleteFile(text), kEngineInvalidArgument);
        EXPECT_EQ(connection_->Rename("a", text), kEngineInvalidArgument);
        EXPECT_EQ(connection_->SetPermissions(text, 0600), kEngineInvalidArgument);
        EXPECT_EQ(connection_->SendCommand(text), kEngineInvalidArgument);
    }
    // Covers both the DELE of DeleteFile and the one hidden in the first text.
    EXPECT_EQ(Log().find("DELE"), std::string::npos) << Log();
    // The session stays usable.
    EXPECT_EQ(Await("keep-alive", connection_->SendKeepAlive()), 0u) << Log();
}

TEST_F(FtpConnectionTest, WrongPasswordAsksAgainOrEndsWithTheRefusal)
{
    using Answer = twtest::EngineTestApp::Answer;
    struct Case {
        const char* name;
        bool canPrompt;
        std::vector<Answer> answers;
        uint32_t status;
        std::vector<std::string> asked;
    };
    // Answers are used up in order. A refusal at the name prompt ends the connect before a
    // password is asked for, and with prompting off nothing is asked and the server's refusal is
    // the result.
    const Case cases[] = {
        // The refusal comes after the server's pause; then the user is asked
        // for the login again, the name first.
        {"second_prompt", true, {{true, peer_.user(), false}, {true, peer_.password(), false}}, 0, {"user", "password"}},
        {"cancelled", true, {{false, "", false}}, kEngineCancelled, {"user"}},
        {"cannot_prompt", false, {}, kFtpPasswordRefused, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One application object serves all cases, so its settings, answers and record of prompts
        // are set anew for each.
        scope_.App().canPrompt = c.canPrompt;
        scope_.App().answers.assign(c.answers.begin(), c.answers.end());
        scope_.App().asked.clear();
        sink_.logLines.clear();
        auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(Connect("not-the-password"), c.status) << Log();
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // vsftpd holds back its answer to a failed login, by default for one second; the bound
        // lies just under that.
        EXPECT_GE(seconds, 0.9) << "the refusal came without the pause";
        std::vector<std::string> asked;
        for (const auto& a : scope_.App().asked)
            asked.push_back(a.kind);
        EXPECT_EQ(asked, c.asked);
        // The pointer is tested first, so having no connection object counts as not connected.
        EXPECT_EQ(connection_ && connection_->IsConnected(), c.status == 0);
        EXPECT_EQ(Log().find("not-the-password"), std::string::npos) << Log();
        EXPECT_EQ(Log().find(peer_.password()), std::string::npos) << Log();
        // Closed inside the loop, as the next case opens a connection of its own.
        CloseConnection();
    }
}

// vsftpd with pasv_enable=NO: the refused PASV gives way to PORT.
class FtpConnectionActiveTest : public ftptest::ConnectionFixture {};

TEST_F(FtpConnectionActiveTest, RefusedPassiveModeRetriesWithPort)
{
    twtest::VsftpdPeer peer;
    // Has to precede the start of the server, which is why the peer is local here and not started
    // in SetUp.
    peer.DisablePassive();
    TW_START_PEER_OR_SKIP(peer);
    AddSession(peer.host(), peer.port(), peer.user(), peer.password());
    ASSERT_EQ(OpenConnection(), 0u) << Log() << peer.Log();
    // The file lies directly in the shared home, so the process id keeps it unique and the test
    // deletes it at the end.
    std::string name = "active-" + std::to_string(getpid()) + ".bin";
    const std::string bytes = PatternBytes(200000);
    ASSERT_EQ(Upload(name, bytes), 0u) << Log();
    EXPECT_TRUE(Logged("Retrying the data connection using the PORT command.")) << Log();
    ASSERT_EQ(Download(name), 0u) << Log();
    EXPECT_TRUE(sink_.received == bytes) << "received " << sink_.received.size();
    EXPECT_EQ(Await("delete", connection_->DeleteFile(name.c_str())), 0u) << Log();
}

// The TLS modes against vsftpd that insists on TLS for logins and data,
// with the server's certificate trusted and verified by host name.
class FtpConnectionTlsTest : public ftptest::ConnectionFixture,
                             public ::testing::WithParamInterface<twtest::FtpsMode> {
protected:
    void TearDown() override
    {
        ConnectionFixture::TearDown();
        // The path is set through a free function and outlives the test object; it is reset
        // because the folder it names goes away with the test.
        SetTrustedRootsPath(nullptr);
    }
};

TEST_P(FtpConnectionTlsTest, SavedSessionLogsInOverTlsAndTransfers)
{
    twtest::VsftpdPeer peer(GetParam());
    TW_START_PEER_OR_SKIP(peer);
    twtest::TempDir roots("ftp-roots");
    std::string why;
    ASSERT_TRUE(peer.MakeTrustedRoots(roots.path() + "/trusted", why)) << why;
    // Set before the connection is opened, since the server's certificate is checked during the
    // handshake.
    SetTrustedRootsPath((roots.path() + "/trusted").c_str());

    AddFixtureSession(GetParam() == twtest::FtpsMode::kImplicit ? "ftp-implicit" : "ftp-explicit", peer.port(),
                      peer.password());
    ASSERT_STREQ(session_->GetUserName().GetString(), peer.user().c_str());
    ASSERT_EQ(OpenConnection(), 0u) << Log() << peer.Log();
    EXPECT_TRUE(connection_->IsEncrypted());
    for (const char* expected : {"PBSZ 0", "PROT P", "Remote operating system type is UNIX."})
        EXPECT_TRUE(Logged(expected)) << expected << "\n" << Log();
    // With explicit TLS the session starts in plain text and AUTH TLS switches it over. Implicit
    // TLS encrypts from the first byte, so the command must not appear.
    EXPECT_EQ(Logged("AUTH TLS"), GetParam() == twtest::FtpsMode::kExplicit) << Log();

    std::string name = "tls-" + std::to_string(getpid()) + "-" + std::to_string(int(GetParam())) + ".bin";
    const std::string bytes = PatternBytes(300000);
    ASSERT_EQ(Upload(name, bytes), 0u) << Log();
    ASSERT_EQ(Download(name), 0u) << Log();
    EXPECT_TRUE(sink_.received == bytes) << "received " << sink_.received.size();
    ASSERT_EQ(Await("delete", connection_->DeleteFile(name.c_str())), 0u) << Log();
}

// 100 MB each way in every mode, compared by SHA-256 as the bytes pass.
// Only the server's copy lies on disk, one mode after the other.
class FtpConnectionLargeTest : public ftptest::ConnectionFixture {
protected:
    // ASSERT and GTEST_SKIP return only from this function, so a caller has to check for failure
    // or skip after each call.
    void RoundTrip(twtest::FtpsMode mode)
    {
        const uint64_t kSize = 100ull * 1024 * 1024;
        struct statvfs disk {};
        // Free blocks times block size, against 3 * 100 MB = 314572800 bytes. If the query itself
        // fails, the test goes ahead.
        if (statvfs("/", &disk) == 0 && uint64_t(disk.f_bavail) * disk.f_frsize < 3 * kSize)
            GTEST_SKIP() << "less than 300 MB free on the disk for the server's copy";
        twtest::VsftpdPeer peer(mode);
        TW_START_PEER_OR_SKIP(peer);
        twtest::TempDir roots("ftp-roots");
        const char* protocol = "FTP";
        if (mode != twtest::FtpsMode::kNone) {
            std::string why;
            ASSERT_TRUE(peer.MakeTrustedRoots(roots.path() + "/trusted", why)) << why;
            SetTrustedRootsPath((roots.path() + "/trusted").c_str());
            protocol = mode == twtest::FtpsMode::kImplicit ? "FTP/SSL (implicit)" : "FTP/SSL (explicit)";
        }
        AddSession("localhost", peer.port(), peer.user(), peer.password(), nullptr, protocol);
        ASSERT_EQ(OpenConnection(), 0u) << Log() << peer.Log();

        std::string name = "large-" + std::to_string(getpid()) + ".bin";
        Sha256 sent, received;
        uint64_t made = 0;
        // The xorshift generator below needs a seed other than 0, since shifts and XORs of 0 stay
        // 0 forever. It starts afresh on each call, so each mode sends the same bytes.
        uint32_t x = 2463534242u;
        uint32_t status = Upload(name, [&](char* to, size_t size) {
            // Fills no more than is left of kSize; once everything is made, n is 0 and returning
            // it tells the upload that the data has ended.
            size_t n = size_t(std::min<uint64_t>(size, kSize - made));
            for (size_t i = 0; i < n; ++i) {
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                to[i] = char(x);
            }
            made += n;
            sent.Add(to, n);
            return n;
        });
        std::string serverCopy = peer.home() + "/" + name;
        // Skipped after a failed upload, so status keeps the first failure.
        if (status == 0)
            status = Download(name, [&](const char* data, size_t size) { received.Add(data, size); });
        // The size is taken before the copy is deleted, and the cleanup comes before the checks:
        // an ASSERT returns at once and would leave 100 MB on the disk and the trusted roots set.
        struct stat info {};
        bool stored = stat(serverCopy.c_str(), &info) == 0;
        unlink(serverCopy.c_str());
        CloseConnection();
        SetTrustedRootsPath(nullptr);
        ASSERT_EQ(status, 0u) << Log();
        ASSERT_TRUE(stored);
        EXPECT_EQ(uint64_t(info.st_size), kSize);
        EXPECT_EQ(made, kSize);
        EXPECT_EQ(received.Hex(), sent.Hex());
    }
};

TEST_F(FtpConnectionLargeTest, HundredMegabytesRoundTripWithEqualSha256InEveryMode)
{
    for (twtest::FtpsMode mode : {twtest::FtpsMode::kNone, twtest::FtpsMode::kExplicit, twtest::FtpsMode::kImplicit}) {
        SCOPED_TRACE(int(mode));
        sink_.logLines.clear();
        RoundTrip(mode);
        // Without this check the loop would run on into the next mode after a failure or skip
        // inside RoundTrip.
        if (HasFatalFailure() || IsSkipped())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, FtpConnectionTlsTest,
                         ::testing::Values(twtest::FtpsMode::kExplicit, twtest::FtpsMode::kImplicit),
                         [](const ::testing::TestParamInfo<twtest::FtpsMode>& info) {
                             // The result becomes part of the test's name, so it must be unique
                             // per mode and hold only letters, digits or underscores.
                             return twtest::FtpsModeName(info.param);
                         });

TEST(FtpConnectionModes, ProtocolNamesChooseTheTlsMode)
{
    EXPECT_EQ(FtpConnection::TlsModeOf("FTP"), kFtpTlsNone);
    // The lower-case spelling shows that names are matched without regard to case; a null name,
    // below, means plain FTP.
    EXPECT_EQ(FtpConnection::TlsModeOf("ftp/ssl (implicit)"), kFtpTlsImplicit);
    EXPECT_EQ(FtpConnection::TlsModeOf("FTP/SSL (explicit)"), kFtpTlsExplicit);
    EXPECT_EQ(FtpConnection::TlsModeOf(nullptr), kFtpTlsNone);
}

}  // namespace
