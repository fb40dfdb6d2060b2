// A session window's folders: the start folder, changes of folder, listing
// into the folder cache in batches, the roots and the views' queries.
#include <cstring>

#include "config/model/global_config.h"
#include "engine/base/app_services.h"
#include "engine/base/engine_status.h"
#include "engine/session/session_cache.h"
#include "portage/documents/remote_document.h"
#include "widgets/dialogs/result_codes.h"

namespace {

const uint32_t kMsgChangeFailed = 0xE105000F;    // "Change directory operation failed with '%1'.\n"
const uint32_t kMsgOpenFailed = 0xE1050010;      // "Failed to open the directory: %1. ..."
const uint32_t kMsgListingFailed = 0xE105001B;   // "Directory listing failed (%1).\n"
const unsigned kWarning = kBoxOk | kBoxIconWarning;
// Each batch costs the views a pass over all their rows and a repaint: a
// server's replies of a few dozen entries each are told in one batch at
// most this often (the first one at once).
const auto kListingTellEvery = std::chrono::milliseconds(250);

using AttributesChain = VArray<FileAttributes*>;

// A chain from SplitPathChain holds a reference for each level, which the code that asked for it
// must give back on success and failure alike. Null entries are skipped, and the emptied chain can
// be passed again.
void ReleaseChain(AttributesChain& chain)
{
    for (FileAttributes* entry : chain)
        if (entry)
            entry->Release();
    chain.RemoveAll();
}

// A listed name that would not stay one path component.
bool IsUnsafeName(const char* name)
{
    return strchr(name, '/') != nullptr || strcmp(name, ".") == 0 || strcmp(name, "..") == 0;
}

}  // namespace

// Paths.

VString RemoteDocument::FullPath(const FileAttributes* item) const
{
    // The empty text is the one answer for failure: no item, no session, no known system or a name
    // that cannot be used. Callers test for it before they look up or store a path.
    VString path;
    IOperatingSystem* os = m_session ? m_session->GetOperatingSystem() : nullptr;
    if (item == nullptr || os == nullptr)
        return path;
    // Roots are exempt from the name test because a root's own name can be "/", which the test
    // would reject.
    if (item->IsNotRoot() && (*item->GetName() == '\0' || IsUnsafeName(item->GetName())))
        return path;
    // A failed call may have written part of a path, so the text is emptied again.
    if (!os->GetFullPath(item, path))
        path.Empty();
    return path;
}

bool RemoteDocument::IsFolderPath(const char* path) const
{
    IOperatingSystem* os = m_session ? m_session->GetOperatingSystem() : nullptr;
    // Also false while the server's system is unknown. After a folder change, a false answer is
    // what makes the document give up its folder tree.
    return os && path && *path && os->IsAbsolutePath(path);
}

void RemoteDocument::SetCurrentFolder(const char* path, bool valid)
{
    m_currentFolder = path ? path : "";
    // An empty path is never valid, whatever the caller says, so code that tests the flag may rely
    // on a non-empty text.
    m_currentFolderValid = valid && !m_currentFolder.IsEmpty();
    // Only a valid folder is remembered in the configuration; resetting to an empty, invalid one
    // after a failure keeps the last good value.
    if (m_currentFolderValid && m_session && m_session->GetConfig())
        m_session->GetConfig()->m_lastDirectory.SetValue(m_currentFolder.GetString());
}

bool RemoteDocument::SupportsFolderTree() const
{
    // False stands for flat browsing: the cache then has a single root named after the server's
    // current folder, and moves are made by the server. Without a session the tree counts as
    // supported.
    return !m_session || !m_session->IsDirectoryTreeDetectionDisabled();
}

// Walks the cache along the levels of the path, from the root down. With create set, missing
// levels are added: if only the first of three is cached, the other two are made. Otherwise the
// first missing level gives null.
CacheNode* RemoteDocument::FindNode(const char* path, bool create)
{
    OperatingSystem* os = m_session ? m_session->GetRemoteOperatingSystem() : nullptr;
    if (os == nullptr || !m_cache)
        return nullptr;
    AttributesChain chain;
    // The chain is released here too, since a failed split may have filled part of it.
    if (!os->SplitPathChain(path, chain) || chain.GetCount() == 0) {
        ReleaseChain(chain);
        return nullptr;
    }
    CacheNode* node = nullptr;
    for (FileAttributes* level : chain) {
        CacheNode* child = nullptr;
        // A null node stands for the top of the cache, so the first level is looked for among the
        // roots.
        if (!m_cache->FindChildByName(node, level->GetName(), &child)) {
            if (!create) {
                node = nullptr;
                break;
            }
            child = m_cache->AddItem(node, level);
        }
        node = child;
    }
    ReleaseChain(chain);
    return node;
}

