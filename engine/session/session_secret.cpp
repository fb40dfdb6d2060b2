/*
 * Keeps a credential encrypted under one of two keys and records in m_processKey which was used,
 * so that Get decrypts with the matching one. Set and SetEncrypted clear first, which puts the
 * flag back to the passphrase case.
 */
#include "engine/session/session_secret.h"

#include <cstdint>

#include "config/crypto/random_source.h"
#include "config/model/config_passphrase.h"
#include "foundation/text/vunicode_string.h"

namespace {

// 32 random hex digits, made once; never leaves the process.
const VUnicodeString& ProcessKey()
{
    static const VUnicodeString key = [] {
        uint8_t bytes[16] = {};
        VSystemRandomSource source;
        source.GetBytes(bytes, sizeof bytes);
        wchar_t text[33];
        static const wchar_t digits[] = L"0123456789abcdef";
        for (int i = 0; i < 16; ++i) {
            // The high half comes first: byte 0x3A becomes "3a".
            text[2 * i] = digits[bytes[i] >> 4];
            text[2 * i + 1] = digits[bytes[i] & 15];
            bytes[i] = 0;
        }
        text[32] = 0;
        VUnicodeString made(text, kStringSecure);
        // The plain copy of the key on the stack is wiped once the secure string holds it.
        for (wchar_t& c : text)
            c = 0;
        return made;
    }();
    return key;
}

}  // namespace

void SessionSecret::Set(const char* plain)
{
    Clear();
    if (plain == nullptr || *plain == '\0')
        return;
    if (!IsConfigPassphraseUnavailable()) {
        VUnicodeString passphrase = GetConfigPassphrase();
        if (!passphrase.IsEmpty() && m_text.Encrypt(plain, passphrase.GetString()))
            return;
    }
    // Reached too when the passphrase is empty or encrypting with it fails. The flag turns true on
    // success alone.
    m_processKey = m_text.Encrypt(plain, ProcessKey().GetString());
}

void SessionSecret::SetEncrypted(const VEncryptedString& stored)
{
    Clear();
    m_text = stored;
}

VString SessionSecret::Get() const
{
    if (m_text.IsEmpty())
        return VString();
    if (m_processKey)
        return m_text.Decrypt(ProcessKey().GetString());
    return DecryptWithConfigPassphrase(m_text);
}

void SessionSecret::Clear()
{
    m_text.SetEncryptedText("");
    m_processKey = false;
}
