// The model behind one session window: one session of the session cache,
// the folder cache of its server, the folder the user is in, and the one
// step (change folder, ask the current folder, list, keep-alive) that may
// run at a time. A connection is taken from the session's pool only while a
// step runs and given back when it ends, so the queue and a second window of
// the same session can use it meanwhile. Views hear of every change through
// the update hints.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/connection/connection.h"
#include "engine/session/session.h"
#include "portage/documents/explorer_document.h"
#include "portage/documents/file_system_cache.h"
#include "portage/documents/file_system_document.h"

class QMimeData;
class QPoint;
class RemoteEditing;
class RemoteFileCommands;
class VFileTypeDefinition;
struct ParsedDropData;
struct WatchedEditor;

class RemoteDocument : public FileSystemDocument, public ExplorerDocument, public ConnectOnlyConnectionSink {
    Q_OBJECT

public:
    RemoteDocument* AsRemoteDocument() override { return this; }
    // Values of the running step.
    enum Step : int32_t {
        kStepIdle = 0,
        kStepRename = 1,
        kStepDelete = 2,
        kStepSetProperties = 3,
        kStepResolveLink = 4,
        kStepStartFolder = 5,
        kStepCurrentFolder = 6,
        kStepList = 7,
        kStepChangeFolder = 8,
        kStepParentFolder = 9,
        kStepMakeDirectory = 10,
        kStepCreateFile = 11,
        kStepKeepAlive = 12,
        kStepRawCommand = 13,
        kStepProperties = 14,
        kStepSubstituteUser = 15,
        kStepEndSubstituteUser = 16,
    };
    // Seconds of quiet before a keep-alive goes out.
    static const int64_t kKeepAliveIdleSeconds = 60;

    // Adds a session for the configuration to the session cache; without
    // one the window never connects.
    // `app` hears the log lines and plays the sounds; none in a test.
    RemoteDocument(QObject* parent, DocumentTemplate* owner, SessionConfig* config, GuiAppBase* app = nullptr);
    ~RemoteDocument() override;

    // The template's side.
    bool OnNewDocument() override;
    bool CanCloseFrame() override;
    void OnCloseDocument() override;

    // "Remote ListView State".
    VProfileListViewState* GetListViewState() override;
    // The log buffer's size to the log pane, the buffer sizes and data
    // connection type to a held connection, a redisplay for the list's
    // number and time options.
    void OnGlobalConfigChanged(GlobalConfig& config) override;

    uint32_t GetSessionId() const override { return m_sessionId; }
    Session* GetSession() const { return m_session.Get(); }
    VString GetSessionName() const override;
    VString GetHostName() const override;
    VString GetSessionPath() const override;
    const VString& GetTitle() const { return m_title; }
    // A title that names the host alone names the port too where another
    // such window has that host on another port, and the user where one
    // has it on this port for another user: tabs to one host tell
    // themselves apart.
    void DistinguishTitle(const std::vector<RemoteDocument*>& others);
    // One question for closing all of `windows`: the one connected window's
    // own question, or "N connections are open" for several; true to go on.
    // An answered Yes spares each window its own question until cleared.
    static bool ConfirmCloseAll(const std::vector<RemoteDocument*>& windows);
    void ClearCloseConfirmed() { m_closeConfirmed = false; }
    FileSystemCache* GetCache() const { return m_cache.get(); }

    // The log lines and the first step; true when the step started or
    // nothing had to start.
    bool OpenSessionWindow(const char* sessionName);
    uint32_t RunPendingStep(bool changeFolderFirst);

    void Reconnect();
    // Reconnect is offered while no connection is up and none is being made.
    bool CanReconnect();
    // Asks before the user's Disconnect of a connected session when
    // "Show Confirm Disconnect Dialog" is on; asks for the window's close too.
    void DisconnectByUser();
    void Disconnect();
    void Stop();
    bool CanStop() const { return !m_stopping && m_operation != kStepIdle; }
    bool IsConnected();
    bool IsConnecting();
    // Called by the idle pass while "Keep Alive" is on.
    void SendKeepAliveIfIdle();
    void AppendLogText(uint32_t level, const LogTextItem* lines, unsigned int count);
    void ShowTransferLogLines(uint32_t level, const LogTextItem* lines, unsigned int count) override
    {
        AppendLogText(level, lines, count);
    }

