/*
 * Runs one operation at a time over a session's connection: rename, delete, permissions, list,
 * resolve links, create a folder or a file. Begin sets up the run; kinds with items then go
 * through Continue, which takes them one by one from the walk, while the two creating kinds move
 * from step to step with GoTo. RunStep sends one request, and its answer, at once or later, ends
 * in the same completion method, which goes on to the next item or step. Complete ends the run,
 * gives the connection back and tells the sink. Attach must come first.
 */
#include "engine/operations/file_operation.h"

#include <cstring>
#include <ctime>

#include "engine/base/engine_status.h"
#include "engine/base/helper_base.h"
#include "engine/os/operating_system.h"
#include "engine/session/session_cache.h"
#include "filesystems/listing/file_system_parser.h"
#include "foundation/files/find_data.h"
#include "foundation/text/wildcard.h"

namespace {

const uint32_t kExists = 17;
const uint32_t kNoSuchPath = 2;
const uint32_t kInvalidPath = 0xE10C0020;
const uint32_t kParentMissing = 0xE10C0021;
const uint32_t kOpenForCreate = 6;
const uint32_t kCancelWatchTimer = 1;
const uint32_t kCodeCancelTick = 1;

uint32_t g_operationCounter = 0;

// The message codes for an item that worked and for one that failed. LogResult picks the row by
// its slot number, so the rows below and its slots have to keep the same order.
struct ResultMessages {
    uint32_t success;
    uint32_t failure;
};

// By kind: rename, delete, set permissions; list last.
const ResultMessages kResultMessages[] = {
    {0x613D005C, 0x613D005D}, {0x613D005A, 0x613D005B}, {0x613D0060, 0x613D0061}, {0x613D005E, 0x613D005F}};

}  // namespace

// Takes timer and deferred calls on behalf of the operation while a cancelled request is still
// unanswered. It is an object of its own, so a call that arrives late finds a cleared owner
// instead of a deleted operation.
class FileOperationHelper : public HelperBase {
public:
    explicit FileOperationHelper(FileOperation* owner) : m_owner(owner), m_timer(0) {}
    void Detach()
    {
        StopCancelWatch();
        m_owner = nullptr;
    }
    // Gets CheckCancelTimeout called without the help of the connection: a server that does not
    // answer would give the operation no other chance to notice that the grace time is over.
    void StartCancelWatch()
    {
        if (SetTimer(kCancelWatchTimer, FileOperation::kCancelWatchMs))
            m_timer = kCancelWatchTimer;
        else
            PostDeferredProcedure(this, kCodeCancelTick, 0, 0);
    }
    void StopCancelWatch()
    {
        if (m_timer)
            KillTimer(m_timer);
        m_timer = 0;
    }

protected:
    uint32_t OnTimerFired(unsigned int) override
    {
        if (m_owner)
            m_owner->CheckCancelTimeout();
        return 0;
    }
    uint32_t OnDeferred(uint32_t a, uint32_t, uint32_t) override
    {
        // Without a timer the check repeats as deferred calls.
        if (a == kCodeCancelTick && m_owner) {
            m_owner->CheckCancelTimeout();
            // The check can complete the run, and a sink that deletes the operation in answer
            // makes it detach this helper, so the owner has to be tested again.
            if (m_owner)
                PostDeferredProcedure(this, kCodeCancelTick, 0, 0);
        }
        return 0;
    }

private:
    // A plain pointer, since the operation holds the helper; null after Detach.
    FileOperation* m_owner;
    // Zero while no timer is set, which lets StopCancelWatch be called repeatedly.
    unsigned int m_timer;
};

// There is no sink and no helper yet, so Begin refuses a run until Attach has supplied both.
FileOperation::FileOperation(Session* session, Connection* connection)
    : m_id(NextOperationId(g_operationCounter)),
      m_session(AddRefPointer(session)),
      m_connection(AddRefPointer(connection)),
      m_sink(nullptr),
      m_kind(kIdle),
      m_step(kStepNone),
      m_depth(0),
      m_bits(0),
      m_mask(0),
      m_permissionsInWork(0),
      m_exact(false),
      m_flags(0),
      m_firstError(0),
      m_cancelling(false),
      m_cancelTime(0),
      m_requestedFolderExisted(false),
      m_connectForLoop(false),
      m_probing(false),
      m_patternRead(false),
      m_checkingItem(false),
      m_patternMatches(0),
      m_looping(false),
      m_again(false)
{
}

FileOperation::~FileOperation()
{
    // The helper loses its owner first, so that no timer or deferred call can reach a
    // half-destroyed operation.
    if (m_helper)
        m_helper->Detach();
    m_helper.Reset();
    ReturnConnection();
}

// Puts the connection back into the session's pool, where other users of the session can take it.
// Without a session there is no pool, and the operation keeps the connection it was given.
void FileOperation::ReturnConnection()
{
    if (m_connection == nullptr)
        return;
    // Detached before it goes back, so that events of its next user do not arrive here.
    m_connection->SetSink(nullptr, 0);
    if (m_session)
        GetSessionCache()->ReturnConnection(m_session->GetId(), m_connection.InOut());
}

int64_t FileOperation::Now() const
{
    return int64_t(time(nullptr));
}

// Makes the operation ready for runs that report to this sink. The helper is made once and kept
// only if it initializes; on failure m_helper stays empty and a later Attach tries again.
uint32_t FileOperation::Attach(IFileOperationSink* sink)
{
    if (m_helper == nullptr) {
        VUnknownPointer<FileOperationHelper> helper(new FileOperationHelper(this));
        if (!helper->Initialize())
            return kStatusNotStarted;
        m_helper = std::move(helper);
    }
    TakeConnection();
    m_sink = sink;
    m_kind = kIdle;
    m_connectionDirectory.Empty();
    return kStatusSuccess;
}

// Keeps a connection the operation already has, or asks the pool for one. When m_connection is
// still empty afterwards, Step or Continue opens a new one.
void FileOperation::TakeConnection()
{
    if (m_connection)
        m_connection->SetSink(this, 0);
    else if (m_session)
        m_connection = GetSessionCache()->GetPooledConnection(m_session->GetId(), this, 0);
}

// The folder used for items whose own path names none. Attach and Connect both empty it, so it has
// to be set after them to have an effect.
void FileOperation::SetCurrentDirectory(const char* path)
{
    m_connectionDirectory = path ? path : "";
}

