// Warnings and errors of the graphical program shown in message boxes.
// Reports may arrive inside a protocol callback or on another thread, so
// they are only queued here and shown later from the event loop, one box
// at a time: a report that arrives while a box is open is shown after it.
#pragma once

#include <deque>
#include <memory>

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

protected:
    // One modal box without a parent; `icon` is 16 error, 48 warning, 64
    // information, 0 none.
    virtual void ShowBox(const char* text, int icon);

private:
    std::unique_ptr<VReportMessageParams> TakeOldest();

    VUnknownPointer<ISynchObject> m_lock;   // guards m_pending only
    std::deque<std::unique_ptr<VReportMessageParams>> m_pending;
};