    // Browsing.
    bool SupportsFolderTree() const override;
    // The transfer queue keeps a session's items together when the session
    // has directory-tree detection switched off.
    bool CanQueueItemsSeparately() const override { return SupportsFolderTree(); }
    bool IsBrowsable() const override { return m_rootsShown && !m_closing; }
    bool GetShowHiddenFiles() const override { return m_showHidden; }
    void SetShowHiddenFiles(bool on) override;
    bool IsItemVisible(const FileAttributes* item) const override;
    // The frame's current folder as the folder item the views got, a
    // reference for the caller; null before the first folder.
    FileAttributes* GetCurrentFolderItem() const;
    const VString& GetCurrentFolder() const { return m_currentFolder; }
    bool ListFolder(TemplateFrame* frame, FileAttributes* folder, FileAttributes* selectItem, int options);
    // Mode bit 1 drops the cached children first.
    bool BrowseFolder(TemplateFrame* frame, FileAttributes* folder, FileAttributes* selectItem, int mode);
    bool ShowFolder(TemplateFrame* frame, FileAttributes* folder) override;
    bool RefreshFolder(TemplateFrame* frame) { return Refresh(frame, 2); }
    // Lists the current folder again; mode 1 from the server, 2 as options.
    bool Refresh(TemplateFrame* frame, int mode);
    // Without a path the dialog asks for one; a cancelled dialog gives 0.
    uint32_t ChangeDirectory(TemplateFrame* frame, FileAttributes* item, const char* path) override;
    // The session's own bookmarks.
    VStringArray GetBookmarkMenuItems() const override;
    bool GoUp(TemplateFrame* frame, FileAttributes* item) override;
    bool BrowseToPath(TemplateFrame* frame, const char* path) override;
    VString GetHomePath(bool* isPath) const override;
    // The cached nodes from a root down to the item; false when one is missing.
    bool GetCachedChildren(const FileAttributes* item, std::vector<FileAttributes*>& list, CacheNode** node);
    FileAttributes* GetParentFolder(const FileAttributes* item) override;
    bool IsSameItem(const FileAttributes* a, const FileAttributes* b) const override;

    // ExplorerDocument: what the session window's list and tree ask
    // (remote_explorer.cpp). The rows and the tree come from the folder
    // cache; nothing here asks the server except a listing.
    void GetItemDisplayData(const FileAttributes* item, ItemDisplay& out) override;
    ListColumnLayout& GetColumnTable() override { return *GetColumns(); }
    bool GetAncestors(const FileAttributes* folder, ItemList& out) override;
    bool GetChildFolders(const FileAttributes* folder, ItemList& out) override;
    bool HasChildren(const FileAttributes*) override { return true; }
    bool IsTreeItem(const FileAttributes* item) const override;
    bool IsDocumentBusy() const override { return IsBusy(); }
    // A tree node opened: its folder listed without becoming the shown one.
    bool RefreshFolder(TemplateFrame* frame, FileAttributes* folder) override;
    void OpenItems(TemplateFrame* frame, const ItemList& items) override;
    bool NavigateToPath(TemplateFrame* frame, const char* path) override;
    void SetFilter(TemplateFrame* frame, const char* pattern) override;
    bool AreNamesCaseSensitive() const override { return m_caseSensitive; }
    void RefreshFrame(TemplateFrame* frame) override { Refresh(frame, 1); }
    void OnIdle() override;
    void Download(TemplateFrame* frame, const ItemList& items) override;
    bool CanOpen(const ItemList& items, bool parentEntry) const override;
    bool CanDownload(const ItemList& items, bool parentEntry) const override;
    // The file commands below; refused while a step runs, and for the
    // server's roots (the tree's top nodes).
    bool CanDelete(const ItemList& items, bool parentEntry) const override
    {
        return m_operation == kStepIdle && !items.empty() && !parentEntry && !HoldsRoot(items);
    }
    bool CanRename(const ItemList& items, bool parentEntry) const override
    {
        return m_operation == kStepIdle && items.size() == 1 && !parentEntry && !HoldsRoot(items);
    }

