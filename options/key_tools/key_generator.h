// Key generation on a worker thread of its own, and the logic of the
// wizard page that waits for it behind a moving bar.
#pragma once

#include <atomic>
#include <memory>

#include "foundation/base/unknown.h"
#include "foundation/runtime/critical_section.h"
#include "foundation/runtime/notification_sink.h"
#include "foundation/runtime/vthread.h"
#include "foundation/text/vstring.h"
#include "ssh/keys/key_model.h"

namespace SSH2 {

class KeyGenWizardBase;

// Kept alive by the page's reference and the thread's; the result is
// posted to the sink, which Cancel detaches under the lock, so nothing is
// posted after SetSink(null) has returned.
class KeyGenerator : public VUnknown<IUnknown>, public PrivateKey::GenerationProgressSink {
public:
    KeyGenerator();
    ~KeyGenerator() override;
    KeyGenerator(const KeyGenerator&) = delete;
    KeyGenerator& operator=(const KeyGenerator&) = delete;

    void SetSink(CommonUI::VNotificationSink* sink, int successKind, int failureKind);
    // False when the thread could not be started (errno kept).
    bool Start(const char* keyType, int bits);
    // Valid while the generator lives and until ReleaseKey.
    PrivateKey* GetKey() { return m_key.get(); }
    void ReleaseKey() { m_key.reset(); }

    // Asked by the generation between candidates: false once stopped.
    bool OnProgress(int) override { return !m_stopped.load(); }
    // Ends the generation soon; its key is not wanted.
    void Stop() { m_stopped = true; }

    // Generation threads that have not ended yet, process-wide.
    static int RunningThreads() { return s_running.load(); }

    // Test seams: the next Start fails to start its thread; every
    // generation is given this type instead of the wizard's (null: off).
    static void FailNextThreadStart(bool fail) { s_failStart = fail; }
    static void ForceKeyType(const char* keyType);

private:
    static void* Run(void* self);

    VString m_keyType;
    int m_bits = 0;
    std::atomic<bool> m_stopped{false};
    std::unique_ptr<PrivateKey> m_key;
    int m_successKind = 0;
    int m_failureKind = 0;
    CommonUI::VNotificationSink* m_sink = nullptr;
    VUnknownPointer<VCriticalSection> m_lock;
    VUnknownPointer<VThread> m_thread;

    static std::atomic<int> s_running;
    static bool s_failStart;
};

// The generation page's logic: timer 1 moves the bar, notification 4 or 5
// ends the wait.
class PageKeyGenerateBase : public CommonUI::VNotificationSink {
public:
    enum State { kGenerating = 0, kCancelled = 1, kIdle = 2 };
    static const int kSuccess = 4;
    static const int kFailure = 5;
    static const int kBarEnd = 300;

    PageKeyGenerateBase();
    ~PageKeyGenerateBase() override;

    int OnNotification(int code, int wparam, intptr_t lparam) override;
    int OnTimer(unsigned int id) override;

    virtual void EnableNext(bool on) = 0;
    virtual void FocusNext() = 0;
    virtual KeyGenWizardBase* GetWizard() = 0;
    virtual void SetProgress(int value) = 0;
    virtual void OnTick() {}

    // False when the worker could not be started (the error shown and the
    // wizard closed).
    bool StartGeneration();
    void Cancel();

    int GetState() const { return m_state; }
    int GetTickCounter() const { return m_ticks; }

private:
    void Finish(bool success);

    int m_state = kIdle;
    int m_ticks = 0;
    VUnknownPointer<KeyGenerator> m_generator;
};

}  // namespace SSH2
