// One rename, delete (folders recursively), change of permissions, folder
// or file creation, or listing on the items of one site session. Every step
// is one call on the session's connection; the operation is that call's
// sink, logs one line per item and reports one result to its owner.
// Links are never followed: a link is deleted, not what it leads to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/connection/connection.h"
#include "engine/records/directory_list.h"

class FileOperationHelper;
class Session;

typedef std::vector<VUnknownPointer<FileAttributes>> FileOperationItems;

// The owner's side. A connection that answers at once may drive a whole run
// inside the starting call, so the owner may hear the result first.
class IFileOperationSink {
public:
    virtual void OnDeleteComplete(uint32_t status) = 0;
    virtual void OnRenameComplete(uint32_t status) = 0;
    virtual void OnSetPermissionsComplete(uint32_t status) = 0;
    // The items now carry what their links lead to; `path` is the folder
    // the run started in.
    virtual void OnResolveLinkComplete(uint32_t status, const char* path, const FileOperationItems& items) = 0;
    virtual void OnCreateDirectoryComplete(uint32_t status) = 0;
    virtual void OnCreateFileComplete(uint32_t status) = 0;
    virtual void OnListEntry(FileAttributes* entry) = 0;
    virtual void OnListComplete(uint32_t status) = 0;
    virtual void OnLog(uint32_t cookie, uint32_t traceLevel, const LogTextItem* items, unsigned int count,
                       uint32_t sessionId) = 0;
    virtual void OnStatus(uint32_t cookie, VReportMessageParams* message) = 0;

protected:
    ~IFileOperationSink() {}
};

class FileOperation : public ConnectOnlyConnectionSink {
public:
    enum Kind : int32_t {
        kIdle = 0,
        kRename = 1,
        kDelete = 2,
        kSetPermissions = 3,
        kResolveLinks = 4,
        kCreateDirectory = 5,
        kCreateFile = 6,
        kList = 7,
    };
    // List: recurse into sub-folders. Create folder: make missing parents.
    static const uint32_t kListRecursive = 0x1;
    static const uint32_t kCreateParents = 0x4;
    // Resolve links: mark every result and report success.
    static const uint32_t kResolveMark = 0x2;
    // A cancelled call that has not answered after this is abandoned.
    static const int64_t kCancelGraceSeconds = 2;
    static const unsigned int kCancelWatchMs = 500;

    // Takes a reference on both (connection may be null: one is opened).
    FileOperation(Session* session, Connection* connection);
    virtual ~FileOperation();
    FileOperation(const FileOperation&) = delete;
    FileOperation& operator=(const FileOperation&) = delete;

    // 12 when the helper cannot be made. The sink hears every run until
    // Close or the next Attach.
    uint32_t Attach(IFileOperationSink* sink);
    void SetCurrentDirectory(const char* path);
    void GetErrorText(VString& out) const { out = m_errorText; }
    uint32_t GetId() const { return m_id; }

    // Each answers 0xE0000001 while another run is active, 12 without an
    // attached sink, 0xE0000017 when started (the result comes through the
    // sink), else the final result.
    uint32_t Rename(const FileOperationItems& items, const char* newName);
    uint32_t Delete(const FileOperationItems& items);
    uint32_t SetPermissions(const FileOperationItems& items, uint32_t bits, uint32_t mask, bool exact);
    uint32_t CreateDirectory(const char* parent, const char* name, const char* attributes, uint32_t flags);
    uint32_t CreateFile(const char* folder, const char* name, const char* attributes);
    uint32_t List(const FileOperationItems& items, uint32_t flags);
    // Finds out what each link leads to (a folder or not).
    uint32_t ResolveLinks(const FileOperationItems& items, uint32_t flags);
    // The first call starts the cancel watch; later ones do nothing.
    uint32_t Cancel();
    // Clears the sink and closes the connection.
    void Close();

    // The cancel watch's tick.
    void CheckCancelTimeout();