CacheNode* RemoteDocument::NodeOf(const FileAttributes* item)
{
    if (item == nullptr)
        return nullptr;
    // A root is first matched by identity. In flat browsing its name is the whole path, which need
    // not be one the system can split.
    if (!item->IsNotRoot())
        for (int i = 0; i < m_cache->GetRootCount(); i++)
            if (m_cache->GetRoot(i)->PeekAttributes() == item)
                return m_cache->GetRoot(i);
    VString path = FullPath(item);
    return path.IsEmpty() ? nullptr : FindNode(path.GetString(), false);
}

// Returns a counted reference that the caller has to release, or null when no folder is shown.
FileAttributes* RemoteDocument::GetCurrentFolderItem() const
{
    FileAttributes* folder = m_shownFolder.Get();
    if (folder)
        folder->AddRef();
    return folder;
}

VString RemoteDocument::GetHomePath(bool* isPath) const
{
    if (isPath)
        *isPath = false;
    VString initial = m_session ? m_session->GetInitialRemoteDirectory() : VString();
    // The configured start directory wins over the home folder that the server reported.
    return initial.IsEmpty() ? m_homeFolder : initial;
}

// Gives the levels of the item's own path, from the root to the item itself, rather than what lies
// below it. The pointers are borrowed from the cache. When a level is missing, the levels found
// before it stay in the list and the result is false.
bool RemoteDocument::GetCachedChildren(const FileAttributes* item, std::vector<FileAttributes*>& list,
                                       CacheNode** out)
{
    OperatingSystem* os = m_session ? m_session->GetRemoteOperatingSystem() : nullptr;
    VString path = FullPath(item);
    AttributesChain chain;
    if (os == nullptr || path.IsEmpty() || !os->SplitPathChain(path.GetString(), chain)) {
        ReleaseChain(chain);
        return false;
    }
    CacheNode* node = nullptr;
    bool found = true;
    for (FileAttributes* level : chain) {
        CacheNode* child = nullptr;
        if (!m_cache->FindChildByName(node, level->GetName(), &child)) {
            found = false;
            break;
        }
        list.push_back(child->PeekAttributes());
        node = child;
    }
    ReleaseChain(chain);
    // The node is handed out only for a complete path, so a caller does not take the deepest known
    // ancestor for the item.
    if (out)
        *out = found ? node : nullptr;
    return found;
}

// The result is a counted reference for the caller. It is null for a root, for an item not in the
// cache and in flat browsing.
FileAttributes* RemoteDocument::GetParentFolder(const FileAttributes* item)
{
    if (!SupportsFolderTree())
        return nullptr;
    CacheNode* node = NodeOf(item);
    CacheNode* parent = node ? node->GetParent() : nullptr;
    return parent ? parent->GetAttributes() : nullptr;
}

bool RemoteDocument::IsSameItem(const FileAttributes* a, const FileAttributes* b) const
{
    // The pointer comparison comes first, so two nulls count as the same item even without a
    // cache.
    return a == b || (m_cache && m_cache->IsSame(a, b, false));
}

bool RemoteDocument::IsItemVisible(const FileAttributes* item) const
{
    // The hidden test is the document's own; what passes it still has to pass the base class,
    // which has the last word.
    if (!m_showHidden && item && item->IsHidden())
        return false;
    return FileSystemDocument::IsItemVisible(item);
}

void RemoteDocument::SetShowHiddenFiles(bool on)
{
    m_showHidden = on;
    // The entries are already in the cache, so showing or hiding them takes mode 2 and no server.
    // While a step runs, the refresh stays pending until OnIdle.
    Refresh(m_operationFrame ? m_operationFrame : GetFrame(), 2);
}

// Browsing.

bool RemoteDocument::Refresh(TemplateFrame* frame, int mode)
{
    if (m_operation != kStepIdle || frame == nullptr) {
        // The request is not lost: OnIdle runs it once the step is over.
        m_refreshPending = true;
        return false;
    }
    // Holds its own reference, so the folder lives through the listing even if m_shownFolder is
    // replaced meanwhile.
    VUnknownPointer<FileAttributes> folder = m_shownFolder;
    if (!folder)
        return false;
    m_refreshPending = false;
    return BrowseFolder(frame, folder.Get(), nullptr, mode);
}

// Mode bit 1 forces a new reading, bit 2 takes the cache as it is, and 0 leaves the choice to the
// node's listed mark. Mode 1 clears that mark, ListFolder then finds an unlisted node without bit
// 2 and reads from the server.
bool RemoteDocument::BrowseFolder(TemplateFrame* frame, FileAttributes* folder, FileAttributes* selectItem, int mode)
{
    if (mode & 1) {
        // Asked of the server again; the children stay so that their
        // sub-trees survive the listing.
        CacheNode* node = SupportsFolderTree() ? NodeOf(folder) : m_cache->GetRoot(0);
        if (node)
            node->SetListed(false);
    }
    return ListFolder(frame, folder, selectItem, mode);
}

