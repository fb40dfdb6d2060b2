/*
 * Runs SSH1 triple DES as three chained CBC passes over the same buffer. InitEncrypt or
 * InitDecrypt sets up the passes and fixes the direction; EncryptBlocks and DecryptBlocks then do
 * the same work through Run. The CBC state lives on between calls, so data must be processed in
 * stream order.
 */
#include "ssh/crypto/ssh1_cipher3des.h"

#include <crypto++/des.h>
#include <crypto++/modes.h>

#include "ssh/ssh_errors.h"

namespace SSH1 {

// The modes refer to the cipher objects without owning them. Being declared last, they are
// destroyed first.
struct Cipher3DES::Passes {
    CryptoPP::DES::Encryption encryption[3];
    CryptoPP::DES::Decryption decryption[3];
    std::unique_ptr<CryptoPP::StreamTransformation> mode[3];
};

Cipher3DES::Cipher3DES() : m_passes(new Passes) {}

Cipher3DES::~Cipher3DES() = default;

bool Cipher3DES::InitEncrypt(const unsigned char* iv, const unsigned char* key)
{
    return Init(true, iv, key);
}

bool Cipher3DES::InitDecrypt(const unsigned char* iv, const unsigned char* key)
{
    return Init(false, iv, key);
}

bool Cipher3DES::Init(bool encrypt, const unsigned char* iv, const unsigned char* key)
{
    using namespace CryptoPP;
    Passes& p = *m_passes;
    try {
        for (int i = 0; i < 3; i++)
            p.mode[i].reset();
        // Encrypting runs E(k1) D(k2) E(k3); decrypting undoes it in reverse:
        // D(k3) E(k2) D(k1). Each pass keeps its own CBC chain.
        for (int i = 0; i < 3; i++) {
            // When decrypting, pass 0 uses k = 2, that is bytes 16 to 23 of both key and IV.
            int k = encrypt ? i : 2 - i;
            // The middle pass runs against the overall direction.
            bool forward = (i == 1) ? !encrypt : encrypt;
            if (forward) {
                p.encryption[i].SetKey(key + 8 * k, 8);
                p.mode[i].reset(new CBC_Mode_ExternalCipher::Encryption(p.encryption[i], iv + 8 * k));
            } else {
                p.decryption[i].SetKey(key + 8 * k, 8);
                p.mode[i].reset(new CBC_Mode_ExternalCipher::Decryption(p.decryption[i], iv + 8 * k));
            }
        }
    } catch (const CryptoPP::Exception& e) {
        SSH2::SetCryptoError(m_error, e.what());
        return false;
    }
    return true;
}

bool Cipher3DES::EncryptBlocks(unsigned char* out, const unsigned char* in, unsigned length)
{
    return Run(out, in, length);
}

bool Cipher3DES::DecryptBlocks(unsigned char* out, const unsigned char* in, unsigned length)
{
    return Run(out, in, length);
}

bool Cipher3DES::Run(unsigned char* out, const unsigned char* in, unsigned length)
{
    Passes& p = *m_passes;
    // No pass exists before the first Init.
    if (!p.mode[0])
        return false;
    try {
        p.mode[0]->ProcessData(out, in, length);
        // The later passes work in place on the output of the one before. The length must be a
        // multiple of 8, as nothing is padded.
        p.mode[1]->ProcessData(out, out, length);
        p.mode[2]->ProcessData(out, out, length);
    } catch (const CryptoPP::Exception& e) {
        SSH2::SetCryptoError(m_error, e.what());
        return false;
    }
    return true;
}

}  // namespace SSH1