    // IConnectionSink.
    void OnConnectComplete(uint32_t cookie, uint32_t status) override;
    void OnConnectionLost(uint32_t cookie, uint32_t reason) override;
    void OnReadDirectoryComplete(uint32_t cookie, uint32_t status) override;
    void OnDirectoryEntries(uint32_t cookie, uint32_t status) override;
    void OnClearListingComplete(uint32_t cookie, uint32_t status) override;
    void OnCreateDirectoryComplete(uint32_t cookie, uint32_t status) override;
    void OnChangeDirectoryComplete(uint32_t cookie, uint32_t status) override;
    void OnRemoveDirectoryComplete(uint32_t cookie, uint32_t status) override;
    void OnOpenFileComplete(uint32_t cookie, uint32_t status) override;
    void OnCloseFileComplete(uint32_t cookie, uint32_t status) override;
    void OnDeleteFileComplete(uint32_t cookie, uint32_t status) override;
    void OnRenameComplete(uint32_t cookie, uint32_t status) override;
    void OnGetAttributesComplete(uint32_t cookie, uint32_t status, FileAttributes* entry) override;
    void OnSetAttributesComplete(uint32_t cookie, uint32_t status) override;
    void OnSetPermissionsComplete(uint32_t cookie, uint32_t status, const VStringArray* reply) override;
    void OnLogText(uint32_t cookie, const LogTextItem* items, unsigned int count) override;
    bool KeepsLogLevel(uint32_t cookie, uint32_t level) override;
    void OnStatusMessage(uint32_t cookie, VReportMessageParams* message) override;

protected:
    // Seconds; the cancel watch's clock.
    virtual int64_t Now() const;

private:
    enum Step : int32_t {
        kStepNone = -1,
        kStepDeleteFile = 0,
        kStepCreateFolder = 1,
        kStepOpenFile = 2,
        kStepCloseFile = 3,
        kStepRemoveFolder = 4,
        kStepReadFolder = 7,
        kStepChangeInto = 8,
        kStepGetAttributes = 10,
        kStepApplyAttributes = 11,
    };

    uint32_t Begin(int32_t kind, const FileOperationItems* items);
    // The connection the run works on: the one held, else a pooled one.
    void TakeConnection();
    uint32_t Connect();
    // Opens the connection when needed, then runs the step.
    uint32_t Step();
    uint32_t RunStep();
    // Runs the step; a result that is not pending ends the run.
    void GoTo(int32_t step);
    // The kind's next-item loop; ends the run unless a call is pending.
    void Continue();
    uint32_t NextDelete();
    // The next top-level item, marked done and kept as the one in work;
    // null when none is left.
    VUnknownPointer<FileAttributes> TakeNextItem();
    uint32_t NextRename();
    uint32_t NextPermissions();
    uint32_t NextList();
    uint32_t NextResolve();
    void ResolveDone(uint32_t status, FileAttributes* result);
    // Starts reading the folder into a new level below the current one.
    uint32_t EnterFolder(FileAttributes* folder, const VString& path);
    // An entry without type information: change into it to learn whether
    // it is a folder; a failure deletes it as a file.
    uint32_t ProbeFolder(FileAttributes* entry, const VString& path);
    void ProbeDone(uint32_t status);
    // A level-0 name pattern: its folder's matching entries join level 0.
    uint32_t ExpandPattern(FileAttributes* pattern);
    // The site's roots (an empty item list), reported as entries.
    void ListRoots();
    void ReadEntries();
    void AfterListing(uint32_t status);
    // A selected item whose listing was empty or refused: its attributes
    // tell a file (listed as its one entry) and an empty folder from one
    // that is not there.
    void CheckListedItem(FileAttributes* found, uint32_t status);
    void CreateFolderDone(uint32_t status);
    void CreateFileStepDone(uint32_t status, int32_t next);
    // Ends with the status unless it is a success, else goes on.
    void ItemDone(uint32_t status);
    void LogResult(bool success);
    void LogLine(const char* text, uint32_t kind);
    void Complete(uint32_t status);
    // Back to the session's pool, detached from this operation.
    void ReturnConnection();
    IOperatingSystem* Os();
    VString ItemPath() const;

    uint32_t m_id;
    VUnknownPointer<Session> m_session;
    VUnknownPointer<Connection> m_connection;   // null until opened or pooled
    IFileOperationSink* m_sink;
    int32_t m_kind;
    int32_t m_step;
    FileOperationDirectoryList m_walk;
    FileOperationItems m_items;
    VString m_itemFolder;
    VString m_itemName;
    VString m_connectionDirectory;
    int m_depth;
    VUnknownPointer<FileAttributes> m_inWork;
    VString m_newName;
    uint32_t m_bits;
    uint32_t m_mask;
    uint32_t m_permissionsInWork;
    bool m_exact;
    VString m_attributesText;
    uint32_t m_flags;
    uint32_t m_firstError;
    bool m_cancelling;
    int64_t m_cancelTime;
    // A folder still to make, the requested one first; once its parent is
    // made or found, a second "no such path" is its own failure.
    struct PendingFolder {
        std::string path;
        bool parentReady;
    };
    std::vector<PendingFolder> m_folderStack;
    bool m_requestedFolderExisted;
    bool m_connectForLoop;   // the pending connect resumes the item loop
    bool m_probing;          // changing into an untyped entry to delete
    bool m_patternRead;      // reading a pattern's folder into level 0
    bool m_checkingItem;     // asking a listed item's attributes
    int m_patternMatches;    // entries a pattern's folder gave level 0
    VString m_pattern;
    VString m_renameTo;   // the new name of the item in work
    bool m_looping;   // inside Continue's loop
    bool m_again;     // an item ended at once: the loop takes the next
    VString m_errorText;
    VUnknownPointer<FileOperationHelper> m_helper;
};