// The connection's path rules come first, the session's stand in while there is no connection. The
// result can be null, and callers have to check it.
IOperatingSystem* FileOperation::Os()
{
    IOperatingSystem* os = m_connection ? m_connection->GetOperatingSystem() : nullptr;
    if (os == nullptr && m_session)
        os = m_session->GetOperatingSystem();
    return os;
}

// An empty m_itemFolder means that m_itemName already holds the whole path. Steps that work with a
// full path rely on this: they empty the folder and put the path in the name, which keeps it from
// being joined twice.
VString FileOperation::ItemPath() const
{
    VString path = m_itemFolder;
    IOperatingSystem* os = const_cast<FileOperation*>(this)->Os();
    if (path.IsEmpty())
        return m_itemName;
    if (os)
        os->AppendPath(path, m_itemName.GetString(), false);
    return path;
}

// Checks that a run may start and resets what the last one left behind. The kind is set at the
// very end, so a refused call leaves the operation as it was idle, or leaves the run in progress
// untouched.
uint32_t FileOperation::Begin(int32_t kind, const FileOperationItems* items)
{
    if (m_kind != kIdle)
        return kEngineFailure;
    // Closed or never attached: nobody would hear the result.
    if (m_sink == nullptr || m_helper == nullptr)
        return kStatusNotStarted;
    if (items && items->empty() && kind != kList)
        return kEngineInvalidArgument;
    // A run after the first: its connection went back to the pool.
    TakeConnection();
    m_walk.Clear();
    m_items.clear();
    if (items) {
        for (const VUnknownPointer<FileAttributes>& item : *items) {
            m_items.push_back(item);
            // The requested items form level 0 of the walk; folders entered on the way add levels
            // 1, 2 and so on.
            m_walk.AddEntry(0, item.Get(), nullptr);
        }
        m_walk.SetSelectionCount(int(items->size()));
    }
    m_depth = 0;
    m_flags = 0;
    m_firstError = 0;
    m_cancelling = false;
    m_folderStack.clear();
    m_requestedFolderExisted = false;
    m_errorText.Empty();
    m_inWork.Reset();
    m_connectForLoop = false;
    m_probing = false;
    m_checkingItem = false;
    m_patternRead = false;
    m_pattern.Empty();
    m_kind = kind;
    return kStatusSuccess;
}

// Started is returned even if the connection answered at once and the run is already over, so the
// sink can hear the result before the caller gets this return value. The other starting methods
// behave alike.
uint32_t FileOperation::Rename(const FileOperationItems& items, const char* newName)
{
    uint32_t status = Begin(kRename, &items);
    if (status != kStatusSuccess)
        return status;
    // Stored after Begin has accepted the run, so that a refused call cannot change the name a
    // running rename is still using.
    m_newName = newName ? newName : "";
    Continue();
    return kEngineOperationStarted;
}

uint32_t FileOperation::Delete(const FileOperationItems& items)
{
    uint32_t status = Begin(kDelete, &items);
    if (status != kStatusSuccess)
        return status;
    Continue();
    return kEngineOperationStarted;
}

// With `exact` the bits replace the whole mode; otherwise the mask selects which bits change and
// the rest are kept from the item's current mode.
uint32_t FileOperation::SetPermissions(const FileOperationItems& items, uint32_t bits, uint32_t mask, bool exact)
{
    uint32_t status = Begin(kSetPermissions, &items);
    if (status != kStatusSuccess)
        return status;
    m_bits = bits;
    m_mask = mask;
    m_exact = exact;
    Continue();
    return kEngineOperationStarted;
}

uint32_t FileOperation::List(const FileOperationItems& items, uint32_t flags)
{
    FileOperationItems listed = items;
    if (listed.empty()) {
        // The site's roots: a placeholder folder without name or path.
        VUnknownPointer<FileAttributes> roots(new FileAttributes);
        // NextList knows the placeholder by its top-container mark and its empty name and parent
        // path, and answers it with ListRoots instead of reading a folder.
        roots->SetAttributeBits(FileAttributes::kFolder | FileAttributes::kTopContainer);
        listed.push_back(roots);
    }
    uint32_t status = Begin(kList, &listed);
    if (status != kStatusSuccess)
        return status;
    m_flags = flags;
    Continue();
    return kEngineOperationStarted;
}

// The given entries are changed in place, since the run holds pointers to them and not copies. The
// completion hands the same entries back to the sink.
uint32_t FileOperation::ResolveLinks(const FileOperationItems& items, uint32_t flags)
{
    uint32_t status = Begin(kResolveLinks, &items);
    if (status != kStatusSuccess)
        return status;
    m_flags = flags;
    Continue();
    return kEngineOperationStarted;
}

// Takes no items, so it works through steps alone: create the folder, with its missing parents if
// the flags ask for them, then apply the attributes text.
uint32_t FileOperation::CreateDirectory(const char* parent, const char* name, const char* attributes, uint32_t flags)
{
    uint32_t status = Begin(kCreateDirectory, nullptr);
    if (status != kStatusSuccess)
        return status;
    m_flags = flags;
    m_attributesText = attributes ? attributes : "";
    // The folder's path is joined by the site's rules once connected.
    m_itemFolder = parent ? parent : "";
    m_itemName = name ? name : "";
    GoTo(kStepCreateFolder);
    return kEngineOperationStarted;
}

// Goes through four steps: ask for the attributes to learn whether the name is taken, open for
// creation, close, and apply the attributes text. An existing file ends the run with kExists
// before anything is opened.
uint32_t FileOperation::CreateFile(const char* folder, const char* name, const char* attributes)
{
    uint32_t status = Begin(kCreateFile, nullptr);
    if (status != kStatusSuccess)
        return status;
    m_attributesText = attributes ? attributes : "";
    m_itemFolder = folder ? folder : "";
    m_itemName = name ? name : "";
    GoTo(kStepGetAttributes);
    return kEngineOperationStarted;
}

// Asks for the end and returns at once. Continue sees the mark before it takes the next item; for
// a request already sent, the watch waits for the grace time. A second call changes nothing, so it
// cannot prolong that time.
uint32_t FileOperation::Cancel()
{
    if (m_cancelling)
        return kStatusSuccess;
    m_cancelling = true;
    m_cancelTime = Now();
    if (m_helper)
        m_helper->StartCancelWatch();
    return kStatusSuccess;
}

