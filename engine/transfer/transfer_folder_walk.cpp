// The folder walk: a source folder is made on the destination, listed, its entries
// queued one level down, and left (removed after a move) when they are done.
#include "engine/transfer/transfer_operation_internal.h"

#include <sys/stat.h>
#include <unistd.h>

#include "engine/connection/local_connection.h"
#include "engine/transfer/transfer_names.h"
#include "foundation/text/wildcard.h"

// Walks folders as a chain of asynchronous steps: probe the destination folder, make it, set its
// permissions, list the source, add the entries to m_tree, and post kNextItem to go on. A request
// that returns anything but kStatusPending has completed at once, and its completion handler is
// then called directly, so both cases share one path. m_depth and m_itemIndex hold the position in
// the tree; a named folder gets its own level, while a wildcard adds its matches to the current
// one. Handlers check for a prefetched listing and for a cancel before they touch the walk's
// state.
void TransferOperation::CheckDestinationFolder()
{
    if (m_destinationIsFile) {
        VString line;
        line.FormatMessage("Terminating transfer on non-existent destination folder '%1!s!'.",
                           JoinPath(SideOs(kDestination), m_destinationRoot, m_destinationFileName).GetString());
        LogLine(kSource, line.GetString(), kLogTextEngine, 1);
        RecordResult(m_jobResult, kEngineFailureReported);
        PostFinish();
        return;
    }
    // Without a name of its own the item has no separate folder to probe, so the next step is
    // posted directly.
    if (m_destinationName.IsEmpty()) {
        m_helper->Post(TransferOperationHelper::kProcessDirectory, 1);
        return;
    }
    // A symbolic link in the local destination tree is neither entered nor
    // made a folder: what it points at lies outside the tree.
    struct stat link;
    // lstat looks at the link itself, where stat would follow it and S_ISLNK could not match. If
    // the path does not exist, lstat fails and the normal probe goes ahead.
    if (SideIsLocal(kDestination) && lstat(m_destinationPath.GetString(), &link) == 0 && S_ISLNK(link.st_mode)) {
        VString line;
        line.FormatMessage("Skipping transfer: destination '%1!s!' is a symbolic link.", m_destinationPath.GetString());
        SkipItem(line.GetString());
        return;
    }
    Status("Checking destination directory status...");
    // A folder not there yet is made next.
    uint32_t status = ProbeFolder(kDestination, m_destinationPath.GetString());
    if (status != kStatusPending)
        OnChangeDirectoryComplete(kDestination, status);
}

void TransferOperation::ProcessDirectory(bool exists)
{
    if (m_cancelled)
        return;
    if (!AreConnectionsReady()) {
        OnConnectionsNotReady();
        return;
    }
    // The new level's path is relative to the destination root: below level path "a", a folder
    // named "b" gets "a/b". A wildcard pushes no level, which is why later code marks its entry at
    // m_depth and that of a folder at m_depth - 1.
    if (!m_wildcard) {
        const VString* current = m_tree.GetLevelPath(m_depth);
        VString path = current ? *current : VString();
        path = path.IsEmpty() ? m_destinationName : JoinPath(SideOs(kDestination), path, m_destinationName);
        int level = 0;
        m_tree.AddLevel(m_item, path.GetString(), &level);
        m_depth = level;
    }
    Status("Retrieving directory...");
    m_transferType = kTypeAscii;
    m_fileBytes = m_fileSize = 0;
    if (m_sink)
        m_sink->OnProgressChanged(0, 0);
    // Remembered for OnReadDirectoryComplete, which may remove a folder again if this job made it,
    // but not one that was there before.
    m_madeFolder = !exists;
    if (exists) {
        // Made by this job before its connection went, it still owes its
        // permissions.
        if (m_folderPermissionsOwed)
            SetFolderPermissions();
        else
            ReadSourceDirectory();
        return;
    }
    Status("Creating destination directory...");
    // Set before the request: if the connection goes after the server made the folder but before
    // it answered, the next attempt finds the folder there and still sets its permissions.
    m_folderPermissionsOwed = true;
    uint32_t status = m_destination->CreateDirectory(m_destinationPath.GetString());
    if (status != kStatusPending)
        OnCreateDirectoryComplete(kDestination, status);
}

// Takes back the level ProcessDirectory pushed when the same folder is to be tried again;
// otherwise the second attempt would push it twice and nest the folder under itself. Comparing the
// item pointers makes sure the top level belongs to this folder and not to its parent.
void TransferOperation::DropRetriedFolderLevel()
{
    if (m_wildcard || m_depth == 0 || !m_item)
        return;
    VUnknownPointer<FileAttributes> folder(m_tree.GetLevelItem(m_depth));
    if (folder.Get() != m_item.Get())
        return;
    // Nothing is listed into it yet: a listing that has begun finishes
    // before a reconnect takes the folder up again.
    m_tree.RemoveLevel(m_depth);
    --m_depth;
}

