// The client certificate a server insists on, from the PKCS#12 file the
// global options name: a current one (AES) and an old one (RC2, as
// `openssl pkcs12 -legacy` and older tools write). The old one needs
// OpenSSL's legacy module, which links the shared libcrypto; in the release
// build the tool has OpenSSL linked statically, so the module brings a
// second copy of it into the process.
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "remote_site.h"
#include "support/case_names.h"
#include "support/process.h"
#include "support/tls_server_peer.h"
#include "tool_runs.h"

namespace {

struct BundleCase {
    const char* name;
    const char* encryption;   // of the certificate, as `openssl pkcs12 -info` names it
    std::vector<std::string> exportArgs;
};

void PrintTo(const BundleCase& c, std::ostream* out)
{
    *out << c.encryption;
}

class ClientCertificate : public ::testing::TestWithParam<BundleCase> {};

TEST_P(ClientCertificate, LogsInAndDownloads)
{
    twtest::TestCertificates certs;
    ASSERT_TRUE(certs.MakeSigned("client", "/CN=prtgcl-client", "")) << certs.why();
    const std::string bundle = certs.folder() + "/client.p12";
    ASSERT_TRUE(certs.ExportPkcs12("client", bundle, "", GetParam().exportArgs)) << certs.why();
    // The bundle is of the kind the row names.
    std::string info = twtest::RunProcess({"openssl", "pkcs12", "-info", "-noout", "-nomacver", "-passin", "pass:",
                                           "-legacy", "-in", bundle})
                           .errors;
    ASSERT_NE(info.find(GetParam().encryption), std::string::npos) << info;

    prtgcltest::RemoteSite site(prtgcltest::kFtpes);
    site.vsftpd()->RequireClientCertificate(certs.CaCert());
    TW_START_PEER_OR_SKIP(site.peer());
    std::string why;
    if (!site.Prepare(why))
        TW_SKIP_WITHOUT_PEER(why);
    std::ofstream(site.config() + "/Global.ini", std::ios::app) << "S:\"Certificate Path\"=" << bundle << "\n";
    site.MakeFile("a.txt", "a\n");

    std::vector<std::string> words = site.Login();
    words.insert(words.end(), {site.Url(site.base() + "/a.txt"), site.local().path()});
    twtest::ProcessResult run = prtgcltest::RunDetached(words, std::string(), site.Env());
    EXPECT_EQ(run.exitCode, 0) << run.output << run.errors << site.peer().Log();
    EXPECT_EQ(twtest::ReadFileContents(site.local().File("a.txt")), "a\n");
}

INSTANTIATE_TEST_SUITE_P(Bundles, ClientCertificate,
                         ::testing::Values(BundleCase{"Aes", "AES-256-CBC", {}},
                                           BundleCase{"LegacyRc2", "pbeWithSHA1And40BitRC2-CBC", {"-legacy"}}),
                         twtest::NameOfCase());

}  // namespace
