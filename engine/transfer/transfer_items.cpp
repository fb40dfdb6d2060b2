// Taking the job's items one after another, and the summary entry each one leaves.
#include "engine/transfer/transfer_operation_internal.h"

#include <cstdlib>

#include "config/model/file_types.h"
#include "engine/transfer/transfer_names.h"

// Stores one finished summary line without touching the current item, so CountRefusedNames can use
// it for names that never became items. The text is rendered here, so later changes to the item do
// not alter lines already kept.
void TransferOperation::RecordSummaryLine(const char* name, const char* text)
{
    ++m_summaryCount;
    VReportMessageParams entry(kMsgSummaryEntry);
    entry.AddArgument(name);
    entry.AddArgument(text);
    m_summaryLines.push_back(entry.GetOneLineTextTrimmed());
}

// Closes the current item: afterwards m_item is empty and the next item is posted, so a caller has
// to return without using the item again. SkipItem and FailItem both end here, which is why
// neither posts anything itself.
void TransferOperation::AddSummaryEntry(const char* text)
{
    RecordSummaryLine(m_sourceName.GetString(), text);
    if (m_sink)
        m_sink->OnProgressChanged(1, 0);
    // A negative index means that no tree entry stands behind the item, so there is no state to
    // set.
    if (m_itemIndex >= 0)
        m_tree.SetEntryState(m_depth, m_itemIndex, kEntryDone);
    m_item.Reset();
    m_phase = kPhaseIdle;
    m_helper->Post(TransferOperationHelper::kNextItem);
}

// Ends an item that leaves no summary line and no progress step, such as a listing's own "."
// entry. Unlike AddSummaryEntry it does not check m_itemIndex, so the item must have come from the
// tree.
void TransferOperation::LeaveItem()
{
    m_tree.SetEntryState(m_depth, m_itemIndex, kEntryDone);
    m_item.Reset();
    m_helper->Post(TransferOperationHelper::kNextItem);
}

// A skip leaves m_jobResult and m_errorCount alone, so it is counted and listed but does not by
// itself make the job fail.
void TransferOperation::SkipItem(const char* text)
{
    ++m_filesSkipped;
    LogLine(kSource, text, kLogTextEngine, 1);
    AddSummaryEntry(text);
}

// Reports names that were turned down before they became items. A batch being replayed brings its
// own list; otherwise m_source hands over what it gathered, so a connection must exist then.
void TransferOperation::CountRefusedNames()
{
    std::vector<Connection::RefusedName> refused =
        m_replayBatch ? m_replayBatch->refused : m_source->TakeRefusedNames();
    for (const Connection::RefusedName& name : refused) {
        ++m_filesSkipped;
        // An entry the run could not copy fails it; a made-up path is none.
        if (name.failed) {
            RecordResult(m_jobResult, kEngineFailureReported);
            ++m_errorCount;
        }
        RecordSummaryLine(name.shown.GetString(), name.reason.GetString());
    }
}

// Counts an error and marks the job as failed, then closes the item. It does not raise
// m_filesSkipped; a caller that wants the item counted there too does so first, as the special
// file case in ProcessNextItem does.
void TransferOperation::FailItem(const char* text)
{
    LogLine(kSource, text, 6, 1);
    RecordResult(m_jobResult, kEngineFailureReported);
    ++m_errorCount;
    AddSummaryEntry(text);
}