// Permissions are sent to a remote destination when the "Directory Permissions" setting is not
// empty. In other cases nothing is owed and the walk moves on to the listing.
void TransferOperation::SetFolderPermissions()
{
    GlobalConfig* global = Global();
    VString permissions = global ? global->GetText("Directory Permissions") : VString();
    if (m_destinationId != 0 && !permissions.IsEmpty()) {
        m_phase = kPhaseAttributes;
        uint32_t set = m_destination->SetAttributes(m_destinationPath.GetString(), nullptr, permissions.GetString());
        if (set != kStatusPending)
            OnSetAttributesComplete(kDestination, set);
        return;
    }
    m_folderPermissionsOwed = false;
    ReadSourceDirectory();
}

void TransferOperation::OnFolderPermissionsSet(uint32_t status)
{
    if (status == 0) {
        m_folderPermissionsOwed = false;
        ReadSourceDirectory();
        return;
    }
    // The permissions stay owed here. FolderStepFailed drops them if the connection held; if it
    // did not, they are still due after the reconnect.
    OnFolderStepFailed(kDestination, status, kFolderPermissions);
}

void TransferOperation::OnFolderStepFailed(uint32_t side, uint32_t status, uint32_t step)
{
    if (SideIsLocal(side)) {
        FolderStepFailed(status, step);
        return;
    }
    // A connection that goes fails its requests before it tells of its
    // loss: a remote failure counts once the call has returned and the
    // connection is still there. Otherwise the reconnect takes the folder
    // up again (and finds whether it was made).
    Connection* connection = SideConnection(side);
    if (status == kEngineChannelClosed || !connection || !connection->IsConnected())
        return;
    m_helper->Post(TransferOperationHelper::kFolderStepFailed, status, step);
}

void TransferOperation::FolderStepFailed(uint32_t status, uint32_t step)
{
    // Checked again because the job may have been cancelled or a connection lost between the post
    // and this call.
    if (m_cancelled || !AreConnectionsReady())
        return;
    if (step == kFolderMake) {
        CreateDirectoryFailed(status);
        return;
    }
    // The folder is there without its permissions.
    m_folderPermissionsOwed = false;
    ReadSourceDirectory();
}

void TransferOperation::OnCreateDirectoryComplete(uint32_t side, uint32_t status)
{
    m_lastCallback = NowMs();
    if (m_cancelled) {
        AdvanceClosure();
        return;
    }
    if (status == 0) {
        // Parents are made before their children, so TakeBackFolder can work from the end of this
        // list and meet the deepest folder first.
        m_foldersMade.push_back(m_destinationPath);
        SetFolderPermissions();
        return;
    }
    OnFolderStepFailed(side, status, kFolderMake);
}

// Skips the folder or ends the job, depending on the side. A local failure skips it whatever the
// status; a remote one skips it for kNoSuchEntry and kExists, and any other status ends the job.
void TransferOperation::CreateDirectoryFailed(uint32_t status)
{
    m_folderPermissionsOwed = false;
    RecordResult(m_jobResult, kEngineFailureReported);
    ++m_errorCount;
    // The level pushed for the folder holds nothing yet: leave it.
    if (!m_wildcard && m_depth > 0) {
        // The level has to go before the entry is marked, because m_itemIndex counts in the
        // parent's level: a folder pushed as level 2 is marked done in level 1.
        m_tree.RemoveLevel(m_depth);
        --m_depth;
    }
    m_tree.SetEntryState(m_depth, m_itemIndex, kEntryDone);
    if (m_destinationId != 0) {
        if (status == kNoSuchEntry || status == kExists) {
            m_jobError.Reset(kMsgCreateDirectoryDenied);
            m_helper->Post(TransferOperationHelper::kNextItem);
        } else {
            m_jobError.Reset(kMsgCreateDirectoryFatal);
            PostFinish();
        }
        return;
    }
    m_jobError.Reset(kMsgCreateDirectoryFailed);
    m_jobError.AddArgument(ResultText(status).GetString());
    VString line;
    line.FormatMessage("Skipping transfer: directory creation failed for '%1!s!'.", m_destinationPath.GetString());
    LogLine(kSource, line.GetString(), kLogTextEngine, 1);
    m_item.Reset();
    m_helper->Post(TransferOperationHelper::kNextItem);
}

