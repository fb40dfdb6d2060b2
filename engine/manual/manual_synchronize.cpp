/*
 * Runs one folder synchronization without a window: a comparison finds the differences, each
 * becomes an item of the global operation queue, and the sink is told one final status. Creation
 * either yields a ready object or fills a failure message. After Start, control comes back through
 * callbacks: the comparison's end triggers enumeration, enumeration fills the queue, and the last
 * finished item leads to Finish. The queued count and the recorded status tie these callbacks
 * together. Completion is normally posted rather than called directly, because the sink may delete
 * the object on hearing it.
 */
#include "engine/manual/manual_synchronize.h"

#include <cstring>

#include "config/model/global_config.h"
#include "config/model/session_database.h"
#include "config/profile_store.h"
#include "engine/base/engine_status.h"
#include "engine/queue/file_operation_queue.h"
#include "foundation/reports/report_router.h"

namespace {

const uint32_t kEstablishedForSynchronize = 0x613D003A;
const uint32_t kSynchronizeCompleted = 0x613D003B;
const uint32_t kTextSynchronizing = 0x613D00A4;
const uint32_t kTextUpToDate = 0x613D00A5;
const uint32_t kTextQueuing = 0x613D00A6;
const uint32_t kTextUpdating = 0x613D00A7;

const uint32_t kAllActions = 63;
const int32_t kOwnDirection = -1;

FileOperationQueue* GlobalQueue()
{
    IApp* app = GetApp();
    return app ? app->GetFileOperationQueue() : nullptr;
}

}  // namespace

ManualSynchronize::ManualSynchronize(IManualSynchronizeSink* sink, uint32_t options)
    : m_sink(sink),
      m_firstTaskType(-1),
      m_id(GetApp() ? GetApp()->GetNextOperationId() : 1),
      m_result(0),
      m_queued(0),
      m_changed(false),
      m_busy(false),
      m_options(options),
      m_end(new DeferredEnd([this] { DeliverComplete(); })),
      m_endStatus(0),
      m_endErrors(false)
{
}

// The order matters. Stop clears the sink first, so a callback made while the owned items are
// cancelled cannot reach the owner. Detaching m_end comes last because its callback captures this,
// and cancelling could still lead to Finish posting it.
ManualSynchronize::~ManualSynchronize()
{
    Stop();
    if (FileOperationQueue* queue = GlobalQueue())
        queue->CancelOwnedItems(this, true);
    m_end->Detach();
}

ManualSynchronize* ManualSynchronize::CreateFromSaved(const char* name, const char* buildLabel,
                                                      IManualSynchronizeSink* sink, uint32_t options,
                                                      int32_t directionOverride, VReportMessageParams& failure)
{
    VProfileStore store(nullptr);
    VProfileKey* root = store.GetRootKey();
    VUnknownPointer<SynchronizeConfig> saved;
    if (root != nullptr && name != nullptr && *name != '\0')
        saved = VUnknownPointer<SynchronizeConfig>(SessionDatabase(*root).LoadSynchronizeProfile(name));
    // A missing store, an empty name and an unknown profile all end here with the same message,
    // which carries the name as given.
    if (!saved) {
        failure.Reset(kSynchronizeNotFound);
        failure.AddArgument(name ? name : "");
        return nullptr;
    }
    // The saved direction is replaced unconditionally, whatever value the caller passes.
    saved->profile.synchronizeType = directionOverride;
    return CreateFromProfile(saved->profile, buildLabel, sink, options, failure);
}

// Changes the caller's profile in place: transfer type and overwrite action come from the global
// settings when the application has them, otherwise the profile keeps its own. The caller owns the
// returned object.
ManualSynchronize* ManualSynchronize::CreateFromProfile(SynchronizeProfile& profile, const char* buildLabel,
                                                        IManualSynchronizeSink* sink, uint32_t options,
                                                        VReportMessageParams& failure)
{
    IApp* app = GetApp();
    if (GlobalConfig* global = app ? app->GetGlobalConfig() : nullptr) {
        profile.transferType = global->GetTransferType();
        profile.existingFileAction = global->GetOverwriteAction();
    }
    std::unique_ptr<ManualSynchronize> made(new ManualSynchronize(sink, options));
    if (!made->Initialize(profile, buildLabel)) {
        failure.Reset(kSynchronizeNotCreated);
        return nullptr;
    }
    return made.release();
}

void ManualSynchronize::Message(VReportMessageParams& message)
{
    if (m_sink)
        m_sink->OnOperationMessage(kManualMessageLevel, message, kLogTextEngine, kManualMessageLineLevel, m_id);
}

void ManualSynchronize::StatusText(uint32_t code, const char* insert)
{
    if (m_sink == nullptr)
        return;
    VReportMessageParams text(code);
    if (insert)
        text.AddArgument(insert);
    m_sink->OnStatusText(text.GetOneLineTextTrimmed());
}

// The version line goes out before the checks, so it is printed even when the profile is then
// refused. A profile needs at least one task, and its first task must have a type other than -1.
bool ManualSynchronize::Initialize(const SynchronizeProfile& profile, const char* buildLabel)
{
    VReportMessageParams version;
    if (MakeVersionMessage(buildLabel, version))
        Message(version);
    if (profile.tasks.empty() || profile.tasks.front().type == -1)
        return false;
    m_firstTaskType = profile.tasks.front().type;
    // Bits 2 and 3 of the options go to the comparison as a number from 0 to 3, while bit 1 is
    // kept for OnItemReady. Options of 10 (binary 1010) give 2 here and also have bit 1 set.
    m_compare = CompareOperation::Create(profile, (m_options >> 2) & 3, this);
    if (!m_compare)
        return false;
    if (!m_overrides)
        m_overrides = new FileOperationOverrides;
    const SynchronizeTask& first = profile.tasks.front();
    VReportMessageParams established(kEstablishedForSynchronize);
    established.AddArgument(FormatOperationId(m_id).GetString());
    established.AddArgument(first.targets.empty() ? "" : first.targets.front().session.GetString());
    Message(established);
    return true;
}