// Takes one item up to the point where its directories are checked, or closes it on the way. With
// retry set, the item still held is worked through again; otherwise the tree gives the next one.
// Each early return has either arranged what comes next or leaves the job waiting for something
// else, so a new return path must do the same or the job stalls.
void TransferOperation::ProcessNextItem(bool retry)
{
    if (m_cancelled || m_finishing)
        return;
    if (!AreConnectionsReady()) {
        OnConnectionsNotReady();
        return;
    }
    if (WaitsForClosedAside(retry && m_item))
        return;
    if (retry)
        DropRetriedFolderLevel();
    // A retry that no longer holds an item behaves like a normal call: retry true with an empty
    // m_item gives taken true, and the tree is asked.
    bool taken = !retry || !m_item;
    if (taken) {
        // The placeholders of an item that never opened a file are no results.
        for (uint32_t result : {m_sourceResult, m_destinationResult})
            if (result != kEngineFailure && result != kEngineNoInformation)
                RecordResult(m_jobResult, result);
        // Cleared once they are merged into m_jobResult, so an early return below cannot make the
        // next call record the same results again.
        m_sourceResult = m_destinationResult = 0;
        VUnknownPointer<FileAttributes> entry;
        bool takenBefore = false;
        int index = -1;
        // A copy to be done again goes ahead of the tree. NextEntry is then not called and
        // takenBefore stays false, so that item starts afresh instead of resuming.
        uint32_t status = TakeCopyAgain(entry, index) ? 0 : m_tree.NextEntry(m_depth, &entry, &takenBefore, &index);
        if (status != 0) {
            // This level has no more entries, but files handed to child items are still running.
            // Leaving the folder or finishing the job has to wait for them; meanwhile the next
            // folder can be listed ahead.
            if (m_childrenOutstanding) {
                m_waitingForChildren = true;
                PrefetchNextFolder();
                return;
            }
            // Running out at the top level ends the job, while running out deeper down only leads
            // back to the parent folder.
            if (m_depth == 0) {
                m_ranOutOfItems = true;
                m_item.Reset();
                PostFinish();
                return;
            }
            LeaveFolder();
            return;
        }
        m_tree.SetEntryState(m_depth, index, kEntryTaken);
        m_itemIndex = index;
        m_folderPermissionsOwed = false;
        // An entry taken before (a restart record's) carries on where it was.
        m_resumed = takenBefore;
        // A resumed entry keeps its counted flag and start time, so work noted before the
        // interruption is not treated as new.
        if (!m_resumed) {
            m_itemCounted = false;
            m_startedTimeKnown = false;
        }
        m_item = entry;
        // The tree can yield an entry with no item behind it. The name is emptied first because
        // AddSummaryEntry prints m_sourceName, which would still be that of the previous item.
        if (!m_item) {
            m_sourceName = "";
            RecordResult(m_jobResult, kEngineFailureReported);
            AddSummaryEntry(VReportMessageParams(kMsgInvalidSourceItem).GetOneLineTextTrimmed());
            return;
        }
    }
    if (m_prefetch.stage != kPrefetchNone &&
        (m_prefetch.discarding || (m_prefetch.item.Get() != m_item.Get() &&
                                   (m_depth == 0 || !SideOs(kSource) || SideOs(kSource)->IsDirectory(m_item))))) {
        // The folder listed ahead is not the next listed after all: its
        // listing goes before the connection lists or probes anything else.
        // A file goes to a child item of its own.
        bool again = !taken;
        if (taken) {
            // Undoes the taking, so the same entry comes up again once the listing is discarded. A
            // resumed entry goes back as kEntryTaken rather than kEntryNotTaken, which keeps the
            // mark that it was started earlier.
            m_tree.SetEntryState(m_depth, m_itemIndex, m_resumed ? kEntryTaken : kEntryNotTaken);
            m_tree.StepBack(m_depth);
            m_item.Reset();
        }
        // The argument repeats the kind of call: 1 for a retry whose item is still held, 0 when
        // the item was put back and must be taken again.
        DiscardPrefetch([this, again]() { m_helper->Post(TransferOperationHelper::kNextItem, again ? 1 : 0); });
        return;
    }
    IOperatingSystem* sourceOs = SideOs(kSource);
    IOperatingSystem* destinationOs = SideOs(kDestination);
    m_sourceName = m_item->GetName();
    if (!sourceOs) {
        RecordResult(m_jobResult, kEngineFailureReported);
        AddSummaryEntry(VReportMessageParams(kMsgInvalidSourceItem).GetOneLineTextTrimmed());
        return;
    }
    // The switch to child items is tried only while none are outstanding.
    if (!m_spawning && m_childrenOutstanding == 0 && CanUseChildItems())
        SwitchToChildItems();
    bool dotName = IsDotName(m_sourceName.GetString());
    bool isFolder = sourceOs->IsDirectory(m_item);
    if (m_childrenOutstanding && (isFolder || dotName || !m_item->IsFile())) {
        // Folders wait until the files handed out so far are done; a
        // folder's listing need not.
        if (isFolder && !dotName && m_depth > 0)
            StartPrefetch(m_item.Get());
        // The entry is put back untaken and the position moved back, so the folder is met again
        // when the waiting ends. Without the step back it would be passed over.
        m_tree.SetEntryState(m_depth, m_itemIndex, kEntryNotTaken);
        m_tree.StepBack(m_depth);
        m_item.Reset();
        m_waitingForChildren = true;
        return;
    }
    if (m_item->IsSpecial() && !dotName) {
        VReportMessageParams line(kMsgSpecialFileSkipped);
        VString full;
        sourceOs->GetFullPath(m_item, full);
        line.AddArgument(full.GetString());
        // Raised here because FailItem counts the error but not the skip.
        ++m_filesSkipped;
        FailItem(line.GetOneLineTextTrimmed());
        return;
    }
    // A link on a server that shows as neither folder nor file has no known target. It fails the
    // job with a log line but gets no summary entry. Local links pass this test and are followed.
    if (m_item->IsLink() && !isFolder && !m_item->IsFile() && m_sourceId != 0) {
        VReportMessageParams line(kMsgUnresolvedLink);
        VString full;
        sourceOs->GetFullPath(m_item, full);
        line.AddArgument(full.GetString());
        LogMessage(kSource, line, kLogTextEngine);
        RecordResult(m_jobResult, kEngineFailureReported);
        LeaveItem();
        return;
    }
    if (m_item->IsLink() && !isFolder && m_sourceId == 0)
        NameFollowedLink(sourceOs);
    m_wildcard = false;
    m_isFolder = isFolder;
    m_probeFolder = false;
    // Zero means the entry says nothing about its type, as with a name that was typed rather than
    // listed. The branches below then have to find out whether it is a folder.
    uint32_t typeBits = m_item->GetAttributeBits() & (FileAttributes::kFolder | FileAttributes::kRegularFile |
                                                      FileAttributes::kLink | FileAttributes::kSpecial);
    if (dotName) {
        if (m_depth > 0) {
            // A listing's own "." and ".." are not items of the folder.
            LeaveItem();
            return;
        }
        m_wildcard = true;
        // A pattern counts only at the top level and only for an entry of unknown type. A listed
        // file whose real name contains a pattern character has its type bits set and is copied as
        // an ordinary file.
        m_isFolder = true;
    } else if (m_depth == 0 && typeBits == 0 && HasPattern(m_sourceName.GetString())) {
        m_wildcard = true;
        m_isFolder = true;
    } else if (typeBits == 0 && (m_jobKind == TransferRequest::kJobCommandLineDownload ||
                                 m_jobKind == TransferRequest::kJobCommandLineBetweenSessions)) {
        // A name from a command line or URL says nothing of its type: the
        // source is asked whether it is a folder, and the entry keeps the
        // answer (a restart record with it).
        m_isFolder = true;
        m_probeFolder = true;
    } else if (typeBits == 0 && m_jobKind == TransferRequest::kJobCommandLineUpload) {
        VString full;
        sourceOs->GetFullPath(m_item, full);
        VFindData data;
        // If the path is not found, the answer depends on the pass: the first call treats the item
        // as a folder, a retry treats it as a file.
        m_isFolder = GetFindDataForPath(full.GetString(), data, false) ? data.IsDirectory() : !retry;
    }
    // A resumed item keeps the action it already had. A new one takes the job's action, and a
    // negative job action means asking.
    if (!m_resumed)
        m_action = m_jobAction < 0 ? kActionPrompt : m_jobAction;
    // Source attributes and paths.
    if (m_isFolder) {
        m_sourceSize = 0;
        if (!m_resumed)
            m_transferType = -1;
    } else {
        m_sourceSize = m_item->GetSize();
    }
    m_sourceTimes[0] = m_item->GetCreationTime();
    m_sourceTimes[1] = m_item->GetAccessTime();
    m_sourceTimes[2] = *m_item->GetModificationTime();
    VString folder, name;
    sourceOs->SplitEntryPath(m_item, folder, name);
    m_sourceFolder = folder;
    if (m_wildcard) {
        if (dotName) {
            // The contents of the folder the item stands in.
            VString full;
            sourceOs->GetFullPath(m_item, full);
            VString resolved;
            if (sourceOs->ResolvePath(full.GetString(), nullptr, resolved) && !resolved.IsEmpty())
                full = resolved;
            // For "." the folder part is already the folder meant. For ".." the full path is used,
            // resolved if possible: "/a/b/.." splits to the folder "/a/b", but the contents wanted
            // are those of "/a".
            m_sourceFolder = dotName && m_sourceName == ".." ? full : folder;
        }
        m_sourceName = "*";
    }
    m_sourcePath = JoinPath(sourceOs, m_sourceFolder, m_sourceName);
    // Destination folder and name.
    VString destinationName = m_sourceName;
    // An empty name makes the contents of a wildcard item land in the destination folder itself,
    // with no extra level. A single file whose target was given as a file takes that target's
    // name.
    if (m_wildcard) {
        destinationName = "";
    } else if (m_depth == 0 && m_destinationIsFile && !m_isFolder) {
        destinationName = m_destinationFileName;
    }
    // In a download the server's name has to become one component of a local path. If that cannot
    // be done the item ends here, before any destination path is built from the name.
    if (!destinationName.IsEmpty() && m_destinationId == 0 && m_sourceId != 0) {
        VString component;
        if (!MakeLocalComponent(destinationName.GetString(), component)) {
            ++m_filesSkipped;
            VReportMessageParams message(kMsgSourceInfoFailed);
            message.AddArgument(m_sourcePath.GetString());
            RecordResult(m_jobResult, kEngineFailureReported);
            ++m_errorCount;
            LogMessage(kSource, message, 6);
            AddSummaryEntry(message.GetOneLineTextTrimmed());
            return;
        }
        destinationName = component;
    } else if (!destinationName.IsEmpty() && destinationOs) {
        destinationOs->MakeValidFileName(destinationName);
    }
    // Runs before the PGP step, so an added extension keeps its lower case: with upper case set,
    // "a.txt" is uploaded as "A.TXT.pgp".
    ApplyDestinationCase(destinationName);
    // PGP naming.
    m_pgpApplies = false;
    m_pgpDone = false;
    m_pgpExtension = "";
    if (m_pgp && !m_isFolder) {
        VString base, extension;
        if (IsDownload()) {
            // Only a name left after the extension is decrypted: ".pgp" would
            // leave none, and the copy would land beside the folder.
            VString usable;
            if (StripPgpExtension(destinationName, base, extension) && MakeLocalComponent(base.GetString(), usable)) {
                m_pgpApplies = true;
                destinationName = base;
                m_pgpExtension = extension;
            }
        } else if (IsUpload() && !StripPgpExtension(m_sourceName, base, extension)) {
            m_pgpApplies = true;
            m_pgpExtension = "pgp";
            destinationName += ".pgp";
        }
    }
    const VString* levelPath = m_tree.GetLevelPath(m_depth);
    m_destinationFolder = m_destinationRoot;
    if (m_depth > 0 && levelPath && !levelPath->IsEmpty())
        m_destinationFolder = JoinPath(destinationOs, m_destinationRoot, *levelPath);
    m_destinationName = destinationName;
    m_destinationPath = JoinPath(destinationOs, m_destinationFolder, m_destinationName);
    if (m_pgpApplies && IsDownload() && m_depth == 0)
        m_decrypted.emplace_back(m_destinationPath, m_destinationFolder);
    // The transfer type.
    if (!m_isFolder && !m_resumed) {
        if (m_requestedMode == kTypeAscii || m_requestedMode == kTypeBinary) {
            m_transferType = m_requestedMode;
        } else {
            // An encrypted upload is typed by its new name, with ".pgp" at the end, because that
            // is the content actually sent.
            VString typed = m_pgpApplies && IsUpload() ? m_destinationName : m_sourceName;
            m_transferType = DetermineTransferType(typed.GetString(), m_automaticDefault);
            // Asking for the type cannot be settled here, so -1 leaves it undecided for this item.
            if (m_transferType == kTypePrompt)
                m_transferType = -1;
        }
    }
    if (m_sink) {
        m_sink->SetTransferType(-1);
        m_sink->SetItemNames(m_spawning ? "" : m_sourcePath.GetString(),
                             m_spawning ? "" : m_destinationPath.GetString());
    }
    Status("Changing directories...");
    // Both results start as placeholders that the next call leaves out of the job result. The
    // fields after them forget what was learned about the previous item, so its sizes, times and
    // offset cannot be applied to this one.
    m_sourceResult = m_destinationResult = kEngineFailure;
    m_destinationKnown = m_destinationExists = false;
    m_destinationAttributesRead = false;
    m_destinationAttributesStatus = 0;
    m_sourceAttributesRead = false;
    m_sourceSizeKnown = m_destinationSizeKnown = false;
    m_destinationSize = 0;
    m_destinationTimes[0] = m_destinationTimes[1] = m_destinationTimes[2] = 0;
    m_startOffset = 0;
    ChangeDirectories();
}

