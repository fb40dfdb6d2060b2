/*
 * Queues reports from any thread and shows them one by one from the notification handler. Report
 * filters and copies a message, appends it under the lock and posts a notification; OnNotification
 * then runs ShowPending, which empties the queue oldest first. Silent codes and repeats are
 * dropped only there, not when queued.
 */
#include "widgets/dialogs/message_box_destination.h"

#include "foundation/runtime/scoped_lock.h"
#include "widgets/dialogs/message_box.h"

namespace {

const int kShowPendingCode = 1;
// One per process: boxes of every destination count as one loop.
bool g_showing = false;

}  // namespace

MessageBoxDestination::MessageBoxDestination()
    : VReportMessageDestination(L""), m_lock(new VCriticalSection()), m_icons{{100, 16}, {101, 48}, {102, 64}}
{
}

MessageBoxDestination::~MessageBoxDestination()
{
    m_pending.clear();
    Shutdown();
}

// The top two bits of the code decide: 0x61330033 >> 30 is 1, so it stops here, while 0xE1330037
// gives 3 and is queued.
void MessageBoxDestination::Report(IReportMessageParams* message)
{
    if (message == nullptr || !HasTopic(message->GetTopic()))
        return;
    // An informational text never shows a box: a big folder's log lines
    // would each cost a copy and a wake-up of the window's thread.
    if (message->GetCode() >> 30 == 1)
        return;
    // The queue needs a record of its own because the box opens after this call has returned.
    // ShowPending later reads the topic for the icon and the extra value to spot repeats.
    auto copy = std::make_unique<VReportMessageParams>();
    copy->CopyFrom(message);
    copy->SetTopic(message->GetTopic());
    copy->SetExtra(message->GetExtra());
    {
        ScopedLock lock(m_lock.Get());
        m_pending.push_back(std::move(copy));
    }
    PostNotification(kShowPendingCode, 0, 0);
}

void MessageBoxDestination::ReportEvent(ILogEvent*) {}

int MessageBoxDestination::OnNotification(int code, int, intptr_t)
{
    if (code == kShowPendingCode)
        ShowPending();
    return 0;
}

std::unique_ptr<VReportMessageParams> MessageBoxDestination::TakeOldest()
{
    // The lock covers just the removal, so Report can still append while a box is open.
    ScopedLock lock(m_lock.Get());
    if (m_pending.empty())
        return nullptr;
    std::unique_ptr<VReportMessageParams> oldest = std::move(m_pending.front());
    m_pending.pop_front();
    return oldest;
}

void MessageBoxDestination::ShowPending()
{
    // An open box runs an event loop, so a further notification can arrive inside ShowBox. It
    // returns here, and the outer loop picks the new message up.
    if (g_showing)
        return;
    g_showing = true;
    bool havePrevious = false;
    uint32_t previousCode = 0, previousExtra = 0;
    while (std::unique_ptr<VReportMessageParams> message = TakeOldest()) {
        uint32_t code = message->GetCode();
        // A silent message leaves the previous code untouched: with A, silent, A and collapsing
        // on, the second A still counts as a repeat.
        if (m_silent.count(code))
            continue;
        bool repeat = m_collapseRepeats && havePrevious && code == previousCode && message->GetExtra() == previousExtra;
        havePrevious = true;
        previousCode = code;
        previousExtra = message->GetExtra();
        if (repeat)
            continue;
        auto icon = m_icons.find(message->GetTopic());
        ShowBox(message->GetText(), icon == m_icons.end() ? 0 : icon->second);
    }
    g_showing = false;
}

void MessageBoxDestination::ShowBox(const char* text, int icon)
{
    // The icon number doubles as the type word: 48 is 0x30, the warning icon with button set 0, a
    // single OK.
    VMessageBoxNoParent(text, unsigned(icon), nullptr);
}
