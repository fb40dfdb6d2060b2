// The FTP engine against a live vsftpd, plain and over explicit and
// implicit TLS (with vsftpd demanding that data connections resume the
// control session), with curl as the reference client for the same files.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>

#include "ftp_test_sink.h"
#include "net/select_socket.h"
#include "net/tls_context.h"
#include "support/case_names.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/vsftpd_peer.h"

using ftptest::Driver;
using twtest::FtpsMode;

namespace {

// A fixed seed yields the same bytes on every run, so a failing transfer can be repeated. Each
// draw is cut down to one char, and n of 0 gives an empty string.
std::string RandomBytes(size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(n, '\0');
    for (char& c : bytes)
        c = char(random());
    return bytes;
}

// Binary mode keeps CR LF pairs as they are stored, which the ASCII test depends on. A path that
// does not open reads as an empty string rather than failing here, so the caller's comparison has
// to show it.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

class VsftpdEngine : public ::testing::TestWithParam<FtpsMode> {
protected:
    // The peer has to be up before the folder gets its name: folder_ stays empty when the start
    // skips or fails, and TearDown reads that as nothing to remove.
    void SetUp() override
    {
        peer_.reset(new twtest::VsftpdPeer(GetParam()));
        TW_START_PEER_OR_SKIP(*peer_);
        ftptest::StartRuntime();
        // Every test works in its own folder of the account's home.
        folder_ = "engine-" + std::string(twtest::FtpsModeName(GetParam())) + "-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The name of a parameterized test holds a slash before its mode. Left in, it would make
        // the folder a nested path, which a single MakeDirectory could not create.
        for (char& c : folder_)
            if (c == '/')
                c = '_';
    }
    // The account's home is shared by every run: each test takes its
    // folder with it.
    void TearDown() override
    {
        // TearDown also runs after a skipped or failed SetUp. With an empty folder_ the path would
        // be the account's home itself, and the whole tree would go.
        if (peer_ && peer_->running() && !folder_.empty())
            twtest::RemoveTree(peer_->home() + "/" + folder_);
    }

    int TlsMode() const
    {
        return GetParam() == FtpsMode::kNone ? kFtpTlsNone
               : GetParam() == FtpsMode::kExplicit ? kFtpTlsExplicit : kFtpTlsImplicit;
    }

    // Connected and logged in, certificate verification off.
    void Login(Driver& d)
    {
        // ASSERT macros in a helper leave only the helper, not the test that called it. That is
        // why each test asks HasFatalFailure() right after Login.
        ASSERT_TRUE(d.ftp->Initialize(TlsMode(), nullptr, true, false, false, false));
        const ftptest::Call* c = d.Do("Connected", [&] {
            return d.ftp->Connect(peer_->host().c_str(), uint16_t(peer_->port()), false);
        });
        ASSERT_TRUE(c);
        ASSERT_EQ(c->status, 0u) << d.sink->LogText() << peer_->Log();
        // The user name alone is answered with "password needed". The status carries the server's
        // reply code in its low hex digits: 0xE0000331 is reply 331, and 0xE0000550 further down
        // is reply 550. The password then has to bring 0.
        ASSERT_EQ(d.Status("Login", [&] { return d.ftp->SendLogin(peer_->user().c_str(), kFtpUser); }),
                  0xE0000331u);
        ASSERT_EQ(d.Status("Login", [&] { return d.ftp->SendLogin(peer_->password().c_str(), kFtpPass); }), 0u)
            << d.sink->LogText();
    }

    // Needs a logged-in session, as the folder's name is relative to the directory the login lands
    // in. File names used afterwards are relative to the folder.
    void EnterFolder(Driver& d)
    {
        ASSERT_EQ(d.Status("MakeDirectory", [&] { return d.ftp->MakeDirectory(folder_.c_str()); }), 0u)
            << d.sink->LogText();
        ASSERT_EQ(d.Status("ChangeDirectory", [&] { return d.ftp->ChangeDirectory(folder_.c_str()); }), 0u);
    }