    // The Tools commands: a raw command line for an FTP server, whose reply
    // is shown, and the change of user on servers that offer one.
    bool CanQuoteCommand() const;
    void QuoteCommand(TemplateFrame* frame);
    // Whether the connection offers a change of user.
    bool CanSubstituteUser();
    // The action's text: to substitute a user, or to end the substitution.
    VString GetSubstituteUserText();
    void SubstituteUser(TemplateFrame* frame);
    // The public-key assistant on the connection's SSH service: while
    // connected over SSH. The assistant's result, 0 when it did not open.
    bool CanRunPublicKeyAssistant();
    int RunPublicKeyAssistant(TemplateFrame* frame);
    // The session's options, with the name and protocols fixed while the
    // session has connections; OK saves them. The dialog's result.
    int EditSessionOptions();

    // File commands on the server, each through a file operation whose end
    // comes back later: 0xE0000012 when started, 0xE0000001 refused (a step
    // runs, or nothing to act on), 0 when a dialog was cancelled.
    uint32_t Rename(TemplateFrame* frame, FileAttributes* item, const char* newName) override;
    uint32_t Delete(TemplateFrame* frame, const ItemList& items) override;
    // The folder named in the dialog, with the global "Directory Permissions".
    uint32_t MakeDirectory(TemplateFrame* frame, FileAttributes* parent) override;
    // An empty file in the frame's current folder.
    uint32_t CreateFile(TemplateFrame* frame, const char* name) override;
    // One item is read from the server first; the dialog's new mode goes
    // to every item.
    void ShowProperties(TemplateFrame* frame, const ItemList& items) override;
    bool CanShowProperties(const ItemList& items, bool parentEntry) const override;
    // Asks the server what a link leads to; a link to a folder is then
    // shown as one. False when nothing was asked.
    bool ResolveLink(TemplateFrame* frame, FileAttributes* link);
    // The clipboard commands and the session's initial folder.
    VString GetItemUrl(const FileAttributes* item) const;
    void CopyUrl(TemplateFrame* frame, FileAttributes* item) override;
    bool CanCopyUrl(const FileAttributes* item) const override { return item != nullptr; }
    void CopyPath(TemplateFrame* frame, FileAttributes* item) override;
    void CopyName(TemplateFrame* frame, FileAttributes* item) override;
    bool CanCopyPath(const FileAttributes* item) const override;
    bool CanCopyName(const FileAttributes* item) const override { return CanCopyPath(item); }
    void SetInitialPath(TemplateFrame* frame, FileAttributes* item) override;
    // The session's bookmarks (remote_explorer.cpp): folder paths of the server.
    void AddBookmark(TemplateFrame* frame, FileAttributes* item) override;
    bool CanAddBookmark(const FileAttributes* item) const override;
    bool CanAddCurrentBookmark() const override;
    void AddCurrentBookmark(TemplateFrame* frame) override;
    bool CanManageBookmarks() const override;
    void ManageBookmarks(TemplateFrame* frame) override;
    bool CanSetInitialPath(const FileAttributes* item) const override;

