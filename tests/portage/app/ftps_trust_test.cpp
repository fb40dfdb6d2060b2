// FTP over TLS from Portage's Quick Connect against vsftpd, in both modes:
// a certificate the configuration folder does not trust is refused with
// its reason, subject and fingerprint in the window's box and its log pane;
// one trusted as the README says (copied into TrustedRootCertificates and
// rehashed before the start), or signed by a CA the folder holds, logs in
// and lists the account's folder.
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <QDialogButtonBox>
#include <QPushButton>

#include <string>

#include "options/screenshot_support.h"
#include "portage_window.h"
#include "support/case_names.h"
#include "support/process.h"
#include "support/tls_server_peer.h"
#include "support/vsftpd_peer.h"

namespace {

// Runs one FTP over TLS login per case and compares the outcome with what the configuration folder
// trusts. Certificates and trusted roots are prepared first, because the server and the window
// each start with what is in place by then. After that step opens Quick Connect and modal fills it
// in, both moving stage along: a trusted case ends when the marker file is listed, a refused one
// when its box has been read and the log pane copied. The checks after Run() work on the text
// collected in box and pane.
enum class Trust { kNone, kServerCopiedIn, kSignedByTrustedCa };

struct TrustCase {
    const char* name;
    twtest::FtpsMode mode;
    Trust trust;
};

void PrintTo(const TrustCase& c, std::ostream* out)
{
    *out << c.name;
}

// As `openssl x509 -fingerprint -sha256` shows it: "AB:CD:...".
std::string Sha256Fingerprint(const std::string& certPath)
{
    // The output is one line such as "sha256 Fingerprint=AB:CD" and a line end; the two cuts below
    // leave "AB:CD". Without an equals sign find gives npos, npos + 1 wraps to 0, and the whole
    // line is kept.
    std::string line =
        twtest::RunProcess({"openssl", "x509", "-noout", "-fingerprint", "-sha256", "-in", certPath}).output;
    std::string value = line.substr(line.find('=') + 1);
    return value.substr(0, value.find('\n'));
}

class FtpsTrustOnX : public ::testing::TestWithParam<TrustCase> {};

TEST_P(FtpsTrustOnX, DISABLED_QuickConnectTrustsWhatTheFolderTrustsAndSaysWhyOtherwise)
{
    const TrustCase& c = GetParam();
    twtest::TestCertificates certs;
    twtest::VsftpdPeer vsftpd(c.mode);
    // The server must have its certificate before it starts. The other cases keep the peer's own
    // one, which the refusal text below expects to be self-signed.
    if (c.trust == Trust::kSignedByTrustedCa) {
        ASSERT_TRUE(certs.MakeSigned("server", "/CN=localhost", "DNS:localhost,IP:127.0.0.1")) << certs.why();
        vsftpd.UseCertificate(certs.Cert("server"), certs.Key("server"));
    }
    TW_START_PEER_OR_SKIP(vsftpd);
    // With the process id in its name, the row can only come from this run's file, not from one
    // left in the home by another.
    const std::string marker = std::string("ftps-trust-") + c.name + "-" + std::to_string(getpid()) + ".txt";
    const std::string markerPath = vsftpd.home() + "/" + marker;
    twtest::TempDir scratch("ftps-trust");
    ASSERT_EQ(twtest::RunProcess({"cp", scratch.Write("m.txt", "m\n"), markerPath}).exitCode, 0);

    twtest::PortageWindow portage(std::string("ftps-trust-") + c.name);
    const std::string roots = portage.folder.path() + "/TrustedRootCertificates";
    if (c.trust == Trust::kServerCopiedIn) {
        // What the README tells a user to do, before the program starts.
        ASSERT_EQ(mkdir(roots.c_str(), 0700), 0);
        ASSERT_EQ(twtest::RunProcess({"cp", vsftpd.certPath(), roots + "/server.pem"}).exitCode, 0);
        // OpenSSL finds certificates in a folder by names made from the subject's hash; rehash
        // creates those links, and without them server.pem would not be found.
        ASSERT_EQ(twtest::RunProcess({"openssl", "rehash", roots}).exitCode, 0);
    } else if (c.trust == Trust::kSignedByTrustedCa) {
        // Here the folder gets the CA and not the server's certificate, so trust has to come
        // through the signature.
        ASSERT_TRUE(certs.MakeTrustedRoots(roots)) << certs.why();
    }
    const bool trusted = c.trust != Trust::kNone;

    std::string box;
    std::vector<std::string> pane;
    bool listed = false;
    int stage = 0;
    portage.modal = [&](QWidget* shown) {
        // This branch does not look at stage, so it works whether the dialog appears before or
        // after step sets it to 1.
        if (shown->objectName() == "QuickConnectDialog") {
            twtest::SaveScreenshot(shown, std::string("ftps_trust_quick_connect_") + c.name);
            EXPECT_TRUE(twtest::ChooseInCombo(shown, "pcomboProtocol",
                                              c.mode == twtest::FtpsMode::kExplicit ? "FTP/TLS (explicit)"
                                                                                     : "FTP/TLS (implicit)"));
            EXPECT_TRUE(twtest::TypeInto(shown, "peditHostname", "127.0.0.1"));
            EXPECT_TRUE(twtest::TypeInto(shown, "peditPort", std::to_string(vsftpd.port())));
            EXPECT_TRUE(twtest::TypeInto(shown, "peditUsername", vsftpd.user()));
            EXPECT_TRUE(twtest::TypeInto(shown, "peditPassword", vsftpd.password()));
            auto* buttons = shown->findChild<QDialogButtonBox*>("pbtnBox");
            QPushButton* connect = buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr;
            EXPECT_TRUE(connect && connect->isEnabled());
            // A failed EXPECT goes on, so the pointer is tested again before the click.
            if (connect)
                QTest::mouseClick(connect, Qt::LeftButton);
            return true;
        }
        if (auto* message = qobject_cast<QMessageBox*>(shown)) {
            // Only the first box after Quick Connect is taken. Its text is copied before Return
            // closes it, and stage 2 then tells step to collect the log.
            if (stage == 1 && box.empty()) {
                box = message->text().toStdString();
                twtest::SaveScreenshot(message, std::string("ftps_trust_refused_box_") + c.name);
                QTest::keyClick(message, Qt::Key_Return);
                stage = 2;
                return true;
            }
        }
        return false;
    };
    portage.step = [&](MainFrame* main) {
        if (stage == 0) {
            main->resize(1000, 700);
            EXPECT_TRUE(twtest::ChooseMenuEntry(main, "actionFileQuickConnect"));
            stage = 1;
            return false;
        }
        QWidget* session = nullptr;
        for (QWidget* frame : main->findChildren<QWidget*>("SessionExplorerFrame"))
            if (frame->isVisible())
                session = frame;
        // The last visible session frame is the one examined; with none visible yet, session is
        // null and step keeps waiting.
        if (stage == 1 && trusted && session && twtest::ShowsRow(session, QString::fromStdString(marker))) {
            listed = true;
            twtest::SaveScreenshot(main, std::string("ftps_trust_listed_") + c.name);
            return true;
        }
        // A trusted case that meets a box ends here as well, with listed still false, so it fails
        // with the box's text in the output.
        if (stage == 2) {
            pane = twtest::LogPaneLines(main);
            twtest::SaveScreenshot(main, std::string("ftps_trust_refused_window_") + c.name);
            return true;
        }
        return false;
    };
    EXPECT_EQ(portage.Run(), 0);
    // Removed ahead of the checks, because the trusted cases return early.
    unlink(markerPath.c_str());

    if (trusted) {
        EXPECT_TRUE(listed) << ::testing::PrintToString(portage.met);
        EXPECT_TRUE(box.empty()) << box;
        return;
    }
    // The fingerprint is worked out from the server's own certificate file, so the message must
    // describe the certificate actually presented, not just any refusal.
    const std::string reason = "The certificate of 127.0.0.1 could not be verified: self-signed certificate; "
                               "subject /CN=localhost, SHA-256 fingerprint " +
                               Sha256Fingerprint(vsftpd.certPath()) + ".";
    EXPECT_NE(box.find(reason), std::string::npos) << box;
    EXPECT_EQ(box.find("Unknown application error"), std::string::npos) << box;
    // The pane was read in stage 2, after the box was closed; if no box came it is empty and this
    // check fails too.
    EXPECT_TRUE(twtest::AnyLineHas(pane, reason)) << ::testing::PrintToString(pane);
    EXPECT_FALSE(listed);
}

// Refusal is tried in both modes, while each way of trusting is tried in one: the copied
// certificate with explicit TLS, the CA with implicit.
const TrustCase kTrustCases[] = {
    {"explicit_untrusted", twtest::FtpsMode::kExplicit, Trust::kNone},
    {"implicit_untrusted", twtest::FtpsMode::kImplicit, Trust::kNone},
    {"explicit_certificate_copied_in", twtest::FtpsMode::kExplicit, Trust::kServerCopiedIn},
    {"implicit_signed_by_trusted_ca", twtest::FtpsMode::kImplicit, Trust::kSignedByTrustedCa},
};

INSTANTIATE_TEST_SUITE_P(Portage, FtpsTrustOnX, ::testing::ValuesIn(kTrustCases), twtest::NameOfCase());

// The picture names are a prefix from the test body plus the case's name, so renaming a case in
// the table means changing them here as well.
TEST(FtpsTrust, UnderXvfb)
{
    twtest::RunScreenshotsUnderXvfb("Portage/FtpsTrustOnX.DISABLED_*",
                                    {"ftps_trust_refused_box_explicit_untrusted",
                                     "ftps_trust_listed_explicit_certificate_copied_in",
                                     "ftps_trust_listed_implicit_signed_by_trusted_ca"});
}

}  // namespace