    // Opens, writes and closes in that order, each step checked. Tests look at the stored file
    // only after this returns, when TransferClosed has reported 0. The flags are added to
    // kFtpUpload, and block is the size handed to each write.
    void Upload(Driver& d, const std::string& name, const std::string& bytes, uint32_t flags = 0,
                size_t block = 65536)
    {
        ASSERT_EQ(d.Status("TransferOpened", [&] { return d.ftp->OpenTransfer(name.c_str(), kFtpUpload | flags, nullptr); }),
                  0u)
            << d.sink->LogText() << peer_->Log();
        ASSERT_TRUE(d.WriteAll(bytes, block));
        ASSERT_EQ(d.Status("TransferClosed", [&] { return d.ftp->CloseTransfer(); }), 0u) << d.sink->LogText();
    }

    // restart is the offset as decimal text, or null for the whole file. The checks are EXPECT
    // because ASSERT cannot be used in a function that returns a value.
    std::string Download(Driver& d, const std::string& name, const char* restart = nullptr)
    {
        const ftptest::Call* c =
            d.Do("TransferOpened", [&] { return d.ftp->OpenTransfer(name.c_str(), 0, restart); });
        EXPECT_TRUE(c && c->status == 0) << d.sink->LogText() << peer_->Log();
        // A transfer that did not open must not be read or closed. The marker text differs from
        // the contents the tests expect, so their comparison fails too.
        if (!c || c->status != 0)
            return "<not opened>";
        std::string bytes = d.ReadAll();
        EXPECT_EQ(d.Status("TransferClosed", [&] { return d.ftp->CloseTransfer(); }), 0u) << d.sink->LogText();
        return bytes;
    }

    // curl on the same server: the URL of `name` in the test's folder.
    std::vector<std::string> Curl(const std::string& name) const
    {
        // Implicit TLS is chosen by the ftps scheme. Explicit TLS starts as plain ftp, and
        // --ssl-reqd makes curl fail rather than carry on without encryption.
        std::string scheme = GetParam() == FtpsMode::kImplicit ? "ftps://" : "ftp://";
        std::vector<std::string> argv = {"curl", "-s", "-S", "--user", peer_->user() + ":" + peer_->password()};
        if (GetParam() == FtpsMode::kExplicit)
            argv.push_back("--ssl-reqd");
        // The server's certificate is self-signed, so curl would refuse either TLS mode without
        // this.
        if (GetParam() != FtpsMode::kNone)
            argv.push_back("--insecure");
        // The name goes into the URL unchanged, so a caller must percent-encode it:
        // "sub%20dir/inside.txt" stands for a folder with a blank in its name.
        argv.push_back(scheme + peer_->host() + ":" + std::to_string(peer_->port()) + "/" + folder_ + "/" + name);
        return argv;
    }

