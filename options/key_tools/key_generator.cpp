/*
 * Generates a private key on a detached worker thread and reports the end to the wizard page as a
 * notification. StartGeneration creates a KeyGenerator, attaches the page as its sink and starts
 * the thread; Run stores the key and posts success or failure, and Finish then hands the key to
 * the wizard or shows the error and closes it. The page and the thread each hold a reference, so
 * either may finish first. The sink pointer is shared between them and is guarded by m_lock; a
 * sink must be detached before it is destroyed.
 */
#include "options/key_tools/key_generator.h"

#include <pthread.h>

#include <cerrno>
#include <mutex>
#include <string>

#include "options/key_tools/key_gen_wizard_base.h"
#include "options/key_tools/key_tool_messages.h"

namespace SSH2 {

std::atomic<int> KeyGenerator::s_running{0};
bool KeyGenerator::s_failStart = false;

namespace {

std::mutex g_forcedLock;
std::string g_forcedType;
// Kept apart from the text so that an empty type can be forced too.
bool g_forced = false;

class ScopedLock {
public:
    explicit ScopedLock(ISynchObject* lock) : m_lock(lock) { m_lock->Lock(); }
    ~ScopedLock() { m_lock->Unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    ISynchObject* m_lock;
};

}  // namespace

void KeyGenerator::ForceKeyType(const char* keyType)
{
    std::lock_guard<std::mutex> guard(g_forcedLock);
    g_forced = keyType != nullptr;
    g_forcedType = keyType ? keyType : "";
}

KeyGenerator::KeyGenerator() : m_lock(new VCriticalSection()) {}

KeyGenerator::~KeyGenerator()
{
    ReleaseKey();
    m_thread.Reset();
    m_keyType.Empty();
}

void KeyGenerator::SetSink(CommonUI::VNotificationSink* sink, int successKind, int failureKind)
{
    // Waits while Run is posting, and swaps the sink together with its two codes so that a post
    // never mixes old and new ones.
    ScopedLock guard(m_lock);
    m_sink = sink;
    m_successKind = successKind;
    m_failureKind = failureKind;
}

bool KeyGenerator::Start(const char* keyType, int bits)
{
    // Type and length must be final before the thread starts, because Run reads them without a
    // lock.
    m_keyType = keyType ? keyType : "";
    {
        std::lock_guard<std::mutex> guard(g_forcedLock);
        if (g_forced)
            m_keyType = g_forcedType.c_str();
    }
    m_bits = bits;
    m_thread = VUnknownPointer<VThread>(new VThread());
    // Taken before the start, as Run adopts this reference and may drop it before Start returns.
    // The failure path below gives it back.
    AddRef();  // the thread's
    // Counted before the start for the same reason: a quick thread could otherwise decrement
    // first.
    ++s_running;
    bool started = !s_failStart && m_thread->Start(&KeyGenerator::Run, this);
    if (s_failStart) {
        s_failStart = false;
        errno = EAGAIN;
    }
    if (!started) {
        // The clean-up calls may change errno, which the caller reads for its message.
        int saved = errno;
        --s_running;
        m_thread.Reset();
        Release();
        errno = saved;
        return false;
    }
    return true;
}

void* KeyGenerator::Run(void* self)
{
    // Nobody joins: the thread may outlive the page that started it.
    pthread_detach(pthread_self());
    VUnknownPointer<KeyGenerator> generator(static_cast<KeyGenerator*>(self));  // the thread's reference
    if (!generator->m_key) {
        std::unique_ptr<PrivateKey> key(CreatePrivateKey(generator->m_keyType.GetString()));
        bool success = false;
        if (key) {
            key->SetOptions(key->GetOptions());
            // The generator doubles as the progress sink: after Stop, its OnProgress returns
            // false.
            success = key->Generate(generator->m_bits, generator) != nullptr;
        }
        // Stored before the notification because Finish reads it through GetKey. A failed key is
        // stored too, since it carries the error; an unknown type leaves it null.
        generator->m_key = std::move(key);
        // The lock covers both the test and the post, so the sink cannot be detached in between.
        // The guard must end with this block, as dropping the reference below may destroy the
        // generator and its lock.
        ScopedLock guard(generator->m_lock);
        if (generator->m_sink)
            generator->m_sink->PostNotification(success ? generator->m_successKind : generator->m_failureKind, 0, 0);
    }
    // Dropped before the count falls, so a RunningThreads() of 0 means no thread still holds a
    // generator.
    generator.Reset();
    --s_running;
    return nullptr;
}

PageKeyGenerateBase::PageKeyGenerateBase() = default;

PageKeyGenerateBase::~PageKeyGenerateBase()
{
    Cancel();
}

bool PageKeyGenerateBase::StartGeneration()
{
    EnableNext(false);
    SetProgress(0);
    m_state = kGenerating;
    if (m_generator) {
        // Detached before it is stopped, so that the end of the old generation is not posted to
        // this page.
        m_generator->SetSink(nullptr, 0, 0);
        m_generator->Stop();
    }
    m_generator = new KeyGenerator();
    // The sink is set before the start, so even a generation that ends at once finds it.
    m_generator->SetSink(this, kSuccess, kFailure);
    SetTimer(1, 100);
    KeyGenWizardBase* wizard = GetWizard();
    if (m_generator->Start(wizard->GetKeyType().GetString(), wizard->GetKeyLength()))
        return true;
    // The wizard would otherwise wait for a key that never comes.
    int reason = errno;
    m_state = kIdle;
    KillTimer(1);
    m_generator->SetSink(nullptr, 0, 0);
    VReportMessageParams message(kMsgGenerationFailed);
    message.AddArgument(GetSystemErrorText(reason).GetString());
    if (IKeyGenerationWizardSink* sink = wizard->GetSink())
        sink->ShowError(&message);
    wizard->Close();
    return false;
}

void PageKeyGenerateBase::Cancel()
{
    // A finished generation keeps kIdle; the worker is told to stop but not waited for.
    if (m_state == kGenerating)
        m_state = kCancelled;
    if (m_generator) {
        m_generator->SetSink(nullptr, 0, 0);
        m_generator->Stop();
    }
}

int PageKeyGenerateBase::OnTimer(unsigned int id)
{
    if (id != 1)
        return 0;
    // Shows 0 to 299 and wraps: after 299 the counter reaches kBarEnd and returns to 0, so the
    // full bar appears only on success.
    SetProgress(m_ticks);
    if (++m_ticks >= kBarEnd)
        m_ticks = 0;
    OnTick();
    return 0;
}

int PageKeyGenerateBase::OnNotification(int code, int wparam, intptr_t lparam)
{
    if (code == kSuccess || code == kFailure) {
        Finish(code == kSuccess);
        return 0;
    }
    return CommonUI::VNotificationSink::OnNotification(code, wparam, lparam);
}

void PageKeyGenerateBase::Finish(bool success)
{
    m_state = kIdle;
    KillTimer(1);
    KeyGenWizardBase* wizard = GetWizard();
    if (success) {
        EnableNext(true);
        // The wizard borrows the key; m_generator goes on owning it, so this generator must stay
        // until the files are saved.
        wizard->SetKey(m_generator->GetKey());
        SetProgress(kBarEnd);
        FocusNext();
        return;
    }
    VReportMessageParams error;
    // Copied out before ReleaseKey destroys the key that holds it. Without a key the error stays
    // blank and the message gets an empty argument.
    if (PrivateKey* key = m_generator->GetKey())
        error = *key->GetLastError();
    m_generator->ReleaseKey();
    VReportMessageParams message(kMsgGenerationFailed);
    message.AddArgument(error.GetCode() ? error.GetText() : "");
    if (IKeyGenerationWizardSink* sink = wizard->GetSink())
        sink->ShowError(&message);
    wizard->Close();
}

}  // namespace SSH2
