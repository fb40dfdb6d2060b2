// The GSSAPI prompt: the session's settings as the library reads them (and
// the defaults of a configuration without GSSAPI settings), the user name
// handed on later without asking, and a failure shown once before the next
// method.
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QThread>

#include "connection/prompts/gssapi_ui.h"
#include "foundation/text/istring.h"
#include "ssh/settings/ssh2_global_config.h"
#include "connection_test_support.h"

namespace {

// A configuration without GSSAPI settings.
class WithoutGssapi : public SFTPConfig {
public:
    WithoutGssapi() : SFTPConfig(nullptr, nullptr) {}
    uint32_t QueryInterface(const IID& iid, void** out) override
    {
        // Just this one interface is refused, with a null pointer and COM's "no such interface"
        // code; other requests reach the base class, so the object is otherwise an ordinary
        // configuration.
        if (iid == IID_IAuthenticationConfigGssapi) {
            *out = nullptr;
            return 0x80004002;
        }
        return SFTPConfig::QueryInterface(iid, out);
    }
};

// Stands in for the library's side of the prompt: it notes which answer arrived, how often and on
// which thread, and does nothing further with it.
class RecordingAuthenticator : public VUnknown<SSH2::IAuthenticator> {
public:
    void Start(const wchar_t* name) override
    {
        started.push_back(name);
        // Once false the flag stays false, so a single call from another thread is enough to fail
        // the check.
        onUiThread = onUiThread && QThread::currentThread() == qApp->thread();
    }
    void Continue() override { ++continued; }
    void Cancel() override { ++cancelled; }
    // Adds up all three kinds of answer. A test can wait for whichever comes first and then demand
    // a total of exactly one, which rules out a second answer of another kind.
    size_t Answers() const { return started.size() + size_t(continued + cancelled); }
    std::vector<std::wstring> started;
    int continued = 0;
    int cancelled = 0;
    bool onUiThread = true;
};

std::string Spn(GssapiUI& ui, bool* given)
{
    // A null string becomes "" because a std::string must not be built from a null pointer.
    VStringI text;
    *given = ui.GetSpnTemplate(&text);
    return text.GetString() ? text.GetString() : "";
}

class GssapiUITest : public ::testing::Test {
protected:
    conntest::SavedSession saved_;
};

TEST_F(GssapiUITest, SettingsComeFromTheSessionAndHaveDefaultsWithoutIt)
{
    SFTPConfig* config = saved_.Load(22, "someone", "gssapi", [](VProfileKey& k) {
        k.SetString("GSSAPI Method", VString("gssapi-keyex"));
        k.SetString("GSSAPI SPN", VString("host@$(FQDN)"));
    });
    // Built once, before the settings below are changed, so the checks also show that the prompt
    // reads the session and the global configuration at each call and keeps no copy.
    VUnknownPointer<GssapiUI> ui(new GssapiUI(config));
    struct Delegation {
        const char* text;
        int mode;
    };
    // Case does not matter: "none" and "NONE" both give 0. Text that is empty or unknown, such as
    // "partial", ends up at 2 like "full".
    for (const Delegation& d : {Delegation{"none", 0}, Delegation{"NONE", 0}, Delegation{"Limited", 1},
                                Delegation{"full", 2}, Delegation{"", 2}, Delegation{"partial", 2}}) {
        config->SetGssapiDelegation(d.text);
        EXPECT_EQ(ui->GetDelegationMode(), d.mode) << "'" << d.text << "'";
    }
    VString method;
    ui->GetMethod(&method);
    EXPECT_STREQ(method.GetString(), "gssapi-keyex");
    bool given = false;
    EXPECT_EQ(Spn(*ui, &given), "host@$(FQDN)") << "the library expands the variables";
    EXPECT_TRUE(given);
    for (bool on : {true, false}) {
        GetSSH2GlobalConfig()->SetDeprecatedGssapiEnabled(on);
        EXPECT_EQ(ui->AllowDeprecatedGssapi(), on);
    }

    // Left on for the second half, so that the false expected from the bare configuration must
    // come from its missing settings and not from the global switch.
    GetSSH2GlobalConfig()->SetDeprecatedGssapiEnabled(true);
    VUnknownPointer<WithoutGssapi> bare(new WithoutGssapi);
    // The same questions put to a configuration that refuses the GSSAPI interface: each one still
    // has to give a usable answer.
    VUnknownPointer<GssapiUI> plain(new GssapiUI(bare.Get()));
    EXPECT_EQ(plain->GetDelegationMode(), 2);
    plain->GetMethod(&method);
    EXPECT_STREQ(method.GetString(), "gssapi");
    EXPECT_EQ(Spn(*plain, &given), "host@$(HOST)");
    EXPECT_TRUE(given);
    EXPECT_FALSE(plain->AllowDeprecatedGssapi());
}

TEST_F(GssapiUITest, TheUserNameIsHandedOnLaterWithoutAsking)
{
    SFTPConfig* config = saved_.Load(22, "kerberos-user", "gssapi");
    VUnknownPointer<GssapiUI> ui(new GssapiUI(config));
    VUnknownPointer<RecordingAuthenticator> sink(new RecordingAuthenticator);
    conntest::DialogAnswerer none([](QWidget* dialog, const std::string& name) {
        ADD_FAILURE() << "no dialog expected, got " << name;
        dialog->close();
    });
    VReportMessageParams empty;
    ui->RequestUserName(&empty, sink.Get());
    // No events have been processed since the request, so an answer counted here could only have
    // been given inside the call itself.
    EXPECT_EQ(sink->Answers(), 0u) << "the query returns before it answers";
    ASSERT_TRUE(twtest::PumpUntil([&] { return sink->Answers() > 0; }));
    // The condition is never true, so this pumps events for the whole time limit and gives a
    // surplus second answer the chance to show up before the count is checked.
    twtest::PumpUntil([] { return false; }, 20);
    EXPECT_EQ(sink->started, std::vector<std::wstring>{L"kerberos-user"});
    EXPECT_EQ(sink->Answers(), 1u);
    EXPECT_TRUE(sink->onUiThread);
}

TEST_F(GssapiUITest, AFailureIsShownInAWarningBoxThenTheNextMethodIsTried)
{
    SFTPConfig* config = saved_.Load(22, "someone", "gssapi,password");
    VUnknownPointer<GssapiUI> ui(new GssapiUI(config));
    VUnknownPointer<RecordingAuthenticator> sink(new RecordingAuthenticator);
    std::string text;
    // Stays -1 if no box ever appears, so the 0 expected below proves both that the box came up
    // and that nothing had been answered by then.
    int answeredBefore = -1;
    conntest::DialogAnswerer answerer([&](QWidget* dialog, const std::string&) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        // Leaves only this callback, not the test; the checks after the pumping still run.
        ASSERT_NE(box, nullptr);
        text = box->text().toStdString();
        EXPECT_EQ(box->icon(), QMessageBox::Warning);
        answeredBefore = int(sink->Answers());
        box->button(QMessageBox::Ok)->click();
    });
    VReportMessageParams failure(0xE11000A9);
    ui->ReportFailure(&failure, sink.Get());
    ASSERT_TRUE(twtest::PumpUntil([&] { return sink->Answers() > 0; }));
    twtest::PumpUntil([] { return false; }, 20);
    EXPECT_EQ(text, "All available GSSAPI mechanisms failed.\n");
    EXPECT_EQ(answeredBefore, 0) << "the box comes before the answer";
    // Continue() and not Cancel(): the failure ends this method, while the login goes on. With a
    // total of one answer, Start() and Cancel() are ruled out too.
    EXPECT_EQ(sink->continued, 1);
    EXPECT_EQ(sink->Answers(), 1u);
}

}  // namespace
