// The SSH1 protocol's triple DES: three DES-CBC passes with their own keys
// and IVs (encrypt, decrypt, encrypt), rather than CBC over DES-EDE3.
#pragma once

#include <memory>

#include "ssh/crypto/ciphers.h"

namespace SSH1 {

class Cipher3DES : public SSH2::Cipher {
public:
    Cipher3DES();
    ~Cipher3DES() override;

    unsigned char GetBlockSize() override { return 8; }
    unsigned GetIVSize() override { return 24; }   // three IVs of 8 bytes
    unsigned GetKeySize() override { return 24; }  // three DES keys
    bool InitEncrypt(const unsigned char* iv, const unsigned char* key) override;
    bool InitDecrypt(const unsigned char* iv, const unsigned char* key) override;
    bool EncryptBlocks(unsigned char* out, const unsigned char* in, unsigned length) override;
    bool DecryptBlocks(unsigned char* out, const unsigned char* in, unsigned length) override;

private:
    struct Passes;
    bool Init(bool encrypt, const unsigned char* iv, const unsigned char* key);
    bool Run(unsigned char* out, const unsigned char* in, unsigned length);

    std::unique_ptr<Passes> m_passes;
};

}  // namespace SSH1