// In a folder tree the path is known, so the folder is selected and listed directly. In flat
// browsing the server is asked to change into it by name, and the listing follows when it has
// answered.
bool RemoteDocument::ShowFolder(TemplateFrame* frame, FileAttributes* folder)
{
    if (folder == nullptr || m_operation != kStepIdle)
        return false;
    if (SupportsFolderTree()) {
        ViewUpdateData shown;
        shown.view = frame;
        shown.item = folder;
        UpdateAllViews(kHintFolderSelected, &shown);
        // Recorded before the listing begins, so a refresh asked for meanwhile applies to the new
        // folder.
        m_shownFolder = AddRefPointer(folder);
        return ListFolder(frame, folder, nullptr, 0);
    }
    // In flat browsing the name itself goes to the server, where "..", "." or a name with a slash
    // would lead somewhere other than into this folder.
    if (IsUnsafeName(folder->GetName()))
        return false;
    m_stepFolder.Empty();
    m_stepArgument = folder->GetName();
    m_operation = kStepChangeFolder;
    m_operationFrame = frame;
    SetBusy(true);
    return RunPendingStep(true) == kEngineOperationStarted;
}

// A null item means the shown folder. With a folder tree the parent comes from the cache and a
// root gives false; in flat browsing the server moves up.
bool RemoteDocument::GoUp(TemplateFrame* frame, FileAttributes* item)
{
    if (m_operation != kStepIdle)
        return false;
    if (SupportsFolderTree()) {
        VUnknownPointer<FileAttributes> parent(GetParentFolder(item ? item : m_shownFolder.Get()));
        return parent && ShowFolder(frame, parent.Get());
    }
    m_stepFolder.Empty();
    m_stepArgument.Empty();
    m_operation = kStepParentFolder;
    m_operationFrame = frame;
    SetBusy(true);
    return RunPendingStep(true) == kEngineOperationStarted;
}

// Changes to a path, which may be relative to the given item's folder; an empty path opens the
// dialog. kStatusSuccess here means that nothing was started, so callers compare with
// kEngineOperationStarted.
uint32_t RemoteDocument::ChangeDirectory(TemplateFrame* frame, FileAttributes* item, const char* path)
{
    if (m_operation != kStepIdle)
        return kStatusSuccess;
    VString folder = SupportsFolderTree() && item ? FullPath(item) : m_currentFolder;
    VString typed(path ? path : "");
    if (typed.IsEmpty() && (!AskChangeDirectory(folder.GetString(), typed) || typed.IsEmpty()))
        return kStatusSuccess;
    // The step's fields are filled after the dialog, so a cancel leaves the document idle and
    // unchanged.
    m_stepArgument = typed;
    m_operation = kStepChangeFolder;
    m_operationFrame = frame;
    m_stepFolder = folder;
    SetBusy(true);
    return RunPendingStep(true);
}

bool RemoteDocument::NavigateTo(const char* path)
{
    return BrowseToPath(m_operationFrame ? m_operationFrame : GetFrame(), path);
}

// Makes the path the shown folder and lists it. A path in the tree gets its missing nodes first;
// in flat browsing it replaces the whole cache.
bool RemoteDocument::BrowseToPath(TemplateFrame* frame, const char* path)
{
    if (!m_cache || frame == nullptr)
        return false;
    CacheNode* node = nullptr;
    if (SupportsFolderTree()) {
        // Created on demand, because the server can report a folder whose parents were never
        // listed.
        node = FindNode(path, true);
        if (node == nullptr) {
            ShowMessage("Failed to parse current directory!", kBoxOk | kBoxIconError, 0);
            return false;
        }
        FileAttributes* folder = node->PeekAttributes();
        // A node made from a path may lack the directory bit, and ListFolder turns down an item
        // that is not a container. The bit goes onto a clone that replaces the attributes, so
        // other holders of the old object see no change.
        if (!folder->IsDirectory()) {
            VUnknownPointer<FileAttributes> copy(static_cast<FileAttributes*>(folder->Clone()));
            copy->SetAttributeBits(copy->GetAttributeBits() | FileAttributes::kFolder);
            node->SetAttributes(copy.Get());
        }
    } else {
        if (path == nullptr || *path == '\0')
            return false;
        // Flat browsing keeps one root at a time, named with the full path; ListFolder relies on
        // that when it takes root 0 and uses its name as the path.
        m_cache->Clear();
        VUnknownPointer<FileAttributes> root(new FileAttributes);
        root->SetName(path);
        root->SetAttributeBits(FileAttributes::kFolder | FileAttributes::kTopContainer);
        node = m_cache->AddItem(nullptr, root.Get());
    }
    // A counted reference, so the folder survives changes to its node while the views are told.
    VUnknownPointer<FileAttributes> folder(node->GetAttributes());
    ViewUpdateData shown;
    shown.view = frame;
    shown.item = folder.Get();
    UpdateAllViews(kHintFolderSelected, &shown);
    m_shownFolder = folder;
    return ListFolder(frame, folder.Get(), nullptr, 0);
}

// Roots.

