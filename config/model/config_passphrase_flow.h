// The configuration passphrase at start-up: before any secret is read, the
// program learns the passphrase (or that the user goes on without it) once
// per login, and leaves it in the shared holder for the user's other
// programs. The console tool asks on the terminal; the graphical programs
// ask through the windows they install with SetConfigPassphraseUi.
//
//     VReportMessageParams message;
//     if (!InitConfigPassphrase(flags, message)) ... stop; report a nonzero code
#pragma once

#include <cstdint>
#include <functional>

#include "foundation/reports/report_message.h"
#include "foundation/text/vunicode_string.h"

const uint32_t kPassphraseConsole = 0x1;     // ask on the terminal, never open windows
const uint32_t kPassphraseNoPrompt = 0x2;    // /NOPROMPT
const uint32_t kPassphraseWithout = 0x4;     // /NOCONFIGPASSPHRASE

const uint32_t kMsgPassphraseBusyBox = 0x61380049;
const uint32_t kMsgPassphraseBusyConsole = 0x6138004E;
const uint32_t kMsgPassphraseBusyFailed = 0xE138004F;
const uint32_t kMsgPassphraseNeedsPrompt = 0xE138003E;
const uint32_t kMsgPassphraseCreatePrompt = 0x61380122;
const uint32_t kMsgPassphraseReenterPrompt = 0x61380123;
const uint32_t kMsgPassphraseEnterPrompt = 0x61380121;
const uint32_t kMsgPassphrasesDiffer = 0xE1380038;
const uint32_t kMsgPassphraseWrong = 0xE1380039;
const uint32_t kMsgPassphraseEmpty = 0xE138003D;
const uint32_t kMsgPassphraseNoConsoleChange = 0xE1380045;
const uint32_t kMsgPassphraseEncrypting = 0x6138003F;
const uint32_t kMsgPassphraseReencrypting = 0x61380044;
const uint32_t kMsgPassphraseTooLong = 0xE1380161;
const uint32_t kMsgPassphraseLeftUnderOld = 0xE1380162;
// The console tool's failures, each with the way out.
const uint32_t kMsgPassphraseUnread = 0xE1380163;
const uint32_t kMsgPassphraseUnreadFirstRun = 0xE1380164;
const uint32_t kMsgPassphraseFirstRunNoPrompt = 0xE1380165;
const uint32_t kMsgPassphraseNoPromptConsole = 0xE1380166;
const uint32_t kMsgPassphraseInputEndedNoTerminal = 0x61380167;
const uint32_t kMsgPassphraseInputEnded = 0x61380168;

// The windows of a graphical program. Every member is needed unless the
// flags hold kPassphraseConsole.
struct ConfigPassphraseUi {
    // OK: true with the new passphrase (empty for none).
    std::function<bool(VUnicodeString& passphrase)> create;
    // OK: true with the passphrase, or empty when the user goes on without
    // it (the dialog has marked it unavailable). Cancel: false, and
    // `changeRequested` tells whether the change button ended it.
    std::function<bool(VUnicodeString& passphrase, bool& changeRequested)> enter;
    // OK: true; `oldGiven` is false for a reset; the new one is empty for
    // a removal.
    std::function<bool(VUnicodeString& oldPassphrase, bool& oldGiven, VUnicodeString& newPassphrase)> change;
    // The busy notice while another program holds the entry: true for OK.
    std::function<bool()> busy;
    // Runs `work` on a worker thread behind a progress window showing the
    // message; false, without running it, when no thread could be started.
    std::function<bool(VReportMessageParams& text, const std::function<void()>& work)> progress;
    // A message shown after the work (entries left under the old passphrase).
    std::function<void(VReportMessageParams& message)> report;
};
void SetConfigPassphraseUi(const ConfigPassphraseUi& ui);

// Tests: the waits between tries of the entry flag go here instead of sleeping.
void SetConfigPassphraseSleep(std::function<void(int milliseconds)> sleep);

// True: start-up may go on; the holder holds the passphrase (perhaps the
// empty one) or is marked unavailable. False: stop; `message` holds the
// reason, or code 0 when the user cancelled a window or the busy notice.
// kPassphraseWithout settles every run that need not change the passphrase,
// a first one and one under kPassphraseNoPrompt too, and stores nothing.
bool InitConfigPassphrase(uint32_t flags, VReportMessageParams& message);

// Whether the check value ("Config Passphrase") opens with the passphrase
// and gives it back.
bool IsPassphraseCorrect(const char* checkValue, const wchar_t* passphrase);
