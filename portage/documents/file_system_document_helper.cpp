/*
 * Funnels watch notices into one delivery: scheduling overwrites the pending object and time under
 * the lock, and the first notice alone starts a timer or a post. OnTimer turns the timer into a
 * post, and OnNotification takes the pending values out and calls the document.
 */
#include "portage/documents/file_system_document_helper.h"

#include "foundation/runtime/scoped_lock.h"
#include "portage/documents/file_system_document.h"

FileSystemDocumentHelper::FileSystemDocumentHelper(FileSystemDocument* document)
    : m_document(document), m_lock(new VCriticalSection)
{
}

FileSystemDocumentHelper::~FileSystemDocumentHelper() { Shutdown(); }

void FileSystemDocumentHelper::ScheduleWatchNotification(int delayMs, IUnknown* object, const VTimeValue& time)
{
    {
        ScopedLock lock(m_lock);
        m_pendingObject = AddRefPointer(object);
        m_pendingTime.Copy(time);
        // A delivery is already due and will pick up the values just stored; its delay is not
        // restarted.
        if (m_noticePending)
            return;
        m_noticePending = true;
        m_timerId = delayMs != 0 ? 1 : 0;
    }
    // Outside the lock: from another thread the timer waits for the main
    // thread, which may be in OnTimer.
    if (delayMs != 0 && SetTimer(1, unsigned(delayMs)))
        return;
    {
        // No delay was asked for, or the timer could not be set: post at once, so the pending flag
        // does not block later notices.
        ScopedLock lock(m_lock);
        m_timerId = 0;
    }
    PostNotification(kNotifyWatch, 0, 0);
}

void FileSystemDocumentHelper::RequestNewFile(const char* name)
{
    {
        ScopedLock lock(m_lock);
        m_pendingName = name ? name : "";
    }
    PostNotification(kNotifyNewFile, 0, 0);
}

int FileSystemDocumentHelper::OnTimer(unsigned int id)
{
    {
        ScopedLock lock(m_lock);
        m_timerId = 0;
    }
    KillTimer(id);
    PostNotification(kNotifyWatch, 0, 0);
    return 0;
}

int FileSystemDocumentHelper::OnNotification(int code, int, intptr_t)
{
    if (code == kNotifyWatch) {
        VUnknownPointer<IUnknown> object;
        VTimeValue time;
        {
            ScopedLock lock(m_lock);
            // Cleared with the values taken, so a later notice arranges its own delivery.
            m_noticePending = false;
            object = std::move(m_pendingObject);
            time.Copy(m_pendingTime);
        }
        // Outside the lock: the document may schedule the next notice.
        m_document->OnWatchNotification(object.Get(), time);
    } else if (code == kNotifyNewFile) {
        VString name;
        {
            ScopedLock lock(m_lock);
            name = m_pendingName;
        }
        m_document->OnNewFileRequested(name.GetString());
    }
    return 0;
}
