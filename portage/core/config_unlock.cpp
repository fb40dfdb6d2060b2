/*
 * Decides at start-up whether encrypted settings can be opened, trying the passphrase already
 * held, then the empty one, and only then the terminal. A typed passphrase is stored only after it
 * has decrypted the check value. True also covers the case where the passphrase was marked
 * unavailable, so it does not prove that one is held.
 */
#include "portage/core/config_unlock.h"

#include "config/crypto/encrypted_string.h"
#include "config/model/config_passphrase.h"
#include "foundation/runtime/console_prompt.h"
#include "foundation/text/vunicode_string.h"

namespace {

bool Opens(const VEncryptedString& check, const wchar_t* passphrase)
{
    VString plain;
    plain.MakeSecure();
    return check.DecryptTo(plain, passphrase);
}

// Holds the one entry a process may have open at a time.
class PassphraseEntry {
public:
    PassphraseEntry() : m_begun(ConfigPassphraseHolder::Instance().TryBeginEntry()) {}
    ~PassphraseEntry()
    {
        if (m_begun)
            ConfigPassphraseHolder::Instance().EndEntry();
    }
    // A copy would call EndEntry a second time for one entry.
    PassphraseEntry(const PassphraseEntry&) = delete;
    PassphraseEntry& operator=(const PassphraseEntry&) = delete;
    bool Begun() const { return m_begun; }

private:
    bool m_begun;
};

}  // namespace

bool AcquireConfigPassphrase(uint32_t flags, const char* checkValue, IReportMessageParams& message)
{
    if (checkValue == nullptr || *checkValue == '\0')
        return true;
    VEncryptedString check;
    check.SetEncryptedText(checkValue);
    VUnicodeString held = GetConfigPassphrase();
    if ((!held.IsEmpty() && Opens(check, held.GetString())) || Opens(check, L"")) {
        if (held.IsEmpty())
            SetConfigPassphrase(L"");
        return true;
    }
    // Tested before kUnlockNoPrompt: flags 0x2 mark the passphrase unavailable and return true,
    // while 0x3 goes on to fail with kPassphraseNeedsPrompt.
    if ((flags & kUnlockNoConfigPassphrase) != 0 || (flags & kUnlockConsole) == 0) {
        SetConfigPassphraseUnavailable(1);
        return true;
    }
    if ((flags & kUnlockNoPrompt) != 0) {
        message.Reset(kPassphraseNeedsPrompt);
        return false;
    }
    // Held until return, so the entry also ends on an empty or wrong passphrase.
    PassphraseEntry entry;
    if (!entry.Begun()) {
        message.Reset(kPassphraseBusy);
        return false;
    }
    VString typed;
    // End of input answers like a refusal to type one.
    if (!ConsolePromptLine("Configuration passphrase: ", &typed, kPromptNoEcho, '*', true) || typed.IsEmpty()) {
        message.Reset(kPassphraseEmpty);
        return false;
    }
    VUnicodeString wide(typed.GetString());
    wide.MakeSecure();
    if (!Opens(check, wide.GetString())) {
        message.Reset(kPassphraseWrong);
        return false;
    }
    SetConfigPassphrase(wide.GetString());
    return true;
}