    // Drags from and drops onto this window. The entries go as a record
    // list only this process reads; the effect of a drag over `target`
    // (null: the shown folder) is 1 copy, 2 move, 0 none; a drop's effect
    // code is 0 copy, 1 move. Every drop ends in one transfer.
    bool FillDragData(const ItemList& items, QMimeData* data) override;
    int GetDropAction(const QMimeData* data, Qt::KeyboardModifiers keys, FileAttributes* target,
                      bool& highlight) override;
    bool Drop(TemplateFrame* frame, const QMimeData* data, FileAttributes* target, int effect) override;
    // The right-button menu first; 0 when the data does not read, 1 when
    // the menu was cancelled, else the drop's answer plus 2.
    int DropWithMenu(TemplateFrame* frame, const QMimeData* data, FileAttributes* target,
                     const QPoint& point) override;
    bool PerformDrop(TemplateFrame* frame, const ParsedDropData& data, FileAttributes* target, int effect,
                     int32_t transferMode);
    // Edit > Cut and Copy put the items on the clipboard; Paste drops
    // them onto `target` (null: the shown folder), moved after a Cut.
    bool CopyToClipboard(const ItemList& items, bool cut) override;
    bool Paste(TemplateFrame* frame, FileAttributes* target) override;
    bool CanPaste() const override;
    bool DropItems(TemplateFrame* frame, const QMimeData* data) override { return Drop(frame, data, nullptr, 0); }

    // Transfers. The availability mask of the transfer types for a
    // direction (0 download, 1 upload): kTypeAutomatic, kTypeAscii, kTypeBinary.
    static const uint32_t kTypeAutomatic = 1;
    static const uint32_t kTypeAscii = 2;
    static const uint32_t kTypeBinary = 8;
    uint32_t GetTransferTypeMask(int direction, bool fromOutside) const;
    VString GetCurrentFolderPath() const override { return m_listedFolder; }
    bool CanDownload(const FileObjectList& selection) const;
    // The selection to the download folder (kind 6).
    bool Download(TemplateFrame* frame, const FileObjectList& items);
    bool DownloadItems(TemplateFrame* frame, const FileObjectList& items) override { return Download(frame, items); }
    // The manual download and upload (kinds 7 and 8) through their dialogs.
    bool DownloadWithDialog(TemplateFrame* frame, const FileObjectList& selection);
    bool UploadWithDialog(TemplateFrame* frame, const FileObjectList& selection);
    bool UploadPath(TemplateFrame* frame, int32_t kind, const FileObjectList& targets, const char* localPath,
                    bool foregroundOnly, int32_t transferType, int32_t existingFileAction);
    // The local pane's selection into the current folder (kind 0).
    bool UploadLocalItems(const FileObjectList& localItems) override;
    bool CanUploadLocalItems() const override { return m_operation == kStepIdle && m_shownFolder && IsBrowsable(); }
    // The end of a drop onto this pane (kind 0): the entries of the source
    // document (null: local files) into a copy of the target folder, moved
    // when asked, in the transfer type of the drop's menu (-1 automatic).
    bool TransferDroppedItems(TemplateFrame* frame, FileSystemDocumentBase* source, const FileObjectList& items,
                              const FileAttributes* targetFolder, bool move, int32_t transferType);
    bool CanRestart();
    bool RestartTransfer();
    void PromptResumeTransfer();

    // A transfer from or to this document ended.
    void OnTransferFinished(const FileObjectList& sourceItems, const TransferCompletion& completion,
                            TemplateFrame* frame, uint32_t status, bool refresh) override;
    void RefreshAfterTransfer(const FileObjectList& sourceItems, const TransferCompletion& completion,
                              TemplateFrame* frame, uint32_t status, bool refresh) override;
    void RemoveMovedItems(const FileObjectList& items, bool refresh) override;

    // A remote file opened through the application's edit cache
    // (remote_edit.cpp): action 2 opens it with its type's program, 3 with
    // a chosen one, 4 saves it. The download lands in a new cache file (or
    // resumes into the partial one) and the editor starts when it ends.
    void OpenWith(TemplateFrame* frame, const ItemList& items) override;
    bool CanOpenWith(const ItemList& items, bool parentEntry) const override;
    void EditRemoteFile(TemplateFrame* frame, FileAttributes* item, int32_t action);
    bool DownloadAndOpen(TemplateFrame* frame, FileAttributes* item, int32_t action, const std::string& cachedCopy,
                         int32_t transferType);
    // The program on the copy, watched; false after its box.
    bool LaunchLocalCopy(TemplateFrame* frame, const VString& program, bool useTypeProgram,
                         const std::string& localCopy, FileAttributes* remote, int32_t transferType);
    // The watch's calls for this window's editors: whether to upload a
    // saved copy (the question of "Remote Edit Upload Action" 0), and the upload.
    virtual bool AskUploadEditedFile(const WatchedEditor& record);
    void UploadEditedFile(WatchedEditor& record);
    // Editors of this window still running.
    int CountRunningEditors() const;

