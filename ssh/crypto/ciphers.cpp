/*
 * Encrypts and decrypts data with Crypto++ and OpenSSL behind one interface, and finds ciphers in
 * a table of factories. A row must be registered under its SSH2 name or SSH1 number before a
 * create call can find it. The new object then needs InitEncrypt or InitDecrypt before data goes
 * through Encrypt or Decrypt. Both of those run Process, which cuts input of any length into whole
 * blocks for the subclass and keeps an incomplete block for the next call. Failures reported by
 * the crypto libraries come back as false, with the text in m_error.
 */
#include "ssh/crypto/ciphers.h"

// Crypto++ keeps ARC4 in a namespace for weak algorithms and checks this macro inside arc4.h, so
// it has to be defined before that include.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <crypto++/arc4.h>
#include <crypto++/blowfish.h>
#include <crypto++/des.h>
#include <crypto++/modes.h>
#include <crypto++/twofish.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "foundation/containers/varray.h"
#include "ssh/crypto/ssh1_cipher3des.h"
#include "ssh/ssh_errors.h"
#include "foundation/base/wipe.h"

namespace SSH2 {

// The buffer can't be allocated here: its size comes from GetBlockSize, which is pure virtual
// while the base is being constructed. Process allocates it on first use.
Cipher::Cipher() : m_partial(nullptr), m_blockSize(0), m_partialCount(0) {}

Cipher::~Cipher()
{
    // The size comes from m_blockSize because the subclass is already destroyed at this point and
    // GetBlockSize can no longer be called.
    if (m_partial) {
        // The waiting bytes are plaintext or key stream input.
        WipeBytes(m_partial, m_blockSize);
        delete[] m_partial;
    }
}

CipherResult Cipher::Encrypt(unsigned char* out, unsigned outCapacity,
                             const unsigned char* in, unsigned inLength)
{
    return Process(true, out, outCapacity, in, inLength);
}

CipherResult Cipher::Decrypt(unsigned char* out, unsigned outCapacity,
                             const unsigned char* in, unsigned inLength)
{
    return Process(false, out, outCapacity, in, inLength);
}

// Completes the waiting block first, then handles the whole blocks of the remaining input, then
// stores the tail. Example with 16-byte blocks, 5 bytes waiting, 40 bytes in and room for 64: 11
// bytes complete the first block, 16 of the other 29 go through directly and 13 wait, giving
// consumed 40 and produced 32. Both directions share the one buffer, so an object must not change
// direction while bytes wait in it.
CipherResult Cipher::Process(bool encrypt, unsigned char* out, unsigned outCapacity,
                             const unsigned char* in, unsigned inLength)
{
    const unsigned block = GetBlockSize();
    if (!m_partial) {
        m_partial = new unsigned char[block]();
        m_blockSize = block;
    }
    CipherResult result;
    // Room for one block is required even if the input would only be buffered. Nothing is consumed
    // in this case and ok stays false.
    if (outCapacity < block)
        return result;

    if (m_partialCount > 0) {
        unsigned n = std::min(block - m_partialCount, inLength);
        memcpy(m_partial + m_partialCount, in, n);
        m_partialCount += n;
        result.consumed = n;
        result.ok = true;
        // Still incomplete: the input was taken but nothing is written, so a successful call can
        // have produced 0.
        if (m_partialCount < block)
            return result;
        // The capacity check at the top guarantees room for this block.
        result.ok = encrypt ? EncryptBlocks(out, m_partial, block)
                            : DecryptBlocks(out, m_partial, block);
        m_partialCount = 0;
        result.produced = block;
        out += block;
        outCapacity -= block;
        in += n;
        inLength -= n;
    }

    unsigned length;
    // With too little room, only the whole blocks that fit are taken and nothing is buffered; the
    // caller must offer the rest again. With 8-byte blocks, 30 bytes in and room for 20, length is
    // 16 and 14 bytes stay with the caller.
    if (outCapacity < inLength) {
        length = outCapacity - outCapacity % block;
    } else {
        unsigned tail = inLength % block;
        length = inLength - tail;
        // Buffering the tail is possible only here, where all input is taken. In the other branch
        // unread whole blocks would still lie before the tail, and the stream would get out of
        // order.
        memcpy(m_partial, in + length, tail);
        m_partialCount = tail;
        result.consumed += tail;
        result.ok = true;
    }
    if (length == 0)
        return result;
    result.ok = encrypt ? EncryptBlocks(out, in, length) : DecryptBlocks(out, in, length);
    result.consumed += length;
    result.produced += length;
    return result;
}

namespace {

// Crypto++ failures end up in the cipher's error record rather than
// unwinding into the packet layer.
template <typename Work>
bool Guarded(VReportMessageParams& error, Work work)
{
    // Only Crypto++ exceptions are turned into false; others, such as std::bad_alloc, still reach
    // the caller.
    try {
        work();
        return true;
    } catch (const CryptoPP::Exception& e) {
        SetCryptoError(error, e.what());
        return false;
    }
}

// A block cipher in CBC mode (or CTR when `counter` is set) over an
// external cipher object.
template <class Algorithm>
class ModeCipher : public Cipher {
public:
    // The key size is in bytes, and that many bytes are read from the key pointer at set-up.
    ModeCipher(unsigned keySize, bool counter) : m_keySize(keySize), m_counter(counter) {}