// Forgets the sink, after which Begin refuses new runs until the next Attach.
void FileOperation::Close()
{
    m_sink = nullptr;
    if (!m_connection)
        return;
    // An idle connection goes back to its session's pool, where a window
    // of the same session may be waiting for it; one in the middle of a
    // request is closed.
    if (m_kind == kIdle && m_connection->IsConnected()) {
        ReturnConnection();
        return;
    }
    // The answer to the request in flight would otherwise still be delivered here, or to the next
    // user if the connection went to the pool.
    m_connection->SetSink(nullptr, 0);
    if (m_session)
        m_session->CloseConnection(m_connection.InOut());
}

void FileOperation::CheckCancelTimeout()
{
    if (!m_cancelling || m_kind == kIdle)
        return;
    // The clock counts whole seconds, and the run is given up only when more than the grace time
    // has passed, not when it is just reached.
    if (Now() - m_cancelTime <= kCancelGraceSeconds)
        return;
    // The server never answered the call in flight: abandon the connection.
    if (m_connection) {
        // Detached before closing, so that the close does not come back as a lost connection and
        // complete the run with another status.
        m_connection->SetSink(nullptr, 0);
        if (m_session)
            m_session->CloseConnection(m_connection.InOut());
    }
    Complete(kEngineCancelled);
}

// Opens a connection for the run. Pending means that OnConnectComplete will carry on; success
// means that the connection can be used at once.
uint32_t FileOperation::Connect()
{
    if (m_session == nullptr)
        return kEngineNotConnected;
    // The folder remembered from an earlier connection says nothing about where a new one starts.
    m_connectionDirectory.Empty();
    // A session without a host name asks for one first.
    IApp* app = GetApp();
    if (app && !app->PromptForHostname(m_session->GetConfig()))
        return kEngineCancelled;
    return m_session->OpenConnection(m_connection.InOut(), this, 0);
}

// Runs m_step, connecting first if need be. When the connection is still being made, m_step and
// the item stay as they are, and OnConnectComplete runs that same step later.
uint32_t FileOperation::Step()
{
    if (m_connection == nullptr || !m_connection->IsConnected()) {
        uint32_t status = Connect();
        if (status == kStatusPending)
            return kEngineOperationStarted;
        if (status != kStatusSuccess)
            return status;
    }
    return RunStep();
}

// Sends the request for m_step. A pending status means that the connection calls the completion
// method later; for any other status that method is called right here, so both cases take one
// path. The return value is therefore kEngineOperationStarted even for a request that failed: its
// completion has dealt with the failure.
uint32_t FileOperation::RunStep()
{
    Connection* c = m_connection;
    VString path = ItemPath();
    uint32_t status = kEngineInvalidArgument;
    switch (m_step) {
    case kStepDeleteFile:
        status = c->DeleteFile(path.GetString());
        if (status != kStatusPending)
            OnDeleteFileComplete(0, status);
        break;
    case kStepRemoveFolder:
        status = c->RemoveDirectory(path.GetString());
        if (status != kStatusPending)
            OnRemoveDirectoryComplete(0, status);
        break;
    case kStepReadFolder: {
        uint32_t flags = m_session && m_session->GetOperatingSystemType() == 1 ? m_session->GetTransferFlags(0x601) : 0;
        status = c->ReadDirectory(flags, path.GetString());
        if (status != kStatusPending)
            OnReadDirectoryComplete(0, status);
        break;
    }
    case kStepCreateFolder:
        // The first pass puts the requested folder at the bottom of the stack. The joined path
        // moves into m_itemName, so ItemPath still gives it for the log and the attributes step
        // after the stack has been emptied.
        if (m_folderStack.empty()) {
            m_folderStack.push_back({path.GetString(), false});
            m_itemFolder.Empty();
            m_itemName = path;
        }
        status = c->CreateDirectory(m_folderStack.back().path.c_str());
        if (status != kStatusPending)
            OnCreateDirectoryComplete(0, status);
        break;
    case kStepChangeInto:
        // While folders are being created the top of the stack is the one to test, which may be a
        // parent; probing and link resolving have no stack and use the item's own path.
        status = c->ChangeDirectory(m_folderStack.empty() ? path.GetString() : m_folderStack.back().path.c_str(), 1);
        if (status != kStatusPending)
            OnChangeDirectoryComplete(0, status);
        break;
    case kStepGetAttributes: {
        // An answer known at once comes back here (a reference for us); a
        // later one arrives with its completion.
        FileAttributes* entry = nullptr;
        uint32_t flags = (m_session ? m_session->GetTransferFlags(0x201) : 0) | 0x10000400;
        status = c->GetAttributes(path.GetString(), &entry, flags);
        VUnknownPointer<FileAttributes> answer(entry);
        if (status != kStatusPending)
            OnGetAttributesComplete(0, status, answer.Get());
        break;
    }
    case kStepOpenFile:
        status = c->OpenFile(path.GetString(), kOpenForCreate, 0, 0, nullptr, 0);
        if (status != kStatusPending)
            OnOpenFileComplete(0, status);
        break;
    case kStepCloseFile:
        status = c->CloseFile();
        if (status != kStatusPending)
            OnCloseFileComplete(0, status);
        break;
    case kStepApplyAttributes:
        // Without an attributes text there is nothing to send, and the run ends here as a success.
        if (!m_attributesText.IsEmpty()) {
            status = c->SetAttributes(path.GetString(), nullptr, m_attributesText.GetString());
            if (status != kStatusPending)
                OnSetAttributesComplete(0, status);
            break;
        }
        Complete(kStatusSuccess);
        break;
    default:
        // Rename and permissions need a single request per item and have no step of their own:
        // they set kStepNone and are told apart by kind.
        if (m_kind == kRename) {
            VString target = m_renameTo;
            IOperatingSystem* os = Os();
            // A relative new name stays in the item's folder: with "/" paths, renaming
            // "/docs/a.txt" to "b.txt" gives "/docs/b.txt". An absolute one is used as it is and
            // so can move the item.
            if (os && !m_itemFolder.IsEmpty() && !os->IsAbsolutePath(target.GetString())) {
                target = m_itemFolder;
                os->AppendPath(target, m_renameTo.GetString(), false);
            }
            status = c->Rename(path.GetString(), target.GetString());
            if (status != kStatusPending)
                OnRenameComplete(0, status);
            break;
        }
        if (m_kind == kSetPermissions) {
            status = c->SetPermissions(path.GetString(), m_permissionsInWork);
            if (status != kStatusPending)
                OnSetPermissionsComplete(0, status, nullptr);
            break;
        }
        return kEngineInvalidArgument;
    }
    return kEngineOperationStarted;
}