void RemoteDocument::ShowRoots(TemplateFrame* frame)
{
    // Set before the first root goes in, because adding a root looks for an existing one by name.
    m_cache->SetCaseSensitive(m_caseSensitive);
    m_rootsShown = true;
    // A server may name several roots itself. Flat browsing or a missing connection counts as
    // none, and then the root is derived from the current folder.
    uint32_t count = SupportsFolderTree() && m_connection ? m_connection->GetRootCount() : 0;
    for (uint32_t i = 0; i < count; i++)
        AddRoot(frame, m_connection->GetRootName(i).GetString(), m_connection->GetRootFlags(i));
    if (count == 0)
        AddRoot(frame, m_currentFolder.GetString(), FileAttributes::kRootOther);
}

// Adds the first level of the path as a root and tells the views. Deeper levels are ignored, so a
// full folder path can be passed.
void RemoteDocument::AddRoot(TemplateFrame* frame, const char* path, uint32_t flags)
{
    OperatingSystem* os = m_session->GetRemoteOperatingSystem();
    AttributesChain chain;
    CacheNode* node = nullptr;
    if (SupportsFolderTree() && os->SplitPathChain(path, chain) && chain.GetCount() != 0) {
        FileAttributes* root = chain[0];
        // A root already in the cache is not added twice and keeps its attribute bits; the flags
        // go only onto a new one.
        if (!m_cache->FindChildByName(nullptr, root->GetName(), &node)) {
            root->SetAttributeBits(root->GetAttributeBits() | flags);
            node = m_cache->AddItem(nullptr, root);
        }
    }
    ReleaseChain(chain);
    // In flat browsing there is no node at this point; BrowseToPath adds the single root later.
    if (node == nullptr)
        return;
    FileAttributes* item = node->PeekAttributes();
    // The first root that is not "A:" becomes the root path: with "A:", "C:" and "D:" it is "C:".
    // Later roots do not replace it.
    if (m_rootPath.IsEmpty() && strcmp(item->GetName(), "A:") != 0)
        m_rootPath = item->GetName();
    ViewUpdateData added;
    added.view = frame;
    added.item = item;
    UpdateAllViews(kHintRootItemAdded, &added);
}

void RemoteDocument::ReportHierarchyFailure()
{
    // Once detection has been disabled this test fails, so the notice does not come up a second
    // time.
    if (!SupportsFolderTree())
        return;
    SessionConfig* config = m_session->GetConfig();
    bool remember = ShowHierarchyNotice(GetSessionName().GetString(), config && config->IsSaved());
    m_session->SetDirectoryTreeDetectionDisabled(true, remember);
    emit FolderTreeLost();
}

// Listing.

bool RemoteDocument::ListFolder(TemplateFrame* frame, FileAttributes* folder, FileAttributes* selectItem,
                                int options)
{
    // One step runs at a time; the request is turned into a pending refresh for OnIdle.
    if (m_operation != kStepIdle) {
        m_refreshPending = true;
        return false;
    }
    m_operationFrame = frame;
    if (folder == nullptr || !folder->IsContainer() || !m_cache)
        return false;
    // In flat browsing the root's name already is the whole path.
    VString path = SupportsFolderTree() ? FullPath(folder) : VString(folder->GetName());
    if (path.IsEmpty())
        return false;
    AddToHistory(path.GetString());
    // Offered before the folder is known to open; if the server refuses it,
    // OnChangeDirectoryComplete takes the address out again.
    emit AddressAdded(frame, QString::fromUtf8(path.GetString()));
    CacheNode* node = SupportsFolderTree() ? NodeOf(folder) : m_cache->GetRoot(0);
    if (node == nullptr)
        return false;
    // Both items are held by reference because the server's replies arrive long after this call
    // has returned.
    m_listingSelectItem = selectItem ? AddRefPointer(selectItem) : VUnknownPointer<FileAttributes>();
    m_listingFolder = AddRefPointer(folder);
    ViewUpdateData begin;
    begin.view = frame;
    begin.item = folder;
    // A listed node, or option bit 2, is answered from the cache within this call: begin, rows and
    // end are told one after the other and no server step is set.
    if (node->IsListed() || (options & 2) != 0) {
        SetBusy(true);
        m_listedFolder = path;
        m_listedFolderSet = true;
        begin.action = kListingBeginKnown;
        UpdateAllViews(kHintListingStep, &begin);
        AddListingItems(frame, folder, node);
        ViewUpdateData end;
        end.view = frame;
        end.item = folder;
        end.action = kListingEnd;
        end.selectItem = m_listingSelectItem.Get();
        UpdateAllViews(kHintListingStep, &end);
        // Set only so that ReportListingCount can count the node's children, and cleared again so
        // that it is not taken for a running listing.
        m_listingNode = node;
        ReportListingCount(false);
        m_listingNode = nullptr;
        m_listingSelectItem.Reset();
        m_operation = kStepIdle;
        SetBusy(false);
        return true;
    }
    // The old children leave the node so that it fills from zero. With a folder tree they are
    // handed to m_previousEntries, since they may carry sub-trees; in flat browsing there are none
    // to keep.
    if (node->GetCount() != 0 && SupportsFolderTree())
        m_cache->DetachChildren(node, &m_previousEntries);
    else
        m_cache->DetachChildren(node, nullptr);
    m_listingNode = node;
    SetBusy(true);
    // Set before the views hear of the listing, so a refresh that one of them asks for in response
    // is left pending and does not start a second listing.
    m_operation = kStepList;
    begin.action = kListingBegin;
    UpdateAllViews(kHintListingStep, &begin);
    m_hiddenCount = 0;
    // Counts the children already told to the views. It may start at zero because the node was
    // emptied above.
    m_toldEntries = 0;
    m_listingFailure = kStatusSuccess;
    m_stoppedListing = false;
    m_stepFolder = path;
    m_stepArgument.Empty();
    return RunPendingStep(true) == kEngineOperationStarted;
}

