// The next source folder listed while the files of the one before are still going:
// the parallel slots, or the download's own pipeline at one transfer, then find
// its files at once instead of waiting for its listing. Only the timing moves:
// what the connection reports of the listing is kept and handed to the walk in
// order when the walk takes the folder up, so the log, the tree and the errors
// come as they did with the listing made then. One folder is listed ahead at a
// time.
#include <sys/stat.h>

#include "engine/transfer/transfer_operation_internal.h"

namespace {

// The permission bits a file made ahead gets, no wider than its source's: a
// plain file's listing has them, anything else is asked.
int32_t SourceMode(const FileAttributes& entry, const char* path)
{
    return S_ISREG(entry.GetMode()) ? int32_t(entry.GetMode() & 0777) : Connection::CreationMode(path);
}

}  // namespace

uint32_t TransferOperation::SourceListFlags()
{
    if (m_sourceSession && m_sourceSession->GetOperatingSystemType() == 1)
        return m_sourceSession->GetTransferFlags(0x601);
    return 0;
}

VString TransferOperation::SourceFolderPath(FileAttributes* folder)
{
    IOperatingSystem* os = SideOs(kSource);
    VString parent, name;
    os->SplitEntryPath(folder, parent, name);
    return JoinPath(os, parent, VString(folder->GetName()));
}

void TransferOperation::PrefetchNextFolder()
{
    // The folder the walk lists next: the first after the cursor, on this
    // level or, once it is left, on those above (the selection's items may
    // need a probe first). Files on the way go to child items and leave the
    // connection to the listing, or at one transfer share it with the
    // listing, whose reports come apart from theirs.
    IOperatingSystem* os = SideOs(kSource);
    if (m_prefetch.stage != kPrefetchNone || !os)
        return;
    for (int level = m_depth; level >= 1; --level) {
        int index = m_tree.GetCursor(level);
        VUnknownPointer<FileAttributes> next;
        while (m_tree.PeekEntry(level, &index, &next) == 0) {
            if (next && !IsDotName(next->GetName()) && os->IsDirectory(next)) {
                StartPrefetch(next.Get());
                return;
            }
        }
    }
}

void TransferOperation::StartPrefetch(FileAttributes* folder)
{
    // A moved folder is removed before the walk goes on, which a listing
    // on the same connection must not overtake. At one transfer the
    // listing goes beside the download's own files.
    bool alongside = m_spawning ? m_childrenOutstanding != 0 : IsDownload();
    if (m_prefetch.stage != kPrefetchNone || !alongside || m_move || m_cancelled || m_finishing || m_sourceId == 0 ||
        !m_source || !m_sourceSession || !m_sourceSession->IsSftp() || !m_source->IsConnected() || !AreConnectionsReady())
        return;
    IOperatingSystem* os = SideOs(kSource);
    if (!folder || !os || IsDotName(folder->GetName()) || !os->IsDirectory(folder) || folder->IsLinkToDirectory())
        return;
    m_prefetch.side = m_spawning ? uint32_t(kSource) : kSourceListing;
    if (!TagListingReports(true)) {
        m_prefetch.side = kSource;
        return;
    }
    m_prefetch.stage = kPrefetchChanging;
    m_prefetch.item = AddRefPointer(folder);
    m_prefetch.path = SourceFolderPath(folder);
    m_prefetch.flags = SourceListFlags();
    uint32_t status = m_source->ChangeDirectory(m_prefetch.path.GetString(), 1);
    if (status != kStatusPending)
        OnPrefetchChanged(status);
}

bool TransferOperation::TagListingReports(bool on)
{
    if (m_prefetch.side != kSourceListing)
        return true;
    return m_source && m_source->SetOption(Connection::kOptionListingCookie, on ? kSourceListing : 0) == kStatusSuccess;
}