    // Seconds since some epoch; the test's clock in place of the system's.
    using Clock = std::function<int64_t()>;
    void SetClock(Clock clock) { m_clock = std::move(clock); }

    // IConnectionSink; the answers of file commands are not this document's.
    void OnConnectComplete(uint32_t cookie, uint32_t status) override;
    void OnConnectionLost(uint32_t cookie, uint32_t reason) override;
    void OnReadDirectoryComplete(uint32_t cookie, uint32_t status) override;
    void OnDirectoryEntries(uint32_t cookie, uint32_t status) override;
    void OnClearListingComplete(uint32_t cookie, uint32_t status) override;
    void OnChangeDirectoryComplete(uint32_t cookie, uint32_t status) override;
    void OnGetCurrentDirectoryComplete(uint32_t cookie, uint32_t status, const char* path) override;
    void OnGetAttributesComplete(uint32_t cookie, uint32_t status, FileAttributes* entry) override;
    void OnKeepAliveComplete(uint32_t cookie, uint32_t status) override;
    void OnSendCommandComplete(uint32_t cookie, uint32_t status, const VStringArray* reply) override;
    // The end of a change of user.
    void OnMessage(uint32_t cookie, VReportMessageParams* message) override;
    void OnLogText(uint32_t cookie, const LogTextItem* items, unsigned int count) override;
    void OnStatusMessage(uint32_t cookie, VReportMessageParams* message) override;
    void OnConnectionReady(uint32_t cookie, uint32_t state) override;

public slots:
    void OnFileReconnect() { Reconnect(); }
    void OnFileDisconnect() { DisconnectByUser(); }
    void OnFileRestart() { RestartTransfer(); }
    void OnViewStop() { Stop(); }
    void OnToolsQuoteCommand() { QuoteCommand(GetFrame()); }
    void OnToolsSubstituteUser() { SubstituteUser(GetFrame()); }
    void OnToolsRemoteKeys() { RunPublicKeyAssistant(GetFrame()); }
    void OnOptionsSessionOptions() { EditSessionOptions(); }
    void OnFileAddBookmark() { AddCurrentBookmark(GetFrame()); }
    void OnFileManageBookmarks() { ManageBookmarks(GetFrame()); }

protected:
    // Message box types: the warning, critical and question icons with OK
    // or Yes/No (the codes of widgets/dialogs/result_codes.h). Texts show
    // as plain text; the answer is a result code.
    virtual int ShowMessage(const char* text, unsigned type, uint32_t code);
    // The notice that the server's folders could not be told apart; true
    // when the user asks never to detect them for this session again.
    virtual bool ShowHierarchyNotice(const char* sessionName, bool savedSession);
    // The connect and disconnect sounds and the error sound.
    virtual void PlaySound(int kind);
    // The folder browser; false when cancelled.
    virtual bool BrowseForFolder(const char* title, const char* start, VString& chosen);
    // The manual download and upload dialogs: the paths and the type, of
    // the types in mask; false when cancelled.
    virtual bool AskDownload(VString& remotePath, VString& localPath, int32_t& transferType, uint32_t mask);
    virtual bool AskUpload(VString& remotePath, VString& localPath, int32_t& transferType, uint32_t mask);
    // The resume question: choice 0 restarts, 1 keeps the record for later,
    // 2 discards it; askAgain is whether to ask on the next connect.
    virtual void AskResume(const char* host, const char* source, const char* target, int& choice, bool& askAgain);
    // The Tools dialogs: the command line; the user name and the password
    // as secure strings. False when cancelled.
    virtual bool AskQuoteCommand(VString& command);
    virtual bool AskSubstituteUser(VString& user, VString& password);
    // The server's reply to a raw command, shown modally.
    virtual void ShowCommandOutput(const VStringArray* reply);
    // The file commands' dialogs: the delete question, the new folder's
    // name, the properties (the new mode bits and which of them to set).
    // False when cancelled.
    virtual bool AskDelete(const char* folder, const ItemList& items);
    virtual bool AskFolderName(const char* folder, VString& name);
    // Change Directory's dialog on the folder; false when cancelled.
    virtual bool AskChangeDirectory(const char* folder, VString& path);
    virtual bool AskProperties(const ItemList& items, uint32_t& permissions, uint32_t& mask);
    // The remote-edit dialogs: whether to use the cached copy (6 yes, 7 no,
    // else nothing); the open action of a type (null: the no-type dialog);
    // a program, with the transfer type when one is given; the save-as file.
    // False when cancelled.
    virtual int AskUseCachedFile();
    // Manage Bookmarks on the list; false when it was closed without a change.
    virtual bool AskBookmarks(VStringArray& bookmarks, VString& chosen);
    virtual bool AskOpenAction(const VFileTypeDefinition* type, int32_t& action, bool& remember);
    virtual bool AskProgram(VString& program, const char* remoteName, int32_t* transferType, uint32_t mask);
    virtual bool AskSaveAs(const char* remoteName, const char* folder, bool ascii, VString& path, bool& asciiChosen);

private:
    int64_t Now() const;
    void ChooseStartFolder();
    void TakeConnection();
    void ReturnConnection();
    void FinishStep(TemplateFrame* frame, int finishKind, bool complete);
    // "Do you want to close the connection ...?" when connected and the
    // option asks for it; true to go on.
    bool ConfirmDisconnect();
    void CloseSessionConnections();
    void EndStep();
    // Sends a status of a connection request down its completion path.
    template <class Complete>
    uint32_t Pass(uint32_t status, Complete complete);
    uint32_t ChangeTo(const char* path);
    uint32_t AskCurrentFolder();
    void StartListing();
    void ListingEnded(uint32_t status);
    void AddListingItems(TemplateFrame* frame, FileAttributes* folder, CacheNode* node);
    void ReportListingCount(bool reading);
    // The listing's entries the views of `frame` have not heard of, in one
    // batch; with `progress`, the count read so far in the status bar.
    void TellListedEntries(TemplateFrame* frame, bool progress);
    void ShowRoots(TemplateFrame* frame);
    void AddRoot(TemplateFrame* frame, const char* path, uint32_t flags);
    void ReportHierarchyFailure();
    // Lists the folder of the path through the cache, from a root down.
    bool NavigateTo(const char* path);
    // The chain of cache nodes of a folder path, made where missing when
    // `create` is set; null when the path does not parse or a level is missing.
    CacheNode* FindNode(const char* path, bool create);
    // The node an item stands for (by its full path); null when not cached.
    CacheNode* NodeOf(const FileAttributes* item);
    VString FullPath(const FileAttributes* item) const;
    bool IsFolderPath(const char* path) const;
    static bool HoldsRoot(const ItemList& items)
    {
        for (const VUnknownPointer<FileAttributes>& item : items)
            if (!item->IsNotRoot())
                return true;
        return false;
    }
    void SetCurrentFolder(const char* path, bool valid);
    void WarnStepFailure(const char* format, uint32_t status);
    // Why the held connection's last request failed, as it said; else the
    // status's own text.
    VString FailureReason(uint32_t status) const;
    // "Change directory operation failed with 'FOLDER'." and why.
    void ShowChangeFailure(const VString& folder, uint32_t status);
    // The download folder: the session's, the global default, else the
    // local pane's (Download) or the last one chosen (the dialogs).
    VString ChooseDownloadFolder(bool forDownload) const;
    bool SendTransfer(FileSystemDocumentBase* source, const FileObjectList& sourceItems,
                      FileSystemDocumentBase* target, const FileObjectList& targetItems, const TransferOptions& options,
                      bool foregroundOnly);
    // The one selected item, else the current folder; its remote path.
    FileAttributes* DialogItem(const FileObjectList& selection, VString& remotePath);
    void DiscardRestartRecord(bool clearFileName);
    void ReportConnectFailure(uint32_t status);
    // The held connection, else an idle pooled one: its change-of-user
    // capability and its user level.
    bool GetUserCapabilities(uint32_t& capabilities, uint32_t& level);
    // The held connection, else an idle pooled one (`pooled` set), lent for
    // a question; ReturnLent gives a pooled one back.
    Connection* LendConnection(bool& pooled);
    void ReturnLent(Connection* connection, bool pooled);
    // The SSH connection service of that connection, a new reference.
    IUnknown* GetSshService();
    uint32_t RunUserStep();
    friend class RemoteFileCommands;
    RemoteEditing* Editing() const;
    // A local item of a folder and a name (none: the folder itself); a
    // local path split at its last "/".
    static VUnknownPointer<FileAttributes> LocalItem(const char* folder, const char* name, uint32_t bits);
    static void SplitLocalPath(const VString& path, VString& folder, VString& name);
    // The end of a download for kinds 2 and 3: the entry completed, the program started.
    void FinishEditDownload(const FileObjectList& sourceItems, const TransferCompletion& completion,
                            TemplateFrame* frame);
    // An edited copy reached the server: kept no longer at exit for that edit.
    void MarkEditsUploaded(const FileObjectList& remoteItems);
    // The folder a drop onto `target` goes into: a file's or a link's own
    // folder, a folder itself; null when there is none. A new reference.
    FileAttributes* DropFolder(FileAttributes* target);
    RemoteFileCommands* FileCommands();
    // The properties dialog on the items, then the change of mode it asks.
    void AskAndSetProperties(TemplateFrame* frame, const ItemList& items);
    // The cached entry of oldItem takes newItem's attributes (name and
    // place stay); false when it is not cached.
    bool UpdateItemInView(TemplateFrame* frame, const FileAttributes* oldItem, const FileAttributes* newItem);

