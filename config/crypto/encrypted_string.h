// The form in which the configuration stores passwords and passphrases:
// "02:" and the hexadecimal digits of one AES-256-CBC block sequence under
// a key derived from a passphrase (SHA-256 of its UTF-8 bytes, zero IV):
//
//   offset 0       4 bytes   L, little-endian
//   offset 4       L bytes   the secret, UTF-8
//   offset 4 + L   32 bytes  SHA-256 of those L bytes
//   offset 36 + L  P bytes   padding, never checked (P = 8 to 23 for AES)
//
// The stored format is fixed by the texts already written; the length and
// digest checks are what tell a wrong passphrase.
#pragma once

#include <cstdint>

#include "foundation/base/unknown.h"
#include "foundation/text/vstring.h"
#include "foundation/text/vunicode_string.h"

class IRandomSource;

class VEncryptedString : public VString {
public:
    VEncryptedString();
    VEncryptedString(const VEncryptedString& other);
    VEncryptedString& operator=(const VEncryptedString& other);
    virtual ~VEncryptedString();

    // Replaces the stored text as given, unchecked.
    void SetEncryptedText(const char* text);
    // The padding source; null means the process-wide default.
    void SetRandomSource(IRandomSource* source);

    // A null text or passphrase fails; on failure the stored text stays.
    bool EncryptWide(const wchar_t* plain, const wchar_t* passphrase);
    // From the locale encoding.
    bool Encrypt(const char* plain, const wchar_t* passphrase);

    bool DecryptTo(VUnicodeString& out, const wchar_t* passphrase) const;
    // In the locale encoding; out stays as it was on failure.
    bool DecryptTo(VString& out, const wchar_t* passphrase) const;
    // Secure strings, empty on failure.
    VUnicodeString DecryptWide(const wchar_t* passphrase) const;
    VString Decrypt(const wchar_t* passphrase) const;

private:
    VUnknownPointer<IRandomSource> m_random;
};

// Builds and encrypts the block for the bytes and writes the stored text.
bool EncryptBlob(const uint8_t* bytes, uint32_t length, const char* cipherName, const wchar_t* passphrase,
                 IRandomSource* random, VString& out);
// Checks the "02:" prefix and the hex digits, then DecryptBlob. An empty
// text succeeds at once and leaves out as it was.
bool DecryptEncryptedStringBlob(const char* text, const wchar_t* passphrase, VString& out);
// Decrypts a block and checks its length and digest; out receives the text
// up to its first zero byte.
bool DecryptBlob(const uint8_t* bytes, uint32_t length, const char* cipherName, const wchar_t* passphrase,
                 VString& out);
