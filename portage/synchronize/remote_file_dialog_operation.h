// The remote folder dialogs' work on one saved session without a session
// window: a session of its own in the session cache, one file operation on
// it for listings and new folders, and a connection of its own that tells
// the folder the login lands in. Entries handed out are FileAttributes.
#pragma once

#include <QObject>

#include <functional>
#include <memory>

#include "engine/connection/connection.h"
#include "engine/operations/file_operation.h"
#include "foundation/reports/report_message.h"
#include "widgets/remote/remote_file_operation.h"

class Session;
class SessionConfig;

// Results as the dialogs see them: the end of a listing is 0, a cancel 125.
uint32_t MapRemoteDialogStatus(uint32_t status);

class RemoteFileDialogOperation : public VUnknown<IRemoteFileDialogOperation>,
                                  public IFileOperationSink,
                                  public ConnectOnlyConnectionSink {
public:
    RemoteFileDialogOperation();
    ~RemoteFileDialogOperation() override;

    // False with the reason in errors for a configuration that is no
    // file-transfer session.
    bool Initialize(SessionConfig* config, VReportMessageParams* errors);
    bool IsIdle() const { return !m_busy; }
    uint32_t GetSessionId() const { return m_sessionId; }

    // IRemoteFileDialogOperation.
    void SetSink(IRemoteFileDialogOperationSink* sink) override { m_sink = sink; }
    void ListFolder(IUnknown* entry) override;
    void ResolveInitialPath(const wchar_t* path) override;
    void CreateFolder(const wchar_t* parentPath, const wchar_t* name, uint32_t flag) override;
    void GetDisplayInfo(IUnknown* entry, RemoteEntryDisplayInfo* info) override;
    int CompareEntries(IUnknown* a, IUnknown* b) override;
    bool MayHaveChildren(IUnknown* entry) override { return IsFolder(entry); }
    bool IsFolder(IUnknown* entry) override;
    bool IsSameEntry(IUnknown* component, IUnknown* entry) override;
    bool HasName(IUnknown* entry, const wchar_t* name) override;
    bool GetFullPath(IUnknown* entry, VUnicodeString& out) override;
    bool SplitPath(const wchar_t* path, VArray<VUnknownPointer<IUnknown>>& out) override;
    bool JoinPath(const wchar_t* base, const wchar_t* path, VUnicodeString& out) override;

    // IFileOperationSink. The connection sink's answers of the same names
    // take other arguments and stay in sight.
    using ConnectOnlyConnectionSink::OnCreateDirectoryComplete;
    using ConnectOnlyConnectionSink::OnRenameComplete;
    using ConnectOnlyConnectionSink::OnSetPermissionsComplete;
    void OnDeleteComplete(uint32_t) override {}
    void OnRenameComplete(uint32_t) override {}
    void OnSetPermissionsComplete(uint32_t) override {}
    void OnResolveLinkComplete(uint32_t, const char*, const FileOperationItems&) override {}
    void OnCreateDirectoryComplete(uint32_t status) override;
    void OnCreateFileComplete(uint32_t) override {}
    void OnListEntry(FileAttributes* entry) override;
    void OnListComplete(uint32_t status) override;
    void OnLog(uint32_t, uint32_t, const LogTextItem*, unsigned int, uint32_t) override {}
    void OnStatus(uint32_t, VReportMessageParams*) override {}

    // IConnectionSink, for the connection that finds the current folder.
    void OnConnectComplete(uint32_t cookie, uint32_t status) override;
    void OnConnectionLost(uint32_t, uint32_t) override {}
    void OnGetAttributesComplete(uint32_t, uint32_t, FileAttributes*) override {}
    void OnLogText(uint32_t, const LogTextItem*, unsigned int) override {}
    void OnStatusMessage(uint32_t, VReportMessageParams*) override {}
    void OnConnectionReady(uint32_t, uint32_t) override {}

private:
    void AnswerInitialPath(uint32_t status);
    bool FreshFileOperation();
    void Later(std::function<void()> step);
    // The entry for an absolute path, a folder.
    static FileAttributes* FolderEntry(const std::string& path);

    IRemoteFileDialogOperationSink* m_sink = nullptr;
    uint32_t m_sessionId = 0;
    VUnknownPointer<Session> m_session;
    std::unique_ptr<FileOperation> m_fileOperation;
    VUnknownPointer<Connection> m_connection;
    bool m_busy = false;
    bool m_connecting = false;
    // Answers still queued go with the operation.
    QObject m_answers;
};

// A new operation for the session with one reference, or null with the
// reason in errors.
bool CreateRemoteFileDialogOperation(SessionConfig* config, RemoteFileDialogOperation** out,
                                     VReportMessageParams* errors);
