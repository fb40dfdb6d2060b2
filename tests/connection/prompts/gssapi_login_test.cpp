// GSSAPI logins of a saved session through the application's prompts, in a
// throwaway Kerberos realm: a ticket logs in without asking anything;
// without one the failure is shown once and the next method logs in.
#include <gtest/gtest.h>

#include <QMessageBox>

#include "net/gssapi_context.h"
#include "support/kerberos_peer.h"
#include "support/sshd_peer.h"
#include "connection_test_support.h"

namespace {

using conntest::Connect;
using conntest::Count;
using conntest::DialogAnswerer;
using conntest::Login;

// Each test gets a fresh realm first and then an sshd started with that realm's environment, which
// is why SetUp() can't swap the two. The test process exports the same environment, so client and
// server work against one realm. A missing prerequisite skips the test instead of failing it.
class GssapiLoginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before Start() and compared with the server's user below, so the realm and sshd mean
        // the same account.
        realm_.localAccount = "twtest";
        if (!realm_.Start())
            TW_SKIP_WITHOUT_PEER("the Kerberos realm could not start: " << realm_.why());
        realm_.ExportEnvironment();
        // The OID is Kerberos 5. The question comes after the environment is exported, so it is
        // answered with the realm's settings in place.
        if (!IsGssapiMechanismAvailable("1.2.840.113554.1.2.2"))
            TW_SKIP_WITHOUT_PEER("the GSSAPI provider does not list Kerberos");
        twtest::SshdOptions options;
        // With the strict check off, sshd accepts a ticket for any service key in its keytab, not
        // just one for the machine's own host name. The session asks for host@localhost.
        options.configLines = {"GSSAPIAuthentication yes", "GSSAPIStrictAcceptorCheck no"};
        options.env = realm_.env();
        sshd_.reset(new twtest::SshdPeer(options));
        TW_START_PEER_OR_SKIP(*sshd_);
        if (sshd_->password().empty() || sshd_->user() != realm_.localAccount)
            TW_SKIP_WITHOUT_PEER("no test user (not running as root)");
        // Keeps host key questions away, so that any box a test sees comes from the
        // authentication.
        GetSSH2GlobalConfig()->m_autoAcceptHostKeys.SetValue(true);
    }

    twtest::KerberosRealm realm_;
    std::unique_ptr<twtest::SshdPeer> sshd_;
    conntest::SavedSession saved_;
};

TEST_F(GssapiLoginTest, ATicketLogsInSilentlyAndWithoutOneTheFailureIsShownBeforeThePassword)
{
    struct Case {
        const char* name;
        bool ticket;
        std::vector<std::string> boxes;  // the texts of the boxes shown
        const char* accepted;            // in the server's log
    } cases[] = {
        {"ticket", true, {}, "Accepted gssapi-with-mic for "},
        {"no ticket", false, {"All available GSSAPI mechanisms failed.\n"}, "Accepted password for "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The ticket of the first case would still be there in the second, so it has to be
        // destroyed explicitly.
        ASSERT_TRUE(c.ticket ? realm_.Kinit() : realm_.Kdestroy());
        SFTPConfig* config = saved_.Load(sshd_->port(), sshd_->user(), "gssapi,password", [](VProfileKey& k) {
            k.SetString("GSSAPI SPN", VString("host@localhost"));
        });
        config->SetPassword(sshd_->password().c_str());
        std::vector<std::string> boxes;
        DialogAnswerer answerer([&](QWidget* dialog, const std::string& name) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            if (!box) {
                // An unexpected dialog is closed as well as reported, since leaving it open would
                // keep the login waiting.
                ADD_FAILURE() << "unexpected dialog " << name;
                dialog->close();
                return;
            }
            boxes.push_back(box->text().toStdString());
            EXPECT_EQ(box->icon(), QMessageBox::Warning);
            box->button(QMessageBox::Ok)->click();
        });
        // Both cases share one server and its log, so only the growth since this point belongs to
        // the case.
        const int before = Count(sshd_->Log(), c.accepted);
        Login login = Connect(config);
        EXPECT_TRUE(login.loggedIn) << login.disconnectCode << "\n" << sshd_->Log();
        EXPECT_EQ(boxes, c.boxes);
        // The server's log line may come a moment after the login.
        twtest::PumpUntil([&] { return Count(sshd_->Log(), c.accepted) > before; }, 10000);
        EXPECT_EQ(Count(sshd_->Log(), c.accepted) - before, 1) << sshd_->Log();
    }
}

}  // namespace
