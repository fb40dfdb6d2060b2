// The sftp> command interpreter: takes lines from its user interface or
// from include files, resolves their path arguments on the remote or the
// local file system, runs each command's handler and asks for the next
// line once the handler and the transfer queue are done. A binding derives
// from it and supplies the open, close, lopen, lclose and exit hooks.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "filesystems/remote_file_system.h"
#include "foundation/files/text_file.h"
#include "foundation/runtime/critical_section.h"
#include "foundation/runtime/deferred_procedure.h"
#include "foundation/text/text_codec.h"
#include "halyard/sftp/sftp_command.h"
#include "halyard/sftp/sftp_user_interface.h"
#include "halyard/sftp/transfer_queue.h"

namespace Interface {
class SftpEngine : public IUserInterfaceSink,
                   public ITransferOperationSink,
                   public IStatSink,
                   public IDirectorySink,
                   public IFileSystemStatusSink,
                   public IFileSystemDebugSink,
                   public IFileSystemSink,
                   public ITransferQueueSink {};
}  // namespace Interface

class SftpEngine : public VUnknown<Interface::SftpEngine> {
public:
    // One resolved argument or one listed entry.
    struct FileEntry {
        VString path;       // resolved full path, or the name as listed
        VString linkText;   // a symbolic link's target text
        VString ownPath;    // as joined before resolution
        SSH2::SftpAttributes target;   // after following a link
        SSH2::SftpAttributes own;      // the entry itself
        VReportMessageParams error;    // code 0: usable
        uint32_t ErrorCode() const { return const_cast<VReportMessageParams&>(error).GetCode(); }
    };

    SftpEngine();
    ~SftpEngine() override;
    SftpEngine(const SftpEngine&) = delete;
    SftpEngine& operator=(const SftpEngine&) = delete;

    // IUserInterfaceSink
    void Execute(SftpCommand* command) override;

    void SetLock(ISynchObject* lock);
    // Starts the engine: becomes the interface's sink, runs the start
    // command, attaches the given local file system or makes one.
    void Attach(IUserInterface* ui, IDeferredProcedureDispatcher* dispatcher, SftpCommand* start,
                IFileSystem* local, const VString* localFolder);
    void SetVerbosity(int32_t verbosity) { m_verbosity = verbosity; }
    // 1 the local file system, 2 the remote one, 4 leave the interface.
    void Close(uint32_t flags);
    bool IsBusy();
    void Cancel(bool busy);
    void AttachRemote(IFileSystem* fs, const VString* folder);
    void AttachLocal(IFileSystem* fs, const VString* folder);
    bool HasFileSystem() const { return m_remote || m_local; }
    void SetMaxOutstandingRequests(int32_t n) { m_outstanding = n; }
    void SetRemoteFolder(const VString& folder);
    void SetLocalFolder(const VString& folder);
    void SetInteractive(bool on) { m_interactive = on; }
    void SetPreserveDefault(bool on) { m_preserveDefault = on; }
    int32_t GetVerbosity() const { return m_verbosity; }
    const VReportMessageParams& GetLastError() const { return m_lastError; }
    const VString& GetRemoteFolder() const { return m_remoteFolder; }
    const VString& GetLocalFolder() const { return m_localFolder; }
    void SetCodec(ITextCodec* codec) { m_codec = AddRefPointer(codec); }

    static bool ParseCommandLine(const VString& line, SftpCommand& command, bool stripQuotes)
    {
        return ParseSftpCommandLine(line, command, stripQuotes);
    }
    // Server text made harmless for a terminal: C0 and C1 controls, ESC
    // and DEL become "?"; with `keepLineFeeds` a message of several lines
    // keeps the line feeds between them.
    static VString TerminalSafe(const char* text, bool keepLineFeeds = false);
    // The rights an access-control entry grants, joined by ", " ("none"
    // for none), named for a file or a folder as its flags say.
    static std::string AccessRights(uint32_t mask, uint32_t flags, bool folder);
    // The progress line as drawn: done and total bytes, seconds elapsed.
    static VString FormatProgress(uint64_t done, uint64_t total, uint64_t elapsedSeconds);

    // ITransferOperationSink
    void OnComplete(ITransferOperation* operation) override;
    void OnProgress(ITransferOperation* operation, uint64_t done, uint64_t total) override;
    void OnWarning(ITransferOperation* operation, IReportMessageParams* warning) override;
    void OnFailed(ITransferOperation* operation, IReportMessageParams* error) override;
    void OnCancelled(ITransferOperation* operation) override;
    // IStatSink (detail)
    void OnStatError(IFileSystem* fs, IReportMessageParams* report, uint32_t cookie) override;
    void OnStat(IFileSystem* fs, const SSH2::SftpAttributes* attributes, uint32_t cookie) override;
    // IDirectorySink
    void OnOpen(IDirectory* directory, IReportMessageParams* report) override;
    void OnEntry(IDirectory* directory, const char* name, const SSH2::SftpAttributes* attributes,
                 bool caseSensitive) override;
    void OnReadEnd(IDirectory* directory, IReportMessageParams* report) override;
    void OnClose(IDirectory* directory, IReportMessageParams* report) override;
    // IFileSystemStatusSink
    void OnConnected(IFileSystem* fs, uint32_t cookie) override;
    void OnDisconnected(IFileSystem* fs, IReportMessageParams* report, uint32_t cookie) override;
    // IFileSystemDebugSink
    void OnDebugText(IFileSystem* fs, const char* text) override;
    // IFileSystemSink: switch and revert of user (cookie 0 and 1)
    void OnComplete(IFileSystem* fs, IReportMessageParams* report, uint32_t cookie) override;
    // ITransferQueueSink
    void OnQueueIdle() override;
    void OnOperationStarting(ITransferOperation* operation) override;

protected:
    virtual void OnCommandDone() {}
    virtual void OnInitialDirectory(bool local, IReportMessageParams* error);
    virtual void OnOpen(SftpCommand* command) = 0;
    virtual void OnClose() = 0;
    virtual void OnLocalOpen(SftpCommand* command) = 0;
    virtual void OnLocalClose(SftpCommand* command) = 0;
    virtual void OnExit() = 0;

