// Certificates: PKCS#12 files made by `openssl pkcs12 -export`, companion
// ".crt"/".cer" files, and the fields read back compared with what the
// openssl tool prints for the same certificate.
#include <gtest/gtest.h>

#include <openssl/x509.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "net/certificate.h"
#include "support/process.h"
#include "support/tls_server_peer.h"
#include "support/peer.h"

namespace {

// The literal is split before "al" because a hex escape takes every hex digit that follows it, so
// the "a" would otherwise join \xa9. InfoMatchesTheOpensslTool repeats these values and has to
// change with them.
const char kSubject[] =
    "/CN=Test User/O=Tarnwick Tests/OU=QA/C=CA/L=Montr\xc3\xa9" "al/ST=Quebec/emailAddress=user@tarnwick.example";

// The lambda takes an unsigned char because toupper is undefined for the negative values a plain
// char can hold.
std::string Upper(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(toupper(c)); });
    return s;
}

// What `openssl x509 -noout -<option>` prints after "name=".
std::string X509Field(const std::string& cert, const std::string& option)
{
    twtest::ProcessResult r = twtest::RunProcess({"openssl", "x509", "-in", cert, "-noout", "-" + option});
    std::string out = r.output;
    // Only the first "=" splits, so "serial=00" gives "00" and a value with a further "=" keeps
    // it. Output without one is returned whole.
    size_t eq = out.find('=');
    out = eq == std::string::npos ? out : out.substr(eq + 1);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// One set of certificates, made before the first test, serves the whole suite. The tests also
// write their own files into that folder, so names must stay distinct across tests: a stray
// "x.crt" beside another test's "x.p12" would be loaded as its companion.
class CertificateTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        certs_ = new twtest::TestCertificates;
        // The chain stops at the first certificate that cannot be made, so why() is read right
        // after the failing step. "client" and "other" are signed, "bare" is self-signed.
        ok_ = certs_->MakeSigned("client", kSubject, "") && certs_->MakeSigned("other", "/CN=Other Name", "") &&
              certs_->MakeSelfSigned("bare", "/CN=bare", "");
        if (!ok_)
            why_ = certs_->why();
    }
    static void TearDownTestSuite()
    {
        delete certs_;
        certs_ = nullptr;
    }
    void SetUp() override
    {
        if (!ok_)
            TW_SKIP_WITHOUT_PEER("openssl could not make the certificates: " << why_);
    }
    static std::string Path(const std::string& name) { return certs_->folder() + "/" + name; }
    // Exports a certificate of the suite into the shared folder. The reason for a failure is
    // recorded here, and the returned bool lets the caller stop with ASSERT_TRUE, which cannot be
    // used in a function that returns a value.
    static bool Pkcs12(const std::string& cert, const std::string& file, const std::string& password = "",
                       const std::vector<std::string>& extra = {})
    {
        bool made = certs_->ExportPkcs12(cert, Path(file), password, extra);
        EXPECT_TRUE(made) << certs_->why();
        return made;
    }

    // Static because SetUpTestSuite runs before any fixture object exists, and gtest makes a new
    // object for each test.
    static twtest::TestCertificates* certs_;
    static bool ok_;
    static std::string why_;
};

twtest::TestCertificates* CertificateTest::certs_ = nullptr;
bool CertificateTest::ok_ = false;
std::string CertificateTest::why_;

