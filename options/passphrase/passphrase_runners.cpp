#include "options/passphrase/passphrase_runners.h"

#include <QApplication>

#include <atomic>
#include <system_error>
#include <thread>

#include "config/model/config_passphrase.h"
#include "config/model/config_passphrase_flow.h"
#include "config/model/global_config.h"
#include "config/model/sibling_programs.h"
#include "config/profile_store.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/dialogs/progress_dialog.h"
#include "widgets/dialogs/application_name.h"
#include "widgets/environment/ui_texts.h"
#include "options/dialogs/import_export_execution.h"
#include "options/passphrase/passphrase_dialogs.h"

namespace {

std::atomic<bool> g_threadsFail{false};

VString CheckValue()
{
    GlobalConfig* global = GetGlobalConfig();
    return global ? global->GetText("Config Passphrase") : VString();
}

// The settings import's question, through the dialog: the passphrase
// entered goes into the holder.
bool AskImportPassphrase(const VEncryptedString& sample, bool& use, ConfigPassphraseHolder& holder)
{
    VUnicodeString passphrase;
    passphrase.MakeSecure();
    use = false;
    if (!RunImportSettingsPassphraseDialog(sample.GetString(), use, passphrase))
        return false;
    if (use)
        holder.SetPassphrase(passphrase.GetString());
    return true;
}

bool GlobalKeyExists()
{
    VProfileStore store(nullptr);
    return store.GetRootKey() && store.GetRootKey()->SubKeyExists("Global");
}

}  // namespace

bool RunCreatePassphraseDialog(VUnicodeString& passphrase)
{
    CreatePassphraseDialog dialog(GlobalKeyExists(), QApplication::activeWindow());
    if (dialog.DoModal() != 1)
        return false;
    passphrase.MakeSecure();
    passphrase = dialog.GetPassphrase();
    return true;
}

bool RunEnterPassphraseDialog(VUnicodeString& passphrase, bool& changeRequested)
{
    EnterPassphraseDialog dialog(CheckValue().GetString(), QApplication::activeWindow());
    changeRequested = false;
    if (dialog.DoModal() != 1) {
        changeRequested = dialog.ChangeRequested();
        return false;
    }
    passphrase.MakeSecure();
    if (dialog.ContinueWithout()) {
        SetConfigPassphraseUnavailable(1);
        passphrase = L"";
    } else {
        passphrase = dialog.GetPassphrase();
    }
    return true;
}

bool RunChangeConfigPassphraseDialog(VUnicodeString& oldPassphrase, bool& oldGiven, VUnicodeString& newPassphrase)
{
    ChangeConfigPassphraseDialog dialog(CheckValue().GetString());
    if (dialog.DoModal() != 1)
        return false;
    oldPassphrase.MakeSecure();
    newPassphrase.MakeSecure();
    oldPassphrase = dialog.GetOldPassphrase();
    oldGiven = dialog.OldPassphraseGiven();
    newPassphrase = dialog.GetNewPassphrase();
    return true;
}

bool RunImportSettingsPassphraseDialog(const char* importedCheck, bool& entered, VUnicodeString& passphrase)
{
    ImportSettingsPassphraseDialog dialog(importedCheck, QApplication::activeWindow());
    if (dialog.DoModal() != 1)
        return false;
    entered = dialog.PassphraseEntered();
    passphrase.MakeSecure();
    if (entered)
        passphrase = dialog.GetPassphrase();
    return true;
}

void AskChangePassphraseAtNextStart()
{
    VReportMessageParams question(AreBothClientsInstalled() ? 0x61380047 : 0x61380046);
    question.AddArgument(PassphraseApplicationName().constData());
    bool yes = VReportMessageBoxNoParent(question, 4, nullptr) == 6;
    if (GlobalConfig* global = GetGlobalConfig())
        global->SetFlag("Change Config Passphrase", yes);
}

bool RunWithProgressWindow(VReportMessageParams& text, const std::function<void()>& work)
{
    VProgressDialog window(text.GetTextNoNewline(), 0, nullptr);
    std::thread worker;
    try {
        if (g_threadsFail.load())
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        worker = std::thread([&] {
            work();
            window.Finish();
        });
    } catch (const std::system_error&) {
        return false;
    }
    window.DoModal();
    worker.join();
    return true;
}

void SetPassphraseWorkerThreadsFail(bool fail) { g_threadsFail = fail; }

void InstallConfigPassphraseDialogs()
{
    ConfigPassphraseUi ui;
    ui.create = RunCreatePassphraseDialog;
    ui.enter = RunEnterPassphraseDialog;
    ui.change = RunChangeConfigPassphraseDialog;
    ui.busy = [] {
        VReportMessageParams notice(kMsgPassphraseBusyBox);
        return VReportMessageBoxNoParent(notice, 1, nullptr) == 1;
    };
    ui.progress = RunWithProgressWindow;
    ui.report = [](VReportMessageParams& message) { VReportMessageBoxNoParent(message, 0x30, nullptr); };
    SetConfigPassphraseUi(ui);
    SetImportPassphraseDialog(AskImportPassphrase);
}