void TransferOperation::ReadSourceDirectory()
{
    // A prefetched listing is used if it is for this very item, with the same path and list flags,
    // and is not being dropped already. Otherwise it is discarded first, and the callback starts
    // this method again with the stage cleared.
    if (m_prefetch.stage != kPrefetchNone &&
        (m_prefetch.discarding || m_sourceId == 0 || m_wildcard || m_prefetch.item.Get() != m_item.Get() ||
         m_prefetch.path != m_sourcePath || m_prefetch.flags != SourceListFlags())) {
        // The connection has one listing at a time.
        m_phase = kPhaseIdle;
        DiscardPrefetch([this]() {
            // The job may have been cancelled or begun to finish while the discard ran; those
            // paths go on by themselves, and a new listing would hold them up.
            if (m_cancelled || m_finishing)
                return;
            if (AreConnectionsReady())
                ReadSourceDirectory();
            else
                OnConnectionsNotReady();
        });
        return;
    }
    Status("Reading source directory...");
    m_phase = kPhaseListing;
    m_listingCount = 0;
    uint32_t status;
    if (m_sourceId == 0) {
        VUnknownPointer<FileAttributes> folder = m_item;
        // With a wildcard m_item is the pattern and not a folder, so an entry is built for the
        // folder that the pattern is applied to.
        if (m_wildcard) {
            LocalOS os;
            folder = VUnknownPointer<FileAttributes>(os.CreateEntryForPath(m_sourceFolder.GetString()));
        }
        if (!folder) {
            OnReadDirectoryComplete(kSource, kNoSuchEntry);
            return;
        }
        status = LocalSide(kSource)->ListDirectory(folder);
    } else {
        uint32_t flags = SourceListFlags();
        // Listed from inside: a path argument to a listing is not taken
        // literally by every server.
        VString path = m_wildcard ? m_sourceFolder : m_sourcePath;
        m_listFlags = flags;
        // Tells the shared change-directory handler what this change is for. It must be set before
        // the request, which may complete at once.
        m_positionStep = kListSourceFolder;
        if (m_prefetch.stage != kPrefetchNone) {
            // The connection is already busy with this listing, or has finished it, so no second
            // change of directory is sent.
            AdoptPrefetch();
            return;
        }
        status = m_source->ChangeDirectory(path.GetString(), 1);
        if (status != kStatusPending)
            OnChangeDirectoryComplete(kSource, status);
        return;
    }
    if (status != kStatusPending)
        OnReadDirectoryComplete(kSource, status);
}

void TransferOperation::OnReadDirectoryComplete(uint32_t side, uint32_t status)
{
    m_lastCallback = NowMs();
    // The same callbacks serve the listing read ahead and the one of the walk. The prefetch has to
    // be sorted out first, or its answer would be taken for the current folder's.
    if (PrefetchHolds(side)) {
        OnPrefetchRead(status);
        return;
    }
    if (m_cancelled) {
        // The listing is released even after a cancel: OnClearListingComplete then marks the
        // source side closed and moves the closure on.
        ReleaseListing();
        return;
    }
    if (status == 0) {
        if (m_directorySink) {
            // Each context opened here is closed in OnClearListingComplete, which
            // m_directoryContextOpen tells whether there is one to close.
            m_directorySink->OpenDirectoryContext(m_item, m_directoryItem, m_directoryAction, &m_directoryContext);
            m_directoryContextOpen = true;
        }
        if (m_sourceId != 0)
            OnDirectoryEntries(side, 0);
        return;
    }
    // A folder gone during the walk is passed over as empty; a selected one
    // that cannot be opened (a file named as a folder) fails the job.
    if (status == kNoSuchEntry && m_depth > 1 && !m_wildcard) {
        OnClearListingComplete(side, kNoSuchEntry);
        return;
    }
    // A local folder made for a selected source that is no folder goes
    // again (rmdir: only while it is empty).
    if (m_depth == 1 && !m_wildcard && m_madeFolder && m_destinationId == 0)
        rmdir(m_destinationPath.GetString());
    m_jobError.Reset(kMsgOpenDirectoryFailed);
    m_jobError.AddArgument((m_wildcard ? m_sourceFolder : m_sourcePath).GetString());
    m_jobError.AddArgument(ResultText(status).GetString());
    LogMessage(side, m_jobError, kLogTextEngine);
    ++m_errorCount;
    RecordResult(m_jobResult, kEngineFailureReported);
    m_phase = kPhaseIdle;
    // A selected folder at level 1 is marked in level 0, where its entry is; a wildcard is marked
    // in the level it sits in.
    m_tree.SetEntryState(m_wildcard ? m_depth : m_depth - 1, m_itemIndex, kEntryDone);
    m_helper->Post(TransferOperationHelper::kNextItem);
}