// Each row checks the status code, the exact message, the certificate held and its private key.
// The companions hold certificates other than "client", so the common name shows whether a
// companion replaced the one in the PKCS#12 file.
TEST_F(CertificateTest, LoadsPkcs12FilesWithOptionalCompanion)
{
    ASSERT_TRUE(Pkcs12("client", "plain.p12"));
    // With -legacy openssl encrypts the file with older algorithms, which OpenSSL 3 keeps in a
    // separate provider. The loader has to read these as well as the default form.
    ASSERT_TRUE(Pkcs12("client", "legacy.p12", "", {"-legacy"}));
    ASSERT_TRUE(Pkcs12("client", "locked.p12", "s3cret"));
    ASSERT_TRUE(Pkcs12("client", "pem.PFX"));
    twtest::RunProcess({"cp", certs_->Cert("other"), Path("pem.crt")});
    ASSERT_TRUE(Pkcs12("client", "der.p12"));
    twtest::RunProcess({"openssl", "x509", "-in", certs_->Cert("other"), "-outform", "DER", "-out", Path("der.cer")});
    ASSERT_TRUE(Pkcs12("client", "both.pfx"));
    twtest::RunProcess({"cp", certs_->Cert("other"), Path("both.crt")});
    // The two companions of "both" have different subjects, "Other Name" in the .crt and "Third"
    // in the .cer, so the common name tells which one was used.
    certs_->MakeSelfSigned("third", "/CN=Third", "");
    twtest::RunProcess({"cp", certs_->Cert("third"), Path("both.cer")});

    struct Case {
        const char* file;
        const char* password;
        uint32_t code;
        const char* companion;     // expected companion, or null
        const char* commonName;    // of the certificate held afterwards
    } cases[] = {
        {"plain.p12", "", kStatusCertificateLoaded, nullptr, "Test User"},
        {"legacy.p12", "", kStatusCertificateLoaded, nullptr, "Test User"},
        {"locked.p12", "s3cret", kStatusCertificateLoaded, nullptr, "Test User"},
        {"pem.PFX", "", kStatusCertificateCompanion, "pem.crt", "Other Name"},
        {"der.p12", "", kStatusCertificateCompanion, "der.cer", "Other Name"},
        // ".crt" is looked for before ".cer".
        {"both.pfx", "", kStatusCertificateCompanion, "both.crt", "Other Name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        VUnknownPointer<VCertificate> certificate;
        VReportMessageParams status;
        ASSERT_TRUE(LoadCertificateFile(Path(c.file).c_str(), c.password, certificate.Receive(), &status)) << status.GetText();
        EXPECT_EQ(status.GetCode(), c.code);
        // One line for each file read, in loading order, each ended by a newline. Comparing the
        // whole text also catches a supplemental line where no companion exists.
        std::string expected = "Loaded certificate '" + Path(c.file) + "'\n";
        if (c.companion)
            expected += "Loaded supplemental file '" + Path(c.companion) + "'\n";
        EXPECT_EQ(status.GetText(), expected);
        VString cn;
        EXPECT_TRUE(certificate->GetSubjectField(NID_commonName, &cn));
        EXPECT_STREQ(cn.GetString(), c.commonName);
        // The key always comes from the PKCS#12 file.
        VCertificateContext* context = certificate->GetContext();
        ASSERT_NE(context->GetPrivateKey(), nullptr);
        VUnknownPointer<VCertificate> reference;
        VReportMessageParams ignored;
        // This file has no companion and holds the same "client" key, so it is the reference for
        // each row, including those that end up with the "Other Name" certificate.
        ASSERT_TRUE(LoadCertificateFile(Path("plain.p12").c_str(), "", reference.Receive(), &ignored));
        // EVP_PKEY_eq answers 1 for equal keys, 0 for different ones and a negative value when it
        // cannot compare them, so the result must not be taken as a bool.
        EXPECT_EQ(EVP_PKEY_eq(context->GetPrivateKey(), reference->GetContext()->GetPrivateKey()), 1);
    }
}

TEST_F(CertificateTest, LoadFailuresCarryPathAndLibraryReason)
{
    ASSERT_TRUE(Pkcs12("client", "secret.p12", "s3cret"));
    ASSERT_TRUE(Pkcs12("client", "junk.p12"));
    twtest::TempDir scratch;
    // The PKCS#12 file itself is good and only its companion is unreadable. The load must still
    // fail as a whole, and the message must name junk.crt.
    std::string junkCompanion = Path("junk.crt");
    FILE* f = fopen(junkCompanion.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("neither PEM nor DER\n", f);
    fclose(f);

    struct Case {
        std::string path;
        std::string failingPath;   // the file named in the message
        const char* reasonPart;    // part of the library's text
    } cases[] = {
        {Path("secret.p12"), Path("secret.p12"), "mac verify failure"},
        {Path("missing.p12"), Path("missing.p12"), "No such file or directory"},
        {certs_->Cert("client"), certs_->Cert("client"), ""},
        {Path("junk.p12"), junkCompanion, "PEM Error: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Created without a context, so the null check after the load shows that a failed load
        // leaves nothing half set.
        VUnknownPointer<VCertificate> certificate(VCertificate::Create(nullptr));
        VReportMessageParams status;
        EXPECT_FALSE(certificate->LoadFromFileWithoutPassword(c.path.c_str(), &status));
        EXPECT_EQ(status.GetCode(), kStatusCertificateLoad);
        EXPECT_EQ(certificate->GetContext(), nullptr);
        std::string text = status.GetText();
        std::string prefix = "Failed to load certificate '" + c.failingPath + "': ";
        // With position 0, rfind can match only at the start of the text.
        EXPECT_EQ(text.rfind(prefix, 0), 0u) << text;
        EXPECT_NE(text.find(c.reasonPart), std::string::npos) << text;
        EXPECT_GT(text.size(), prefix.size() + 1) << "no reason given: " << text;
    }
    // Both readers' reasons for a companion that is neither form.
    VUnknownPointer<VCertificate> certificate(VCertificate::Create(nullptr));
    VReportMessageParams status;
    EXPECT_FALSE(certificate->LoadFromFileWithoutPassword(Path("junk.p12").c_str(), &status));
    std::string text = status.GetText();
    size_t pem = text.find("PEM Error: "), der = text.find("  DER Error: ");
    ASSERT_NE(pem, std::string::npos);
    ASSERT_NE(der, std::string::npos);
    // "PEM Error: " has 11 characters, so its reason starts at pem + 11. With an empty reason the
    // DER label would begin exactly there and the check would fail. The DER label has 13 with its
    // two leading spaces, so the next check asks for at least two characters after it.
    EXPECT_GT(der, pem + 11) << "PEM reason missing: " << text;
    EXPECT_GT(text.size(), der + 14) << "DER reason missing: " << text;

    VReportMessageParams validation;
    // Validation reports a wrong password with its own code, where the load above gives
    // kStatusCertificateLoad. The report object is used again below, so the second call has to
    // replace this code.
    EXPECT_FALSE(ValidateCertificateFile(Path("secret.p12").c_str(), "", &validation));
    EXPECT_EQ(validation.GetCode(), kStatusCertificateInvalid);
    EXPECT_TRUE(ValidateCertificateFile(Path("secret.p12").c_str(), "s3cret", &validation));
    EXPECT_EQ(validation.GetCode(), kStatusCertificateLoaded);
}

TEST_F(CertificateTest, InfoMatchesTheOpensslTool)
{
    struct Case {
        const char* name;
        const char* subject;
        const char* serialArgument;   // for a self-signed certificate, or null for the CA-signed one
        // The first two rows differ only here: a name stored in the PKCS#12 file wins over the
        // common name as display name.
        const char* alias;            // "-name" of the PKCS#12 file, or null
        const char* displayName;
    } cases[] = {
        {"client", kSubject, nullptr, nullptr, "Test User"},
        {"client", kSubject, nullptr, "My Client Cert", "My Client Cert"},
        {"zero", "/CN=zero", "0", nullptr, "zero"},
        {"negative", "/CN=negative/O=Neg", "-258", nullptr, "negative"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.alias ? " with alias" : ""));
        if (c.serialArgument) {
            twtest::ProcessResult r = twtest::RunProcess(
                {"openssl", "req", "-x509", "-newkey", "rsa:1024", "-nodes", "-keyout", certs_->Key(c.name), "-out",
                 certs_->Cert(c.name), "-subj", c.subject, "-set_serial", c.serialArgument, "-days", "3"});
            ASSERT_EQ(r.exitCode, 0) << r.errors;
        }
        std::vector<std::string> extra;
        if (c.alias)
            extra = {"-name", c.alias};
        // Both "client" rows write client.p12, the second over the first, so each row has to
        // export and load before the next one starts.
        ASSERT_TRUE(Pkcs12(c.name, std::string(c.name) + ".p12", "", extra));
        VUnknownPointer<VCertificate> certificate;
        VReportMessageParams status;
        ASSERT_TRUE(LoadCertificateFile(Path(std::string(c.name) + ".p12").c_str(), "", certificate.Receive(), &status));
        CertificateInfo info;
        ASSERT_TRUE(certificate->GetInfo(&info));
        std::string pem = certs_->Cert(c.name);

        EXPECT_STREQ(info.displayName.GetString(), c.displayName);
        if (std::string(c.name) == "client") {
            EXPECT_STREQ(info.commonName.GetString(), "Test User");
            EXPECT_STREQ(info.organization.GetString(), "Tarnwick Tests");
            EXPECT_STREQ(info.organizationalUnit.GetString(), "QA");
            EXPECT_STREQ(info.country.GetString(), "CA");
            EXPECT_STREQ(info.locality.GetString(), "Montr\xc3\xa9" "al");
            EXPECT_STREQ(info.stateOrProvince.GetString(), "Quebec");
            EXPECT_STREQ(info.emailAddress.GetString(), "user@tarnwick.example");
            EXPECT_EQ(info.keyBits, 2048u);
        } else {
            EXPECT_EQ(info.keyBits, 1024u);
        }
        if (std::string(c.name) == "zero") {
            // No organization entry is not a failure.
            EXPECT_STREQ(info.organization.GetString(), "");
            // A serial of zero is still shown as one full byte.
            EXPECT_STREQ(info.serialNumber.GetString(), "00");
        }
        // openssl prints the serial as upper-case hex without separators.
        std::string serial = info.serialNumber.GetString();
        // The field separates its bytes with colons. The magnitude of -258 is 0x0102, so that row
        // covers a sign and more than one byte.
        serial.erase(std::remove(serial.begin(), serial.end(), ':'), serial.end());
        EXPECT_EQ(Upper(serial), X509Field(pem, "serial"));
        EXPECT_EQ(info.validFrom.GetString(), X509Field(pem, "startdate"));
        EXPECT_EQ(info.validTo.GetString(), X509Field(pem, "enddate"));
        std::string fingerprint = info.sha1Fingerprint.GetString();
        // Without a digest option openssl prints the SHA-1 fingerprint, in upper case with colons.
        // The field has the same colons but lower-case digits, so only the case is changed before
        // the comparison.
        EXPECT_EQ(fingerprint, [&] {
            std::string s = X509Field(pem, "fingerprint");
            std::transform(s.begin(), s.end(), s.begin(), [](unsigned char ch) { return char(tolower(ch)); });
            return s;
        }());
        VString direct;
        EXPECT_TRUE(certificate->GetSha1Fingerprint(&direct));
        EXPECT_EQ(fingerprint, direct.GetString());
    }
}

TEST_F(CertificateTest, DerExportAndComparison)
{
    ASSERT_TRUE(Pkcs12("client", "der-export.p12"));
    ASSERT_TRUE(Pkcs12("other", "other.p12"));
    VUnknownPointer<VCertificate> client;
    VUnknownPointer<VCertificate> other;
    VReportMessageParams status;
    ASSERT_TRUE(LoadCertificateFile(Path("der-export.p12").c_str(), "", client.Receive(), &status));
    ASSERT_TRUE(LoadCertificateFile(Path("other.p12").c_str(), "", other.Receive(), &status));

    VBasicBuffer buffer(0);
    // The two bytes already in the buffer show that ExportDer appends: the result must be "ab"
    // followed by the DER bytes.
    buffer.Append("ab", 2, 0);
    ASSERT_TRUE(client->ExportDer(&buffer));
    twtest::ProcessResult der =
        twtest::RunProcess({"openssl", "x509", "-in", certs_->Cert("client"), "-outform", "DER"});
    ASSERT_EQ(der.exitCode, 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetDataLength()), "ab" + der.output);

    EXPECT_TRUE(client->IsSameCertificate(client->GetContext()));
    EXPECT_FALSE(client->IsSameCertificate(other->GetContext()));
    EXPECT_FALSE(client->IsSameCertificate(nullptr));

    // Without a context there is nothing to describe or export, and both calls must answer false.
    VUnknownPointer<VCertificate> empty(VCertificate::Create(nullptr));
    CertificateInfo info;
    EXPECT_FALSE(empty->GetInfo(&info));
    EXPECT_FALSE(empty->ExportDer(&buffer));
    client.Reset();
}

// A plain TEST, so it runs without the suite's certificates. A .pfx or .p12 ending is replaced
// whatever its case, and to other names the extension is added: "/a/b.PFX" with ".cer" gives
// "/a/b.cer", while "/a/b.pem" with ".crt" gives "/a/b.pem.crt". "pfx" alone has no dot and so no
// ending.
TEST(CertificateNames, CompanionExtensionReplacesOnlyPkcs12Endings)
{
    struct Case {
        const char* path;
        const char* extension;
        const char* expected;
    } cases[] = {
        {"/a/b.pfx", ".crt", "/a/b.crt"},
        {"/a/b.PFX", ".cer", "/a/b.cer"},
        {"/a/b.P12", ".crt", "/a/b.crt"},
        {"/a/b.pem", ".crt", "/a/b.pem.crt"},
        {"/a/b", ".cer", "/a/b.cer"},
        {"/a/b.pfx.bak", ".crt", "/a/b.pfx.bak.crt"},
        {"pfx", ".crt", "pfx.crt"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(ReplaceCertificateExtension(c.path, c.extension).GetString(), c.expected) << c.path;
}

}  // namespace