// Tells a cached folder's visible rows in a single batch. Updates are switched off around it, so
// the views repaint once and not for each row.
void RemoteDocument::AddListingItems(TemplateFrame* frame, FileAttributes* folder, CacheNode* node)
{
    ViewUpdateData data;
    data.view = frame;
    data.item = folder;
    data.action = kListingUpdatesOff;
    UpdateAllViews(kHintListingStep, &data);
    data.action = kListingAddItems;
    int hidden = 0;
    for (int i = 0; i < node->GetCount(); i++) {
        FileAttributes* item = node->GetChild(i)->PeekAttributes();
        if (IsItemVisible(item))
            data.items.push_back(item);
        else
            hidden++;
    }
    if (!data.items.empty())
        UpdateAllViews(kHintListingStep, &data);
    // The same data object carries the next hint, so the rows are removed to keep them from being
    // told twice.
    data.items.clear();
    data.action = kListingUpdatesOn;
    UpdateAllViews(kHintListingStep, &data);
    // Assigned, not added: this pass has seen the node's full list, unlike the batches of a
    // running listing.
    m_hiddenCount = hidden;
}

void RemoteDocument::ReportListingCount(bool reading)
{
    int count = m_listingNode ? m_listingNode->GetCount() : 0;
    // The hidden entries are part of the node's count: 40 children with 3 hidden are shown as 37
    // entries and 3 hidden.
    SetEntryCountText(uint32_t(count - m_hiddenCount), uint32_t(m_hiddenCount), reading);
}

void RemoteDocument::StartListing()
{
    uint32_t bits = m_connection->GetOperatingSystemType() == 1 ? m_session->GetTransferFlags(0x601) : 0;
    SetStatusText("Retrieving directory entries ...");
    uint32_t status = m_connection->ReadDirectory(bits, nullptr);
    // A pending answer is continued in OnReadDirectoryComplete; with another status no callback is
    // awaited and the listing ends here.
    if (status != kStatusPending)
        ListingEnded(status);
}

// The answer to opening the folder. On success the entries are read at once; on failure the reason
// is shown and the listing is finished as incomplete.
void RemoteDocument::OnReadDirectoryComplete(uint32_t, uint32_t status)
{
    m_lastActivity = Now();
    if (status == kStatusSuccess) {
        // Remembers the folder that really opened. A later listing that cannot change its folder
        // goes back to this one.
        m_listedFolder = m_currentFolder;
        m_listedFolderSet = true;
        OnDirectoryEntries(0, kStatusSuccess);
        return;
    }
    // This status ends the listing without a message; ListingEnded treats it like success.
    if (status == 2) {
        ListingEnded(2);
        return;
    }
    VReportMessageParams failed(kMsgOpenFailed);
    failed.AddArgument(m_currentFolder.GetString());
    VString reason;
    if (m_connection)
        m_connection->GetLastErrorText(reason);
    failed.AddArgument(reason.GetString());
    ShowMessage(failed.GetText(), kWarning, kMsgOpenFailed);
    if (m_operation == kStepList)
        FinishStep(m_operationFrame, kListingEnd, false);
    // The step is tested again because the calls above may have changed it; the connection goes
    // back only when nothing is running.
    if (m_operation == kStepIdle)
        ReturnConnection();
}