void TransferOperation::TakeListedBatch(uint32_t status, ListedBatch& batch)
{
    for (;;) {
        VUnknownPointer<FileAttributes> entry;
        uint32_t result = m_source->GetNextEntry(entry.Receive());
        if (result == kEngineBadListingEntry)
            continue;
        if (result != 0) {
            batch.end = result;
            break;
        }
        batch.entries.push_back(entry);
    }
    batch.refused = m_source->TakeRefusedNames();
    if (status != 0 && status != kStatusPending)
        m_source->GetLastErrorText(batch.errorText);
}

uint32_t TransferOperation::NextListedEntry(VUnknownPointer<FileAttributes>& entry)
{
    if (!m_replayBatch)
        return m_source->GetNextEntry(entry.Receive());
    if (m_replayPosition < m_replayBatch->entries.size()) {
        entry = m_replayBatch->entries[m_replayPosition++];
        return 0;
    }
    return m_replayBatch->end;
}

void TransferOperation::OnPrefetchChanged(uint32_t status)
{
    if (status == kStatusPending)
        return;
    if (m_prefetch.discarding) {
        DropPrefetch();
        return;
    }
    m_prefetch.events.emplace_back();
    m_prefetch.events.back().kind = PrefetchEvent::kChange;
    m_prefetch.events.back().status = status;
    if (status != 0) {
        PrefetchSettled();
        return;
    }
    m_prefetch.stage = kPrefetchReading;
    // What the call reports before it returns comes before its answer.
    size_t at = m_prefetch.events.size() - 1;
    uint32_t listed = m_source->ReadDirectory(m_prefetch.flags, nullptr);
    if (m_prefetch.stage == kPrefetchNone || m_prefetch.discarding) {
        if (m_prefetch.discarding && listed != kStatusPending)
            ClearPrefetchedListing();
        return;
    }
    m_prefetch.events[at].listed = listed;
    if (listed != kStatusPending)
        PrefetchSettled();
}

void TransferOperation::OnPrefetchRead(uint32_t status)
{
    if (m_prefetch.discarding) {
        if (status == 0)
            ClearPrefetchedListing();
        else
            DropPrefetch();
        return;
    }
    m_prefetch.events.emplace_back();
    PrefetchEvent& event = m_prefetch.events.back();
    event.kind = PrefetchEvent::kRead;
    event.status = status;
    if (status != 0) {
        PrefetchSettled();
        return;
    }
    m_prefetch.stage = kPrefetchListing;
    TakeListedBatch(0, event.batch);
    if (event.batch.end != kStatusPending)
        PrefetchSettled();
}

void TransferOperation::OnPrefetchEntries(uint32_t status)
{
    if (m_prefetch.discarding) {
        ClearPrefetchedListing();
        return;
    }
    if (m_prefetch.stage != kPrefetchListing)
        return;
    m_prefetch.events.emplace_back();
    PrefetchEvent& event = m_prefetch.events.back();
    event.kind = PrefetchEvent::kEntries;
    event.status = status;
    TakeListedBatch(status, event.batch);
    if (event.batch.end != kStatusPending)
        PrefetchSettled();
}

void TransferOperation::PrefetchSettled()
{
    m_prefetch.stage = kPrefetchListed;
    TagListingReports(false);
    std::vector<std::function<void()>> steps;
    steps.swap(m_prefetch.whenIdle);
    for (auto& step : steps)
        step();
}

void TransferOperation::AfterPrefetchIdle(std::function<void()> step)
{
    if (PrefetchHolds(kSource))
        m_prefetch.whenIdle.push_back(std::move(step));
    else
        step();
}

void TransferOperation::DiscardPrefetch(std::function<void()> then)
{
    if (then)
        m_prefetch.then.push_back(std::move(then));
    if (m_prefetch.discarding)
        return;
    // Never asked for by the walk: nothing of it is shown.
    m_prefetch.discarding = true;
    m_prefetch.events.clear();
    if (m_prefetch.stage == kPrefetchListing || m_prefetch.stage == kPrefetchListed)
        ClearPrefetchedListing();
}