    unsigned char GetBlockSize() override { return Algorithm::BLOCKSIZE; }
    unsigned GetIVSize() override { return Algorithm::BLOCKSIZE; }
    unsigned GetKeySize() override { return m_keySize; }

    bool InitEncrypt(const unsigned char* iv, const unsigned char* key) override
    {
        return Guarded(m_error, [&] {
            // The mode object refers to the external cipher, so it is dropped before that cipher
            // gets a new key. If SetKey throws, m_mode stays null and Run refuses to work instead
            // of going on with the old state.
            m_mode.reset();
            m_encryption.SetKey(key, m_keySize);
            if (m_counter)
                m_mode.reset(new CryptoPP::CTR_Mode_ExternalCipher::Encryption(m_encryption, iv));
            else
                m_mode.reset(new CryptoPP::CBC_Mode_ExternalCipher::Encryption(m_encryption, iv));
        });
    }

    bool InitDecrypt(const unsigned char* iv, const unsigned char* key) override
    {
        // This is a virtual call, so a subclass that overrides InitEncrypt gets its own version
        // here. One that also converts the IV in InitDecrypt would convert it twice if it ever
        // used CTR.
        if (m_counter)
            return InitEncrypt(iv, key);  // CTR runs the forward cipher both ways
        return Guarded(m_error, [&] {
            m_mode.reset();
            m_decryption.SetKey(key, m_keySize);
            m_mode.reset(new CryptoPP::CBC_Mode_ExternalCipher::Decryption(m_decryption, iv));
        });
    }

    // The last Init call decides the direction, not the choice between this method and
    // DecryptBlocks: both pass data to the same m_mode.
    bool EncryptBlocks(unsigned char* out, const unsigned char* in, unsigned length) override
    {
        return Run(out, in, length);
    }
    bool DecryptBlocks(unsigned char* out, const unsigned char* in, unsigned length) override
    {
        return Run(out, in, length);
    }

protected:
    bool Run(unsigned char* out, const unsigned char* in, unsigned length)
    {
        if (!m_mode)
            return false;
        return Guarded(m_error, [&] { m_mode->ProcessData(out, in, length); });
    }

    // Carries the chaining value or counter from one call to the next, so consecutive calls
    // continue one stream. Null until an Init succeeds.
    std::unique_ptr<CryptoPP::StreamTransformation> m_mode;

private:
    unsigned m_keySize;
    bool m_counter;
    typename Algorithm::Encryption m_encryption;
    typename Algorithm::Decryption m_decryption;
};

}  // namespace

// AES runs through OpenSSL's EVP interface: its AES-NI code keeps several
// blocks in flight, which the bulk data path feels at once.
class CipherAes : public Cipher {
public:
    CipherAes(int keyBits, bool counter) : m_keyBits(keyBits), m_counter(counter) {}
    ~CipherAes() override { EVP_CIPHER_CTX_free(m_context); }