    void RunNextCommand();
    void PrintMessage(uint32_t code, const std::vector<VString>& inserts = {});
    IUserInterface* UI() { return m_ui.Get(); }
    // The refused hooks of a binding.
    void Refuse();

private:
    struct PathRequest;
    enum ListMode { kListNone, kListResolve, kListComplete, kListLs };

    // Argument resolution and name completion.
    void ResolveNext();
    void RunPathRequest(std::shared_ptr<PathRequest> request);
    void OnPlainResult(std::shared_ptr<PathRequest> request, IReportMessageParams* error, const char* path,
                       const SSH2::SftpAttributes* attributes);
    void OnPatternFolderResult(std::shared_ptr<PathRequest> request, IReportMessageParams* error,
                               const char* path, const SSH2::SftpAttributes* attributes);
    void ResolveInitialFolder(bool local, const VString& folder, bool fallback);
    void AddErrorEntry(const VString& path, IReportMessageParams* error);
    void StartListing(IFileSystem* fs, const VString& folder, ListMode mode);
    void StepListing();
    void FinishListing();
    void AfterListingClosed();
    void AnswerCompletion();
    bool SideIsRemote(size_t argument) const;
    IFileSystem* Side(bool remote) const { return remote ? m_remote.Get() : m_local.Get(); }
    VString& Folder(bool remote) { return remote ? m_remoteFolder : m_localFolder; }

    // Handlers.
    void RunHandler();
    void Pwd(bool remote);
    void Cd(bool remote);
    void CdTemporary(bool remote);
    void CdResolved(bool remote);
    void Remove(bool remote);
    void SimpleLoop(const char* word, uint32_t kind, bool remote);
    void Link();
    void Move(bool remote, bool copy);
    void Transfer(bool get);
    void Ls(bool remote);
    void ListNextFolder();
    void Detail(bool remote, size_t index);
    void Include();
    void Su();
    void Exit();
    void Help();
    void Version();
    void Type();
    void ErrorMode();
    void Queue(ITransferOperation* operation);
    void EndHandler();

    // Output.
    void PrintEntryError(const char* word, const FileEntry& entry);
    void PrintEntryLine(const FileEntry& entry, const VString& name, bool completion);
    void EndColumns();
    VString DisplayPath(const FileEntry& entry, bool remote) const;
    void DrawProgress(uint64_t done, uint64_t total, bool force);
    // A progress line being drawn gets its line end: what follows is on a line of its own.
    void EndProgressLine();
    void SetLastError(IReportMessageParams* error);
    void ClearLastError() { m_lastError.Reset(0); }

    bool ReadIncludeLine(VString& line);

    VUnknownPointer<ISynchObject> m_lock;
    VUnknownPointer<TransferQueue> m_queue;
    VUnknownPointer<IUserInterface> m_ui;
    VUnknownPointer<IDeferredProcedureDispatcher> m_dispatcher;
    VUnknownPointer<ITextCodec> m_codec;
    VString m_remoteFolder;
    VString m_localFolder;
    VUnknownPointer<IFileSystem> m_remote;
    VUnknownPointer<IFileSystem> m_local;
    bool m_localAttached;
    // The side's file system has said it is connected since it was attached.
    bool m_remoteConnected = false;
    bool m_localConnected = false;
    SftpCommand* m_command;
    bool m_busy;
    int32_t m_verbosity;
    std::vector<FileEntry> m_listing;
    int32_t m_argumentIndex;
    int32_t m_listingMark;
    size_t m_folderIndex;
    VString m_patternFolder, m_previousPatternFolder, m_pattern;
    std::vector<FileEntry> m_resolved;
    uint64_t m_transferStart, m_lastDraw;
    bool m_progressShown;
    // The remote side went with an error: the prompt is not offered again.
    std::atomic<bool> m_remoteLost{false};  // progress may come from the file worker
    // The running get or put asked the remote side for signed receipts.
    bool m_signedReceiptsIn;
    bool m_listingRunning;
    int32_t m_pendingLinkReads;
    // Counts the listings begun or dropped: a link read answers only its own.
    uint32_t m_listingNumber = 0;
    bool m_startDeferred;
    VReportMessageParams m_lastError;
    std::vector<std::unique_ptr<VTextFile>> m_includeStack;
    std::unique_ptr<VTextFile> m_include;
    SftpCommand m_ownCommand;
    int32_t m_outstanding;
    bool m_asciiDefault;
    bool m_interactive;
    uint32_t m_errorMode;
    int32_t m_switchUserDepth;
    bool m_preserveDefault;

    // The folder listing in progress.
    ListMode m_listMode;
    VUnknownPointer<IDirectory> m_directory;
    bool m_listingEnded, m_listingFinished, m_listingClosed;
    VUnknownPointer<IReportMessageParams> m_listingStatus;
    bool m_listingRemote;
    bool m_completionRemote;
    size_t m_column;
};
