#include "config/model/config_passphrase.h"

#include <atomic>

#include "foundation/runtime/scoped_lock.h"

struct ConfigPassphraseHolder::State {
    VCriticalSection* lock = new VCriticalSection();
    VUnicodeString passphrase;
    bool unavailable = false;
    bool entering = false;
};

ConfigPassphraseHolder::ConfigPassphraseHolder() : m_state(new State) { m_state->passphrase.MakeSecure(); }

ConfigPassphraseHolder& ConfigPassphraseHolder::Instance()
{
    // Never destroyed: configuration objects may be saved during exit.
    static ConfigPassphraseHolder* holder = new ConfigPassphraseHolder();
    return *holder;
}

bool ConfigPassphraseHolder::SetPassphrase(const wchar_t* passphrase)
{
    ScopedLock lock(m_state->lock);
    m_state->passphrase = passphrase ? passphrase : L"";
    m_state->passphrase.MakeSecure();
    m_state->unavailable = false;
    return true;
}

bool ConfigPassphraseHolder::SetUnavailable(bool unavailable)
{
    ScopedLock lock(m_state->lock);
    m_state->unavailable = unavailable;
    return true;
}

bool ConfigPassphraseHolder::TryBeginEntry()
{
    ScopedLock lock(m_state->lock);
    if (m_state->entering)
        return false;
    m_state->entering = true;
    return true;
}

void ConfigPassphraseHolder::EndEntry()
{
    ScopedLock lock(m_state->lock);
    m_state->entering = false;
}

VUnicodeString ConfigPassphraseHolder::GetPassphrase()
{
    ScopedLock lock(m_state->lock);
    VUnicodeString copy;
    copy.MakeSecure();
    copy = m_state->passphrase;
    copy.MakeSecure();
    return copy;
}

bool ConfigPassphraseHolder::IsUnavailable()
{
    ScopedLock lock(m_state->lock);
    return m_state->unavailable;
}

void ConfigPassphraseHolder::Reset()
{
    ScopedLock lock(m_state->lock);
    m_state->passphrase = L"";
    m_state->unavailable = false;
    m_state->entering = false;
}

namespace {

bool HolderUnavailable() { return ConfigPassphraseHolder::Instance().IsUnavailable(); }

VUnicodeString HolderPassphrase() { return ConfigPassphraseHolder::Instance().GetPassphrase(); }

bool HolderEncrypt(VEncryptedString& member, const char* plain)
{
    if (IsConfigPassphraseUnavailable())
        return false;
    VUnicodeString passphrase = GetConfigPassphrase();
    return member.Encrypt(plain ? plain : "", passphrase.GetString());
}

VString HolderDecrypt(const VEncryptedString& member)
{
    if (IsConfigPassphraseUnavailable()) {
        VString empty;
        empty.MakeSecure();
        return empty;
    }
    VUnicodeString passphrase = GetConfigPassphrase();
    return member.Decrypt(passphrase.GetString());
}

// Installed once at start-up, read from any thread.
std::atomic<ConfigPassphraseUnavailableFn> g_unavailable{HolderUnavailable};
std::atomic<ConfigPassphraseGetFn> g_get{HolderPassphrase};
std::atomic<ConfigPassphraseEncryptFn> g_encrypt{HolderEncrypt};
std::atomic<ConfigPassphraseDecryptFn> g_decrypt{HolderDecrypt};

}  // namespace

void SetConfigPassphraseCallbacks(ConfigPassphraseUnavailableFn isUnavailable, ConfigPassphraseGetFn get,
                                  ConfigPassphraseEncryptFn encrypt, ConfigPassphraseDecryptFn decrypt)
{
    g_unavailable = isUnavailable ? isUnavailable : HolderUnavailable;
    g_get = get ? get : HolderPassphrase;
    g_encrypt = encrypt ? encrypt : HolderEncrypt;
    g_decrypt = decrypt ? decrypt : HolderDecrypt;
}

VUnicodeString GetConfigPassphrase() { return g_get.load()(); }

bool IsConfigPassphraseUnavailable() { return g_unavailable.load()(); }

VString DecryptWithConfigPassphrase(const VEncryptedString& member) { return g_decrypt.load()(member); }

bool EncryptWithConfigPassphrase(VEncryptedString& member, const char* plain)
{
    return g_encrypt.load()(member, plain);
}

bool SetConfigPassphrase(const wchar_t* passphrase)
{
    return ConfigPassphraseHolder::Instance().SetPassphrase(passphrase);
}

bool SetConfigPassphraseUnavailable(unsigned char unavailable)
{
    return ConfigPassphraseHolder::Instance().SetUnavailable(unavailable != 0);
}

bool BeginConfigPassphraseEntry(unsigned char& begun)
{
    bool result = ConfigPassphraseHolder::Instance().TryBeginEntry();
    begun = result ? 1 : 0;
    return result;
}

void EndConfigPassphraseEntry(unsigned char begun)
{
    if (begun)
        ConfigPassphraseHolder::Instance().EndEntry();
}

bool ReencryptSecret(VEncryptedString& member, const wchar_t* oldPassphrase, const wchar_t* newPassphrase)
{
    if (member.IsEmpty())
        return true;
    VString plain;
    plain.MakeSecure();
    if (member.DecryptTo(plain, newPassphrase))
        return true;
    if (!member.DecryptTo(plain, oldPassphrase))
        return false;
    return member.Encrypt(plain.GetString(), newPassphrase);
}