// Maps the destination session's setting: 1 gives upper case, 2 gives lower case and other values
// leave the name alone. Without a destination session, as in a download, the value is 0 and the
// name is unchanged.
void TransferOperation::ApplyDestinationCase(VString& name)
{
    if (name.IsEmpty())
        return;
    unsigned int fileCase =
        m_destinationSession && m_destinationSession->GetConfig() ? m_destinationSession->GetConfig()->m_fileSystemCase
                                                                  : 0u;
    if (fileCase == 1)
        name.MakeUpper();
    else if (fileCase == 2)
        name.MakeLower();
}

// Expects the paths and flags that ProcessNextItem has just set. Folders leave by the first two
// branches, so the checks after them deal with files only.
void TransferOperation::ChangeDirectories()
{
    if (m_isFolder && m_probeFolder) {
        // Nothing is made on the destination before the source is known to
        // be a folder.
        m_positionStep = kProbeSourceFolder;
        uint32_t status = ProbeFolder(kSource, m_sourcePath.GetString());
        // A status other than pending means the probe has already finished, so its completion is
        // run from here. A pending one is left to complete later.
        if (status != kStatusPending)
            OnChangeDirectoryComplete(kSource, status);
        return;
    }
    if (m_isFolder) {
        CheckDestinationFolder();
        return;
    }
    if (m_sourceId != 0 && m_sourceId == m_destinationId && m_sourcePath == m_destinationPath) {
        // Opening the destination would empty the source (or wait on the
        // server's lock), and a move would then delete what arrived.
        VString line;
        line.FormatMessage("Skipping file transfer: '%1!s!' is its own destination.", m_sourcePath.GetString());
        FailItem(line.GetString());
        return;
    }
    // Several items cannot all be written to one file name. This stops the whole job rather than
    // one item, because the items after it would meet the same destination.
    if (m_depth == 0 && m_destinationIsFile && m_sourceItems.size() > 1) {
        VString line;
        line.FormatMessage("Terminating transfer on non-existent destination folder '%1!s!'.",
                           m_destinationRoot.GetString());
        LogLine(kSource, line.GetString(), kLogTextEngine, 1);
        RecordResult(m_jobResult, kEngineFailureReported);
        PostFinish();
        return;
    }
    CheckDestinationStatus();
}

