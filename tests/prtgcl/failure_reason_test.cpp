// Failures of the console tool that a user meets first, each of which must
// say why: a login refused or a question /NoPrompt does not let it ask, a
// server certificate that is not trusted (and how trusting it works), a
// configuration folder that is missing or cannot be made, a server that
// breaks the protocol.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "remote_site.h"
#include "support/agent_peer.h"
#include "support/case_names.h"
#include "support/peer.h"
#include "support/process.h"
#include "support/socat_peer.h"
#include "support/temp_dir.h"
#include "support/tls_server_peer.h"
#include "tool_runs.h"

namespace {

using prtgcltest::CountOf;
using prtgcltest::RemoteSite;
using prtgcltest::RunDetached;

std::string TrustedRoots(const RemoteSite& site)
{
    return site.config() + "/TrustedRootCertificates";
}

int ModeOf(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// As `openssl x509 -fingerprint -sha256` shows it: "AB:CD:...".
std::string Sha256Fingerprint(const std::string& certPath)
{
    std::string line =
        twtest::RunProcess({"openssl", "x509", "-noout", "-fingerprint", "-sha256", "-in", certPath}).output;
    std::string value = line.substr(line.find('=') + 1);
    return value.substr(0, value.find('\n'));
}

// The server's certificate, and whether the client's folder trusts it.
enum class Certificate { kSelfSigned, kExpired, kWrongHost, kUnknownAuthority, kTrustedAfterRehash };

struct CertificateCase {
    const char* name;
    Certificate certificate;
    twtest::FtpsMode mode;
    const char* reason;  // the library's; empty when the login works
    const char* subject;
};

void PrintTo(const CertificateCase& c, std::ostream* out)
{
    *out << c.name;
}

class UntrustedCertificate : public ::testing::TestWithParam<CertificateCase> {
protected:
    // The certificate of the row, made by openssl; the folder of trusted
    // roots holds the test CA (and for the last row the server's own).
    bool MakeCertificate(std::string& cert, std::string& key, std::string& why)
    {
        const std::string here = "DNS:localhost,IP:127.0.0.1";
        bool made = false;
        switch (GetParam().certificate) {
        case Certificate::kSelfSigned:
        case Certificate::kTrustedAfterRehash:
            made = certs_.MakeSelfSigned("server", "/CN=localhost", here);
            break;
        case Certificate::kExpired:
            made = certs_.MakeSigned("server", "/CN=localhost", here, -1);
            break;
        case Certificate::kWrongHost:
            made = certs_.MakeSigned("server", "/CN=elsewhere.example", "DNS:elsewhere.example");
            break;
        case Certificate::kUnknownAuthority:
            made = otherCa_.MakeSigned("server", "/CN=localhost", here);
            cert = otherCa_.Cert("server");
            key = otherCa_.Key("server");
            why = otherCa_.why();
            return made;
        }
        cert = certs_.Cert("server");
        key = certs_.Key("server");
        why = certs_.why();
        return made;
    }

    twtest::TestCertificates certs_;
    twtest::TestCertificates otherCa_;
};

TEST_P(UntrustedCertificate, IsRefusedOnceWithItsReasonSubjectAndFingerprint)
{
    const CertificateCase& row = GetParam();
    RemoteSite site(row.mode == twtest::FtpsMode::kExplicit ? prtgcltest::kFtpes : prtgcltest::kFtps);
    std::string cert, key, why;
    ASSERT_TRUE(MakeCertificate(cert, key, why)) << why;
    site.vsftpd()->UseCertificate(cert, key);
    TW_START_PEER_OR_SKIP(site.peer());
    if (!site.Prepare(why))
        TW_SKIP_WITHOUT_PEER(why);
    // What the site trusted is replaced by the test CA alone.
    twtest::RunProcess({"rm", "-rf", TrustedRoots(site)});
    ASSERT_TRUE(certs_.MakeTrustedRoots(TrustedRoots(site))) << certs_.why();
    if (row.certificate == Certificate::kTrustedAfterRehash) {
        // What the README tells a user to do.
        ASSERT_EQ(twtest::RunProcess({"cp", cert, TrustedRoots(site) + "/server.pem"}).exitCode, 0);
        ASSERT_EQ(twtest::RunProcess({"openssl", "rehash", TrustedRoots(site)}).exitCode, 0);
    }
    site.MakeFile("a.txt", "a\n");

    // Reconnects allowed: a refused certificate must not use them.
    twtest::ProcessResult run =
        RunDetached({"/F", site.config(), "/RetryCount", "3", "/RetryDelay", "1", "/Password", site.password(),
                     site.Url(site.base() + "/a.txt"), site.local().path()},
                    std::string(), site.Env());
    if (*row.reason == '\0') {
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(twtest::ReadFileContents(site.local().File("a.txt")), "a\n");
        return;
    }
    EXPECT_EQ(run.exitCode, 66) << run.output;
    EXPECT_NE(run.output.find("The certificate of 127.0.0.1 could not be verified: " + std::string(row.reason) +
                              "; subject " + row.subject + ", SHA-256 fingerprint " + Sha256Fingerprint(cert) + "."),
              std::string::npos)
        << run.output;
    const char* untrusted = "The certificate chain was issued by an authority that is not trusted.";
    const char* status = row.certificate == Certificate::kWrongHost ? "The target principal name is incorrect."
                         : row.certificate == Certificate::kExpired ? "The certificate has expired or is not yet valid."
                                                                    : untrusted;
    EXPECT_NE(run.output.find(status), std::string::npos) << run.output;
    // A certificate from the trusted authority is not said to come from another.
    if (row.certificate == Certificate::kExpired) {
        EXPECT_EQ(run.output.find(untrusted), std::string::npos) << run.output;
    }
    EXPECT_EQ(CountOf(run.output, "Connecting to 127.0.0.1"), 1u) << run.output;
}

const CertificateCase kCertificateCases[] = {
    {"self_signed_explicit", Certificate::kSelfSigned, twtest::FtpsMode::kExplicit, "self-signed certificate",
     "/CN=localhost"},
    {"self_signed_implicit", Certificate::kSelfSigned, twtest::FtpsMode::kImplicit, "self-signed certificate",
     "/CN=localhost"},
    {"expired_explicit", Certificate::kExpired, twtest::FtpsMode::kExplicit, "certificate has expired",
     "/CN=localhost"},
    {"wrong_host_explicit", Certificate::kWrongHost, twtest::FtpsMode::kExplicit, "IP address mismatch",
     "/CN=elsewhere.example"},
    {"wrong_host_implicit", Certificate::kWrongHost, twtest::FtpsMode::kImplicit, "IP address mismatch",
     "/CN=elsewhere.example"},
    {"unknown_authority_explicit", Certificate::kUnknownAuthority, twtest::FtpsMode::kExplicit,
     "unable to get local issuer certificate", "/CN=localhost"},
    {"trusted_after_rehash_explicit", Certificate::kTrustedAfterRehash, twtest::FtpsMode::kExplicit, "", ""},
    {"trusted_after_rehash_implicit", Certificate::kTrustedAfterRehash, twtest::FtpsMode::kImplicit, "", ""},
};

INSTANTIATE_TEST_SUITE_P(Prtgcl, UntrustedCertificate, ::testing::ValuesIn(kCertificateCases),
                         twtest::NameOfCase());

// A fresh configuration folder (no trusted roots yet) gets its folder of
// trusted roots, private, and the server's certificate is refused for
// what it is, not for a missing folder.
TEST(FreshConfigurationFolder, MakesTheTrustedRootsFolderAndRefusesTheCertificateForItsReason)
{
    RemoteSite site(prtgcltest::kFtpes);
    TW_START_PEER_OR_SKIP(site.peer());
    std::string why;
    if (!site.Prepare(why))
        TW_SKIP_WITHOUT_PEER(why);
    twtest::RunProcess({"rm", "-rf", TrustedRoots(site)});
    twtest::ProcessResult run = RunDetached(
        {"/F", site.config(), "/RetryCount", "0", "/Password", site.password(), "/List", site.Url(site.base())},
        std::string(), site.Env());
    EXPECT_EQ(run.exitCode, 66) << run.output;
    EXPECT_NE(run.output.find("could not be verified: self-signed certificate; subject /CN=localhost"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(ModeOf(TrustedRoots(site)), 0700);
}

struct FolderCase {
    const char* name;
    const char* folder;  // under the test's folder
    bool made;
    const char* message;  // when it cannot be made
};

void PrintTo(const FolderCase& c, std::ostream* out)
{
    *out << c.name;
}

class ConfigurationFolderOption : public ::testing::TestWithParam<FolderCase> {};

// /F naming a folder that does not exist makes it (and its parents) as the
// default folder is made; one that cannot be made is named with the reason.
TEST_P(ConfigurationFolderOption, MakesAMissingFolderOrNamesItWithTheReason)
{
    const FolderCase& row = GetParam();
    twtest::TempDir dir("prtgcl-folder");
    std::ofstream(dir.File("file")) << "not a folder\n";
    const std::string folder = dir.path() + "/" + row.folder;
    // Nothing listens on port 1: what matters happens before any connection.
    // The folder is new: the first start's passphrase question is answered
    // with an empty pair (no passphrase).
    twtest::ProcessResult run = RunDetached({"/F", folder, "/RetryCount", "0", "/List", "sftp://user@127.0.0.1:1/"},
                                            "\n\n", {{"HOME", dir.path()}});
    if (row.made) {
        EXPECT_EQ(ModeOf(folder), 0700) << run.output;
        EXPECT_EQ(ModeOf(folder + "/TrustedRootCertificates"), 0700) << run.output;
        EXPECT_NE(run.output.find("Connection refused"), std::string::npos) << run.output;
        return;
    }
    EXPECT_EQ(run.exitCode, 28) << run.output;
    EXPECT_NE(run.output.find("The configuration folder " + folder + " cannot be used: " + row.message),
              std::string::npos)
        << run.output;
}

const FolderCase kFolderCases[] = {
    {"missing", "cfg", true, ""},
    {"missing_with_parents", "new/deeper/cfg", true, ""},
    {"under_a_file", "file/cfg", false, "Not a directory"},
    {"a_file", "file", false, "Not a directory"},
};

INSTANTIATE_TEST_SUITE_P(Prtgcl, ConfigurationFolderOption, ::testing::ValuesIn(kFolderCases),
                         twtest::NameOfCase());

// A login that cannot go on, with and without /NoPrompt, and without a
// terminal: the reason is printed in every mode, and under /NoPrompt also
// the question that could not be asked.
struct LoginCase {
    const char* name;
    bool rightPassword;
    bool givePassword;
    bool acceptHostKeys;
    bool changedKey;  // another key saved for the server before the run
    bool noPrompt;
    const char* reason;
    const char* question;  // the question not asked; empty without /NoPrompt
    const char* last;      // the last line that is not a log line, when it matters
    bool keyboardOnly;     // sshd offers keyboard-interactive and no password method
};

void PrintTo(const LoginCase& c, std::ostream* out)
{
    *out << c.name;
}

const char kPasswordRefused[] = "Password authentication failed.";
const char kNewKey[] = "does not contain an entry for the hostname 127.0.0.1";
const char kChangedKey[] = "is different from the host key";
const char kKeyQuestion[] = "Accept & [S]ave, Accept [O]nce, [C]ancel?";

// The last line of a run's output that is not a log line.
std::string LastMessageLine(const std::string& output)
{
    std::string last;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        const std::string line = output.substr(start, end - start);
        const bool logged = line.size() > 20 && line[4] == '-' && line[7] == '-' && line[10] == ' ';
        if (!line.empty() && !logged)
            last = line;
        start = end + 1;
    }
    return last;
}

// The cases of a table against sshd.
template <class Case>
class SftpSiteTest : public ::testing::TestWithParam<Case> {
protected:
    explicit SftpSiteTest(const twtest::SshdOptions& options = twtest::SshdOptions()) : site(prtgcltest::kSftp, options)
    {
    }
    void SetUp() override
    {
        TW_START_PEER_OR_SKIP(site.peer());
        std::string why;
        if (!site.Prepare(why))
            TW_SKIP_WITHOUT_PEER(why);
    }

    RemoteSite site;
};

twtest::SshdOptions KeyboardInteractiveOnly()
{
    twtest::SshdOptions options;
    options.options = {"PasswordAuthentication=no"};
    return options;
}

class RefusedLogin : public SftpSiteTest<LoginCase> {
protected:
    RefusedLogin() : SftpSiteTest(GetParam().keyboardOnly ? KeyboardInteractiveOnly() : twtest::SshdOptions()) {}
};

TEST_P(RefusedLogin, SaysWhyAndWhichQuestionWasNotAsked)
{
    const LoginCase& row = GetParam();
    if (row.changedKey) {
        // The server's key saved by a first run, then replaced by another.
        std::vector<std::string> first = site.Login();
        first.insert(first.end(), {"/List", site.Url(site.base())});
        ASSERT_EQ(RunDetached(first, std::string(), site.Env()).exitCode, 0);
        const std::string saved =
            site.config() + "/KnownHosts/127.0.0.1_127.0.0.1_" + std::to_string(site.peer().port()) + ".pub";
        ASSERT_NE(twtest::ReadFileContents(saved), "");
        twtest::TempDir keys("prtgcl-other-key");
        ASSERT_EQ(twtest::RunProcess({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", keys.File("other")}).exitCode,
                  0);
        std::ofstream(saved) << twtest::RunProcess({"ssh-keygen", "-e", "-f", keys.File("other.pub")}).output;
    }
    std::vector<std::string> words = {"/F", site.config(), "/RetryCount", "0"};
    if (row.givePassword)
        words.insert(words.end(), {"/Password", row.rightPassword ? site.password() : "not-" + site.password()});
    if (row.acceptHostKeys)
        words.push_back("/AcceptHostKeys");
    if (row.noPrompt)
        words.push_back("/NoPrompt");
    const std::string log = site.local().File("run.log");
    words.insert(words.end(), {"/Log", log, "/List", site.Url(site.base())});
    // No terminal: what a prompt would read ends at once.
    twtest::ProcessResult run = RunDetached(words, std::string(), site.Env());
    EXPECT_EQ(run.exitCode, 66) << run.output;
    EXPECT_NE(run.output.find(row.reason), std::string::npos) << run.output;
    if (*row.question != '\0') {
        const std::string unasked = std::string("/NoPrompt: the question \"") + row.question + "\" could not be asked.";
        EXPECT_NE(run.output.find(unasked), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("the question \"\""), std::string::npos) << run.output;
        // Scripted runs are read from their log file.
        const std::string logged = twtest::ReadFileContents(log);
        EXPECT_NE(logged.find(row.reason), std::string::npos) << logged;
        EXPECT_NE(logged.find(unasked), std::string::npos) << logged;
    }
    // The URL names the user: a refusal never turns into a question for another one.
    EXPECT_EQ(run.output.find("Username:"), std::string::npos) << run.output;
    if (*row.last != '\0') {
        EXPECT_EQ(LastMessageLine(run.output), row.last) << run.output;
    }
}

const char kVerify[] = "Please verify that the username and password are correct.";
const char kKeyboardRefused[] = "Keyboard-interactive authentication with the SSH2 server failed.";

const LoginCase kLoginCases[] = {
    {"wrong_password", false, true, true, false, false, kPasswordRefused, "", "", false},
    // The refusal is the reason: no question is left over to name.
    {"wrong_password_no_prompt", false, true, true, false, true, kPasswordRefused, "", kVerify, false},
    {"password_needed_no_prompt", false, false, true, false, true, "", "Password:", "", false},
    {"unknown_host_key_no_prompt", true, true, false, false, true, kNewKey, kKeyQuestion, "", false},
    {"changed_host_key_no_prompt", true, true, true, true, true, kChangedKey, kKeyQuestion, "", false},
    {"keyboard_wrong_password", false, true, true, false, false, kKeyboardRefused, "", "", true},
    {"keyboard_wrong_password_no_prompt", false, true, true, false, true, kKeyboardRefused, "", kKeyboardRefused,
     true},
};

INSTANTIATE_TEST_SUITE_P(Prtgcl, RefusedLogin, ::testing::ValuesIn(kLoginCases), twtest::NameOfCase());

// The questions of a transfer that /NoPrompt refuses: the file is skipped
// and the run says which question it could not ask.
struct TransferQuestionCase {
    const char* name;
    std::vector<std::string> options;
    const char* file;
    const char* question;
};

void PrintTo(const TransferQuestionCase& c, std::ostream* out)
{
    *out << c.name;
}

class RefusedTransferQuestion : public SftpSiteTest<TransferQuestionCase> {};

TEST_P(RefusedTransferQuestion, NamesTheQuestion)
{
    const TransferQuestionCase& row = GetParam();
    site.MakeFile(row.file, "remote\n");
    std::ofstream(site.local().File(row.file)) << "local\n";
    std::vector<std::string> words = site.Login();
    words.insert(words.end(), row.options.begin(), row.options.end());
    words.insert(words.end(), {"/NoPrompt", site.Url(site.base() + "/" + row.file), site.local().path()});
    twtest::ProcessResult run = RunDetached(words, std::string(), site.Env());
    EXPECT_NE(run.exitCode, 0) << run.output;
    std::string question = row.question;
    const size_t local = question.find("{local}");
    if (local != std::string::npos)
        question.replace(local, 7, site.local().File(row.file));
    EXPECT_NE(run.output.find("/NoPrompt: the question \"" + question + "\" could not be asked."), std::string::npos)
        << run.output;
    EXPECT_EQ(twtest::ReadFileContents(site.local().File(row.file)), "local\n");
}

const TransferQuestionCase kTransferQuestionCases[] = {
    {"overwrite", {"/Overwrite", "prompt"}, "kept.txt", "Overwrite {local} ([Y]es, [N]o, [R]esume)?"},
    {"default_type", {"/DefaultType", "prompt", "/Overwrite", "always"}, "typeless.zq9",
     "Choose a transfer type for typeless.zq9:"},
};

INSTANTIATE_TEST_SUITE_P(Prtgcl, RefusedTransferQuestion, ::testing::ValuesIn(kTransferQuestionCases),
                         twtest::NameOfCase());

// ssh-agent with a key, SSH_AUTH_SOCK set, no /I and no password: "Try
// All Agent Keys" is on by default, so the agent's keys are tried before a
// password nobody gave is asked for; a refused agent key leaves the
// password question, which /NoPrompt names.
struct AgentCase {
    const char* name;
    bool acceptedKey;  // the agent holds the key sshd accepts, else another
    int status;
    const char* output;
};

void PrintTo(const AgentCase& c, std::ostream* out)
{
    *out << c.name;
}

class AgentKeys : public SftpSiteTest<AgentCase> {};

TEST_P(AgentKeys, AreTriedBeforeAnUnknownPassword)
{
    const AgentCase& row = GetParam();
    twtest::AgentPeer agent;
    TW_START_PEER_OR_SKIP(agent);
    twtest::TempDir keys("prtgcl-agent-key");
    std::string key = site.sshd()->clientKeyPath();
    if (!row.acceptedKey) {
        key = keys.File("other");
        ASSERT_EQ(twtest::RunProcess({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key}).exitCode, 0);
    }
    ASSERT_TRUE(agent.Add(key)) << agent.List();
    std::map<std::string, std::string> env = site.Env();
    env["SSH_AUTH_SOCK"] = agent.socketPath();
    site.MakeFile("a.txt", "agent\n");
    twtest::ProcessResult run = RunDetached({"/F", site.config(), "/RetryCount", "0", "/AcceptHostKeys", "/NoPrompt",
                                             site.Url(site.base() + "/a.txt"), site.local().path()},
                                            std::string(), env);
    EXPECT_EQ(run.exitCode, row.status) << run.output;
    EXPECT_NE(run.output.find(row.output), std::string::npos) << run.output;
    EXPECT_EQ(twtest::ReadFileContents(site.local().File("a.txt")), row.status == 0 ? "agent\n" : "");
}

const AgentCase kAgentCases[] = {
    {"accepted_key", true, 0, "Transferred 1 files successfully."},
    {"refused_key", false, 66, "/NoPrompt: the question \"Password:\" could not be asked."},
};

INSTANTIATE_TEST_SUITE_P(Prtgcl, AgentKeys, ::testing::ValuesIn(kAgentCases), twtest::NameOfCase());

// A server that breaks the protocol in one way: the run names that way,
// not a lost connection or a fault of its own.
struct BrokenServerCase {
    const char* name;
    const char* fault;  // of tests/filesystems/scripted_sftp_server.py
    const char* reason;
    const char* wrong;   // what the run used to say instead
    int exitCode;
};

void PrintTo(const BrokenServerCase& c, std::ostream* out)
{
    *out << c.name;
}

twtest::SshdOptions BrokenServerOptions(const BrokenServerCase& c)
{
    twtest::SshdOptions options;
    options.subsystems = {{"sftp", twtest::ScriptedSftpServerCommand(std::string("--fault ") + c.fault)}};
    return options;
}

class BrokenServer : public SftpSiteTest<BrokenServerCase> {
protected:
    BrokenServer() : SftpSiteTest(BrokenServerOptions(GetParam())) {}
};

TEST_P(BrokenServer, NamesWhatItDid)
{
    const BrokenServerCase& row = GetParam();
    site.MakeFile("x.bin", std::string(100000, 'x'));
    std::vector<std::string> words = site.Login();
    words.insert(words.end(), {site.Url(site.base() + "/x.bin"), site.local().path() + "/"});
    twtest::ProcessResult run = RunDetached(words, std::string(), site.Env());
    EXPECT_EQ(run.exitCode, row.exitCode) << run.output;
    EXPECT_NE(run.output.find(row.reason), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find(row.wrong), std::string::npos) << run.output;
}

const BrokenServerCase kBrokenServerCases[] = {
    {"read_answered_with_more_than_asked", "long-read",
     "SUMMARY: x.bin: An error occurred attempting to read the transfer file (0xe10c0021): The server sent more "
     "data than was asked for.",
     "was lost", 28},
    {"sixty_megabyte_packet", "huge-read", "The server sent an SFTP packet of 62914569 bytes",
     "Invalid SFTP request ID", 28},
};

INSTANTIATE_TEST_SUITE_P(Prtgcl, BrokenServer, ::testing::ValuesIn(kBrokenServerCases), twtest::NameOfCase());

// A packet larger than any the client takes (a banner of 10 MiB, say; sshd
// gives up on a banner that big, so a scripted server sends one in the clear
// before the key exchange): its size is named, not the encryption.
TEST(OversizedSshPacket, IsNamedWithItsSize)
{
    twtest::SocatPeer server(twtest::SocatPeer::Mode::Exec);
    // "SSH-2.0-scripted\r\n", then the head of a packet of 10 MiB - 4 bytes
    // with 4 bytes of padding, well formed but for its size.
    server.SetScript("send 5353482d322e302d73637269707465640d0a\nsend 009ffffc04140000\nsleep 3000\n");
    TW_START_PEER_OR_SKIP(server);
    twtest::TempDir dir("prtgcl");
    mkdir(dir.File("cfg").c_str(), 0700);
    twtest::ProcessResult run =
        RunDetached({"/F", dir.File("cfg"), "/RetryCount", "0", "/Password", "pw", "/List",
                     "sftp://u@127.0.0.1:" + std::to_string(server.port()) + "/"},
                    std::string(), {{"HOME", dir.path()}});
    EXPECT_NE(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Received a packet of 10485756 bytes, more than the "), std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("Invalid packet header"), std::string::npos) << run.output;
}

}  // namespace
