/*
 * Carries one queued transfer from its request to a finished, cancelled or failed end and makes
 * the texts of its row. The constructor copies the request, works out paths and size and counts a
 * use of each session, which the destructor gives back. Start resets clocks and byte baseline,
 * OnWaitingForUser takes prompts out of the run time, and DeliverCompletion freezes the figures,
 * decides whether the next Start resumes and tells the sink. Elapsed time and speed are read live
 * until m_ended is set, then from the frozen figures.
 */
#include "portage/transfers/transfer_queue_item.h"

#include <algorithm>
#include <cstdio>

#include "engine/base/engine_status.h"
#include "engine/os/local_os.h"
#include "engine/records/restart_parameters.h"
#include "config/model/session_config.h"
#include "engine/session/session.h"
#include "engine/session/session_cache.h"
#include "engine/transfer/transfer_operation.h"
#include "foundation/base/small_utils.h"
#include "foundation/text/size_text.h"
#include "foundation/time/time_functions.h"
#include "portage/transfers/transfer_progress.h"

namespace {

// The side's path rules: the session's, or the local machine's for id 0
// and for a session whose server type is not known before it connects.
class SideRules {
public:
    explicit SideRules(uint32_t sessionId)
    {
        if (sessionId != 0)
            m_session = VUnknownPointer<Session>(GetSessionCache()->Find(sessionId));
    }
    // Also true for a nonzero id whose session was not found; such a side is treated as local
    // throughout.
    bool IsLocal() const { return !m_session; }
    void FullPath(const FileAttributes* entry, VString& out)
    {
        // A remote answer that succeeds but is empty counts as none, and the local rules then fill
        // the output.
        if (!Remote() || !Remote()->GetFullPath(entry, out) || out.IsEmpty())
            m_local.GetFullPath(entry, out);
    }
    void Split(const VString& path, VString& folder, VString& name)
    {
        if (!Remote() || !Remote()->SplitPath(path.GetString(), folder, name))
            m_local.SplitPath(path.GetString(), folder, name);
    }
    void Append(VString& base, const VString& name)
    {
        // A failed remote attempt may have changed the base already, so the local rules start
        // again from the saved copy.
        VString kept = base;
        if (!Remote() || !Remote()->AppendPath(base, name.GetString(), false)) {
            base = kept;
            m_local.AppendPath(base, name.GetString(), false);
        }
    }
    LocalOS& Local() { return m_local; }

private:
    // Null for the local side and for a session without path rules yet; the three methods above
    // then fall back to m_local.
    IOperatingSystem* Remote() { return m_session ? m_session->GetOperatingSystem() : nullptr; }

    VUnknownPointer<Session> m_session;
    LocalOS m_local;
};

const FileAttributes* AsAttributes(const VUnknownPointer<FileSystemObject>& object)
{
    // The type tag is checked before the cast; an empty pointer or another kind of object gives
    // null.
    return object && object->GetObjectType() == FileAttributes::kObjectType
               ? static_cast<const FileAttributes*>(object.Get())
               : nullptr;
}

VString TimeText(time_t when, bool seconds)
{
    VString text;
    unsigned flags = kTimeTextShortDate | (seconds ? 0 : kTimeTextNoSeconds);
    FormatFileTimeText(UnixTimeToFileTime(VTimeValue(int32_t(when))), flags, text);
    return text;
}

}  // namespace

