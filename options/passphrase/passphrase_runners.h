// How the programs and the settings import open the passphrase dialogs, and
// the windows the start-up flow uses (InstallConfigPassphraseDialogs).
#pragma once

#include <functional>

#include "foundation/reports/report_message.h"
#include "foundation/text/vunicode_string.h"

// Cancel: false. OK: the passphrase, empty when the user chose none.
bool RunCreatePassphraseDialog(VUnicodeString& passphrase);
// Cancel: false, `changeRequested` set when the change button ended it.
// OK: true with the passphrase, or empty with the passphrase now marked
// unavailable when the user goes on without it.
bool RunEnterPassphraseDialog(VUnicodeString& passphrase, bool& changeRequested);
// `oldGiven` is false for a reset; the new passphrase is empty for a removal.
bool RunChangeConfigPassphraseDialog(VUnicodeString& oldPassphrase, bool& oldGiven, VUnicodeString& newPassphrase);
// The imported file's check value; OK: whether a passphrase was entered, and it.
bool RunImportSettingsPassphraseDialog(const char* importedCheck, bool& entered, VUnicodeString& passphrase);
// Asks whether to change or reset the passphrase at the next start; Yes sets
// "Change Config Passphrase" in memory, the caller saves it.
void AskChangePassphraseAtNextStart();

// Runs `work` on a worker thread behind a progress window with the text
// until it ends; false, without running it, when no thread could be started.
bool RunWithProgressWindow(VReportMessageParams& text, const std::function<void()>& work);
// Tests: the worker threads fail to start.
void SetPassphraseWorkerThreadsFail(bool fail);

// The start-up flow's windows: these dialogs, the busy box, the progress
// window and the box of entries left under the old passphrase; and the
// settings import's passphrase question.
void InstallConfigPassphraseDialogs();
