/*
 * Settles the configuration passphrase at start-up, on the terminal or through installed windows,
 * and leaves the outcome in the shared holder. InitConfigPassphrase first takes an entry flag, so
 * that two programs do not ask at once, then chooses by the stored check value: empty means a
 * first run, otherwise a later run or a requested change. Each path ends by filling the holder, by
 * marking the passphrase unavailable, or by returning false. A graphical program has to install
 * its windows with SetConfigPassphraseUi before calling InitConfigPassphrase.
 */
#include "config/model/config_passphrase_flow.h"

#include <QCoreApplication>

#include <chrono>
#include <thread>

#include "config/crypto/encrypted_string.h"
#include "config/model/config_passphrase.h"
#include "config/model/global_config.h"
#include "config/model/passphrase_walk.h"
#include "config/profile_store.h"
#include "foundation/runtime/console_prompt.h"

namespace {

ConfigPassphraseUi& Ui()
{
    // Allocated once and not deleted, so the installed functions stay usable while static objects
    // are destroyed at exit; Sleeper does the same.
    static ConfigPassphraseUi* ui = new ConfigPassphraseUi;
    return *ui;
}

std::function<void(int)>& Sleeper()
{
    static std::function<void(int)>* sleep = new std::function<void(int)>;
    return *sleep;
}

void Sleep(int milliseconds)
{
    if (Sleeper())
        Sleeper()(milliseconds);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Every way out of the flow after the entry flag was taken gives it back.
class EntryGuard {
public:
    EntryGuard() = default;
    // Runs on every return from InitConfigPassphrase, so a new early return there needs no
    // clean-up of its own. Copying is deleted because a second destructor would end the same entry
    // twice.
    ~EntryGuard() { EndConfigPassphraseEntry(m_begun); }
    EntryGuard(const EntryGuard&) = delete;
    EntryGuard& operator=(const EntryGuard&) = delete;
    bool TryBegin() { return BeginConfigPassphraseEntry(m_begun); }

private:
    unsigned char m_begun = 0;
};

QByteArray ApplicationName() { return QCoreApplication::applicationName().toUtf8(); }

void WriteError(uint32_t code)
{
    VReportMessageParams line(code);
    ConsoleErrorPrintf("%1\n", line.GetTextNoNewline());
}

// One console answer without echo, as a secure wide string. False when no
// answer came: `message` becomes `failure` with the reason (a run without a
// terminal must learn why it stopped).
bool PromptSecret(uint32_t code, VUnicodeString& answer, uint32_t failure, VReportMessageParams& message)
{
    VReportMessageParams prompt(code);
    VString typed;
    typed.MakeSecure();
    if (!ConsolePromptLine(prompt.GetOneLineTextTrimmed(), &typed, kPromptNoEcho, '*', true)) {
        // Error 0 means that the input ended rather than that reading failed; the reason then
        // depends on whether prompts read a terminal.
        int error = GetConsolePromptReadError();
        VString why;
        if (error != 0) {
            why = GetSystemErrorText(error);
        } else {
            VReportMessageParams ended(ConsolePromptsReadTerminal() ? kMsgPassphraseInputEnded
                                                                    : kMsgPassphraseInputEndedNoTerminal);
            why = ended.GetTextNoNewline();
        }
        message.Reset(failure);
        message.AddArgument(why.GetString());
        return false;
    }
    answer.MakeSecure();
    answer = typed.GetString();
    return true;
}

bool TakeEntry(EntryGuard& entry, uint32_t flags, VReportMessageParams& message)
{
    // With prompting, five tries are made with 250, 500, 750 and 1000 ms between them, 2.5 s in
    // all, before the user is told. Under kPassphraseNoPrompt the waits climb from 250 to 1250 ms
    // four times and then from 250 to 1000 ms, 17.5 s over 25 tries, and then the flow fails.
    int tries = (flags & kPassphraseNoPrompt) ? 25 : 5;
    while (!entry.TryBegin()) {
        if (--tries > 0) {
            Sleep((5 - tries % 5) * 250);
            continue;
        }
        if (flags & kPassphraseNoPrompt) {
            message.Reset(kMsgPassphraseBusyFailed);
            return false;
        }
        // By now `tries` is 0 or below, so each OK buys one more try without sleeping, and the
        // notice returns if the flag is still taken. Declining leaves `message` at code 0.
        if (flags & kPassphraseConsole) {
            VReportMessageParams notice(kMsgPassphraseBusyConsole);
            VString line;
            if (!ConsolePromptLine(notice.GetText(), &line, 0, 0, true))
                return false;
        } else if (!Ui().busy || !Ui().busy()) {
            return false;
        }
    }
    return true;
}

VString CheckValue() { return GetGlobalConfig()->GetText("Config Passphrase"); }

void StoreCheckValue(const wchar_t* passphrase)
{
    // The passphrase is both the text and the key. An empty passphrase gets a check value too,
    // which lets LaterRun recognise it and ask nothing.
    VEncryptedString check;
    check.EncryptWide(passphrase, passphrase);
    GetGlobalConfig()->SetText("Config Passphrase", check.GetString());
    SaveGlobalConfig(true);
}

void StoreUnlessUnavailable(const wchar_t* passphrase)
{
    if (!IsConfigPassphraseUnavailable())
        SetConfigPassphrase(passphrase);
}

// The work on a worker thread behind the progress window; on the calling
// thread without a window in the console tool or when no thread starts.
void RunWork(uint32_t flags, uint32_t textCode, const std::function<void()>& work)
{
    // `progress` may return true only once the work has finished, because Change reads its report
    // right afterwards and its lambda refers to local variables. After false the work runs below,
    // so returning false for work already done would do it twice.
    if ((flags & kPassphraseConsole) == 0 && Ui().progress) {
        VReportMessageParams text(textCode);
        QByteArray name = ApplicationName();
        text.AddArgument(name.constData());
        if (Ui().progress(text, work))
            return;
    }
    work();
}

void ReportLeftOver(uint32_t flags, const ReencryptReport& report)
{
    if (report.notReencrypted.IsEmpty())
        return;
    VString names;
    for (const VString& name : report.notReencrypted) {
        if (!names.IsEmpty())
            names += "\n";
        names += name;
    }
    VReportMessageParams message(kMsgPassphraseLeftUnderOld);
    message.AddArgument(names.GetString());
    if ((flags & kPassphraseConsole) == 0 && Ui().report)
        Ui().report(message);
    else
        ConsoleErrorPrintf("%1\n", message.GetTextNoNewline());
}

// Going on without the passphrase: the mark is seen by the user's programs
// that start while this one runs; nothing is stored.
void GoOnWithout()
{
    SetConfigPassphraseUnavailable(1);
    SetConfigPassphrase(L"");
}

// Prompting is not allowed where the passphrase must be asked for.
void RefuseWithoutPrompt(uint32_t flags, bool firstRun, VReportMessageParams& message)
{
    if ((flags & kPassphraseConsole) == 0)
        message.Reset(kMsgPassphraseNeedsPrompt);
    else
        message.Reset(firstRun ? kMsgPassphraseFirstRunNoPrompt : kMsgPassphraseNoPromptConsole);
}

bool FirstRun(uint32_t flags, VReportMessageParams& message)
{
    // The user said to go without it: a run that cannot ask (cron, a CI
    // step) starts on a new folder, and a later run still creates it.
    if (flags & kPassphraseWithout) {
        GoOnWithout();
        return true;
    }
    if (flags & kPassphraseNoPrompt) {
        RefuseWithoutPrompt(flags, true, message);
        return false;
    }
    VUnicodeString passphrase;
    passphrase.MakeSecure();
    if (flags & kPassphraseConsole) {
        // A mismatch or an overlong passphrase starts again from the first prompt. When input
        // ends, PromptSecret returns false and the loop is left, so a run without a terminal does
        // not spin.
        for (;;) {
            VUnicodeString again;
            again.MakeSecure();
            if (!PromptSecret(kMsgPassphraseCreatePrompt, passphrase, kMsgPassphraseUnreadFirstRun, message) ||
                !PromptSecret(kMsgPassphraseReenterPrompt, again, kMsgPassphraseUnreadFirstRun, message))
                return false;
            if (passphrase != again)
                WriteError(kMsgPassphrasesDiffer);
            else if (!PassphraseFitsHolder(passphrase.GetString()))
                WriteError(kMsgPassphraseTooLong);
            else
                break;
        }
    } else if (!Ui().create || !Ui().create(passphrase)) {
        return false;
    }
    // Saving the check value first means that a start after an interruption here takes the
    // later-run path. EncryptAllSecrets is given only the root key, not the passphrase, so the
    // holder is filled before the work begins.
    StoreCheckValue(passphrase.GetString());
    SetConfigPassphrase(passphrase.GetString());
    RunWork(flags, kMsgPassphraseEncrypting, [] {
        VProfileStore store(nullptr);
        if (store.GetRootKey())
            EncryptAllSecrets(*store.GetRootKey());
    });
    return true;
}

// Later runs; `change` is set when the user asked to change the passphrase.
bool LaterRun(uint32_t flags, VReportMessageParams& message, bool& change)
{
    change = false;
    VString check = CheckValue();
    // The empty passphrase is tried first: if it opens the check value there is nothing to ask,
    // whatever the flags say.
    if (IsPassphraseCorrect(check.GetString(), L"")) {
        StoreUnlessUnavailable(L"");
        return true;
    }
    // Going without it needs no question, so /NoPrompt does not stop it.
    if (flags & kPassphraseWithout) {
        GoOnWithout();
        return true;
    }
    if (flags & kPassphraseNoPrompt) {
        RefuseWithoutPrompt(flags, false, message);
        return false;
    }
    VUnicodeString passphrase;
    passphrase.MakeSecure();
    if (flags & kPassphraseConsole) {
        for (;;) {
            if (!PromptSecret(kMsgPassphraseEnterPrompt, passphrase, kMsgPassphraseUnread, message))
                return false;
            if (IsPassphraseCorrect(check.GetString(), passphrase.GetString())) {
                StoreUnlessUnavailable(passphrase.GetString());
                return true;
            }
            WriteError(passphrase.IsEmpty() ? kMsgPassphraseEmpty : kMsgPassphraseWrong);
        }
    }
    bool changeRequested = false;
    if (Ui().enter && Ui().enter(passphrase, changeRequested)) {
        // Empty here means going on without the passphrase, since a fitting empty passphrase was
        // already accepted above without a dialog.
        if (!passphrase.IsEmpty())
            StoreUnlessUnavailable(passphrase.GetString());
        return true;
    }
    if (!changeRequested)
        return false;
    GetGlobalConfig()->SetFlag("Change Config Passphrase", true);
    change = true;
    return true;
}

// False with `again` set: the change dialog was cancelled and the user is
// asked for the current passphrase.
bool Change(uint32_t flags, VReportMessageParams& message, bool& again)
{
    // Both refusals below come before the change flag is cleared, so the request stays pending for
    // a run that can show windows.
    again = false;
    // The console tool can never change it, asked or not: that is the reason to give.
    if (flags & kPassphraseConsole) {
        message.Reset(kMsgPassphraseNoConsoleChange);
        return false;
    }
    if (flags & kPassphraseNoPrompt) {
        message.Reset(kMsgPassphraseNeedsPrompt);
        return false;
    }
    // Cleared before the dialog opens, so that after a cancel the loop in InitConfigPassphrase
    // asks for the current passphrase instead of reopening this dialog. A cancel saves the cleared
    // flag here; otherwise StoreCheckValue saves it.
    GetGlobalConfig()->SetFlag("Change Config Passphrase", false);
    VUnicodeString oldPassphrase, newPassphrase;
    oldPassphrase.MakeSecure();
    newPassphrase.MakeSecure();
    bool oldGiven = false;
    if (!Ui().change || !Ui().change(oldPassphrase, oldGiven, newPassphrase)) {
        SaveGlobalConfig(true);
        again = true;
        return false;
    }
    // The holder keeps the old passphrase during the work; the new check value and passphrase
    // follow afterwards. For a reset ReencryptAllSecrets gets null, which keeps an unknown old
    // passphrase distinct from an empty one.
    SetConfigPassphrase(oldGiven ? oldPassphrase.GetString() : L"");
    ReencryptReport report;
    RunWork(flags, kMsgPassphraseReencrypting, [&] {
        VProfileStore store(nullptr);
        if (store.GetRootKey())
            ReencryptAllSecrets(*store.GetRootKey(), oldGiven ? oldPassphrase.GetString() : nullptr,
                                newPassphrase.GetString(), &report);
    });
    StoreCheckValue(newPassphrase.GetString());
    SetConfigPassphrase(newPassphrase.GetString());
    ReportLeftOver(flags, report);
    return true;
}

}  // namespace

void SetConfigPassphraseUi(const ConfigPassphraseUi& ui) { Ui() = ui; }

void SetConfigPassphraseSleep(std::function<void(int)> sleep) { Sleeper() = std::move(sleep); }

bool IsPassphraseCorrect(const char* checkValue, const wchar_t* passphrase)
{
    if (checkValue == nullptr || *checkValue == '\0' || passphrase == nullptr)
        return false;
    VEncryptedString check;
    check.SetEncryptedText(checkValue);
    VUnicodeString plain;
    plain.MakeSecure();
    // Decrypting is not enough, the text must also equal the candidate: a check value made from
    // "abc" gives back "abc" for "abc", and any other candidate fails one of the two tests.
    return check.DecryptTo(plain, passphrase) && plain == passphrase;
}

bool InitConfigPassphrase(uint32_t flags, VReportMessageParams& message)
{
    message.Reset(0);
    EntryGuard entry;
    if (!TakeEntry(entry, flags, message))
        return false;
    // Tested while holding the entry flag, because another program may have settled the passphrase
    // during the wait; an earlier test would miss that and ask again.
    if (ConfigPassphraseHolder::Instance().IsResolved())
        return true;
    if (CheckValue().IsEmpty())
        return FirstRun(flags, message);
    // A change requested in LaterRun goes on to Change in the same pass. Cancelling there starts a
    // new pass with the flag cleared, which asks for the current passphrase. A flag already set at
    // entry skips LaterRun, and with it kPassphraseWithout.
    for (;;) {
        if (!GetGlobalConfig()->GetFlag("Change Config Passphrase")) {
            bool change = false;
            if (!LaterRun(flags, message, change))
                return false;
            if (!change)
                return true;
        }
        bool again = false;
        if (Change(flags, message, again))
            return true;
        if (!again)
            return false;
    }
}