TransferQueueItem::TransferQueueItem(IQueueItemSink* sink, const TransferRequest& request,
                                     FileOperationOverrides* overrides, uint32_t windowId)
    : FileOperationQueueItem(sink, nullptr, overrides),
      m_windowId(windowId),
      m_startTime(time(nullptr)),
      m_finishTime(m_startTime)
{
    // The item works on its own copy, so Start can change jobKind for a resumed run without
    // touching the caller's request.
    auto* copy = new TransferRequest(request.sourceSessionId, FileObjectList(), request.destinationSessionId,
                                     FileObjectList(), request.moveFlag);
    copy->CopyFrom(request);
    SetTransferRequest(copy);

    SideRules source(request.sourceSessionId), target(request.destinationSessionId);
    // Only the first source entry names the row. Both lists need at least one entry, as at(0) is
    // called without a check.
    if (const FileAttributes* first = AsAttributes(request.sourceItems.at(0)))
        source.FullPath(first, m_sourceText);
    VString folder, name;
    source.Split(m_sourceText, folder, name);
    if (const FileAttributes* into = AsAttributes(request.destinationItems.at(0)))
        target.FullPath(into, m_destinationText);
    // The file name from the source path is added to the destination by the destination's rules:
    // /home/a.txt sent to /pub is shown as /pub/a.txt where both sides use slashes.
    target.Append(m_destinationText, name);

    for (const VUnknownPointer<FileSystemObject>& object : request.sourceItems) {
        const FileAttributes* item = AsAttributes(object);
        // Folders add nothing, so a job of folders alone has size 0 until an operation can give
        // its total.
        if (item == nullptr || item->IsDirectory())
            continue;
        // A remote entry's listed size is taken as it is, while a local file is looked up again on
        // disk and adds nothing when it is not found.
        if (!source.IsLocal()) {
            m_size += item->GetSize();
            continue;
        }
        VString path;
        VFindData found;
        source.FullPath(item, path);
        if (GetFindDataForPath(path.GetString(), found, false) &&
            !found.IsDirectory())
            m_size += found.GetFileSize();
    }
    // Reads the ids from the stored request, so it has to follow SetTransferRequest.
    AddSessionUses(1);
}

TransferQueueItem::~TransferQueueItem()
{
    AddSessionUses(-1);
}

void TransferQueueItem::AddSessionUses(int delta)
{
    TransferRequest* request = GetTransferRequest();
    // With the same session on both sides the use is counted twice and given back twice. The ids
    // must not change during the item's life, or the counts would no longer match.
    for (uint32_t id : {request->sourceSessionId, request->destinationSessionId}) {
        if (id == 0)
            continue;
        if (delta > 0)
            GetSessionCache()->AddUse(id);
        else
            GetSessionCache()->Release(id);
    }
}

bool TransferQueueItem::TakeProgressTurn()
{
    time_t now = time(nullptr);
    // Grants one turn per clock second: of two calls within second 10 the first gets true and the
    // second false, and the next true comes in second 11.
    if (now == m_lastProgressSecond)
        return false;
    m_lastProgressSecond = now;
    return true;
}

uint64_t TransferQueueItem::StartingBytes() const
{
    // Without an operation the answer is 0, which is why Start asks only after the base class has
    // started the run.
    TransferOperation* operation = GetTransferOperation();
    return operation ? operation->GetJobBytesDone() : 0;
}

bool TransferQueueItem::Start()
{
    m_finished = false;
    m_ended = false;
    m_startTime = time(nullptr);
    m_runStart = std::chrono::steady_clock::now();
    m_waited = std::chrono::steady_clock::duration();
    m_waiting = 0;
    // The kind must be on the request before the base class starts the job. DeliverCompletion sets
    // it back.
    if (m_resume)
        GetTransferRequest()->jobKind = TransferRequest::kJobResume;
    bool started = FileOperationQueueItem::Start();
    // A resumed job counts the bytes of the earlier run as done.
    m_runStartBytes = StartingBytes();
    return started;
}

void TransferQueueItem::OnWaitingForUser(bool waiting)
{
    auto now = std::chrono::steady_clock::now();
    // Prompts can overlap, so only the first one opens the pause and only the last answer closes
    // it. Prompts at 5 and 7 seconds, answered at 9 and 12, count as one wait of 7 seconds. An
    // answer without an open wait changes no time.
    if (waiting && m_waiting++ == 0)
        m_waitStart = now;
    else if (!waiting && m_waiting > 0 && --m_waiting == 0)
        m_waited += now - m_waitStart;
    FileOperationQueueItem::OnWaitingForUser(waiting);
}