// Takes over the entries the connection has ready, passes them on in timed batches and ends the
// listing when no more will come. It is called once after opening and again as replies arrive.
void RemoteDocument::OnDirectoryEntries(uint32_t, uint32_t status)
{
    m_lastActivity = Now();
    if (!m_connection)
        return;
    // A listing that fails half-way keeps what came and ends with the failure.
    if (status != kStatusSuccess && m_listingFailure == kStatusSuccess)
        m_listingFailure = status;
    // When no listing is waiting the loop still takes the entries from the connection, but drops
    // them.
    bool listing = m_operation == kStepList && m_listingNode != nullptr;
    uint32_t code;
    for (;;) {
        FileAttributes* raw = nullptr;
        code = m_connection->GetNextEntry(&raw);
        // Takes over the reference from GetNextEntry, so skipped entries are released as well.
        VUnknownPointer<FileAttributes> entry(raw);
        // One entry that cannot be read costs only its own row; the loop goes on with the next.
        if (code == kEngineBadListingEntry)
            continue;
        if (code != kStatusSuccess)
            break;
        // The server's entries for the folder itself and its parent are left out, so they do not
        // become children in the cache.
        if (!entry || (entry->IsContainer() && entry->IsDotEntry()) || !listing)
            continue;
        entry->SetParentPath(m_stepFolder.GetString(), -1);
        m_listingNode->AddChild(entry.Get());
    }
    // Told when nothing is pending any more, for the first batch, or after 250 ms. With replies at
    // 0, 100, 200 and 300 ms the views hear at 0 and 300; entries held back go with a later batch,
    // at the latest with the last one.
    if (listing && (code != kStatusPending || m_toldEntries == 0 ||
                    std::chrono::steady_clock::now() - m_lastTold >= kListingTellEvery))
        TellListedEntries(m_operationFrame, true);
    if (code == kEngineNoMoreEntries) {
        // The connection has to close its side of the listing before the step can end. If that is
        // pending, OnClearListingComplete finishes the work.
        uint32_t cleared = m_connection->ClearListing();
        if (cleared != kStatusPending)
            ListingEnded(m_listingFailure != kStatusSuccess ? m_listingFailure : cleared);
    } else if (code != kStatusPending) {
        VString text;
        GetResultCodeText(code, text);
        ShowMessage(text.GetString(), kWarning, code);
    }
}

// Tells the children from m_toldEntries up to the present count, which works because new entries
// are added behind the old ones. With 30 told and 75 there, it tells those at index 30 to 74.
void RemoteDocument::TellListedEntries(TemplateFrame* frame, bool progress)
{
    m_lastTold = std::chrono::steady_clock::now();
    int count = m_listingNode->GetCount();
    // Nothing new means no hints, which spares the views an empty pass.
    if (m_toldEntries >= count)
        return;
    ViewUpdateData data;
    data.view = frame;
    data.item = m_listingFolder.Get();
    data.action = kListingUpdatesOff;
    UpdateAllViews(kHintListingStep, &data);
    data.items.reserve(size_t(count - m_toldEntries));
    for (int i = m_toldEntries; i < count; i++) {
        FileAttributes* added = m_listingNode->GetChild(i)->PeekAttributes();
        if (IsItemVisible(added))
            data.items.push_back(added);
        else
            m_hiddenCount++;
    }
    // Moved on before the rows are told, so a nested call made by a view would not tell them
    // again. Hidden entries count as told too.
    m_toldEntries = count;
    if (!data.items.empty()) {
        data.action = kListingAddItems;
        UpdateAllViews(kHintListingStep, &data);
        data.items.clear();
    }
    if (progress)
        ReportListingCount(true);
    data.action = kListingUpdatesOn;
    UpdateAllViews(kHintListingStep, &data);
}

void RemoteDocument::OnClearListingComplete(uint32_t, uint32_t status)
{
    // A failure noted while the entries were read outweighs the result of the clearing, so a
    // broken listing is not reported as complete.
    ListingEnded(m_listingFailure != kStatusSuccess ? m_listingFailure : status);
}

// The single end of a listing, reached from the opening, the entries and the clearing alike. It
// sorts out success, a lost connection and real failure, in that order.
void RemoteDocument::ListingEnded(uint32_t status)
{
    m_lastActivity = Now();
    m_stopping = false;
    // Read and reset at once, so the mark of a stopped listing does not carry over to the next
    // one, whichever branch is taken.
    bool stopped = m_stoppedListing;
    m_stoppedListing = false;
    // An end that arrives after the listing's step is over has nothing to finish; at most the
    // connection is given back.
    if (m_operation != kStepList) {
        if (m_operation == kStepIdle)
            ReturnConnection();
        return;
    }
    TemplateFrame* frame = m_operationFrame;
    if (status == kStatusSuccess || status == 2) {
        CacheNode* node = m_listingNode;
        // A stopped listing is not complete: the folder is asked again next time.
        FinishStep(frame, kListingEnd, !stopped);
        // Kept across FinishStep and put back for the moment of counting, then cleared so that
        // late entries find no listing.
        m_listingNode = node;
        ReportListingCount(false);
        m_listingNode = nullptr;
        return;
    }
    if (m_connection && (status == kEngineChannelClosed || !m_connection->IsConnected())) {
        // The listing broke off because the connection went: that is the
        // news, not the listing.
        OnConnectionLost(0, status);
        return;
    }
    VReportMessageParams failed(kMsgListingFailed);
    failed.AddFormattedArgument("%1!08X!", status);
    SetStatusText(failed.GetTextNoNewline());
    // Finished as incomplete, so the folder is asked of the server again next time.
    FinishStep(frame, kListingEnd, false);
    // A listing the user cancelled leaves its status text but opens no message box.
    if (status != kEngineCancelled)
        ShowMessage(failed.GetText(), kBoxOk | kBoxIconError, kMsgListingFailed);
}