// Goes to a step from a completion method, where no caller is left to take a failure, so it
// completes the run itself.
void FileOperation::GoTo(int32_t step)
{
    m_step = step;
    uint32_t result = Step();
    // A request answered at once may have ended the run inside Step; the kind is then idle and
    // there is nothing more to complete.
    if (result != kEngineOperationStarted && m_kind != kIdle)
        Complete(result);
}

// Takes items until one has to wait for the connection or the run ends. The Next methods answer
// with kEngineOperationStarted when a request is out or already dealt with, with success when the
// item needed nothing and the next should follow, and with any other status to end the run.
void FileOperation::Continue()
{
    // A connection that answers at once calls back into here; the loop
    // runs each next item instead of recursing once per item.
    if (m_looping) {
        m_again = true;
        return;
    }
    m_looping = true;
    do {
        m_again = false;
        if (m_kind == kIdle)
            break;
        uint32_t status = kEngineInvalidArgument;
        // Paths are the connected site's: connect before taking an item.
        if (!m_cancelling && (m_connection == nullptr || !m_connection->IsConnected())) {
            status = Connect();
            if (status == kStatusPending) {
                // Tells OnConnectComplete to come back to this loop: no item has been taken yet,
                // so there is no step to run.
                m_connectForLoop = true;
                break;
            }
            if (status != kStatusSuccess) {
                Complete(status);
                break;
            }
        }
        // Tested before each item, so a cancelled run takes no further one. The check above skips
        // connecting as well, as a connection would serve no purpose.
        if (m_cancelling)
            status = kEngineCancelled;
        else if (m_kind == kDelete)
            status = NextDelete();
        else if (m_kind == kRename)
            status = NextRename();
        else if (m_kind == kSetPermissions)
            status = NextPermissions();
        else if (m_kind == kList)
            status = NextList();
        else if (m_kind == kResolveLinks)
            status = NextResolve();
        if (status == kStatusSuccess)
            m_again = true;
        else if (status != kEngineOperationStarted && m_kind != kIdle)
            Complete(status);
    } while (m_again && m_kind != kIdle);
    m_looping = false;
}

// Adds a level for the folder's contents and reads them into it. From here on m_depth names the
// new level, so the entries are taken before the rest of the level above.
uint32_t FileOperation::EnterFolder(FileAttributes* folder, const VString& path)
{
    int level = 0;
    uint32_t status = m_walk.AddLevel(folder, path.GetString(), &level);
    if (status != kStatusSuccess)
        return status;
    m_depth = level;
    m_itemFolder.Empty();
    m_itemName = path;
    m_step = kStepReadFolder;
    return Step();
}

// Works from the inside out, since a folder has to be empty before it is removed. For "/d" holding
// "f", "/d" is entered as level 1, "/d/f" is deleted, level 1 runs out and is dropped, "/d" is
// removed, and level 0 running out ends the run with kEngineNoMoreEntries.
uint32_t FileOperation::NextDelete()
{
    IOperatingSystem* os = Os();
    if (os == nullptr)
        return kEngineFailure;
    VUnknownPointer<FileAttributes> entry;
    bool takenBefore = false;
    int index = 0;
    if (m_walk.NextEntry(m_depth, &entry, &takenBefore, &index) != kStatusSuccess) {
        if (m_depth == 0)
            return kEngineNoMoreEntries;
        // Everything in the folder is gone: remove the folder itself.
        const VString* path = m_walk.GetLevelPath(m_depth);
        m_itemFolder.Empty();
        // The path has to be copied before RemoveLevel drops the level it belongs to.
        m_itemName = path ? *path : VString();
        m_walk.RemoveLevel(m_depth);
        --m_depth;
        m_step = kStepRemoveFolder;
        return Step();
    }
    m_walk.SetEntryState(m_depth, index, kEntryDone);
    m_inWork = entry;
    VString full;
    if (!os->GetFullPath(entry, full))
        return kEngineFailure;
    // An item given by name alone carries no type; it may be a pattern, a folder or a file, which
    // is settled below.
    bool untyped = (entry->GetAttributeBits() & (FileAttributes::kFolder | FileAttributes::kRegularFile |
                                                 FileAttributes::kLink | FileAttributes::kSpecial)) == 0;
    if (untyped && ContainsWildcard(entry->GetName())) {
        if (m_depth == 0)
            return ExpandPattern(entry);
        // Below level 0 the name came from a listing, so a "*" in it is a literal character. The
        // entry is neither expanded nor probed but deleted under exactly that name.
        untyped = false;
    }
    // Only a real folder is entered; a link, even to a folder, is removed
    // as itself so that nothing outside the tree is touched.
    if (entry->IsDirectory() && !entry->IsLink()) {
        // Entering "." or ".." would walk the same folder again or leave the tree; success makes
        // the loop go on to the next entry.
        if (entry->IsDotEntry())
            return kStatusSuccess;
        return EnterFolder(entry, full);
    }
    if (untyped && !entry->IsDotEntry())
        return ProbeFolder(entry, full);
    m_itemFolder.Empty();
    m_itemName = full;
    m_step = kStepDeleteFile;
    return Step();
}

// Finds out whether an untyped item is a folder by trying to change into it; ProbeDone takes the
// answer.
uint32_t FileOperation::ProbeFolder(FileAttributes* entry, const VString& path)
{
    (void)entry;
    m_probing = true;
    m_itemFolder.Empty();
    m_itemName = path;
    m_step = kStepChangeInto;
    return Step();
}

void FileOperation::ProbeDone(uint32_t status)
{
    m_probing = false;
    VUnknownPointer<FileAttributes> entry = m_inWork;
    // Copied first, because EnterFolder overwrites the item fields.
    VString path = m_itemName;
    if (status == kStatusSuccess && entry) {
        // A folder after all: its contents go first.
        entry->ChangeAttributeBits(0, FileAttributes::kFolder);
        uint32_t result = EnterFolder(entry, path);
        if (result != kEngineOperationStarted && m_kind != kIdle) {
            // There is no loop above to act on the result when the answer came late, so success
            // and failure are handled here as Continue would do it.
            if (result == kStatusSuccess)
                Continue();
            else
                Complete(result);
        }
        return;
    }
    // A refusal of any sort means treating the item as a file; if it is something else, the delete
    // request itself reports why it fails.
    m_itemFolder.Empty();
    m_itemName = path;
    GoTo(kStepDeleteFile);
}

