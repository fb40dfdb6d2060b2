#include "config/model/config_passphrase.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>

#include "config/model/passphrase_segment.h"
#include "foundation/runtime/scoped_lock.h"

struct ConfigPassphraseHolder::State {
    // Serialises this process's threads on the private buffer, and the
    // holder's own members.
    VCriticalSection* lock = new VCriticalSection();
    PassphraseSegment segment;
    std::unique_ptr<PassphraseBuffer> own;   // when no segment is open
    std::wstring ownKey;

    void NewPrivateBuffer()
    {
        own.reset(new PassphraseBuffer());
        memset(own.get(), 0, sizeof *own);
        std::fill(ownKey.begin(), ownKey.end(), L'\0');
        ownKey = NewPassphraseKey();
    }
    const std::wstring& Key() const { return segment.IsOpen() ? segment.Key() : ownKey; }
};

namespace {

// The holder's buffer for one operation: the segment's under its
// cross-process lock, else the private one (under the holder's lock, which
// the caller holds).
class HeldBuffer {
public:
    HeldBuffer(PassphraseSegment& segment, PassphraseBuffer* own) : m_segment(segment)
    {
        m_buffer = m_segment.IsOpen() ? m_segment.Lock() : own;
    }
    ~HeldBuffer()
    {
        if (m_segment.IsOpen())
            m_segment.Unlock();
    }
    HeldBuffer(const HeldBuffer&) = delete;
    HeldBuffer& operator=(const HeldBuffer&) = delete;
    PassphraseBuffer* operator->() const { return m_buffer; }
    PassphraseBuffer* get() const { return m_buffer; }
    explicit operator bool() const { return m_buffer != nullptr; }

private:
    PassphraseSegment& m_segment;
    PassphraseBuffer* m_buffer = nullptr;
};

// The held form of a passphrase: its text encrypted with the buffer's key;
// null gives the empty text. False when it cannot be made or does not fit.
bool HeldText(const wchar_t* passphrase, const std::wstring& key, VEncryptedString& text)
{
    if (passphrase != nullptr && !text.EncryptWide(passphrase, key.c_str()))
        return false;
    return text.GetLength() + 1 <= int(sizeof(PassphraseBuffer::text));
}

void StoreText(PassphraseBuffer& buffer, const VEncryptedString& text)
{
    memcpy(buffer.text, text.IsEmpty() ? "" : text.GetString(), size_t(text.GetLength()) + 1);
}

// Empty when no text is held or it does not open with the key.
void OpenText(const PassphraseBuffer& buffer, const std::wstring& key, VUnicodeString& passphrase)
{
    passphrase.MakeSecure();
    passphrase = L"";
    if (buffer.text[0] == '\0')
        return;
    VEncryptedString text;
    text.SetEncryptedText(buffer.text);
    if (!text.DecryptTo(passphrase, key.c_str()))
        passphrase = L"";
    passphrase.MakeSecure();
}

}  // namespace

bool ConfigPassphraseHolder::Init(unsigned flags, const char* name)
{
    ScopedLock lock(m_state->lock);
    m_state->segment.Close();
    m_state->own.reset();
    if ((flags & 1) == 0 || name == nullptr || !m_state->segment.Open(name))
        m_state->NewPrivateBuffer();
    HeldBuffer buffer(m_state->segment, m_state->own.get());
    if (!buffer)
        return false;
    if (buffer->format == 0)
        buffer->format = 1;
    return true;
}

void ConfigPassphraseHolder::Release()
{
    ScopedLock lock(m_state->lock);
    if (!m_state->segment.IsOpen())
        return;
    // What this process holds stays with it: a secret saved while it ends
    // must not be encrypted with the empty passphrase.
    VUnicodeString passphrase;
    bool held = false;
    unsigned char unavailable = 0;
    {
        HeldBuffer buffer(m_state->segment, nullptr);
        held = buffer->text[0] != '\0';
        OpenText(*buffer.get(), m_state->segment.Key(), passphrase);
        unavailable = buffer->unavailable;
    }
    m_state->segment.Close();
    m_state->NewPrivateBuffer();
    m_state->own->format = 1;
    m_state->own->unavailable = unavailable;
    VEncryptedString text;
    if (held && HeldText(passphrase.GetString(), m_state->ownKey, text))
        StoreText(*m_state->own, text);
}