// Changes of folder.

void RemoteDocument::ShowChangeFailure(const VString& folder, uint32_t status)
{
    VReportMessageParams failed(kMsgChangeFailed);
    failed.AddArgument(folder.GetString());
    VString text(failed.GetText());
    text += "\n";
    text += FailureReason(status);
    ShowMessage(text.GetString(), kWarning, kMsgChangeFailed);
}

// Continues the step after the server has answered a change of folder. A step may need several
// changes, so the same callback either runs the next part, asks where the server now is, or falls
// back to a known folder.
void RemoteDocument::OnChangeDirectoryComplete(uint32_t, uint32_t status)
{
    m_lastActivity = Now();
    m_stopping = false;
    // A cancelled change is not continued from either folder; the connection is closed.
    if (status == kEngineCancelled) {
        Disconnect();
        return;
    }
    TemplateFrame* frame = m_operationFrame;
    if (status != kStatusSuccess) {
        VString text;
        switch (m_operation) {
        case kStepStartFolder:
            // Stage 0 tries the start path as a folder, stage 1 its parent, and stage 2 looks up
            // the last name there. For "/srv/data/a.txt" the first change fails, the path is split
            // into "/srv/data" and "a.txt", and the parent is tried. If that fails too, the stage
            // becomes -1 and the server's own folder is used.
            if (m_startPathStage != 0) {
                m_startPathStage = -1;
                text.FormatMessage("Failed to find the specified path.\n\nInvalid parent directory: '%1!s!'.",
                                   m_stepFolder.GetString());
                ShowMessage(text.GetString(), kWarning, 0);
                AskCurrentFolder();
            } else if (SupportsFolderTree()) {
                VString folder, name;
                m_session->GetOperatingSystem()->SplitPath(m_stepArgument.GetString(), folder, name);
                m_stepFolder = folder;
                m_stepArgument = name;
                m_startPathStage = 1;
                RunPendingStep(false);
            } else {
                // Without a folder tree the path cannot be split into parent and name, so there is
                // no second attempt.
                m_startPathStage = -1;
                text.FormatMessage("Invalid initial path specified:\n\n%1!s!", m_stepArgument.GetString());
                ShowMessage(text.GetString(), kWarning, 0);
                AskCurrentFolder();
            }
            break;
        case kStepList: {
            // Takes back the address that ListFolder offered before the folder was known to open.
            emit AddressRemoved(frame, QString::fromUtf8(m_stepFolder.GetString()));
            ShowChangeFailure(m_stepFolder, status);
            // Copied because FinishStep ends the step that the member belongs to, and the
            // comparison below still needs the path.
            VString folder = m_stepFolder;
            FinishStep(frame, kListingChangeFailed, false);
            // Goes back to the last folder that opened. If that is the one that just failed, it
            // stops here, or the two calls would repeat without end.
            if (m_listedFolderSet && folder != m_listedFolder)
                NavigateTo(m_listedFolder.GetString());
            break;
        }
        case kStepRawCommand: {
            // The command is not sent in another folder than the user's.
            ShowChangeFailure(m_stepFolder, status);
            // Emptied before the step is finished, so the command text is not left for a later
            // step.
            m_stepArgument.Empty();
            FinishStep(frame, -1, false);
            break;
        }
        default: {
            // When the base folder is entered first, it is the one that failed; otherwise it is
            // the path the user asked for.
            ShowChangeFailure(m_changeFolderFirst ? m_stepFolder : m_stepArgument, status);
            if (m_currentFolderValid) {
                FinishStep(frame, -1, false);
                // A copy, because NavigateTo takes a bare pointer and m_currentFolder can be
                // reassigned while it runs.
                VString folder = m_currentFolder;
                NavigateTo(folder.GetString());
            } else {
                AskCurrentFolder();
            }
            break;
        }
        }
    } else {
        switch (m_operation) {
        case kStepStartFolder:
            // In stage 1 the parent has been reached, so stage 2 can look at the remaining name.
            // In stage 0 the start path was itself a folder.
            if (m_startPathStage != 0) {
                m_startPathStage = 2;
                RunPendingStep(false);
            } else {
                AskCurrentFolder();
            }
            break;
        case kStepList:
        case kStepRawCommand:
            // The change succeeded, so the step's folder is now the server's; the second run then
            // does the listing or sends the command.
            SetCurrentFolder(m_stepFolder.GetString(), true);
            RunPendingStep(false);
            break;
        case kStepChangeFolder:
        case kStepParentFolder:
            // If the base folder was entered first, the real change is still to come. Otherwise
            // the server is asked where it ended up, since the path may have been relative.
            if (m_changeFolderFirst)
                RunPendingStep(false);
            else
                AskCurrentFolder();
            break;
        default: break;
        }
    }
    if (m_operation == kStepIdle)
        ReturnConnection();
}

