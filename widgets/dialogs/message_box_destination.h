// Warnings and errors of a graphical program shown in message boxes.
// Reports may arrive inside a protocol callback or on another thread, so
// they are only queued here and shown later from the event loop, one box
// at a time: a report that arrives while a box is open is shown after it.
// Informational codes never make a box.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <set>

#include "foundation/reports/report_message.h"
#include "foundation/reports/report_message_destination.h"
#include "foundation/runtime/critical_section.h"
#include "foundation/runtime/notification_sink.h"

class MessageBoxDestination : public VReportMessageDestination, public CommonUI::VNotificationSink {
public:
    MessageBoxDestination();
    ~MessageBoxDestination() override;

    void Report(IReportMessageParams* message) override;
    void ReportEvent(ILogEvent* event) override;
    int OnNotification(int code, int wparam, intptr_t lparam) override;

    // Shows every queued message, oldest first; returns at once when a box
    // further up the stack is already showing (it shows these too).
    void ShowPending();

    // The box's icon for a topic: 16 error, 48 warning, 64 information, 0
    // none. Topics 100, 101 and 102 start as error, warning and information.
    void SetTopicIcon(int32_t topic, int icon) { m_icons[topic] = icon; }
    // A report with the same code and extra value as the one shown just
    // before it, in the same run of boxes, is not shown again.
    void SetCollapseRepeats(bool collapse) { m_collapseRepeats = collapse; }
    // Reports of this code never make a box.
    void AddSilentCode(uint32_t code) { m_silent.insert(code); }

protected:
    // One modal box without a parent.
    virtual void ShowBox(const char* text, int icon);

private:
    std::unique_ptr<VReportMessageParams> TakeOldest();

    VUnknownPointer<ISynchObject> m_lock;   // guards m_pending only
    std::deque<std::unique_ptr<VReportMessageParams>> m_pending;
    std::map<int32_t, int> m_icons;
    std::set<uint32_t> m_silent;
    bool m_collapseRepeats = false;
};