uint32_t FileOperation::ExpandPattern(FileAttributes* pattern)
{
    m_pattern = pattern->GetName();
    m_patternRead = true;
    m_patternMatches = 0;
    m_itemFolder.Empty();
    m_itemName = pattern->GetParentPath();
    m_step = kStepReadFolder;
    return Step();
}

// Marks the item done as soon as it is taken and keeps it in m_inWork for the completion. Used by
// the kinds that stay on level 0; an empty pointer means there are no more items.
VUnknownPointer<FileAttributes> FileOperation::TakeNextItem()
{
    VUnknownPointer<FileAttributes> entry;
    bool takenBefore = false;
    int index = 0;
    if (m_walk.NextEntry(0, &entry, &takenBefore, &index) != kStatusSuccess)
        return VUnknownPointer<FileAttributes>();
    m_walk.SetEntryState(0, index, kEntryDone);
    m_inWork = entry;
    return entry;
}

uint32_t FileOperation::NextRename()
{
    IOperatingSystem* os = Os();
    VUnknownPointer<FileAttributes> entry = TakeNextItem();
    if (!entry)
        return kEngineNoMoreEntries;
    if (os == nullptr || entry->IsDotEntry() || !(entry->IsFile() || entry->IsDirectory()))
        return kInvalidPath;
    if (!os->SplitEntryPath(entry, m_itemFolder, m_itemName))
        return kInvalidPath;
    if (m_itemFolder.IsEmpty())
        m_itemFolder = m_connectionDirectory;
    if (m_itemName.IsEmpty() || m_newName.IsEmpty())
        return kInvalidPath;
    m_renameTo = m_newName;
    // A folder on a site of system type 2 keeps its ".DIR" suffix.
    if (entry->IsDirectory() && m_session && m_session->GetOperatingSystemType() == 2) {
        VString upper = m_renameTo;
        upper.MakeUpper();
        if (upper.Find(".DIR") < 0)
            m_renameTo += ".DIR";
    }
    m_step = kStepNone;
    return Step();
}

// With bits 0020 and mask 0022, an item at 0755 becomes 0020 | 0755 = 0775. An item already at
// 0775 gives the same value again and is passed over. With m_exact the request is sent in either
// case.
uint32_t FileOperation::NextPermissions()
{
    IOperatingSystem* os = Os();
    for (;;) {
        VUnknownPointer<FileAttributes> entry = TakeNextItem();
        if (!entry)
            return kEngineNoMoreEntries;
        if (os == nullptr || (entry->IsDirectory() && entry->IsDotEntry()))
            return kInvalidPath;
        uint32_t current = entry->GetMode();
        m_permissionsInWork = m_exact ? m_bits : (m_bits & m_mask) | (current & ~m_mask);
        // Nothing is sent for an item that already has the permissions.
        if (!m_exact && m_permissionsInWork == current)
            continue;
        if (!os->SplitEntryPath(entry, m_itemFolder, m_itemName))
            return kInvalidPath;
        if (m_itemFolder.IsEmpty())
            m_itemFolder = m_connectionDirectory;
        m_step = kStepNone;
        return Step();
    }
}

// Picks the way to follow a link: over SFTP the attributes are asked for, elsewhere changing into
// the item shows whether it leads to a folder. Items whose path cannot be split are left as they
// are.
uint32_t FileOperation::NextResolve()
{
    IOperatingSystem* os = Os();
    for (;;) {
        VUnknownPointer<FileAttributes> entry = TakeNextItem();
        if (!entry) {
            // Failed items do not stop the run, so the first error is kept until now. With
            // kResolveMark a failure has already been turned into a mark on the item and is not
            // reported.
            if ((m_flags & kResolveMark) == 0 && m_firstError != 0)
                return m_firstError;
            return kEngineNoMoreEntries;
        }
        if (os == nullptr || !os->SplitEntryPath(entry, m_itemFolder, m_itemName) || m_itemName.IsEmpty())
            continue;
        if (m_itemFolder.IsEmpty())
            m_itemFolder = m_connectionDirectory;
        m_step = m_session && m_session->IsSftp() ? kStepGetAttributes : kStepChangeInto;
        return Step();
    }
}

// Writes the answer into the item and goes on, also after a failure. Without a result entry,
// success means that changing into the item worked, and with kResolveMark the item is marked as a
// folder; a failed one is marked as a regular file.
void FileOperation::ResolveDone(uint32_t status, FileAttributes* result)
{
    FileAttributes* item = m_inWork.Get();
    if (status != kStatusSuccess) {
        if (m_firstError == 0)
            m_firstError = status;
        if (item && (m_flags & kResolveMark) != 0)
            item->ChangeAttributeBits(0, FileAttributes::kRegularFile);
    } else if (item && result) {
        // The item takes what the link leads to but keeps its own place.
        std::string name = item->GetName();
        std::string parent = item->GetParentPath();
        // Read from the result before CopyFrom, and applied after it: a target that is itself
        // still a link is shown as a regular file and not as a folder.
        bool stillLink = result->IsLink();
        item->CopyFrom(*result);
        item->SetName(name.c_str());
        item->SetParentPath(parent.c_str(), -1);
        if (stillLink)
            item->ChangeAttributeBits(FileAttributes::kFolder, FileAttributes::kRegularFile);
    } else if (item && (m_flags & kResolveMark) != 0) {
        item->ChangeAttributeBits(0, FileAttributes::kFolder);
    }
    Continue();
}

// Reports the site's roots to the sink. When the connection knows no roots, or the count is
// 0xFFFFFFFF, the current folder stands in as the single one.
void FileOperation::ListRoots()
{
    IOperatingSystem* os = Os();
    uint32_t count = m_connection ? m_connection->GetRootCount() : 0;
    struct Root {
        VString path;
        uint32_t flags;
    };
    std::vector<Root> roots;
    if (count < 1 || count == 0xFFFFFFFFu) {
        VString here = m_connectionDirectory;
        if (here.IsEmpty() && m_connection)
            here = m_connection->GetCurrentFolder();
        roots.push_back({here, FileAttributes::kRootOther});
    } else {
        for (uint32_t i = 0; i < count; ++i)
            roots.push_back({m_connection->GetRootName(i), m_connection->GetRootFlags(i)});
    }
    for (const Root& root : roots) {
        FileAttributes* made = nullptr;
        if (os)
            os->GetRootEntry(root.path.GetString(), &made);
        VUnknownPointer<FileAttributes> entry(made ? made : new FileAttributes);
        // Where the system makes no entry for the root, a plain folder with the root's path as its
        // name is reported instead.
        if (made == nullptr) {
            entry->SetName(root.path.GetString());
            entry->SetAttributeBits(FileAttributes::kFolder);
        }
        if (root.flags != FileAttributes::kRootOther)
            entry->SetAttributeBits(root.flags);
        if (m_sink)
            m_sink->OnListEntry(entry.Get());
    }
}