// The server's answer to where it is now. For a start it shows the roots and the first folder, for
// a change it navigates to the place reached; without a usable answer it works out the path itself
// where it can.
void RemoteDocument::OnGetCurrentDirectoryComplete(uint32_t, uint32_t status, const char* path)
{
    m_lastActivity = Now();
    m_stopping = false;
    TemplateFrame* frame = m_operationFrame;
    if (status == kStatusSuccess) {
        SetCurrentFolder(path, true);
        VString folder = m_currentFolder;
        switch (m_operation) {
        case kStepStartFolder:
        case kStepCurrentFolder:
            // A start in a configured folder does not replace a home folder that is already known;
            // a plain question for the current folder does.
            if (m_operation == kStepCurrentFolder || m_homeFolder.IsEmpty())
                m_homeFolder = folder;
            // Ended first, because the navigation below is refused while a step is set.
            EndStep();
            m_startPathStage = -1;
            // A path that is not absolute cannot be placed in a tree. This must be settled before
            // ShowRoots, which chooses its roots by that mode.
            if (!IsFolderPath(folder.GetString()))
                ReportHierarchyFailure();
            ShowRoots(frame);
            PromptResumeTransfer();
            NavigateTo(folder.GetString());
            break;
        case kStepChangeFolder:
        case kStepParentFolder:
            if (m_changeFolderFirst) {
                RunPendingStep(false);
                break;
            }
            FinishStep(frame, -1, false);
            // The same test as at the start, since a later folder can also be one the tree cannot
            // hold.
            if (!IsFolderPath(folder.GetString()))
                ReportHierarchyFailure();
            NavigateTo(folder.GetString());
            break;
        case kStepList: RunPendingStep(false); break;
        default: break;
        }
    } else if (status == kEngineCancelled) {
        Disconnect();
    } else {
        switch (m_operation) {
        case kStepStartFolder:
        case kStepCurrentFolder:
            EndStep();
            m_startPathStage = -1;
            SetCurrentFolder("", false);
            ReportHierarchyFailure();
            break;
        case kStepList: {
            // The change itself had succeeded, so the folder that was asked for is taken as the
            // current one and shown.
            EndStep();
            SetCurrentFolder(m_stepFolder.GetString(), true);
            VString folder = m_currentFolder;
            NavigateTo(folder.GetString());
            break;
        }
        case kStepChangeFolder:
        case kStepParentFolder: {
            // Kept because FinishStep ends the step, while the warning below still needs its
            // number.
            int step = m_operation;
            FinishStep(frame, -1, false);
            VString joined;
            IOperatingSystem* os = m_session->GetOperatingSystem();
            // The change worked but its result is unknown, so the path is joined here: "logs" from
            // a valid "/srv" gives "/srv/logs". Without a valid folder the argument has to be
            // absolute by itself.
            if (m_currentFolderValid)
                os->ResolvePath(m_stepArgument.GetString(), m_currentFolder.GetString(), joined);
            else
                joined = m_stepArgument;
            if (IsFolderPath(joined.GetString())) {
                SetCurrentFolder(joined.GetString(), true);
                NavigateTo(joined.GetString());
            } else {
                // Put back only for the warning, whose text names the step; it is reset right
                // after, so the navigation is not refused.
                m_operation = step;
                WarnStepFailure("Failed to retrieve a valid directory after change directory (%1!d! - %2!08X!).",
                                status);
                m_operation = kStepIdle;
                if (m_currentFolderValid) {
                    VString folder = m_currentFolder;
                    NavigateTo(folder.GetString());
                }
            }
            break;
        }
        default: break;
        }
    }
    if (m_operation == kStepIdle)
        ReturnConnection();
}

// The answer to the last stage of a start path, where the parent folder was reached and the
// remaining name is looked up.
void RemoteDocument::OnGetAttributesComplete(uint32_t, uint32_t status, FileAttributes* entry)
{
    m_lastActivity = Now();
    m_stopping = false;
    // An answer for a step that is no longer the start only ends what is there and gives the
    // connection back.
    if (m_operation != kStepStartFolder) {
        EndStep();
        m_operationFrame = nullptr;
        ReturnConnection();
        return;
    }
    if (status != kStatusSuccess || entry == nullptr) {
        VString text;
        text.FormatMessage("Invalid file or directory specified: '%1!s!'.", m_stepArgument.GetString());
        ShowMessage(text.GetString(), kWarning, 0);
        // The parent folder was reached even though the name is missing, so the start goes on from
        // the server's present folder.
        AskCurrentFolder();
        return;
    }
    // A start path that names a file shows its folder; opening the file
    // itself through the local cache belongs to remote editing.
    m_stepArgument.Empty();
    // Copied before the member is emptied; it is the parent folder that stage 1 has reached.
    VString folder = m_stepFolder;
    m_stepFolder.Empty();
    m_startPathStage = -1;
    // Goes on as a plain question for the current folder, whose answer shows the roots and opens
    // the folder.
    m_operation = kStepCurrentFolder;
    SetCurrentFolder(folder.GetString(), true);
    RunPendingStep(true);
}