    std::unique_ptr<twtest::VsftpdPeer> peer_;
    std::string folder_;
};

// Login and every single-reply command; the protocol log shows the TLS
// commands and never the password.
TEST_P(VsftpdEngine, LoginAndCommands)
{
    Driver d;
    Login(d);
    if (HasFatalFailure())
        return;
    EnterFolder(d);
    const ftptest::Call* pwd = d.Do("CurrentDirectory", [&] { return d.ftp->PrintDirectory(); });
    ASSERT_TRUE(pwd);
    EXPECT_EQ(pwd->status, 0u);
    EXPECT_EQ(pwd->text, peer_->home() + "/" + folder_);

    const ftptest::Call* syst = d.Do("System", [&] { return d.ftp->System(); });
    ASSERT_TRUE(syst);
    EXPECT_EQ(syst->status, 0u);
    EXPECT_EQ(syst->number, 1u);  // UNIX

    d.Do("Features", [&] { return d.ftp->Features(); });
    EXPECT_TRUE(d.ftp->AreFeaturesKnown());
    EXPECT_FALSE(d.ftp->CanUseMachineListing());  // vsftpd has no MLSD
    EXPECT_EQ(d.Status("Noop", [&] { return d.ftp->Noop(); }), 0u);

    Upload(d, "five.txt", "hello");
    const ftptest::Call* size = d.Do("Size", [&] { return d.ftp->Size("five.txt", kFtpTypeBinary); });
    ASSERT_TRUE(size);
    EXPECT_EQ(size->status, 0u);
    EXPECT_EQ(size->number, 5u);
    EXPECT_EQ(d.Status("Site", [&] { return d.ftp->Site("CHMOD 600 five.txt"); }), 0u);
    struct stat st;
    ASSERT_EQ(stat((peer_->home() + "/" + folder_ + "/five.txt").c_str(), &st), 0);
    // The mask drops the file type bits: a regular file's 0100600 becomes 0600. Reading the mode
    // from disk shows that the SITE command took effect, not just that it was answered.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(d.Status("Rename", [&] { return d.ftp->Rename("five.txt", "renamed.txt"); }), 0u);
    EXPECT_EQ(d.Status("Rename", [&] { return d.ftp->Rename("missing.txt", "x.txt"); }), 0xE0000550u);
    const ftptest::Call* raw = d.Do("Command", [&] { return d.ftp->SendCommand("STAT"); });
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->status, 0u);
    EXPECT_NE(raw->text.find("211-FTP server status:"), std::string::npos) << raw->text;
    EXPECT_NE(raw->text.find("211 End of status"), std::string::npos) << raw->text;
    // The order matters: the file goes first because only an empty directory can be removed, and
    // the session steps up to the parent because folder_ is a name relative to it. The second
    // Delete shows that the first one really removed the file.
    EXPECT_EQ(d.Status("Delete", [&] { return d.ftp->Delete("renamed.txt"); }), 0u);
    EXPECT_EQ(d.Status("Delete", [&] { return d.ftp->Delete("renamed.txt"); }), 0xE0000550u);
    EXPECT_EQ(d.Status("ChangeDirectory", [&] { return d.ftp->ChangeToParentDirectory(); }), 0u);
    EXPECT_EQ(d.Status("RemoveDirectory", [&] { return d.ftp->RemoveDirectory(folder_.c_str()); }), 0u);

    bool tls = GetParam() != FtpsMode::kNone;
    // Only explicit mode asks for TLS with a command. Implicit mode is encrypted from the first
    // byte, yet both have to send PBSZ and PROT to protect the data connections.
    EXPECT_EQ(d.sink->Logged(kFtpLogSent, "AUTH TLS"), GetParam() == FtpsMode::kExplicit);
    EXPECT_EQ(d.sink->Logged(kFtpLogSent, "PBSZ 0"), tls);
    EXPECT_EQ(d.sink->Logged(kFtpLogSent, "PROT P"), tls);
    EXPECT_TRUE(d.sink->Logged(kFtpLogSent, "PASS ********"));
    EXPECT_FALSE(d.sink->LoggedContaining(peer_->password())) << d.sink->LogText();

    // The lambda supplies kFtpPending itself, so Do waits for the Disconnected call as it does for
    // the other operations.
    EXPECT_EQ(d.Do("Disconnected", [&] {
        d.ftp->Close(5);
        return kFtpPending;
    })->status,
              0u);
    EXPECT_FALSE(d.ftp->IsConnected());
}