// Without a source connection the status counts as 0, so the completion handler still runs and the
// walk or the closure does not stall.
void TransferOperation::ReleaseListing()
{
    uint32_t status = m_source ? m_source->ClearListing() : 0;
    if (status != kStatusPending)
        OnClearListingComplete(kSource, status);
}

// Takes the entries that have arrived into the tree and may run several times for one folder.
// m_listingCount is reset in ReadSourceDirectory and not here, so batches of 100 and 40 entries
// report 100 and then 140.
void TransferOperation::OnDirectoryEntries(uint32_t side, uint32_t status)
{
    m_lastCallback = NowMs();
    if (PrefetchHolds(side)) {
        OnPrefetchEntries(status);
        return;
    }
    // Calls that arrive after the listing has ended are ignored, as m_depth may already stand for
    // another folder.
    if (m_phase != kPhaseListing)
        return;
    // 11: more entries are on their way.
    bool failed = status != 0 && status != kStatusPending;
    if (m_cancelled) {
        ReleaseListing();
        return;
    }
    if (failed) {
        // The server broke the listing off: it says why, and the entries it
        // listed before are copied; the job fails.
        VString reason;
        if (m_replayBatch)
            reason = m_replayBatch->errorText;
        else
            m_source->GetLastErrorText(reason);
        if (reason.IsEmpty())
            reason = ResultText(status);
        VString line;
        line.FormatMessage("Reading the folder %1!s! failed: %2!s!  What it listed before is copied.",
                           (m_wildcard ? m_sourceFolder : m_sourcePath).GetString(), reason.GetString());
        LogLine(kSource, line.GetString(), 6, 1);
        RecordSummaryLine(m_sourceName.GetString(), line.GetString());
        VReportMessageParams message(kMsgDirectoryReadError);
        if (m_sink)
            m_sink->ReportJobError(kTopicShown, &message);
        // No return after this: the loop below still drains the entries that came before the
        // break, while the recorded result keeps the job from ending as a success.
        RecordResult(m_jobResult, kEngineFailureReported);
        ++m_errorCount;
    }
    IOperatingSystem* os = SideOs(kSource);
    int level = m_depth;
    VString folder = m_wildcard ? m_sourceFolder : m_sourcePath;
    VUnknownPointer<ITransferNameFilter> filter;
    if (m_filter)
        m_filter->QueryInterface(IID_ITransferNameFilter, filter.ReceiveVoid());
    uint32_t result;
    for (;;) {
        VUnknownPointer<FileAttributes> entry;
        result = NextListedEntry(entry);
        // One entry that cannot be read is passed over. Any other nonzero result ends the loop and
        // is told apart after it.
        if (result == kEngineBadListingEntry)
            continue;
        if (result != 0)
            break;
        // "." and ".." would lead the walk back into the same folder or out of it, and a link to a
        // directory could lead it round in a circle.
        if (!entry || IsDotName(entry->GetName()) || entry->IsLinkToDirectory())
            continue;
        bool entryIsFolder = os->IsDirectory(entry);
        if (filter && !filter->Accepts(entry->GetName(), entryIsFolder))
            continue;
        // An item with a dot name stands for the whole folder and is matched as "*". Case counts
        // as it does on the source system.
        if (m_wildcard && !MatchFileNameWildcard(m_item && IsDotName(m_item->GetName()) ? "*" : m_item->GetName(),
                                                 entry->GetName(), os->IsCaseSensitive()))
            continue;
        if (m_directorySink && !m_directorySink->FilterDirectoryEntry(entry, m_directoryContext))
            continue;
        VUnknownPointer<FileAttributes> copy(new FileAttributes(*entry));
        // The parent path is set on a copy, so the entry that the listing handed out stays
        // unchanged.
        copy->SetParentPath(folder.GetString(), -1);
        int index = 0;
        if (m_tree.AddEntry(level, copy, &index) != 0) {
            VReportMessageParams message(kMsgBadDirectoryIndex);
            if (m_sink)
                m_sink->ReportJobError(kTopicShown, &message);
            RecordResult(m_jobResult, kEngineFailureReported);
            PostFinish();
            return;
        }
        ++m_listingCount;
        // Folders are queued but add nothing to the totals. Their files are counted when they are
        // listed themselves, so the job's totals grow during the walk.
        if (copy->IsFile()) {
            ++m_filesInJob;
            m_jobTotal += copy->GetSize();
            if (m_sink)
                m_sink->OnProgressChanged(1, 0);
        }
    }
    CountRefusedNames();
    VString count;
    count.FormatMessage("%1!u! directory entries retrieved.", m_listingCount);
    Status(count.GetString());
    if (result == kEngineNoMoreEntries) {
        if (m_wildcard && m_listingCount == 0) {
            if (m_item && !IsDotName(m_item->GetName())) {
                VReportMessageParams nothing(kEngineNothingMatched);
                nothing.AddArgument(JoinPath(os, m_sourceFolder, m_item->GetName()).GetString());
                LogMessage(kSource, nothing, kLogTextEngine);
            }
            // A pattern without a match is recorded as kNoSuchEntry, but m_errorCount is left
            // alone, as nothing failed to transfer.
            RecordResult(m_jobResult, kNoSuchEntry);
        }
        ReleaseListing();
        return;
    }
    // The rest is still on its way; the phase stays kPhaseListing so that the next call is
    // accepted.
    if (result == kStatusPending)
        return;
    VReportMessageParams message(kMsgEntryError);
    if (m_sink)
        m_sink->ReportJobError(kTopicShown, &message);
    RecordResult(m_jobResult, kEngineFailureReported);
    m_phase = kPhaseIdle;
    m_source->ClearListing();
    PostFinish();
}

