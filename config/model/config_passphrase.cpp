#include "config/model/config_passphrase.h"

#include <atomic>
#include <cstring>

#include "config/model/passphrase_segment.h"
#include "foundation/runtime/scoped_lock.h"

struct ConfigPassphraseHolder::State {
    VCriticalSection* lock = new VCriticalSection();
    VUnicodeString passphrase;
    bool held = false;   // a passphrase, perhaps the empty one, is set
    bool unavailable = false;
    bool entering = false;
    PassphraseSegment segment;
};

namespace {

// The segment's buffer for one operation; null when the state is private.
class SharedBuffer {
public:
    explicit SharedBuffer(PassphraseSegment& segment) : m_segment(segment)
    {
        if (m_segment.IsOpen())
            m_buffer = m_segment.Lock();
    }
    ~SharedBuffer()
    {
        if (m_segment.IsOpen())
            m_segment.Unlock();
    }
    SharedBuffer(const SharedBuffer&) = delete;
    SharedBuffer& operator=(const SharedBuffer&) = delete;
    PassphraseBuffer* operator->() const { return m_buffer; }
    explicit operator bool() const { return m_buffer != nullptr; }

private:
    PassphraseSegment& m_segment;
    PassphraseBuffer* m_buffer = nullptr;
};

}  // namespace

bool ConfigPassphraseHolder::Init(unsigned flags, const char* name)
{
    ScopedLock lock(m_state->lock);
    m_state->segment.Close();
    m_state->passphrase = L"";
    m_state->held = false;
    m_state->unavailable = false;
    m_state->entering = false;
    if ((flags & 1) != 0 && name != nullptr)
        m_state->segment.Open(name);
    return true;
}

void ConfigPassphraseHolder::Release()
{
    ScopedLock lock(m_state->lock);
    m_state->segment.Close();
}

bool ConfigPassphraseHolder::IsShared()
{
    ScopedLock lock(m_state->lock);
    return m_state->segment.IsOpen();
}

unsigned char ConfigPassphraseHolder::IsResolved()
{
    ScopedLock lock(m_state->lock);
    SharedBuffer shared(m_state->segment);
    if (shared)
        return shared->unavailable != 0 ? shared->unavailable : shared->text[0] != '\0' ? 1 : 0;
    return m_state->unavailable || m_state->held ? 1 : 0;
}

ConfigPassphraseHolder::ConfigPassphraseHolder() : m_state(new State) { m_state->passphrase.MakeSecure(); }

ConfigPassphraseHolder& ConfigPassphraseHolder::Instance()
{
    // Never destroyed: configuration objects may be saved during exit.
    static ConfigPassphraseHolder* holder = new ConfigPassphraseHolder();
    return *holder;
}

bool PassphraseFitsHolder(const wchar_t* passphrase)
{
    if (passphrase == nullptr || *passphrase == L'\0')
        return true;
    // The text's length does not depend on the key, only on the passphrase.
    VEncryptedString text;
    return text.EncryptWide(passphrase, L"") && text.GetLength() + 1 <= int(sizeof(PassphraseBuffer::text));
}

bool ConfigPassphraseHolder::SetPassphrase(const wchar_t* passphrase)
{
    // The private state keeps the rule of the shared one, so a passphrase
    // never works here that the other programs could not receive.
    if (!PassphraseFitsHolder(passphrase))
        return false;
    ScopedLock lock(m_state->lock);
    if (m_state->segment.IsOpen()) {
        // Only the text encrypted with this login's key enters the segment.
        VEncryptedString text;
        // The empty passphrase is held too (an encrypted empty text); only
        // null leaves nothing held.
        if (passphrase != nullptr && !text.EncryptWide(passphrase, m_state->segment.Key().c_str()))
            return false;
        if (text.GetLength() + 1 > int(sizeof(PassphraseBuffer::text)))
            return false;
        SharedBuffer shared(m_state->segment);
        memcpy(shared->text, text.GetString(), size_t(text.GetLength()) + 1);
        return true;
    }
    m_state->passphrase = passphrase ? passphrase : L"";
    m_state->passphrase.MakeSecure();
    m_state->held = passphrase != nullptr;
    return true;
}

bool ConfigPassphraseHolder::SetUnavailable(bool unavailable)
{
    ScopedLock lock(m_state->lock);
    SharedBuffer shared(m_state->segment);
    if (shared)
        shared->unavailable = unavailable ? 1 : 0;
    else
        m_state->unavailable = unavailable;
    return true;
}

bool ConfigPassphraseHolder::TryBeginEntry()
{
    ScopedLock lock(m_state->lock);
    SharedBuffer shared(m_state->segment);
    if (shared) {
        if (shared->entry != 0)
            return false;
        shared->entry = 1;
        return true;
    }
    if (m_state->entering)
        return false;
    m_state->entering = true;
    return true;
}

unsigned char ConfigPassphraseHolder::EndEntry()
{
    ScopedLock lock(m_state->lock);
    SharedBuffer shared(m_state->segment);
    unsigned char previous;
    if (shared) {
        previous = shared->entry;
        shared->entry = 0;
    } else {
        previous = m_state->entering ? 1 : 0;
        m_state->entering = false;
    }
    return previous;
}

VUnicodeString ConfigPassphraseHolder::GetPassphrase()
{
    ScopedLock lock(m_state->lock);
    VUnicodeString copy;
    copy.MakeSecure();
    SharedBuffer shared(m_state->segment);
    if (shared) {
        VEncryptedString text;
        text.SetEncryptedText(shared->text);
        if (shared->text[0] == '\0' || !text.DecryptTo(copy, m_state->segment.Key().c_str()))
            copy = L"";
    } else {
        copy = m_state->passphrase;
    }
    copy.MakeSecure();
    return copy;
}

bool ConfigPassphraseHolder::GetUnavailable(unsigned char& value)
{
    ScopedLock lock(m_state->lock);
    SharedBuffer shared(m_state->segment);
    value = shared ? shared->unavailable : m_state->unavailable ? 1 : 0;
    return true;
}

bool ConfigPassphraseHolder::IsUnavailable()
{
    ScopedLock lock(m_state->lock);
    SharedBuffer shared(m_state->segment);
    return shared ? shared->unavailable != 0 : m_state->unavailable;
}

void ConfigPassphraseHolder::Reset()
{
    ScopedLock lock(m_state->lock);
    SharedBuffer shared(m_state->segment);
    if (shared) {
        memset(shared->text, 0, sizeof shared->text);
        shared->unavailable = 0;
        shared->entry = 0;
    }
    m_state->passphrase = L"";
    m_state->held = false;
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