    unsigned char GetBlockSize() override { return 16; }
    unsigned GetIVSize() override { return 16; }
    unsigned GetKeySize() override { return unsigned(m_keyBits / 8); }
    bool InitEncrypt(const unsigned char* iv, const unsigned char* key) override { return Init(iv, key, 1); }
    // CTR runs the forward cipher both ways.
    bool InitDecrypt(const unsigned char* iv, const unsigned char* key) override
    {
        return Init(iv, key, m_counter ? 1 : 0);
    }
    bool EncryptBlocks(unsigned char* out, const unsigned char* in, unsigned length) override
    {
        return Run(out, in, length);
    }
    bool DecryptBlocks(unsigned char* out, const unsigned char* in, unsigned length) override
    {
        return Run(out, in, length);
    }

private:
    const EVP_CIPHER* Algorithm() const
    {
        // Sizes other than 128 and 192 select AES-256, while GetKeySize still divides the number
        // given to the constructor.
        switch (m_keyBits) {
        case 128: return m_counter ? EVP_aes_128_ctr() : EVP_aes_128_cbc();
        case 192: return m_counter ? EVP_aes_192_ctr() : EVP_aes_192_cbc();
        default: return m_counter ? EVP_aes_256_ctr() : EVP_aes_256_cbc();
        }
    }
    bool Init(const unsigned char* iv, const unsigned char* key, int encrypt)
    {
        // Cleared first so that a failed re-key leaves the object unusable rather than running
        // with a half-set context.
        m_keyed = false;
        if (!m_context)
            m_context = EVP_CIPHER_CTX_new();
        // Padding is switched off after the init call, as OpenSSL requires. With padding on,
        // decryption would hold back the last block and Run's length check would fail.
        if (!m_context || EVP_CipherInit_ex(m_context, Algorithm(), nullptr, key, iv, encrypt) != 1 ||
            EVP_CIPHER_CTX_set_padding(m_context, 0) != 1) {
            SetCryptoError(m_error, "AES key set-up failed");
            return false;
        }
        m_keyed = true;
        return true;
    }
    bool Run(unsigned char* out, const unsigned char* in, unsigned length)
    {
        if (!m_keyed)
            return false;
        int produced = 0;
        // Without padding, whole blocks give exactly as many bytes as went in, so a different
        // count means the caller passed an incomplete block.
        if (EVP_CipherUpdate(m_context, out, &produced, in, int(length)) != 1 || unsigned(produced) != length) {
            SetCryptoError(m_error, "AES failed");
            return false;
        }
        return true;
    }

    int m_keyBits;
    bool m_counter;
    bool m_keyed = false;
    EVP_CIPHER_CTX* m_context = nullptr;
};

class Cipher3DES : public ModeCipher<CryptoPP::DES_EDE3> {
public:
    // Key sizes here are bytes: three 8-byte DES keys make 24.
    Cipher3DES() : ModeCipher(24, false) {}
};

class CipherDES : public ModeCipher<CryptoPP::DES> {
public:
    CipherDES() : ModeCipher(8, false) {}
};

class CipherTwofish : public ModeCipher<CryptoPP::Twofish> {
public:
    CipherTwofish() : ModeCipher(32, false) {}
};

// With the SSH1 flag, every 4-byte group is byte-reversed on the way in and
// out (the SSH1 protocol runs Blowfish on little-endian words).
class CipherBlowfish : public ModeCipher<CryptoPP::Blowfish> {
public:
    // Converts bits to bytes, so 128 becomes 16 and 256 becomes 32. The scratch area exists only
    // in the SSH1 case.
    CipherBlowfish(int keyBits, bool ssh1)
        : ModeCipher(keyBits / 8, false), m_ssh1(ssh1),
          m_scratch(ssh1 ? new unsigned char[kChunk] : nullptr) {}
    ~CipherBlowfish() override
    {
        // After decryption the scratch area holds plaintext, so it is wiped before unique_ptr
        // frees it.
        if (m_scratch)
            WipeBytes(m_scratch.get(), kChunk);
    }