// The common end of a listing, also reached for a folder that vanished before it could be opened.
// Context and phase are settled before the cancel check, since AdvanceClosure does not see the job
// as idle while the phase is kPhaseListing.
void TransferOperation::OnClearListingComplete(uint32_t side, uint32_t status)
{
    m_lastCallback = NowMs();
    if (PrefetchHolds(side)) {
        if (m_prefetch.discarding)
            DropPrefetch();
        return;
    }
    if (m_directoryContextOpen) {
        m_directoryContextOpen = false;
        if (m_directorySink)
            m_directorySink->CloseDirectoryContext(&m_directoryContext);
    }
    m_phase = kPhaseIdle;
    if (m_cancelled) {
        m_closed[kSource] = true;
        AdvanceClosure();
        return;
    }
    if (status != 0 && status != kNoSuchEntry) {
        VReportMessageParams message(kMsgDirectoryCloseError);
        if (m_sink)
            m_sink->ReportJobError(kTopicShown, &message);
        RecordResult(m_jobResult, kEngineFailureReported);
        PostFinish();
        return;
    }
    Status(VReportMessageParams(kMsgListingCompleted).GetOneLineTextTrimmed());
    m_prefetchLooked = false;
    // The folder counts as done in its parent's level once it is listed; its own entries wait at
    // m_depth and are taken next.
    m_tree.SetEntryState(m_wildcard ? m_depth : m_depth - 1, m_itemIndex, kEntryDone);
    m_item.Reset();
    m_helper->Post(TransferOperationHelper::kNextItem);
}

// After a move the source folder is removed first, and its level stays until
// OnRemoveDirectoryComplete hears of success. Otherwise the level is dropped at once and the walk
// returns to the parent.
void TransferOperation::LeaveFolder()
{
    VUnknownPointer<FileAttributes> folder(m_tree.GetLevelItem(m_depth));
    if (m_move && folder) {
        IOperatingSystem* os = SideOs(kSource);
        VString full;
        os->GetFullPath(folder, full);
        m_phase = kPhaseDeletingSource;
        uint32_t status = m_source->RemoveDirectory(full.GetString());
        if (status != kStatusPending)
            OnRemoveDirectoryComplete(kSource, status);
        return;
    }
    m_tree.RemoveLevel(m_depth);
    --m_depth;
    m_helper->Post(TransferOperationHelper::kNextItem);
}

// Serves both LeaveFolder and the removal of folders taken back after a cancel. In the second case
// the status is not looked at: a refused removal leaves that folder and the closure goes on.
void TransferOperation::OnRemoveDirectoryComplete(uint32_t, uint32_t status)
{
    m_lastCallback = NowMs();
    m_phase = kPhaseIdle;
    if (m_cancelled) {
        AdvanceClosure();
        return;
    }
    // A source folder that cannot be removed ends the whole job, unlike a local destination folder
    // that cannot be made, which is skipped.
    if (status != 0) {
        RecordResult(m_jobResult, kEngineFailureReported);
        ++m_errorCount;
        PostFinish();
        return;
    }
    m_tree.RemoveLevel(m_depth);
    --m_depth;
    m_helper->Post(TransferOperationHelper::kNextItem);
}