void TransferOperation::ClearPrefetchedListing()
{
    // An open folder is closed first; its end is reported as entries, and
    // the second call finds nothing open.
    TagListingReports(true);
    uint32_t status = m_source ? m_source->ClearListing() : 0;
    if (status == kStatusPending)
        m_prefetch.stage = kPrefetchClosing;
    else
        DropPrefetch();
}

void TransferOperation::DropPrefetch()
{
    std::vector<std::function<void()>> then;
    then.swap(m_prefetch.then);
    for (auto& step : m_prefetch.whenIdle)
        then.push_back(std::move(step));
    TagListingReports(false);
    m_prefetch = ListingPrefetch();
    VUnknownPointer<TransferOperation> hold = AddRefPointer(this);
    for (auto& step : then)
        step();
}

void TransferOperation::AdoptPrefetch()
{
    VUnknownPointer<TransferOperation> hold = AddRefPointer(this);
    // Taken as it is: an empty one stays unmade.
    OnDemandDeque<PrefetchEvent> events;
    events.swap(m_prefetch.events);
    TagListingReports(false);
    m_prefetch = ListingPrefetch();
    // From here the connection's reports reach the walk directly; what came
    // before is told first, as it came.
    for (PrefetchEvent& event : events) {
        if (m_finished)
            return;
        switch (event.kind) {
        case PrefetchEvent::kLog: {
            std::vector<LogTextItem> items(event.lines.size());
            for (size_t i = 0; i < items.size(); ++i)
                items[i].Set(event.lines[i].first.data(), uint32_t(event.lines[i].first.size()),
                             event.lines[i].second.first, event.lines[i].second.second);
            OnLogText(kSource, items.data(), unsigned(items.size()));
            break;
        }
        case PrefetchEvent::kStatusText:
            if (m_sink && !event.lines.empty())
                m_sink->SetStatusText(event.lines[0].first.c_str());
            break;
        case PrefetchEvent::kChange: {
            // The folder check's answer; the listing it leads to went out with it.
            m_lastCallback = NowMs();
            if (m_cancelled) {
                AdvanceClosure();
                break;
            }
            if (m_positionStep != kListSourceFolder)
                break;
            m_positionStep = 0;
            uint32_t listed = event.status == 0 ? event.listed : event.status;
            if (listed != kStatusPending)
                OnReadDirectoryComplete(kSource, listed);
            break;
        }
        case PrefetchEvent::kRead:
        case PrefetchEvent::kEntries:
            m_replayBatch = &event.batch;
            m_replayPosition = 0;
            if (event.kind == PrefetchEvent::kRead)
                OnReadDirectoryComplete(kSource, event.status);
            else
                OnDirectoryEntries(kSource, event.status);
            m_replayBatch = nullptr;
            break;
        }
    }
}

bool TransferOperation::WritesAhead() const
{
    // Each file of the job is replaced from its start as it comes: a file
    // made ahead is what its own open would make, and one already there
    // is left to its own open.
    return IsUpload() && m_jobAction == kActionOverwrite && !m_resumed && !m_temporaryName && !m_pgp && !m_move &&
           !m_destinationIsFile && m_startOffset == 0 && m_transferType == kTypeBinary;
}