    bool InitEncrypt(const unsigned char* iv, const unsigned char* key) override
    {
        unsigned char swapped[8];
        // The chaining value is combined with already swapped data, so the IV needs the same swap.
        // Without the SSH1 flag Swap returns iv itself and the local buffer stays unused.
        return ModeCipher::InitEncrypt(Swap(iv, swapped), key);
    }
    bool InitDecrypt(const unsigned char* iv, const unsigned char* key) override
    {
        unsigned char swapped[8];
        return ModeCipher::InitDecrypt(Swap(iv, swapped), key);
    }
    bool EncryptBlocks(unsigned char* out, const unsigned char* in, unsigned length) override
    {
        return RunSwapped(out, in, length);
    }
    bool DecryptBlocks(unsigned char* out, const unsigned char* in, unsigned length) override
    {
        return RunSwapped(out, in, length);
    }

private:
    enum : unsigned { kChunk = 4096 };

    static void SwapGroups(unsigned char* out, const unsigned char* in, unsigned length)
    {
        for (unsigned i = 0; i + 4 <= length; i += 4) {
            // Saving the first two bytes lets out and in be the same buffer. The group 01 02 03 04
            // becomes 04 03 02 01.
            unsigned char a = in[i], b = in[i + 1];
            out[i] = in[i + 3];
            out[i + 1] = in[i + 2];
            out[i + 2] = b;
            out[i + 3] = a;
        }
    }

    const unsigned char* Swap(const unsigned char* iv, unsigned char* buffer)
    {
        if (!m_ssh1)
            return iv;
        SwapGroups(buffer, iv, 8);
        return buffer;
    }

    bool RunSwapped(unsigned char* out, const unsigned char* in, unsigned length)
    {
        if (!m_ssh1)
            return Run(out, in, length);
        bool ok = true;
        // kChunk is a multiple of the 8-byte block, so no block is split, and m_mode carries the
        // chain across chunks. 5000 bytes run as 4096 and then 904.
        for (unsigned done = 0; done < length && ok;) {
            unsigned n = std::min<unsigned>(kChunk, length - done);
            // The swapped input goes into out, the cipher writes to scratch, and the second swap
            // brings the result back to out. The caller's input is therefore left alone unless it
            // is the same buffer.
            SwapGroups(out + done, in + done, n);
            ok = Run(m_scratch.get(), out + done, n);
            SwapGroups(out + done, m_scratch.get(), n);
            done += n;
        }
        return ok;
    }

    bool m_ssh1;
    std::unique_ptr<unsigned char[]> m_scratch;
};

// Plain RC4, one key stream per direction; the IV is not used.
class CipherRC4 : public Cipher {
public:
    // RC4 has no blocks of its own, but this value makes Process hold back any remainder below 8
    // bytes.
    unsigned char GetBlockSize() override { return 8; }
    unsigned GetIVSize() override { return 0; }
    unsigned GetKeySize() override { return 16; }

