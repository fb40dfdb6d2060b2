/*
 * Runs the start-up passphrase flow on a temporary configuration folder, with callbacks in place
 * of the windows. The fixture installs those callbacks, a sleep that just records its waits, and
 * the folder's INI factory. A typical test sets the answers in the Windows record, calls Run, and
 * then looks at the counters, the message codes and which passphrase opens the stored secrets. The
 * holder, the global configuration and the factory belong to the process, so SetUp and TearDown
 * take care of them, and Restart clears the first two to act as a new program start.
 */
#include "config/model/config_passphrase_flow.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "config/model/config_passphrase.h"
#include "config/model/firewall_config.h"
#include "config/model/global_config.h"
#include "config/model/session_database.h"
#include "config/profile_store.h"
#include "config_folder.h"
#include "test_protocols.h"

using twtest::ConfigFolder;

namespace {

// What the windows were asked, and how they answer.
struct Windows {
    // Counts how often each window was opened. Assigning a new record sets the counts back to 0
    // and restores the default answers.
    int creates = 0, enters = 0, changes = 0, busies = 0, progresses = 0;
    std::vector<uint32_t> reports;
    std::vector<uint32_t> progressTexts;
    const wchar_t* created = L"pw";
    // Enter: OK with this passphrase; null cancels; `changeOnEnter` presses Change.
    const wchar_t* entered = L"pw";
    // Good for one Enter window: the callback clears it, so the next window gets the plain answer.
    bool changeOnEnter = false;
    bool changeOk = true;
    const wchar_t* oldPassphrase = L"pw";
    // False asks for a reset, in which the old passphrase is not known and the stored secrets are
    // given up.
    bool oldGiven = true;
    const wchar_t* newPassphrase = L"new";
    // False makes the progress callback return without running the work, as if no thread could be
    // started.
    bool threadStarts = true;
    std::function<bool()> busy = [] { return false; };
};

class PassphraseFlow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The holder and the global configuration are dropped before the factory changes, so that
        // nothing held from another folder is used here.
        ConfigPassphraseHolder::Instance().Reset();
        ReleaseGlobalConfig();
        previous_ = SetIniFileStoreFactory(&folder.Factory());
        twtest::RegisterFileClientProtocols();
        ConfigPassphraseUi ui;
        ui.create = [this](VUnicodeString& p) {
            ++w.creates;
            p = w.created;
            return true;
        };
        ui.enter = [this](VUnicodeString& p, bool& change) {
            ++w.enters;
            change = w.changeOnEnter;
            w.changeOnEnter = false;
            // Pressing Change also ends the window with false, so the caller has to look at the
            // change flag to tell it from Cancel.
            if (change || !w.entered)
                return false;
            p = w.entered;
            return true;
        };
        ui.change = [this](VUnicodeString& o, bool& given, VUnicodeString& n) {
            ++w.changes;
            o = w.oldPassphrase;
            given = w.oldGiven;
            n = w.newPassphrase;
            bool ok = w.changeOk;
            w.changeOk = true;
            return ok;
        };
        ui.busy = [this] {
            ++w.busies;
            return w.busy();
        };
        ui.progress = [this](VReportMessageParams& text, const std::function<void()>& work) {
            ++w.progresses;
            w.progressTexts.push_back(text.GetCode());
            if (!w.threadStarts)
                return false;
            work();
            return true;
        };
        ui.report = [this](VReportMessageParams& m) { w.reports.push_back(m.GetCode()); };
        SetConfigPassphraseUi(ui);
        // Returns at once, so the tests do not last for seconds and the waits can be compared as
        // numbers.
        SetConfigPassphraseSleep([this](int ms) { waits.push_back(ms); });
    }
    void TearDown() override
    {
        // The callbacks hold a pointer to this fixture and have to go before it does. The global
        // configuration is released while the folder's factory is still in place, and the earlier
        // factory returns after that.
        SetConfigPassphraseSleep(nullptr);
        SetConfigPassphraseUi(ConfigPassphraseUi());
        twtest::UnregisterProtocols();
        ReleaseGlobalConfig();
        SetIniFileStoreFactory(previous_);
        ConfigPassphraseHolder::Instance().Reset();
    }

    // A new program start on the same folder: nothing held, the file read again.
    void Restart()
    {
        ReleaseGlobalConfig();
        ConfigPassphraseHolder::Instance().Reset();
    }
    bool Run(uint32_t flags, uint32_t expectedCode = 0)
    {
        VReportMessageParams message;
        bool ok = InitConfigPassphrase(flags, message);
        EXPECT_EQ(message.GetCode(), expectedCode);
        // The entry flag is always given back.
        EXPECT_TRUE(ConfigPassphraseHolder::Instance().TryBeginEntry());
        // The check above took the flag itself, so it must be released or the next run would wait
        // for it.
        ConfigPassphraseHolder::Instance().EndEntry();
        return ok;
    }
    void StoreSession(const char* path, const wchar_t* passphrase)
    {
        // Encryption takes the passphrase from the holder, so it is set there while the entries
        // are written. It is dropped at the end, because the flow has to start without it.
        SetConfigPassphrase(passphrase);
        VUnknownPointer<SessionConfig> session(new SessionConfig());
        session->SetSessionPath(path);
        session->SetTransferProtocolName("FTP");
        ASSERT_TRUE(EncryptWithConfigPassphrase(session->m_scpShellPassword, "shell secret"));
        ASSERT_TRUE(SessionDatabase(folder.Open()).SaveSession(*session));
        VUnknownPointer<FirewallConfig> firewall(new FirewallConfig(path));
        firewall->SetType("SOCKSv4");
        ASSERT_TRUE(firewall->SetStoredPassword("fw secret"));
        ASSERT_TRUE(SaveFirewall(folder.Root(), *firewall, true));
        // Opening afresh closes the store, which writes the files before the flow reads them.
        folder.Open();
        ConfigPassphraseHolder::Instance().Reset();
    }
    VString SessionSecret(const char* path, const wchar_t* passphrase)
    {
        VUnknownPointer<SessionConfig> session(SessionDatabase(folder.Open()).LoadSession(path));
        // A missing session gives "(none)", while a passphrase that does not fit gives an empty
        // text, so a check can tell the two apart.
        return session ? session->m_scpShellPassword.Decrypt(passphrase) : VString("(none)");
    }
    VString CheckValue() { return GetGlobalConfig()->GetText("Config Passphrase"); }
    // A configuration whose passphrase is "pw", as the last program left it.
    void MakeConfiguration()
    {
        ASSERT_TRUE(Run(0));
        Restart();
        w = Windows();
    }

    ConfigFolder folder;
    Windows w;
    std::vector<int> waits;
    VIniFileStoreFactory* previous_ = nullptr;
};