bool ConfigPassphraseHolder::IsShared()
{
    ScopedLock lock(m_state->lock);
    return m_state->segment.IsOpen();
}

unsigned char ConfigPassphraseHolder::IsResolved()
{
    ScopedLock lock(m_state->lock);
    HeldBuffer buffer(m_state->segment, m_state->own.get());
    if (!buffer)
        return 0;
    return buffer->unavailable != 0 ? buffer->unavailable : buffer->text[0] != '\0' ? 1 : 0;
}

ConfigPassphraseHolder::ConfigPassphraseHolder() : m_state(new State) { m_state->NewPrivateBuffer(); }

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
    ScopedLock lock(m_state->lock);
    // Encrypted before the buffer is locked; the empty passphrase is held
    // too (an encrypted empty text), only null leaves nothing held.
    VEncryptedString text;
    if (!HeldText(passphrase, m_state->Key(), text))
        return false;
    HeldBuffer buffer(m_state->segment, m_state->own.get());
    if (!buffer)
        return false;
    StoreText(*buffer.get(), text);
    return true;
}

bool ConfigPassphraseHolder::GetPassphrase(VUnicodeString& passphrase)
{
    passphrase.MakeSecure();
    passphrase = L"";
    ScopedLock lock(m_state->lock);
    HeldBuffer buffer(m_state->segment, m_state->own.get());
    if (!buffer)
        return false;
    OpenText(*buffer.get(), m_state->Key(), passphrase);
    return true;
}

bool ConfigPassphraseHolder::SetUnavailable(unsigned char unavailable)
{
    ScopedLock lock(m_state->lock);
    HeldBuffer buffer(m_state->segment, m_state->own.get());
    if (!buffer)
        return false;
    buffer->unavailable = unavailable;
    return true;
}

bool ConfigPassphraseHolder::GetUnavailable(unsigned char& value)
{
    ScopedLock lock(m_state->lock);
    HeldBuffer buffer(m_state->segment, m_state->own.get());
    value = buffer ? buffer->unavailable : 0;
    return bool(buffer);
}

bool ConfigPassphraseHolder::IsUnavailable()
{
    unsigned char value = 0;
    return GetUnavailable(value) && value != 0;
}

bool ConfigPassphraseHolder::TryBeginEntry()
{
    ScopedLock lock(m_state->lock);
    HeldBuffer buffer(m_state->segment, m_state->own.get());
    if (!buffer || buffer->entry != 0)
        return false;
    buffer->entry = 1;
    return true;
}

unsigned char ConfigPassphraseHolder::EndEntry()
{
    ScopedLock lock(m_state->lock);
    HeldBuffer buffer(m_state->segment, m_state->own.get());
    if (!buffer)
        return 0;
    unsigned char previous = buffer->entry;
    buffer->entry = 0;
    return previous;
}

bool ConfigPassphraseHolder::CopyBuffer(PassphraseBuffer& out)
{
    ScopedLock lock(m_state->lock);
    HeldBuffer buffer(m_state->segment, m_state->own.get());
    if (!buffer)
        return false;
    memcpy(&out, buffer.get(), sizeof out);
    return true;
}

void ConfigPassphraseHolder::Reset()
{
    ScopedLock lock(m_state->lock);
    HeldBuffer buffer(m_state->segment, m_state->own.get());
    if (buffer) {
        memset(buffer->text, 0, sizeof buffer->text);
        buffer->unavailable = 0;
        buffer->entry = 0;
    }
}

namespace {

bool HolderUnavailable() { return ConfigPassphraseHolder::Instance().IsUnavailable(); }

VUnicodeString HolderPassphrase()
{
    VUnicodeString passphrase;
    ConfigPassphraseHolder::Instance().GetPassphrase(passphrase);
    return passphrase;
}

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
    return ConfigPassphraseHolder::Instance().SetUnavailable(unavailable);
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