    bool InitEncrypt(const unsigned char*, const unsigned char* key) override
    {
        // SetKey restarts the key stream. If it throws, the line that sets the flag is skipped.
        return Guarded(m_error, [&] { m_encrypt.SetKey(key, 16); m_encryptKeyed = true; });
    }
    bool InitDecrypt(const unsigned char*, const unsigned char* key) override
    {
        return Guarded(m_error, [&] { m_decrypt.SetKey(key, 16); m_decryptKeyed = true; });
    }
    bool EncryptBlocks(unsigned char* out, const unsigned char* in, unsigned length) override
    {
        if (!m_encryptKeyed)
            return false;
        return Guarded(m_error, [&] { m_encrypt.ProcessData(out, in, length); });
    }
    bool DecryptBlocks(unsigned char* out, const unsigned char* in, unsigned length) override
    {
        if (!m_decryptKeyed)
            return false;
        return Guarded(m_error, [&] { m_decrypt.ProcessData(out, in, length); });
    }

private:
    CryptoPP::Weak1::ARC4 m_encrypt;
    CryptoPP::Weak1::ARC4 m_decrypt;
    bool m_encryptKeyed = false;
    bool m_decryptKeyed = false;
};

class CipherNone : public Cipher {
public:
    unsigned char GetBlockSize() override { return 8; }
    unsigned GetIVSize() override { return 0; }
    unsigned GetKeySize() override { return 0; }
    bool InitEncrypt(const unsigned char*, const unsigned char*) override { return true; }
    bool InitDecrypt(const unsigned char*, const unsigned char*) override { return true; }
    bool EncryptBlocks(unsigned char* out, const unsigned char* in, unsigned length) override
    {
        // memmove allows out and in to overlap or be the same.
        memmove(out, in, length);
        return true;
    }
    bool DecryptBlocks(unsigned char* out, const unsigned char* in, unsigned length) override
    {
        memmove(out, in, length);
        return true;
    }
};

namespace {

VArray<CipherFactoryMapping>& Registry()
{
    // Built on first use, so registration works whatever the order of static initialisation.
    static VArray<CipherFactoryMapping> registry;
    return registry;
}

// Adapters to the common factory signature; a parameter left unnamed is ignored, which is why
// several rows pass 0 key bits.
Cipher* NewAes(int keyBits, bool) { return new CipherAes(keyBits, false); }
Cipher* NewAesCtr(int keyBits, bool) { return new CipherAes(keyBits, true); }
Cipher* New3DES(int, bool) { return new Cipher3DES(); }
Cipher* NewDES(int, bool) { return new CipherDES(); }
Cipher* NewNone(int, bool) { return new CipherNone(); }
Cipher* NewTwofish(int, bool) { return new CipherTwofish(); }
Cipher* NewBlowfish(int keyBits, bool ssh1) { return new CipherBlowfish(keyBits, ssh1); }
Cipher* NewRC4(int, bool) { return new CipherRC4(); }
Cipher* NewSSH1TripleDES(int, bool) { return new SSH1::Cipher3DES(); }

}  // namespace

void RegisterCipher(const char* name, CipherFactory factory, int keyBits, bool flag)
{
    // Only the name pointer is stored, so the string must outlive the registry; literals do. 255
    // fills the unused number column.
    Registry().Add(CipherFactoryMapping{name, 255, keyBits, flag ? (unsigned char)1 : (unsigned char)0, factory});
}

void RegisterSSH1Cipher(int number, CipherFactory factory, int keyBits, bool flag)
{
    Registry().Add(CipherFactoryMapping{"", (unsigned char)number, keyBits,
                                        flag ? (unsigned char)1 : (unsigned char)0, factory});
}

// Appends without checking for existing rows, so a second call without ClearCipherRegistry doubles
// the table.
void RegisterBuiltinCiphers()
{
    RegisterCipher("aes128-cbc", NewAes, 128, false);
    RegisterCipher("aes192-cbc", NewAes, 192, false);
    RegisterCipher("aes256-cbc", NewAes, 256, false);
    RegisterCipher("aes128-ctr", NewAesCtr, 128, false);
    RegisterCipher("aes192-ctr", NewAesCtr, 192, false);
    RegisterCipher("aes256-ctr", NewAesCtr, 256, false);
    RegisterCipher("3des-cbc", New3DES, 0, false);
    RegisterCipher("none", NewNone, 0, false);
    RegisterSSH1Cipher(0, NewNone, 0, false);
    RegisterSSH1Cipher(3, NewSSH1TripleDES, 0, false);
    RegisterSSH1Cipher(2, NewDES, 0, false);
    RegisterCipher("twofish-cbc", NewTwofish, 0, false);
    RegisterCipher("blowfish-cbc", NewBlowfish, 128, false);
    RegisterCipher("arcfour", NewRC4, 0, false);
    RegisterSSH1Cipher(5, NewRC4, 0, false);
    // The only built-in row with the flag set: it selects the byte-swapping Blowfish with a
    // 32-byte key.
    RegisterSSH1Cipher(6, NewBlowfish, 256, true);
}

void ClearCipherRegistry()
{
    // Cipher objects already created keep working, since they hold no reference to their row.
    Registry().RemoveAll();
}

Cipher* CreateCipher(const char* name)
{
    if (!name)
        return nullptr;
    // The first match wins, so registering a name again later does not replace the earlier row.
    for (const CipherFactoryMapping& row : Registry()) {
        if (strcmp(row.name, name) == 0)
            return row.factory(row.keyBits, row.flag != 0);
    }
    return nullptr;
}

Cipher* CreateCipherBySSH1Number(int number)
{
    const unsigned char wanted = (unsigned char)(number & 0xFF);
    for (const CipherFactoryMapping& row : Registry()) {
        if (row.ssh1Number == wanted)
            return row.factory(row.keyBits, row.flag != 0);
    }
    return nullptr;
}

}  // namespace SSH2