void TransferOperation::OpenNextFilesAhead(uint32_t flags)
{
    IOperatingSystem* os = SideOs(kSource);
    IOperatingSystem* destinationOs = SideOs(kDestination);
    bool upload = WritesAhead();
    Connection* remote = upload ? m_destination.Get() : m_source.Get();
    if ((!IsDownload() && !upload) || !os || !destinationOs || !remote)
        return;
    if (m_spawning) {
        LetGoOfPassedAhead(remote);
        if (!OpensAheadForChildren())
            return;
    } else if (!upload && !m_prefetchLooked) {
        // Once a folder's first file goes, as the parallel path does.
        m_prefetchLooked = true;
        PrefetchNextFolder();
    }
    int cursor = m_tree.GetCursor(m_depth);
    OpenAheadReach& reach = m_openAhead;
    if (reach.level != m_depth || reach.index < cursor || reach.folder != m_sourceFolder) {
        reach.level = m_depth;
        reach.folder = m_sourceFolder;
        reach.index = cursor;
        reach.ended = false;
    }
    // A full connection refuses every file: an entry's paths are made only
    // while it has room.
    while (!reach.ended && remote->HasRoomAhead()) {
        int index = reach.index;
        VUnknownPointer<FileAttributes> next;
        if (m_tree.PeekEntry(m_depth, &index, &next) != 0 || !next) {
            reach.ended = true;
            break;
        }
        if (IsDotName(next->GetName())) {
            reach.index = index;
            continue;
        }
        // The walk goes into a folder before the files after it.
        if (os->IsDirectory(next) || next->IsLinkToDirectory()) {
            reach.ended = true;
            break;
        }
        // A link may be one the walk skips: it opens as it comes. A pipe's
        // open would wait for a writer, holding the server's other replies.
        if (next->IsLink() || next->IsSpecial()) {
            reach.index = index;
            continue;
        }
        VString folder, name;
        os->SplitEntryPath(next, folder, name);
        VString sourcePath = JoinPath(os, folder, name);
        bool opened;
        VString takenAs = sourcePath;
        if (upload) {
            // Named as the walk will name it, of the type it will go as.
            if (m_requestedMode != kTypeBinary && DetermineTransferType(name.GetString(), m_automaticDefault) != kTypeBinary)
                break;
            destinationOs->MakeValidFileName(name);
            ApplyDestinationCase(name);
            if (name.IsEmpty())
                break;
            takenAs = JoinPath(destinationOs, m_destinationFolder, name);
            opened = remote->OpenAhead(takenAs.GetString(), flags, SourceMode(*next, sourcePath.GetString()), nullptr, 0);
        } else {
            if (m_spawning && m_requestedMode != kTypeBinary &&
                DetermineTransferType(name.GetString(), m_automaticDefault) != kTypeBinary)
                break;
            uint32_t reads[2];
            size_t readCount = PlannedReads(next->GetSize(), reads);
            opened = remote->OpenAhead(sourcePath.GetString(), flags, -1, reads, readCount);
        }
        if (!opened)
            break;
        if (m_spawning && (reach.handed.empty() || reach.handed.back().first < index))
            reach.handed.emplace_back(index, takenAs);
        reach.index = index;
    }
}

void TransferOperation::LetGoOfPassedAhead(Connection* remote)
{
    // Called as a file goes to its child item: the files opened ahead that
    // the walk passed before it went to none (skipped, or left behind with
    // their folder), and nobody will open them.
    OpenAheadReach& reach = m_openAhead;
    bool here = reach.level == m_depth && reach.folder == m_sourceFolder;
    while (!reach.handed.empty() && (!here || reach.handed.front().first <= m_itemIndex)) {
        if (!here || reach.handed.front().first != m_itemIndex)
            remote->ForgetOpenedAhead(reach.handed.front().second.GetString());
        reach.handed.pop_front();
    }
}

size_t TransferOperation::PlannedReads(uint64_t size, uint32_t* reads)
{
    // The relay's reads of a small binary file from the start (StartRelay,
    // PumpRelay): the whole file, then one block that finds its end.
    const uint64_t kMostReadAhead = 64 * 1024;
    GlobalConfig* global = Global();
    if (size == 0 || size > kMostReadAhead || m_transferType != kTypeBinary ||
        (global && global->GetNumber("Bandwidth Limit")))
        return 0;
    reads[0] = uint32_t(size);
    reads[1] = m_blockSize;
    return 2;
}

bool TransferOperation::OpensAheadForChildren()
{
    // The child items' connections take the files from the job's by their
    // server path, which only a channel they share lets them use.
    Session* remote = SideSession(IsUpload() ? kDestination : kSource);
    SessionConfig* config = remote ? remote->GetConfig() : nullptr;
    return (IsDownload() || WritesAhead()) && remote && remote->IsSftp() && config &&
           !config->UsesMultipleSftpChannels() && !m_move && m_transferType == kTypeBinary && !m_cancelled &&
           !m_finishing;
}