TEST_F(PassphraseFlow, FirstRunCreatesTheCheckValueAndEncryptsBehindTheProgressWindow)
{
    EXPECT_TRUE(Run(0));
    EXPECT_EQ(w.creates, 1);
    EXPECT_EQ(w.progressTexts, std::vector<uint32_t>{kMsgPassphraseEncrypting});
    EXPECT_TRUE(IsPassphraseCorrect(CheckValue().GetString(), L"pw"));
    EXPECT_TRUE(twtest::Holds(folder.Read("Global.ini"), "Config Passphrase"));
    EXPECT_TRUE(GetConfigPassphrase() == L"pw");
    // A check value that decrypts but gives another text is no match.
    VEncryptedString other;
    ASSERT_TRUE(other.EncryptWide(L"something else", L"pw"));
    EXPECT_FALSE(IsPassphraseCorrect(other.GetString(), L"pw"));

    Restart();
    w = Windows();
    EXPECT_TRUE(Run(0));
    EXPECT_EQ(w.creates, 0);
    EXPECT_EQ(w.enters, 1);
    EXPECT_TRUE(GetConfigPassphrase() == L"pw");
}

TEST_F(PassphraseFlow, FirstRunWithoutPromptingFailsAndWritesNothing)
{
    EXPECT_FALSE(Run(kPassphraseNoPrompt, kMsgPassphraseNeedsPrompt));
    EXPECT_EQ(w.creates, 0);
    struct stat info;
    // The file must not exist at all: a check value left here would make the next start ask for a
    // passphrase that nobody has chosen.
    EXPECT_NE(stat((folder.Path() + "/Global.ini").c_str(), &info), 0);
}

// A first run told to go without the passphrase (a scheduled run on a new
// machine) asks nothing and stores nothing, so a later start creates it.
TEST_F(PassphraseFlow, FirstRunWithoutThePassphraseAsksAndWritesNothing)
{
    for (uint32_t flags : {kPassphraseWithout, kPassphraseWithout | kPassphraseNoPrompt,
                           kPassphraseWithout | kPassphraseNoPrompt | kPassphraseConsole}) {
        SCOPED_TRACE(flags);
        Restart();
        EXPECT_TRUE(Run(flags));
        EXPECT_TRUE(IsConfigPassphraseUnavailable());
        EXPECT_EQ(w.creates, 0);
        struct stat info;
        EXPECT_NE(stat((folder.Path() + "/Global.ini").c_str(), &info), 0);
    }
    Restart();
    EXPECT_TRUE(Run(0));
    EXPECT_EQ(w.creates, 1);
}