std::chrono::milliseconds TransferQueueItem::RunTime() const
{
    if (m_ended)
        return m_runTime;
    auto now = std::chrono::steady_clock::now();
    // A wait still open counts up to now, so the elapsed time stands still during a prompt: 20
    // seconds after the start, with 5 waited earlier and a prompt open for 3, the result is 12.
    auto waited = m_waited + (m_waiting > 0 ? now - m_waitStart : std::chrono::steady_clock::duration());
    return std::chrono::duration_cast<std::chrono::milliseconds>(now - m_runStart - waited);
}

void TransferQueueItem::DeliverCompletion(uint32_t status, bool retryAllowed, uint64_t time)
{
    TransferOperation* operation = GetTransferOperation();
    TransferRequest* request = GetTransferRequest();
    if (operation == nullptr && status == kEngineCancelled) {
        // Cancelled while waiting: the queue's own texts.
        FileOperationQueueItem::DeliverCompletion(status, retryAllowed, time);
        return;
    }
    m_finishTime = ::time(nullptr);
    uint64_t done = operation ? operation->GetJobBytesDone() : 0;
    // A resumed file counts its first bytes as done without moving them.
    uint64_t skipped = m_runStartBytes + (operation ? operation->GetStartOffset() : 0);
    // A run whose baseline is 600 bytes and that ends at 1000 moved 400. If the count is below the
    // baseline the result is 0 instead of a wrapped unsigned number.
    m_lastRunBytes = done > skipped ? done - skipped : 0;
    // Must come before m_ended is set, because RunTime then returns m_runTime itself.
    m_runTime = RunTime();
    m_ended = true;
    if (status == kStatusSuccess) {
        // Every file left alone (a replace declined): nothing was copied.
        const bool skippedAll = operation && operation->GetFilesSkipped() > 0 && operation->GetFilesTransferred() == 0;
        m_statusText = skippedAll ? "Skipped" : "Finished";
        m_finished = true;
        m_resume = false;
    } else if (status == kEngineCancelled) {
        m_statusText = "Transfer canceled";
        // A cancelled run is resumed only if it has bytes to build on and one side is local; a
        // transfer between two sessions starts over.
        m_resume = done > 0 && (request->sourceSessionId == 0 || request->destinationSessionId == 0);
    } else {
        // The reason the job gave, else the last item's, follows.
        m_statusText = "Transfer operation failed";
        // m_resume is left alone in this branch, so a resumed run that fails is resumed again by
        // the next Start.
        VString reason = FailureReason();
        if (!reason.IsEmpty()) {
            m_statusText += ": ";
            m_statusText += reason;
        }
    }
    if (request->jobKind == TransferRequest::kJobResume)
        request->jobKind = TransferRequest::kJobOrdinary;
    // Follows the branches above because m_resume, settled there, decides whether the session gets
    // the record.
    HandRestartRecordToSession(status);
    if (IQueueItemSink* sink = GetSink()) {
        sink->OnItemProgress(this, true, false);
        sink->OnItemText(this, m_statusText.GetString());
    }
    Complete(status, retryAllowed, time);
}

VString TransferQueueItem::FailureReason()
{
    VReportMessageParams error = GetJobError();
    VString reason;
    // The job's own error wins; the summary is consulted only when that gives no text.
    if (error.GetCode() != 0)
        reason = error.GetOneLineTextTrimmed();
    TransferOperation* operation = GetTransferOperation();
    if (reason.IsEmpty() && operation && !operation->GetSummaryLines().empty()) {
        // The summary's line without the prefix the console prints it with.
        std::string line = operation->GetSummaryLines().back();
        const std::string prefix = "SUMMARY: ";
        // The prefix is cut only at the very start of the line: "SUMMARY: disk full" becomes "disk
        // full".
        if (line.rfind(prefix, 0) == 0)
            line.erase(0, prefix.size());
        reason = line.c_str();
    }
    return reason;
}

