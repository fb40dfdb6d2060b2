// Symmetric ciphers of the SSH library, created by SSH2 name or SSH1 number.
#pragma once

#include "foundation/reports/report_message.h"

namespace SSH2 {

struct CipherResult {
    unsigned produced = 0;  // bytes written to out
    unsigned consumed = 0;  // bytes taken from in
    bool ok = false;        // result of the last block operation
};

// Base of every cipher. Owned by its creator (no reference count).
// Encrypt and Decrypt accept any lengths: an incomplete last block waits
// inside the object until the next call completes it.
class Cipher {
public:
    Cipher();
    virtual ~Cipher();

    virtual unsigned char GetBlockSize() = 0;
    virtual unsigned GetIVSize() = 0;
    virtual unsigned GetKeySize() = 0;
    virtual bool InitEncrypt(const unsigned char* iv, const unsigned char* key) = 0;
    virtual bool InitDecrypt(const unsigned char* iv, const unsigned char* key) = 0;
    // Whole blocks only.
    virtual bool EncryptBlocks(unsigned char* out, const unsigned char* in, unsigned length) = 0;
    virtual bool DecryptBlocks(unsigned char* out, const unsigned char* in, unsigned length) = 0;

    CipherResult Encrypt(unsigned char* out, unsigned outCapacity,
                         const unsigned char* in, unsigned inLength);
    CipherResult Decrypt(unsigned char* out, unsigned outCapacity,
                         const unsigned char* in, unsigned inLength);

    VReportMessageParams GetLastError() const { return m_error; }
    unsigned GetBufferedCount() const { return m_partialCount; }

    Cipher(const Cipher&) = delete;
    Cipher& operator=(const Cipher&) = delete;

protected:
    VReportMessageParams m_error;

private:
    CipherResult Process(bool encrypt, unsigned char* out, unsigned outCapacity,
                         const unsigned char* in, unsigned inLength);

    unsigned char* m_partial;
    unsigned m_blockSize;     // size of m_partial
    unsigned m_partialCount;
};

typedef Cipher* (*CipherFactory)(int keyBits, bool flag);

// SSH2 name (empty for SSH1-only rows) or SSH1 number (255 for SSH2-only
// rows), and what the factory is given.
struct CipherFactoryMapping {
    const char* name;
    unsigned char ssh1Number;
    int keyBits;
    unsigned char flag;
    CipherFactory factory;
};

void RegisterCipher(const char* name, CipherFactory factory, int keyBits, bool flag);
void RegisterSSH1Cipher(int number, CipherFactory factory, int keyBits, bool flag);
// The library's own ciphers, in registry order (library start-up).
void RegisterBuiltinCiphers();
void ClearCipherRegistry();

// A new object, or null for a name or number that is not registered.
Cipher* CreateCipher(const char* name);
Cipher* CreateCipherBySSH1Number(int number);

}  // namespace SSH2
