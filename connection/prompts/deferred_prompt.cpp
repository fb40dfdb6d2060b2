/*
 * Runs questions to the user through the deferred-procedure dispatcher, lets other threads end an
 * open dialog, and records for each owner whether a login question is open. QueueDeferredPrompt
 * wraps two callbacks in a DeferredPrompt. RunRegisteredDialog publishes a dialog in a slot while
 * it is modal, which is when OpenDialogSlot::End can reach it. LoginQuestionScope and
 * IsLoginQuestionOpen share one locked table.
 */
#include "connection/prompts/deferred_prompt.h"

#include <QMetaObject>
#include <QPointer>

#include <chrono>
#include <map>
#include <mutex>

#include "foundation/base/unknown.h"
#include "foundation/runtime/dispatcher.h"
#include "widgets/dialogs/vdialog.h"

namespace {

// `open` is a count because scopes of one owner may overlap; `endedMs` stays 0 until the first of
// them ends.
struct LoginQuestions {
    int open = 0;
    int64_t endedMs = 0;
};

std::mutex g_questionsLock;
// Keyed by the owner's address, which is never dereferenced. Entries outlast their scopes so the
// end time can still be read.
std::map<const void*, LoginQuestions> g_questions;

class DeferredPrompt : public VUnknown<IDeferredProcedure> {
public:
    DeferredPrompt(std::function<void()> body, std::function<void()> onThrow)
        : m_body(std::move(body)), m_onThrow(std::move(onThrow))
    {
    }
    // No exception reaches the dispatcher: one from the body leads to the fallback, and one from
    // the fallback is swallowed.
    void Execute(uintptr_t) override
    {
        try {
            m_body();
        } catch (...) {
            if (m_onThrow) {
                try {
                    m_onThrow();
                } catch (...) {
                }
            }
        }
        // The captured sinks go now, not when the dispatcher lets go.
        m_body = nullptr;
        m_onThrow = nullptr;
    }

private:
    std::function<void()> m_body;
    std::function<void()> m_onThrow;
};

}  // namespace

// False means neither callback will ever run, so the caller must give the answer itself.
bool QueueDeferredPrompt(std::function<void()> body, std::function<void()> onThrow)
{
    VMsgDeferredProcedureDispatcher* dispatcher = GetDeferredProcedureDispatcher();
    if (!dispatcher)
        return false;
    VUnknownPointer<IDeferredProcedure> procedure(new DeferredPrompt(std::move(body), std::move(onThrow)));
    dispatcher->Queue(procedure.Get(), 0);
    return true;
}

void OpenDialogSlot::Set(VDialog* dialog)
{
    ScopedLock guard(&m_lock);
    m_dialog = dialog;
}

void OpenDialogSlot::Clear() { Set(nullptr); }

bool OpenDialogSlot::End(int code)
{
    // Held while the call is posted, so the dialog's thread cannot get through Clear and destroy
    // the dialog meanwhile.
    ScopedLock guard(&m_lock);
    if (!m_dialog)
        return false;
    // The end itself happens on the dialog's thread, one event-loop turn
    // later; a dialog gone by then is not touched.
    QPointer<VDialog> dialog(m_dialog);
    QMetaObject::invokeMethod(
        m_dialog,
        [dialog, code] {
            if (dialog)
                dialog->EndDialog(code);
        },
        Qt::QueuedConnection);
    // True says the end was posted, not that the dialog has closed.
    return true;
}

int RunRegisteredDialog(VDialog& dialog, OpenDialogSlot* slot)
{
    if (slot)
        slot->Set(&dialog);
    int result = dialog.DoModal();
    // Cleared before returning, since the caller may destroy the dialog next.
    if (slot)
        slot->Clear();
    return result;
}

// A steady clock, unaffected by changes to the system time; its values compare only with each
// other.
int64_t LoginQuestionClockMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

LoginQuestionScope::LoginQuestionScope(const void* owner) : m_owner(owner)
{
    std::lock_guard<std::mutex> guard(g_questionsLock);
    ++g_questions[m_owner].open;
}

LoginQuestionScope::~LoginQuestionScope()
{
    std::lock_guard<std::mutex> guard(g_questionsLock);
    LoginQuestions& questions = g_questions[m_owner];
    --questions.open;
    questions.endedMs = LoginQuestionClockMs();
}

bool IsLoginQuestionOpen(const void* owner, int64_t* endedMs)
{
    std::lock_guard<std::mutex> guard(g_questionsLock);
    auto found = g_questions.find(owner);
    // With overlapping scopes the result can be true and the end time nonzero at once.
    if (endedMs)
        *endedMs = found == g_questions.end() ? 0 : found->second.endedMs;
    return found != g_questions.end() && found->second.open > 0;
}