TEST_F(PassphraseFlow, LaterRunsByFlags)
{
    MakeConfiguration();
    struct Case {
        const char* name;
        uint32_t flags;
        uint32_t code;
        bool ok;
        bool unavailable;
    } cases[] = {
        {"no_prompt", kPassphraseNoPrompt, kMsgPassphraseNeedsPrompt, false, false},
        // Going without it asks nothing, so not prompting does not stop it.
        {"no_prompt_and_without", kPassphraseNoPrompt | kPassphraseWithout, 0, true, true},
        {"without", kPassphraseWithout, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The unavailable mark outlives a run, so without a restart it would decide the next case.
        Restart();
        EXPECT_EQ(Run(c.flags, c.code), c.ok);
        EXPECT_EQ(IsConfigPassphraseUnavailable(), c.unavailable);
        EXPECT_EQ(w.enters, 0);
    }
    // A program started later sees the unavailable mark and asks nothing.
    EXPECT_TRUE(Run(0));
    // No restart came before this run, so the mark set by the last case, which goes without the
    // passphrase, still holds. The order of the table matters for this.
    EXPECT_EQ(w.enters, 0);
    EXPECT_TRUE(IsConfigPassphraseUnavailable());
}

TEST_F(PassphraseFlow, WithoutAPassphraseNothingIsAskedEvenWithTheWithoutFlag)
{
    // An empty passphrase gets a check value too. Since that value fits the empty text, later
    // starts settle without a window, and kPassphraseWithout does not mark the passphrase as
    // unavailable.
    w.created = L"";
    ASSERT_TRUE(Run(0));
    EXPECT_TRUE(IsPassphraseCorrect(CheckValue().GetString(), L""));
    for (uint32_t flags : {0u, unsigned(kPassphraseWithout), unsigned(kPassphraseNoPrompt)}) {
        Restart();
        EXPECT_TRUE(Run(flags)) << flags;
        EXPECT_FALSE(IsConfigPassphraseUnavailable()) << flags;
        EXPECT_EQ(ConfigPassphraseHolder::Instance().IsResolved(), true) << flags;
    }
    EXPECT_EQ(w.enters, 0);
}

TEST_F(PassphraseFlow, ChangeReencryptsAndANewCheckValueIsSaved)
{
    MakeConfiguration();
    StoreSession("top", L"pw");
    // The request is saved and the program restarted, so the flow reads it from disk.
    GetGlobalConfig()->SetFlag("Change Config Passphrase", true);
    SaveGlobalConfig(true);
    Restart();
    EXPECT_TRUE(Run(0));
    EXPECT_EQ(w.changes, 1);
    // The change window takes the old passphrase as well, so no Enter window comes before it.
    EXPECT_EQ(w.enters, 0);
    EXPECT_EQ(w.progressTexts, std::vector<uint32_t>{kMsgPassphraseReencrypting});
    EXPECT_TRUE(GetConfigPassphrase() == L"new");
    Restart();
    EXPECT_TRUE(IsPassphraseCorrect(CheckValue().GetString(), L"new"));
    EXPECT_FALSE(GetGlobalConfig()->GetFlag("Change Config Passphrase"));
    EXPECT_EQ(SessionSecret("top", L"new"), "shell secret");
    EXPECT_EQ(SessionSecret("top", L"pw"), "");
}

TEST_F(PassphraseFlow, ResetLeavesEverySecretEmpty)
{
    MakeConfiguration();
    StoreSession("top", L"pw");
    // Change is pressed in the Enter window and the old passphrase is not given, so the stored
    // secrets are emptied. The empty text, as opposed to "(none)", shows that the session itself
    // stays.
    w.changeOnEnter = true;
    w.oldGiven = false;
    w.oldPassphrase = L"";
    EXPECT_TRUE(Run(0));
    EXPECT_EQ(w.enters, 1);
    EXPECT_EQ(w.changes, 1);
    EXPECT_EQ(SessionSecret("top", L"new"), "");
    EXPECT_TRUE(IsPassphraseCorrect(CheckValue().GetString(), L"new"));
}

TEST_F(PassphraseFlow, ACancelledChangeSavesTheClearedFlagAndAsksForThePassphrase)
{
    MakeConfiguration();
    GetGlobalConfig()->SetFlag("Change Config Passphrase", true);
    SaveGlobalConfig(true);
    Restart();
    // Cancel leads on to the Enter window. The request is written back as 0 all the same, so the
    // next start does not open the change window again.
    w.changeOk = false;
    EXPECT_TRUE(Run(0));
    EXPECT_EQ(w.changes, 1);
    EXPECT_EQ(w.enters, 1);
    EXPECT_TRUE(GetConfigPassphrase() == L"pw");
    EXPECT_TRUE(twtest::Holds(folder.Read("Global.ini"), twtest::Dword("Change Config Passphrase", 0)));
}

TEST_F(PassphraseFlow, TheConsoleToolCannotChangeThePassphrase)
{
    MakeConfiguration();
    GetGlobalConfig()->SetFlag("Change Config Passphrase", true);
    // The console flag has a message of its own, while a run without prompts gives the general
    // one; both end before the change window.
    EXPECT_FALSE(Run(kPassphraseConsole, kMsgPassphraseNoConsoleChange));
    EXPECT_FALSE(Run(kPassphraseNoPrompt, kMsgPassphraseNeedsPrompt));
    EXPECT_EQ(w.changes, 0);
}

TEST_F(PassphraseFlow, AnEntryLeftUnderTheOldPassphraseIsNamedAfterTheWork)
{
    MakeConfiguration();
    StoreSession("top", L"pw");
    StoreSession("locked", L"pw");
    // Read-only, so this session cannot be rewritten during the change. The run still succeeds and
    // reports what was left once; this secret keeps opening with the old passphrase while the
    // other session moves to the new one.
    ASSERT_EQ(0, chmod((folder.Path() + "/Sessions/locked.ini").c_str(), 0400));
    w.changeOnEnter = true;
    EXPECT_TRUE(Run(0));
    EXPECT_EQ(w.reports, std::vector<uint32_t>{kMsgPassphraseLeftUnderOld});
    EXPECT_EQ(SessionSecret("locked", L"pw"), "shell secret");
    EXPECT_EQ(SessionSecret("top", L"new"), "shell secret");
}

TEST_F(PassphraseFlow, WithoutAWorkerThreadTheWorkRunsHere)
{
    MakeConfiguration();
    StoreSession("top", L"pw");
    w.changeOnEnter = true;
    w.threadStarts = false;
    EXPECT_TRUE(Run(0));
    // The progress window was tried once and answered false, so the flow had to do the work
    // itself; the secret under the new passphrase shows that it did.
    EXPECT_EQ(w.progresses, 1);
    EXPECT_EQ(SessionSecret("top", L"new"), "shell secret");
}

TEST_F(PassphraseFlow, WaitsForTheEntryFlagOfAnotherProgram)
{
    // The wait grows by 250 ms up to 1250, which makes 3750 ms a round. Four such rounds and a
    // last one of four waits give 24 waits, or 17500 ms, before a run without prompts gives up.
    const std::vector<int> quarter = {250, 500, 750, 1000, 1250};
    std::vector<int> long_;
    for (int i = 0; i < 4; ++i)
        long_.insert(long_.end(), quarter.begin(), quarter.end());
    long_.insert(long_.end(), {250, 500, 750, 1000});
    // The test holds the flag in the role of the other program. Run cannot be used here, as it
    // expects the flag to be free afterwards.
    ASSERT_TRUE(ConfigPassphraseHolder::Instance().TryBeginEntry());

    VReportMessageParams message;
    EXPECT_FALSE(InitConfigPassphrase(kPassphraseNoPrompt, message));
    EXPECT_EQ(message.GetCode(), kMsgPassphraseBusyFailed);
    EXPECT_EQ(waits, long_);

    // The busy box: Cancel ends quietly; OK once the other program has
    // stored the passphrase starts without asking.
    waits.clear();
    EXPECT_FALSE(InitConfigPassphrase(0, message));
    EXPECT_EQ(message.GetCode(), 0u);
    // With windows allowed, the busy box comes after 2500 ms and not after the full time.
    EXPECT_EQ(waits, (std::vector<int>{250, 500, 750, 1000}));
    EXPECT_EQ(w.busies, 1);
    // Plays the other program finishing while the box is open: it frees the flag and stores its
    // passphrase, so after OK there is nothing left to ask.
    w.busy = [] {
        ConfigPassphraseHolder::Instance().EndEntry();
        SetConfigPassphrase(L"from the other one");
        return true;
    };
    EXPECT_TRUE(InitConfigPassphrase(0, message));
    EXPECT_EQ(w.busies, 2);
    EXPECT_EQ(w.creates + w.enters, 0);
    EXPECT_TRUE(GetConfigPassphrase() == L"from the other one");
}

TEST_F(PassphraseFlow, APassphraseTooLongForTheHolderIsRefused)
{
    // The longest passphrase that fits has 964 characters. One more is refused, and the refusal
    // leaves the passphrase already held as it was.
    std::wstring longest(964, L'x');
    EXPECT_TRUE(PassphraseFitsHolder(longest.c_str()));
    EXPECT_FALSE(PassphraseFitsHolder((longest + L"x").c_str()));
    ASSERT_TRUE(SetConfigPassphrase(L"kept"));
    EXPECT_FALSE(SetConfigPassphrase((longest + L"x").c_str()));
    EXPECT_TRUE(GetConfigPassphrase() == L"kept");
}

}  // namespace
