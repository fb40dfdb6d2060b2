// A small remote operation (the current folder of a login, a new folder)
// under a modal busy dialog with Cancel. Cancel stops the waiting, not the
// request: the runner then lets the operation go.
#pragma once

#include <QString>

#include "foundation/reports/report_message.h"
#include "foundation/text/vunicode_string.h"
#include "widgets/dialogs/vdialog.h"
#include "widgets/remote/remote_file_operation.h"

class QLabel;

enum RemoteOperationKind : int32_t {
    kRemoteCreateFolder = 0,
    kRemoteCurrentFolder = 1,
};

class FileOperationDialogBase : public VDialog, public IRemoteFileDialogOperationSink {
    Q_OBJECT
public:
    FileOperationDialogBase(IRemoteFileDialogOperation* operation, int32_t kind, QWidget* parent);
    ~FileOperationDialogBase() override;

    // 2 at once for an unknown kind; 1 when the operation ended (with its
    // result in GetResult), else 2 with the result 125.
    int DoModal() override;
    void SetCreateArguments(const VUnicodeString& parent, const VUnicodeString& folder, uint8_t option);
    const VReportMessageParams& GetResult() const { return m_result; }
    uint32_t GetResultCode() const { return m_resultCode; }
    const VUnicodeString& GetResultPath() const { return m_resultPath; }

    // IRemoteFileDialogOperationSink.
    bool OnFolderEntry(IUnknown*) override { return false; }
    void OnListComplete(uint32_t) override {}
    void OnInitialPath(uint32_t status, const wchar_t* path) override;
    void OnCreateFolderComplete(uint32_t status) override;

protected:
    virtual void SetPrompt(const QString& text) = 0;

private:
    void Finish(uint32_t status);

    IRemoteFileDialogOperation* m_operation;
    int32_t m_kind;
    bool m_done = false;
    bool m_running = false;
    bool m_inModal = false;
    VReportMessageParams m_result;
    uint32_t m_resultCode = 0;
    VUnicodeString m_resultPath;
    VUnicodeString m_firstArgument;
    VUnicodeString m_secondArgument;
    uint8_t m_option = 1;
};

class FileOperationDialog : public FileOperationDialogBase {
    Q_OBJECT
public:
    FileOperationDialog(IRemoteFileDialogOperation* operation, int32_t kind, QWidget* parent);

protected:
    void SetPrompt(const QString& text) override;

private:
    QLabel* m_prompt;
};

// Kind 0 creates the folder `path` names; kind 1 sets `path` to the login's
// folder. False on an error (its code in `result`) or a cancel (125, and
// `operation` is released and emptied).
bool RunFileOperationDialog(VUnknownPointer<IRemoteFileDialogOperation>& operation, int32_t kind,
                            VUnicodeString& path, VReportMessageParams& result, QWidget* parent);
