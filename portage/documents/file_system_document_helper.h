// How file-system change notices and new-file requests reach a document on
// the main thread: any thread schedules a notice, one delivery follows with
// the newest object and time, after an optional delay.
#pragma once

#include <cstdint>

#include "foundation/base/unknown.h"
#include "foundation/runtime/critical_section.h"
#include "foundation/runtime/notification_sink.h"
#include "foundation/text/vstring.h"
#include "foundation/time/time_functions.h"

class FileSystemDocument;

class FileSystemDocumentHelper : public CommonUI::VNotificationSink {
public:
    explicit FileSystemDocumentHelper(FileSystemDocument* document);
    ~FileSystemDocumentHelper() override;

    // Any thread. Notices scheduled before the delivery replace each other.
    void ScheduleWatchNotification(int delayMs, IUnknown* object, const VTimeValue& time);
    // Main thread: the list view starts a new-file row with the name.
    void RequestNewFile(const char* name);

    int OnNotification(int code, int wparam, intptr_t lparam) override;
    int OnTimer(unsigned int id) override;

private:
    enum { kNotifyWatch = 1, kNotifyNewFile = 2 };

    FileSystemDocument* m_document;
    uint32_t m_timerId = 0;
    bool m_noticePending = false;
    VUnknownPointer<IUnknown> m_pendingObject;
    VTimeValue m_pendingTime;
    VString m_pendingName;
    VUnknownPointer<VCriticalSection> m_lock;
};
