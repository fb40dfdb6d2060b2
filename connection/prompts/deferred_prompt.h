// The deferred prompt: a query of the SSH library returns at once, and its
// body runs later on the global dispatcher's thread (the user-interface
// thread), where it answers the library through the sink it captured.
#pragma once

#include <cstdint>
#include <functional>

#include "foundation/runtime/scoped_lock.h"

class VDialog;

// Queues `body` on the global dispatcher. When the body throws, `onThrow`
// answers in its place (a prompt always answers once). False when there is
// no dispatcher; nothing runs then.
bool QueueDeferredPrompt(std::function<void()> body, std::function<void()> onThrow);

// The dialog a prompt object has on screen, which the library may end from
// any thread. The lock is held while the dialog is registered, ended and
// cleared, so a cancel never reaches a dialog being destroyed.
class OpenDialogSlot {
public:
    void Set(VDialog* dialog);
    void Clear();
    // Ends the open dialog with `code` (posted to the dialog's thread);
    // false when none is open.
    bool End(int code);

private:
    VCriticalSection m_lock;
    VDialog* m_dialog = nullptr;
};

// Runs `dialog` modally registered in `slot`; its DoModal result.
int RunRegisteredDialog(VDialog& dialog, OpenDialogSlot* slot);

// While one lives, a question of the login with the settings `owner` is on
// the user's screen: the watches of that login's server wait for the answer.
class LoginQuestionScope {
public:
    explicit LoginQuestionScope(const void* owner);
    ~LoginQuestionScope();
    LoginQuestionScope(const LoginQuestionScope&) = delete;
    LoginQuestionScope& operator=(const LoginQuestionScope&) = delete;

private:
    const void* m_owner;
};

// True while a question of `owner`'s login is open. `endedMs`, when given,
// gets the steady clock's milliseconds at the end of its last one (0: none).
bool IsLoginQuestionOpen(const void* owner, int64_t* endedMs = nullptr);
// The steady clock's milliseconds, as IsLoginQuestionOpen gives them.
int64_t LoginQuestionClockMs();