    GuiAppBase* m_app;
    uint32_t m_sessionId = 0;
    VUnknownPointer<Session> m_session;
    VUnknownPointer<Connection> m_connection;
    std::unique_ptr<FileSystemCache> m_cache;
    CacheNode* m_listingNode = nullptr;
    VUnknownPointer<FileAttributes> m_listingSelectItem;
    VUnknownPointer<FileAttributes> m_listingFolder;
    VUnknownPointer<FileAttributes> m_shownFolder;
    VString m_title;
    bool m_titleIsHost = false;
    VString m_currentFolder;
    bool m_currentFolderValid = false;
    VString m_homeFolder;
    VString m_listedFolder;
    bool m_listedFolderSet = false;
    bool m_rootsShown = false;
    bool m_showHidden = false;
    int32_t m_hiddenCount = 0;
    int32_t m_shownCount = 0;
    // The listing node's children the views have heard of, and when.
    int m_toldEntries = 0;
    std::chrono::steady_clock::time_point m_lastTold;
    CacheNode m_previousEntries;
    bool m_changeFolderFirst = false;
    int32_t m_startPathStage = -1;
    int64_t m_lastKeepAlive = 0;
    int64_t m_lastActivity = 0;
    VString m_stepFolder;
    VString m_stepArgument;
    bool m_stopping = false;
    bool m_stoppedListing = false;
    uint32_t m_listingFailure = 0;
    bool m_userDisconnect = false;
    bool m_closeQuery = false;
    bool m_closeConfirmed = false;
    Clock m_clock;
    std::unique_ptr<RemoteFileCommands> m_fileCommands;
};