void ManualSynchronize::Start()
{
    if (!m_compare)
        return;
    StatusText(kTextSynchronizing);
    m_busy = true;
    if (m_sink)
        m_sink->OnSynchronizeStarted();
    m_compare->Start();
}

// Can be called repeatedly. Afterwards Start does nothing, and no further output or completion
// reaches the sink.
void ManualSynchronize::Stop()
{
    if (m_compare) {
        m_compare->Detach();
        m_compare.Reset();
    }
    m_sink = nullptr;
}

// Zero never overwrites an earlier failure, so the last non-zero status wins: 0, 5, 0 leaves 5.
void ManualSynchronize::Record(uint32_t status)
{
    if (status != kStatusSuccess)
        m_result = status;
}

// The session id is dropped and the operation's own id is passed on instead.
void ManualSynchronize::OnLogText(uint32_t traceLevel, const LogTextItem* items, unsigned int count, uint32_t)
{
    if (m_sink)
        m_sink->OnOperationOutput(traceLevel, items, count, m_id);
}

void ManualSynchronize::ReportMessage(int32_t topic, VReportMessageParams* message)
{
    // What a window would show goes to the program's destinations.
    if (message)
        ::ReportMessage(topic, *message);
}

// A failed comparison ends the run at once with nothing queued. Otherwise enumeration supplies the
// items that OnItemReady turns into queue entries.
void ManualSynchronize::OnCompareComplete(uint32_t result, bool errorsReported)
{
    if (result != kStatusSuccess) {
        Record(result);
        Finish(errorsReported);
        return;
    }
    StatusText(kTextQueuing);
    if (m_compare)
        m_compare->EnumerateItems();
}

void ManualSynchronize::OnItemReady(ComparisonItem* item)
{
    FileOperationQueue* queue = GlobalQueue();
    if (!m_compare || queue == nullptr)
        return;
    VUnknownPointer<FileOperationQueueItem> queued;
    // A difference that yields no queue item is skipped and not counted, so the run does not wait
    // for it.
    if (!m_compare->BuildQueueItem(item, m_options & 2, kAllActions, kOwnDirection, this, m_overrides, queued.Receive()) ||
        !queued)
        return;
    queue->Add(queued);
    ++m_queued;
}

// With nothing queued, no item would ever finish to end the run, so it must be finished here. The
// queue is started only after all items are counted, which gives the message its full total.
void ManualSynchronize::OnAllItemsQueued()
{
    FileOperationQueue* queue = GlobalQueue();
    if (m_queued == 0 || queue == nullptr) {
        Finish(false);
        return;
    }
    VReportMessageParams updating(kTextUpdating);
    updating.AddFormattedArgument64("%1!I64u!", m_queued);
    if (m_sink)
        m_sink->OnStatusText(updating.GetOneLineTextTrimmed());
    // Printed too: the console shows no status texts, and a run should say
    // how much it is about to change.
    Message(updating);
    queue->Start();
}

void ManualSynchronize::OnWatchEvent(bool unmatched)
{
    if (unmatched)
        m_changed = true;
    CheckForRestart();
}

void ManualSynchronize::OnItemProgress(FileOperationQueueItem* item, bool, bool)
{
    PassTransferProgress(m_sink, item);
}

void ManualSynchronize::OnItemFinished(FileOperationQueueItem* item, uint32_t status)
{
    // The guard keeps the count from dropping below zero.
    if (m_queued > 0)
        --m_queued;
    Record(status);
    if (m_compare)
        m_compare->OnQueueItemFinished(item, status);
    // With three items queued, the first two callbacks leave 2 and then 1; the third leaves 0 and
    // finishes the run.
    if (m_queued == 0 && !CheckForRestart())
        Finish(false);
}

bool ManualSynchronize::CheckForRestart()
{
    if (m_queued != 0)
        return false;
    m_changed = false;
    // Bit 0 would compare again after changes; the programs never set it.
    return false;
}

void ManualSynchronize::Finish(bool errorsReported)
{
    uint32_t status = m_result;
    // Cleared so that a later run does not inherit this status; the copy lives on in m_endStatus
    // until delivery.
    m_result = 0;
    VReportMessageParams completed(kSynchronizeCompleted);
    // A failure by its text, never by its bare code.
    VString text;
    if (status != 0)
        GetResultCodeText(status, text);
    text.TrimRight();
    // Final periods are removed one by one, so "Access denied.." becomes "Access denied". Trailing
    // blanks had to go first, or they would hide the periods.
    while (text.GetLength() > 0 && text.GetString()[text.GetLength() - 1] == '.')
        text = VString(text.GetString(), text.GetLength() - 1, kStringNormal);
    // Status 0 has no text looked up and is printed as 0x00000000, as is the hexadecimal code of a
    // failure whose text is empty.
    if (text.IsEmpty())
        completed.AddFormattedArgument("0x%1!08X!", status);
    else
        completed.AddArgument(text.GetString());
    Message(completed);
    StatusText(kTextUpToDate);
    m_busy = false;
    m_endStatus = status;
    m_endErrors = errorsReported;
    // The owner deletes this object when told; never inside the
    // comparison's or the queue's call.
    if (!m_end->Post())
        DeliverComplete();
}

// Reads the status saved by Finish. Nothing may touch members after the sink call, since the
// object may be gone by then.
void ManualSynchronize::DeliverComplete()
{
    if (m_sink)
        m_sink->OnComplete(m_endStatus, m_endErrors);
}