// Binary uploads and downloads of 0, 1 and 1 MiB bytes in both modes, a
// resumed download, and curl reading what the engine wrote.
TEST_P(VsftpdEngine, BinaryTransfersBothModes)
{
    Driver d;
    Login(d);
    if (HasFatalFailure())
        return;
    EnterFolder(d);
    for (int type : {kFtpPassive, kFtpActive}) {
        SCOPED_TRACE(type == kFtpPassive ? "passive" : "active");
        d.ftp->SetDataConnectionType(type);
        // An empty file opens and closes a data connection that carries nothing; 1 << 20 is
        // 1048576 bytes, which takes many writes and reads.
        for (size_t n : {size_t(0), size_t(1), size_t(1) << 20}) {
            SCOPED_TRACE(n);
            std::string bytes = RandomBytes(n, unsigned(n + type));
            std::string name = "file-" + std::to_string(n) + "-" + std::to_string(type) + ".bin";
            Upload(d, name, bytes);
            EXPECT_EQ(ReadFile(peer_->home() + "/" + folder_ + "/" + name), bytes);
            std::string back = Download(d, name);
            // Compared as a bool so that a failure prints the two sizes instead of a megabyte of
            // random bytes.
            EXPECT_TRUE(back == bytes) << back.size() << " bytes back of " << bytes.size();
        }
        // A transfer rescued by a second attempt would still deliver the right bytes, so the log
        // is checked as well.
        EXPECT_EQ(d.sink->LoggedContaining("Retrying the data connection"), false) << d.sink->LogText();
    }
    std::string bytes = RandomBytes(100000, 7);
    Upload(d, "resume.bin", bytes);
    // Of the 100000 bytes, the restart skips 65536 and the remaining 34464 must arrive. Random
    // contents make a wrong offset show up as a mismatch.
    std::string tail = Download(d, "resume.bin", "65536");
    EXPECT_TRUE(tail == bytes.substr(65536)) << tail.size();
    EXPECT_TRUE(d.sink->Logged(kFtpLogSent, "REST 65536"));

    twtest::ProcessResult curl = twtest::RunProcess(Curl("resume.bin"));
    EXPECT_EQ(curl.exitCode, 0) << curl.errors;
    EXPECT_TRUE(curl.output == bytes) << curl.output.size();
    // Under require_ssl_reuse every data connection above was accepted.
    EXPECT_EQ(peer_->Log().find("session reuse required"), std::string::npos) << peer_->Log();
}