// Finds the next folder to read. ReadEntries has already reported what a folder contains, so
// entries below level 0 matter here only as folders to enter in a recursive listing. Links are not
// entered, which keeps a link to a parent from making the walk endless.
uint32_t FileOperation::NextList()
{
    IOperatingSystem* os = Os();
    if (os == nullptr)
        return kEngineFailure;
    for (;;) {
        VUnknownPointer<FileAttributes> entry;
        bool takenBefore = false;
        int index = 0;
        if (m_walk.NextEntry(m_depth, &entry, &takenBefore, &index) != kStatusSuccess) {
            if (m_depth == 0)
                return kEngineNoMoreEntries;
            // The level is used up; the loop goes on with the rest of the level above.
            m_walk.RemoveLevel(m_depth);
            --m_depth;
            continue;
        }
        m_walk.SetEntryState(m_depth, index, kEntryDone);
        bool recurse = (m_flags & kListRecursive) != 0 && entry->IsDirectory() && !entry->IsLink();
        if (m_depth != 0 && !recurse)
            continue;
        m_inWork = entry;
        if (m_depth == 0 && entry->IsTopContainer() && *entry->GetName() == '\0' && *entry->GetParentPath() == '\0') {
            ListRoots();
            continue;
        }
        VString full;
        if (!os->GetFullPath(entry, full))
            return kEngineFailure;
        return EnterFolder(entry, full);
    }
}

// Takes entries from the connection until it has none ready. On pending it simply returns, and
// OnDirectoryEntries calls it again with the entries so far kept in the walk.
void FileOperation::ReadEntries()
{
    for (;;) {
        FileAttributes* raw = nullptr;
        uint32_t status = m_connection->GetNextEntry(&raw);
        VUnknownPointer<FileAttributes> entry(raw);
        // One line that cannot be read does not spoil the listing; the next entry is tried.
        if (status == kEngineBadListingEntry)
            continue;
        if (status == kStatusPending)
            return;
        if (status == kEngineNoMoreEntries) {
            // The listing has to be cleared before the connection gets its next request, so the
            // run goes on from OnClearListingComplete.
            status = m_connection->ClearListing();
            if (status != kStatusPending)
                OnClearListingComplete(0, status);
            return;
        }
        if (status != kStatusSuccess || !entry) {
            Complete(kEngineFailure);
            return;
        }
        // The folder itself and its parent would send a recursive delete or listing round in
        // circles.
        if (entry->IsContainer() && entry->IsDotEntry())
            continue;
        // The parent path is changed below, and the connection's own entry should not change with
        // it.
        VUnknownPointer<FileAttributes> copy(static_cast<FileAttributes*>(entry->Clone()));
        if (m_patternRead) {
            // A pattern's matches are deleted like selected items.
            IOperatingSystem* os = Os();
            bool caseSensitive = os == nullptr || os->IsCaseSensitive();
            if (!MatchFileNameWildcard(m_pattern.GetString(), entry->GetName(), caseSensitive))
                continue;
            // During a pattern read m_itemName still holds the folder being read, as ExpandPattern
            // set it.
            copy->SetParentPath(m_itemName.GetString(), -1);
            m_walk.AddEntry(0, copy.Get(), nullptr);
            ++m_patternMatches;
            continue;
        }
        const VString* folder = m_walk.GetLevelPath(m_depth);
        if (folder)
            copy->SetParentPath(folder->GetString(), -1);
        if (m_kind == kList && m_sink)
            m_sink->OnListEntry(copy.Get());
        m_walk.AddEntry(m_depth, copy.Get(), nullptr);
    }
}

// Goes on once a folder is read and its listing cleared. The status is success or kNoSuchPath, as
// OnClearListingComplete ends the run for others.
void FileOperation::AfterListing(uint32_t status)
{
    if (m_patternRead && m_patternMatches == 0) {
        m_patternRead = false;
        VReportMessageParams nothing(kEngineNothingMatched);
        VString pattern = m_itemName;
        if (IOperatingSystem* os = Os())
            os->AppendPath(pattern, m_pattern.GetString(), false);
        nothing.AddArgument(pattern.GetString());
        LogLine(nothing.GetOneLineTextTrimmed(), kLogTextEngine);
        // The full pattern becomes the item path, so the failure line written by Complete names
        // what was asked for and not just its folder.
        m_itemName = pattern;
        Complete(kNoSuchPath);
        return;
    }
    m_patternRead = false;
    if (m_kind == kList) {
        m_itemFolder.Empty();
        const VString* folder = m_walk.GetLevelPath(m_depth);
        m_itemName = folder ? *folder : VString();
        // A file lists as nothing, or is refused, on some protocols; a
        // missing folder too, on some servers.
        if (m_depth == 1 && (status == kNoSuchPath || m_walk.GetEntryCount(m_depth) == 0)) {
            m_checkingItem = true;
            GoTo(kStepGetAttributes);
            return;
        }
        LogResult(status == kStatusSuccess);
        // A listed item's own level is done once read unless recursing.
        if ((m_flags & kListRecursive) == 0) {
            // Dropping the level brings the walk back to level 0 and the next requested item; in a
            // recursive listing it stays, so that NextList can find the folders in it.
            m_walk.RemoveLevel(m_depth);
            --m_depth;
        }
    }
    Continue();
}

