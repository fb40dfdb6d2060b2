// The configuration passphrase: the process-wide holder and the functions
// the configuration objects call for their encrypted members. The
// callbacks let a program put its own passphrase source (prompting
// dialogs) in place of the holder.
#pragma once

#include "config/crypto/encrypted_string.h"
#include "foundation/text/vstring.h"
#include "foundation/text/vunicode_string.h"

struct PassphraseBuffer;

// The passphrase of this process, the unavailable mark and the
// one-entry-at-a-time flag of the passphrase prompt, in the buffer layout of
// passphrase_segment.h: the shared segment's, or a private buffer of the
// same 2056 bytes. The passphrase text is encrypted with the buffer's own
// key (the segment's key file, or a random key of this process's).
class ConfigPassphraseHolder {
public:
    static ConfigPassphraseHolder& Instance();

    // With bit 0 of `flags`, the state is shared with the other programs of
    // the user through the segment `name` (see passphrase_segment.h); when
    // it cannot be used, or without the bit, a new private buffer serves.
    // Drops what was held before; true when a buffer exists.
    bool Init(unsigned flags, const char* name);
    // Leaves the segment; a private buffer keeps this process's passphrase
    // and unavailable mark (not the entry) for the rest of its life.
    void Release();
    bool IsShared();
    // Something is settled for this login: the unavailable mark when set,
    // else 1 while a passphrase (perhaps the empty one) is held, else 0.
    unsigned char IsResolved();

    // Null holds no passphrase. False, with the previous one kept, when the
    // passphrase's text does not fit the buffer's 2048 bytes.
    bool SetPassphrase(const wchar_t* passphrase);
    // Secure; empty when none is held or its text does not open.
    bool GetPassphrase(VUnicodeString& passphrase);
    bool SetUnavailable(unsigned char unavailable);
    bool GetUnavailable(unsigned char& value);
    bool IsUnavailable();
    // True when no other entry is open; the caller then owns it.
    bool TryBeginEntry();
    // The flag's previous value; the entry is closed.
    unsigned char EndEntry();

    // Tests and the probe: the buffer's bytes as they are now.
    bool CopyBuffer(PassphraseBuffer& out);
    // Tests: forget the passphrase and the marks.
    void Reset();

private:
    ConfigPassphraseHolder();
    struct State;
    State* m_state;
};

using ConfigPassphraseUnavailableFn = bool (*)();
using ConfigPassphraseGetFn = VUnicodeString (*)();
using ConfigPassphraseEncryptFn = bool (*)(VEncryptedString& member, const char* plain);
using ConfigPassphraseDecryptFn = VString (*)(const VEncryptedString& member);

// Null callbacks fall back to the holder.
void SetConfigPassphraseCallbacks(ConfigPassphraseUnavailableFn isUnavailable, ConfigPassphraseGetFn get,
                                  ConfigPassphraseEncryptFn encrypt, ConfigPassphraseDecryptFn decrypt);

// Secure; empty when there is none.
VUnicodeString GetConfigPassphrase();
// When true, encrypted values are neither decrypted nor written.
bool IsConfigPassphraseUnavailable();
// Secure; empty when unavailable or when the value does not decrypt.
VString DecryptWithConfigPassphrase(const VEncryptedString& member);
// False, and the member unchanged, when the passphrase is unavailable.
bool EncryptWithConfigPassphrase(VEncryptedString& member, const char* plain);

// Moves a stored secret from the old passphrase to the new: true when it
// is empty or already opens with the new one, else when it opened with the
// old one and was encrypted again.
bool ReencryptSecret(VEncryptedString& member, const wchar_t* oldPassphrase, const wchar_t* newPassphrase);

// Whether the passphrase's held form (an encrypted-string text with its
// terminating zero) fits the holder's 2048 bytes; the programs share only
// a passphrase that fits, so a longer one is refused where it is typed.
bool PassphraseFitsHolder(const wchar_t* passphrase);

bool SetConfigPassphrase(const wchar_t* passphrase);
bool SetConfigPassphraseUnavailable(unsigned char unavailable);
// The entry's result is also stored in `begun`, for EndConfigPassphraseEntry.
bool BeginConfigPassphraseEntry(unsigned char& begun);
void EndConfigPassphraseEntry(unsigned char begun);