// Over TLS an upload goes out as whole records, the rest of each write held
// for the next one or the close; every write is still answered with its
// whole length and the server gets every byte in order.
TEST_P(VsftpdEngine, UploadsInBlocksThatAreNoWholeRecordArriveWhole)
{
    Driver d;
    Login(d);
    if (HasFatalFailure())
        return;
    EnterFolder(d);
    struct Case {
        const char* name;
        size_t size;
        size_t block;
    };
    // Counted in TLS's largest record, 16384 bytes. The first case is one write a byte short of a
    // record. The second totals 98306 bytes, six records and 2 bytes left for the close. In the
    // third, the fourth write brings 20000 bytes together, enough for one record with 3616 over.
    // The last never fills a record, so all 40 bytes wait for the close.
    const Case cases[] = {
        {"one-short-write", 16383, 32767},
        {"tail-left-at-the-close", 32767 * 3 + 5, 32767},
        {"tails-joining-into-a-record", 5000 * 7, 5000},
        {"one-byte-writes", 40, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = RandomBytes(c.size, unsigned(c.size));
        std::string name = std::string(c.name) + ".bin";
        Upload(d, name, bytes, 0, c.block);
        EXPECT_TRUE(ReadFile(peer_->home() + "/" + folder_ + "/" + name) == bytes) << c.name;
    }
}

// Select sockets, each kept so the test can ask the data connection's
// options while a transfer is open.
class KeptSockets : public VUnknown<IFtpSocketProvider> {
public:
    // The list holds a reference of its own beside the pointer returned to the engine, so the test
    // can query a socket without owning the engine's. A null socket is passed on and not listed.
    ISocket* CreateDataSocket(ISocketSink*) override
    {
        VSelectSocket* socket = NewSelectSocket();
        if (socket)
            kept.push_back(AddRefPointer<ISocket>(socket));
        return socket;
    }
    void ReleaseSocket(ISocket*) override {}

    // In order of creation, so back() is the data connection opened last.
    std::vector<VUnknownPointer<ISocket>> kept;
};

// The size starts at -1, which no buffer can have, so a value that was never written stands out.
// GetOption takes the level last, unlike getsockopt.
int32_t ReceiveBuffer(ISocket* socket)
{
    int32_t size = -1;
    socklen_t length = sizeof size;
    EXPECT_EQ(socket->GetOption(SO_RCVBUF, &size, &length, SOL_SOCKET), 0u);
    return size;
}

// A configured receive size below the system's own would fix the data
// connection's window below it; it is left to the system, and only a larger
// one is set.
TEST_P(VsftpdEngine, TheDataConnectionsReceiveSizeIsNeverBelowTheSystems)
{
    // A socket that nobody has configured tells the system's default, which the later sizes are
    // measured against.
    int fresh = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fresh, 0);
    int32_t system = 0;
    socklen_t length = sizeof system;
    ASSERT_EQ(getsockopt(fresh, SOL_SOCKET, SO_RCVBUF, &system, &length), 0);
    close(fresh);

    // Declared before the driver and so destroyed after it, which keeps the provider alive for as
    // long as the driver may use it.
    VUnknownPointer<KeptSockets> sockets(new KeptSockets);
    Driver d(sockets);
    Login(d);
    if (HasFatalFailure())
        return;
    EnterFolder(d);
    std::string bytes = RandomBytes(1 << 20, 3);
    Upload(d, "sized.bin", bytes);
    struct Case {
        const char* name;
        uint32_t configured;
    } cases[] = {{"below", 4096}, {"twice the system's", uint32_t(system) * 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before OpenTransfer, since the data connection that is to take the size is created
        // there.
        d.ftp->SetBufferSize(c.configured, true);
        const ftptest::Call* opened =
            d.Do("TransferOpened", [&] { return d.ftp->OpenTransfer("sized.bin", 0, nullptr); });
        ASSERT_TRUE(opened && opened->status == 0) << d.sink->LogText();
        int32_t size = ReceiveBuffer(sockets->kept.back());
        // These are bounds and not equalities because Linux reports double the size that was set
        // and may cap the request. With a default of 131072, setting 4096 would read back as 8192
        // and fail the first check; asking for 262144 must read back above 131072.
        if (c.configured < uint32_t(system))
            EXPECT_GE(size, system);
        else
            EXPECT_GT(size, system);
        EXPECT_TRUE(d.ReadAll() == bytes);
        EXPECT_EQ(d.Status("TransferClosed", [&] { return d.ftp->CloseTransfer(); }), 0u) << d.sink->LogText();
    }
}

// Type A turns LF into CR LF on the wire, and vsftpd stores what it gets.
TEST_P(VsftpdEngine, AsciiUploadSendsCrLf)
{
    Driver d;
    Login(d);
    if (HasFatalFailure())
        return;
    EnterFolder(d);
    // Three LFs become three CR LF pairs, so 14 bytes are stored as 17. The blank line shows that
    // two LFs in a row are each converted.
    Upload(d, "text.txt", "one\ntwo\n\nthree", kFtpAscii);
    EXPECT_EQ(ReadFile(peer_->home() + "/" + folder_ + "/text.txt"), "one\r\ntwo\r\n\r\nthree");
    EXPECT_TRUE(d.sink->Logged(kFtpLogSent, "TYPE A"));
}

// Listings of a folder holding a name with a blank, and of that name: the
// name goes out as it is and lists what the folder holds (a "?" for the
// blank is a pattern to vsftpd, which lists the folder's own entry).
TEST_P(VsftpdEngine, ListsNameWithBlank)
{
    Driver d;
    Login(d);
    if (HasFatalFailure())
        return;
    EnterFolder(d);
    ASSERT_EQ(d.Status("MakeDirectory", [&] { return d.ftp->MakeDirectory("sub dir"); }), 0u);
    std::vector<std::string> put = Curl("sub%20dir/inside.txt");
    std::string source = peer_->dir().Write("inside.txt", "abc");
    // Inserted right after the program name, -T turns curl's download command into an upload of
    // the source file to the same URL.
    put.insert(put.begin() + 1, {"-T", source});
    twtest::ProcessResult curl = twtest::RunProcess(put);
    ASSERT_EQ(curl.exitCode, 0) << curl.errors;

    // Each ending starts with the blank that precedes the name in a long listing. It keeps " ."
    // from matching the ".." line, whose last two characters are both dots.
    struct Case {
        const char* path;
        const char* sent;
        std::vector<std::string> ends;
    };
    const Case cases[] = {
        {nullptr, "LIST -al", {" sub dir", " .", " .."}},
        {"sub dir", "LIST -al sub dir", {" inside.txt", " .", " .."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        // Counted before List is called, so that a completion arriving early is still noticed and
        // one from the previous case is not taken for this one.
        size_t before = d.sink->Count("ListingComplete");
        ASSERT_EQ(d.Status("ListingOpened", [&] { return d.ftp->List(kFtpListAll | kFtpListLong, c.path); }), 0u)
            << d.sink->LogText();
        ASSERT_TRUE(twtest::PumpUntil([&] { return d.sink->Count("ListingComplete") > before; }, 15000))
            << d.sink->LogText();
        EXPECT_EQ(d.sink->Last("ListingComplete")->status, 0u);
        EXPECT_TRUE(d.sink->Logged(kFtpLogSent, c.sent));
        std::vector<std::string> lines = d.Lines();
        EXPECT_EQ(lines.size(), c.ends.size()) << ::testing::PrintToString(lines);
        for (const std::string& end : c.ends) {
            bool found = false;
            // The line must be longer than the ending, which also keeps the unsigned subtraction
            // from wrapping on short lines.
            for (const std::string& line : lines)
                found = found || (line.size() > end.size() && line.compare(line.size() - end.size(), end.size(), end) == 0);
            EXPECT_TRUE(found) << end << " in " << ::testing::PrintToString(lines);
        }
        // Lines() has drained the listing, so one more request must report the end. machine starts
        // as true so that the false expected below can only come from the call.
        std::string line;
        bool machine = true, utf8 = false;
        EXPECT_EQ(d.ftp->NextListingLine(line, machine, utf8), kFtpNoMoreLines);
        EXPECT_FALSE(machine);
    }
}

// The mode's name becomes the last part of each test's name, and from there part of its folder's
// name.
INSTANTIATE_TEST_SUITE_P(Modes, VsftpdEngine,
                         ::testing::Values(FtpsMode::kNone, FtpsMode::kExplicit, FtpsMode::kImplicit),
                         [](const ::testing::TestParamInfo<FtpsMode>& info) { return twtest::FtpsModeName(info.param); });

// Certificate checks on the explicit-TLS server: its self-signed
// certificate is refused, passes once trusted, and passes unchecked.
class VsftpdCertificates : public ::testing::Test {
protected:
    void SetUp() override
    {
        TW_START_PEER_OR_SKIP(peer_);
        ftptest::StartRuntime();
    }
    // The roots path is set outside any driver and would outlast the test, while the temporary
    // folder it points to is gone by now.
    void TearDown() override { SetTrustedRootsPath(nullptr); }

    // Each call uses a fresh driver, so no connection or setting carries over from the previous
    // check. No login is needed, as the certificate is judged before Connected is reported. A call
    // that never came gives 0xFFFFFFFF, which cannot pass for success.
    uint32_t ConnectStatus(bool noVerify, const char* host = "127.0.0.1")
    {
        Driver d;
        EXPECT_TRUE(d.ftp->Initialize(kFtpTlsExplicit, nullptr, noVerify, false, false, false));
        const ftptest::Call* c =
            d.Do("Connected", [&] { return d.ftp->Connect(host, uint16_t(peer_.port()), false); });
        return c ? c->status : 0xFFFFFFFFu;
    }

    twtest::VsftpdPeer peer_{FtpsMode::kExplicit};
};

TEST_F(VsftpdCertificates, VerificationDecidesTheConnection)
{
    twtest::TempDir roots;
    // The new folder holds no certificates yet, so nothing vouches for the server and the
    // connection must be refused.
    SetTrustedRootsPath(roots.path().c_str());
    EXPECT_EQ(ConnectStatus(false), kFtpCertificateRejected);
    std::string why;
    ASSERT_TRUE(peer_.MakeTrustedRoots(roots.path() + "/trusted", why)) << why;
    SetTrustedRootsPath((roots.path() + "/trusted").c_str());
    EXPECT_EQ(ConnectStatus(false), 0u);
    // A certificate lists IP addresses and host names as separate kinds of entry, so the name is
    // tried as well as the default address.
    EXPECT_EQ(ConnectStatus(false, "localhost"), 0u);
    // Back to the folder that led to the refusal above. The trusted roots sit in its subfolder, so
    // success here has to come from noVerify.
    SetTrustedRootsPath(roots.path().c_str());
    EXPECT_EQ(ConnectStatus(true), 0u);
}

}  // namespace