// Decides what an empty or missing listing meant. A folder found was just empty and adds no entry,
// anything else is reported as the one entry of its own listing, and an item that cannot be found
// ends the run.
void FileOperation::CheckListedItem(FileAttributes* found, uint32_t status)
{
    m_checkingItem = false;
    if (status != kStatusSuccess || found == nullptr) {
        Complete(status == kStatusSuccess ? kNoSuchPath : status);
        return;
    }
    if (!found->IsDirectory()) {
        VUnknownPointer<FileAttributes> listed(m_walk.GetLevelItem(m_depth));
        VUnknownPointer<FileAttributes> entry(static_cast<FileAttributes*>(found->Clone()));
        if (listed) {
            // The answer may name the item differently, so the name and parent path are those of
            // the requested item.
            entry->SetName(listed->GetName());
            entry->SetParentPath(listed->GetParentPath(), -1);
        }
        // As the protocols' own listing lines show it.
        VString permissions;
        if (entry->GetMode() != 0)
            FormatUnixPermissions(entry->GetMode(), &permissions);
        uint64_t size = entry->GetSize();
        VString line = FormatListingEntryForLog(entry->GetName(), entry->GetAttributeBits(),
                                                permissions.IsEmpty() ? nullptr : permissions.GetString(), &size,
                                                entry->GetModificationTime());
        LogLine(line.GetString(), kLogTextReceived);
        if (m_sink)
            m_sink->OnListEntry(entry.Get());
    }
    LogResult(true);
    m_walk.RemoveLevel(m_depth);
    --m_depth;
    Continue();
}

// Common end of a rename, delete or permissions request. The first failure ends the whole run and
// leaves the remaining items untouched, unlike link resolving, which goes on.
void FileOperation::ItemDone(uint32_t status)
{
    if (m_kind == kIdle)
        return;
    if (status != kStatusSuccess) {
        Complete(status);
        return;
    }
    LogResult(true);
    Continue();
}

// Writes the result line for the item that ItemPath names at this moment, so it has to be called
// before the next item is taken. Kinds without a slot, which are resolving and creating, write
// none.
void FileOperation::LogResult(bool success)
{
    int slot = -1;
    if (m_kind == kRename)
        slot = 0;
    else if (m_kind == kDelete)
        slot = 1;
    else if (m_kind == kSetPermissions)
        slot = 2;
    else if (m_kind == kList)
        slot = 3;
    if (slot < 0)
        return;
    VReportMessageParams line(success ? kResultMessages[slot].success : kResultMessages[slot].failure);
    line.AddArgument(ItemPath().GetString());
    LogLine(line.GetOneLineTextTrimmed(), kLogTextEngine);
}

// Sends one line to the sink under this operation's id. KeepsLogLevel is also the check for a
// missing sink, so m_sink can be used after it.
void FileOperation::LogLine(const char* text, uint32_t kind)
{
    if (!KeepsLogLevel(0, 1))
        return;
    VString line = VString("Operation(") + FormatSessionIdText(m_id) + "): " + (text ? text : "");
    LogTextItem item;
    item.Set(line.GetString(), uint32_t(line.GetLength()), kind, 1);
    m_sink->OnLog(0, uint32_t(GetTraceLevel(m_session)), &item, 1, m_session ? m_session->GetId() : 0);
}

// The single end of a run; later calls find the kind idle and return, so the sink is told once. A
// run over items that went through ends with kEngineNoMoreEntries, not with success, and the sink
// receives that status.
void FileOperation::Complete(uint32_t status)
{
    if (m_kind == kIdle)
        return;
    if (m_helper)
        m_helper->StopCancelWatch();
    if (status == kStatusSuccess || status == kEngineCancelled || status == kEngineNoMoreEntries) {
        // An end that is no error must not leave an older text behind. The next two codes can be
        // set by this class without a failed request, so their text comes from the code and not
        // from the connection.
        m_errorText.Empty();
    } else if (status == kExists || status == kInvalidPath) {
        GetResultCodeText(status, m_errorText);
    } else if (m_connection) {
        m_connection->GetLastErrorText(m_errorText);
    } else {
        GetResultCodeText(status, m_errorText);
    }
    if (m_kind == kCreateDirectory && !m_errorText.IsEmpty() && !m_folderStack.empty()) {
        // The folder that failed may be a parent: the reason names it.
        const std::string& failed = m_folderStack.back().path;
        // If creating "/a/b" fails with "Access denied", the text becomes "/a/b: Access denied". A
        // text that already names the folder is kept.
        if (std::string(m_errorText.GetString()).find(failed) == std::string::npos)
            m_errorText = VString(failed.c_str()) + ": " + m_errorText;
    }
    // kEngineNoMoreEntries belongs to the run and not to an item, and the items have had their own
    // lines. This has to come before the kind is cleared, as LogResult reads it.
    if (status != kEngineNoMoreEntries)
        LogResult(status == kStatusSuccess);
    // The run is fully put away before the sink hears of it: Begin accepts a new run only when the
    // kind is idle, and the sink may start one inside its callback.
    int32_t kind = m_kind;
    m_kind = kIdle;
    m_step = kStepNone;
    // The sink stays attached for the next run.
    IFileOperationSink* sink = m_sink;
    FileOperationItems items;
    // Moved to a local list, because a run started in the callback clears m_items while the sink
    // may still be reading them.
    items.swap(m_items);
    m_walk.Clear();
    m_inWork.Reset();
    ReturnConnection();
    if (sink == nullptr)
        return;
    switch (kind) {
    case kRename:
        sink->OnRenameComplete(status);
        break;
    case kDelete:
        sink->OnDeleteComplete(status);
        break;
    case kSetPermissions:
        sink->OnSetPermissionsComplete(status);
        break;
    case kResolveLinks:
        sink->OnResolveLinkComplete(status, m_connectionDirectory.GetString(), items);
        break;
    case kCreateDirectory:
        sink->OnCreateDirectoryComplete(status);
        break;
    case kCreateFile:
        sink->OnCreateFileComplete(status);
        break;
    case kList:
        sink->OnListComplete(status);
        break;
    default:
        break;
    }
}

// Continues after a pending connect: at the loop if no item had been taken, otherwise with the
// step that was waiting. An answer for a run that has ended in the meantime is ignored.
void FileOperation::OnConnectComplete(uint32_t, uint32_t status)
{
    if (m_kind == kIdle || status == kStatusPending)
        return;
    if (status != kStatusSuccess) {
        Complete(status);
        return;
    }
    if (m_connectForLoop) {
        m_connectForLoop = false;
        Continue();
        return;
    }
    uint32_t result = RunStep();
    if (result != kEngineOperationStarted)
        Complete(result);
}

void FileOperation::OnConnectionLost(uint32_t, uint32_t reason)
{
    m_connectionDirectory.Empty();
    // A loss without a reason still has to end the run as a failure, so success is replaced.
    Complete(reason != kStatusSuccess ? reason : kEngineFailure);
}

// Success needs nothing here, as the entries are announced through OnDirectoryEntries. A missing
// folder is passed on as a finished, empty listing, so AfterListing can decide what it means for
// the kind.
void FileOperation::OnReadDirectoryComplete(uint32_t, uint32_t status)
{
    if (m_kind == kIdle)
        return;
    if (status == kNoSuchPath) {
        OnClearListingComplete(0, kNoSuchPath);
        return;
    }
    if (status != kStatusSuccess)
        Complete(status);
}

