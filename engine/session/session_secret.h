// A credential held by an open session: always encrypted in memory, with
// the configuration passphrase when there is one (so that it can be copied
// into stored settings as is), else with a key made for this process.
#pragma once

#include "config/crypto/encrypted_string.h"
#include "foundation/text/vstring.h"

class SessionSecret {
public:
    SessionSecret() : m_processKey(false) {}

    // An empty text clears the secret.
    void Set(const char* plain);
    // Takes a text already encrypted with the configuration passphrase.
    void SetEncrypted(const VEncryptedString& stored);
    // Secure; empty when unset or when it does not decrypt.
    VString Get() const;
    bool IsEmpty() const { return m_text.IsEmpty(); }
    void Clear();
    // The encrypted form, as held.
    const VString& GetHeldText() const { return m_text; }

private:
    VEncryptedString m_text;
    bool m_processKey;   // encrypted with the process key, not the passphrase
};