void TransferQueueItem::HandRestartRecordToSession(uint32_t status)
{
    TransferRequest* request = GetTransferRequest();
    uint32_t remote = request->sourceSessionId != 0 ? request->sourceSessionId : request->destinationSessionId;
    // Goes on only when exactly one side is a session: 0 and 7 or 7 and 0 give 7, while 7 and 9
    // stop here, as does a purely local job.
    if (remote == 0 || (request->sourceSessionId != 0 && request->destinationSessionId != 0))
        return;
    VUnknownPointer<Session> session(GetSessionCache()->Find(remote));
    TransferRestartParameters* record = GetRestartParameters();
    if (!session || record == nullptr)
        return;
    if (status != kStatusSuccess && status != kEngineCancelled && !m_resume && !record->IsEmpty()) {
        // A run this item will not continue itself (a loss, not a cancel):
        // the session's resume prompt offers it at the next connection, and
        // only there, so the file is never taken up twice. What the user
        // cancelled is not offered again.
        session->GetRestartParameters() = *record;
        session->SaveRestartParameters();
        m_handedRecord = true;
    } else if (status == kStatusSuccess && m_handedRecord) {
        // m_handedRecord limits the clearing to an item that handed over a record itself; the
        // success of another item leaves the session's record alone. The stored size and path are
        // reset before saving so that they go with it.
        session->GetRestartParameters().Clear();
        if (SessionConfig* config = session->GetConfig()) {
            config->m_restartDataSize = 0u;
            config->m_restartDataPath = "";
        }
        session->SaveRestartParameters();
        m_handedRecord = false;
    }
}

VString TransferQueueItem::GetSizeText(int style) const
{
    TransferOperation* operation = GetTransferOperation();
    VString text;
    // Until an operation exists the size added up by the constructor stands in for the job's
    // total.
    FormatByteCount(operation ? operation->GetJobTotalBytes() : m_size, text, style, " bytes");
    return text;
}

VString TransferQueueItem::GetBytesText(int style) const
{
    VString text;
    // Without an operation the text stays empty, so a waiting row does not show a zero.
    if (TransferOperation* operation = GetTransferOperation())
        FormatByteCount(operation->GetJobBytesDone(), text, style, nullptr);
    return text;
}

VString TransferQueueItem::GetPercentText() const
{
    VString text;
    if (TransferOperation* operation = GetTransferOperation())
        text.FormatMessage("%1!u!%%", uintptr_t(operation->GetJobPercent()));
    return text;
}

VString TransferQueueItem::GetElapsedText() const
{
    if (!GetTransferOperation())
        return VString();
    // Part seconds are dropped: 1999 milliseconds show as 00:00:01.
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(RunTime());
    return FormatElapsedSeconds(uint64_t(seconds.count()));
}

VString TransferQueueItem::GetTimeLeftText() const
{
    TransferOperation* operation = GetTransferOperation();
    if (!operation)
        return VString();
    // Once the run ended nothing is left to wait for; a run that did not
    // finish never will by itself.
    if (m_ended)
        return m_finished ? FormatElapsedSeconds(0) : VString();
    return operation->FormatTimeRemaining(operation->GetJobBytesDone(), operation->GetJobTotalBytes(), 0);
}

VString TransferQueueItem::GetSpeedText() const
{
    TransferOperation* operation = GetTransferOperation();
    if (!operation)
        return VString();
    // The run's own bytes over its time: a folder's job moves its files in
    // child items and has no rate of its own.
    if (m_ended) {
        // At least one millisecond is assumed, which keeps the division valid for a run that ended
        // at once. 2048 bytes in 500 milliseconds are 4096 bytes per second, shown as 4.00 KB/s.
        long long ms = std::max<long long>(m_runTime.count(), 1);
        return FormatTransferSpeed(double(m_lastRunBytes) * 1000.0 / double(ms));
    }
    return FormatTransferSpeed(operation->GetAverageRate());
}

VString TransferQueueItem::GetStartTimeText(bool seconds) const
{
    return TimeText(m_startTime, seconds);
}

VString TransferQueueItem::GetFinishTimeText(bool seconds) const
{
    // DeliverCompletion also stamps failed and cancelled runs, but only a successful one shows its
    // time.
    return m_finished ? TimeText(m_finishTime, seconds) : VString();
}