void FileOperation::OnDirectoryEntries(uint32_t, uint32_t status)
{
    if (m_kind == kIdle)
        return;
    if (status != kStatusSuccess) {
        m_connection->ClearListing();
        Complete(status);
        return;
    }
    ReadEntries();
}

void FileOperation::OnClearListingComplete(uint32_t, uint32_t status)
{
    if (m_kind == kIdle)
        return;
    if (status != kStatusSuccess && status != kNoSuchPath) {
        Complete(status);
        return;
    }
    AfterListing(status);
}

// Works through the stack of folders. With kCreateParents and just "/a" present, "/a/b/c" fails
// with kNoSuchPath and "/a/b" is pushed; once that is made it is popped, "/a/b/c" is marked
// parentReady and tried again. Popping the last folder leads to the attributes step.
void FileOperation::CreateFolderDone(uint32_t status)
{
    if (status == kStatusSuccess || status == kExists) {
        // A stack of one means the requested folder itself. That a parent exists already is no
        // obstacle, but for the requested folder it is the result of the run.
        if (m_folderStack.size() == 1 && status == kExists)
            m_requestedFolderExisted = true;
        m_folderStack.pop_back();
        if (!m_folderStack.empty())
            m_folderStack.back().parentReady = true;
        if (m_folderStack.empty()) {
            if (m_requestedFolderExisted) {
                Complete(kExists);
                return;
            }
            m_step = kStepApplyAttributes;
        } else {
            m_step = kStepCreateFolder;
        }
    } else if (status == kNoSuchPath && (m_flags & kCreateParents) != 0 && m_step == kStepCreateFolder &&
               !m_folderStack.back().parentReady) {
        VString parent, name;
        IOperatingSystem* os = Os();
        const char* failed = m_folderStack.back().path.c_str();
        // Stops at the top of the path, where there is no parent left or the split gives back the
        // same path.
        if (os == nullptr || !os->SplitPath(failed, parent, name) || parent.IsEmpty() || parent == failed) {
            Complete(status);
            return;
        }
        m_folderStack.push_back({parent.GetString(), false});
    } else if (status == kParentMissing && m_step == kStepCreateFolder) {
        // Changing into the folder settles whether it is there after all. The step is different
        // now, so a failure of that attempt ends the run instead of coming back here.
        m_step = kStepChangeInto;
    } else {
        Complete(status);
        return;
    }
    GoTo(m_step);
}

void FileOperation::OnCreateDirectoryComplete(uint32_t, uint32_t status)
{
    if (m_kind == kCreateDirectory)
        CreateFolderDone(status);
}

// Means something different for each kind: a delete learns whether its item is a folder, a folder
// creation learns that the folder exists, and link resolving learns where the link leads.
void FileOperation::OnChangeDirectoryComplete(uint32_t, uint32_t status)
{
    if (m_kind == kDelete && m_probing) {
        ProbeDone(status);
    } else if (m_kind == kCreateDirectory) {
        CreateFolderDone(status == kStatusSuccess ? kExists : status);
    } else if (m_kind == kResolveLinks) {
        // Changing into it worked: the link leads to a folder.
        m_connectionDirectory.Empty();
        ResolveDone(status, nullptr);
    }
}

void FileOperation::OnRemoveDirectoryComplete(uint32_t, uint32_t status)
{
    ItemDone(status);
}

void FileOperation::OnDeleteFileComplete(uint32_t, uint32_t status)
{
    ItemDone(status);
}

void FileOperation::OnRenameComplete(uint32_t, uint32_t status)
{
    ItemDone(status);
}

void FileOperation::OnSetPermissionsComplete(uint32_t, uint32_t status, const VStringArray*)
{
    if (m_kind != kSetPermissions) {
        Complete(kEngineFailure);
        return;
    }
    ItemDone(status);
}

void FileOperation::OnGetAttributesComplete(uint32_t, uint32_t status, FileAttributes* entry)
{
    if (m_kind == kList && m_checkingItem) {
        CheckListedItem(entry, status);
        return;
    }
    if (m_kind == kResolveLinks) {
        ResolveDone(status, entry);
        return;
    }
    if (m_kind != kCreateFile)
        return;
    if (status == kStatusSuccess) {
        // The file exists: it is left untouched.
        Complete(kExists);
        return;
    }
    // Only a clear "no such path" lets the creation go on. After any other error the file might
    // exist, and opening it for creation could destroy it.
    if (status != kNoSuchPath) {
        Complete(status);
        return;
    }
    GoTo(kStepOpenFile);
}

// Moves a file creation on by one step, or ends it at the first failure. Answers that arrive for
// another kind or after the run are dropped.
void FileOperation::CreateFileStepDone(uint32_t status, int32_t next)
{
    if (m_kind != kCreateFile)
        return;
    if (status != kStatusSuccess)
        Complete(status);
    else
        GoTo(next);
}

void FileOperation::OnOpenFileComplete(uint32_t, uint32_t status)
{
    CreateFileStepDone(status, kStepCloseFile);
}

void FileOperation::OnCloseFileComplete(uint32_t, uint32_t status)
{
    CreateFileStepDone(status, kStepApplyAttributes);
}

void FileOperation::OnSetAttributesComplete(uint32_t, uint32_t status)
{
    // By now the file or folder has been made, so a failure here gets a status of its own instead
    // of looking like a failed creation.
    Complete(status == kStatusSuccess ? kStatusSuccess : kEngineAttributesPartlySet);
}

void FileOperation::OnLogText(uint32_t, const LogTextItem* items, unsigned int count)
{
    for (unsigned int i = 0; i < count; ++i) {
        // The item gives its text with a length, and LogLine wants a terminated string, hence the
        // copy.
        std::string text(items[i].text ? items[i].text : "", items[i].length);
        LogLine(text.c_str(), items[i].kind);
    }
}

bool FileOperation::KeepsLogLevel(uint32_t, uint32_t)
{
    // Every line passes on at level 1, whatever level it came with.
    return m_sink != nullptr && IsLogLineKept(1, uint32_t(GetTraceLevel(m_session)));
}

void FileOperation::OnStatusMessage(uint32_t, VReportMessageParams* message)
{
    if (m_sink)
        m_sink->OnStatus(0, message);
}