int32_t TransferOperation::DetermineTransferType(const char* name, int32_t fallback)
{
    return DetermineFileTransferType(name, fallback);
}

// The global type comes first, then the file's own definition unless the global flag rules that
// out, and the fallback last. The fallback replaces only kTypePrompt: with a global type of prompt
// and no definition, a fallback of kTypeBinary gives binary, while -1 leaves prompt for the
// caller. Without a global configuration the start value is binary.
int32_t DetermineFileTransferType(const char* name, int32_t fallback)
{
    GlobalConfig* global = Global();
    int32_t type = global ? global->GetTransferType() : kTypeBinary;
    if (!global || !global->GetFlag("Use Default Transfer Type For All Files")) {
        VFileTypeManager* types = GetApp() ? GetApp()->GetFileTypeManager() : nullptr;
        const VFileTypeDefinition* found = types ? types->FindForFileName(name) : nullptr;
        // A definition with type 0 expresses no choice, so the global type stays.
        if (found && found->m_transferType != 0)
            type = found->m_transferType;
    }
    if (type == kTypePrompt && fallback != -1)
        type = fallback;
    return type;
}

// Only writes a log line; the item and its paths stay as they are.
void TransferOperation::NameFollowedLink(IOperatingSystem* sourceOs)
{
    VString full;
    if (!sourceOs->GetFullPath(m_item, full))
        return;
    // With a null buffer realpath allocates the result, which is why it is freed below. It returns
    // null when the target cannot be resolved; the line then shows "?", and freeing null does
    // nothing.
    char* target = realpath(full.GetString(), nullptr);
    VString line;
    line.FormatMessage("'%1!s!' is a symbolic link: sending its target '%2!s!'.", full.GetString(),
                       target ? target : "?");
    free(target);
    LogLine(kSource, line.GetString(), kLogTextEngine, 1);
}
