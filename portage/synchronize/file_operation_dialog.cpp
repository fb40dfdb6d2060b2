/*
 * Runs one remote request behind a modal busy dialog and hands its outcome back to the caller.
 * RunFileOperationDialog builds the dialog, whose DoModal registers itself as the operation's sink
 * and starts the request; the sink's answer goes through Finish, which records the status and ends
 * the modal run. An answer may also arrive before the modal run begins, and then the dialog is
 * never shown. The operation can outlive the dialog, so the sink has to be detached on the way
 * out.
 */
#include "portage/synchronize/file_operation_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>

#include <string>

namespace {

const uint32_t kRetrievingFolder = 0x6105004D;
const uint32_t kCreatingFolder = 0x6105004E;

}  // namespace

FileOperationDialogBase::FileOperationDialogBase(IRemoteFileDialogOperation* operation, int32_t kind,
                                                 QWidget* parent)
    : VDialog(parent), m_operation(operation), m_kind(kind), m_result(0)
{
}

FileOperationDialogBase::~FileOperationDialogBase()
{
    // m_running holds only while DoModal is at work, so this detaches a dialog destroyed in the
    // middle of a run and otherwise leaves the operation alone.
    if (m_operation && m_running)
        m_operation->SetSink(nullptr);
}

void FileOperationDialogBase::SetCreateArguments(const VUnicodeString& parent, const VUnicodeString& folder,
                                                 uint8_t option)
{
    m_firstArgument = parent;
    m_secondArgument = folder;
    m_option = option;
}

int FileOperationDialogBase::DoModal()
{
    // This return comes before the sink is set and leaves the result code at 0, so a caller must
    // look at the outcome before the code.
    if (m_kind != kRemoteCurrentFolder && m_kind != kRemoteCreateFolder)
        return 2;
    VReportMessageParams prompt(m_kind == kRemoteCurrentFolder ? kRetrievingFolder : kCreatingFolder);
    m_running = true;
    m_operation->SetSink(this);
    SetPrompt(QString::fromUtf8(prompt.GetOneLineTextTrimmed()));
    if (m_kind == kRemoteCurrentFolder)
        m_operation->ResolveInitialPath(nullptr);
    else
        m_operation->CreateFolder(m_firstArgument.GetString(), m_secondArgument.GetString(), m_option);
    // The request can answer inside the call above, as ResolveInitialPath does on an open
    // connection. Finish then had no modal run to end, and starting one now would wait until the
    // user cancels.
    if (m_done) {
        m_operation->SetSink(nullptr);
        m_running = false;
        return m_resultCode == kRemoteStatusCancelled ? 2 : 1;
    }
    m_inModal = true;
    int outcome = VDialog::DoModal();
    m_inModal = false;
    m_operation->SetSink(nullptr);
    m_running = false;
    // This also overwrites an answer that arrived just as the user cancelled, so outcome and
    // result code agree.
    if (outcome != 1) {
        m_resultCode = kRemoteStatusCancelled;
        m_result.Reset(kRemoteStatusCancelled);
    }
    return outcome;
}

// Code 1 means that the operation ended, not that it succeeded: status 17 gives 1 with
// GetResultCode 17, and only a cancel gives 2.
void FileOperationDialogBase::Finish(uint32_t status)
{
    m_done = true;
    m_resultCode = status;
    m_result.Reset(status);
    // Posted: an answer may come while the modal run is still starting.
    if (m_inModal) {
        int code = status == kRemoteStatusCancelled ? 2 : 1;
        QMetaObject::invokeMethod(this, [this, code] { EndDialog(code); }, Qt::QueuedConnection);
    }
}

void FileOperationDialogBase::OnInitialPath(uint32_t status, const wchar_t* path)
{
    if (status == 0)
        m_resultPath = path ? path : L"";
    Finish(status);
}

void FileOperationDialogBase::OnCreateFolderComplete(uint32_t status)
{
    Finish(status);
}

FileOperationDialog::FileOperationDialog(IRemoteFileDialogOperation* operation, int32_t kind, QWidget* parent)
    : FileOperationDialogBase(operation, kind, parent)
{
    setObjectName("FileOperationDialog");
    setWindowTitle(tr("Remote File Operation"));
    auto* grid = new QGridLayout(this);
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    m_prompt = new QLabel(tr("Performing file operation..."), this);
    m_prompt->setObjectName("plblPrompt");
    m_prompt->setTextFormat(Qt::PlainText);
    auto* bar = new QProgressBar(this);
    bar->setObjectName("progressBar");
    // With minimum and maximum both 0, Qt shows a moving busy bar, as no progress is known.
    bar->setMaximum(0);
    bar->setValue(-1);
    bar->setTextVisible(false);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    box->setObjectName("pbtnbox");
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    grid->addWidget(m_prompt, 0, 0);
    grid->addWidget(bar, 1, 0);
    grid->addWidget(box, 2, 0);
}

void FileOperationDialog::SetPrompt(const QString& text)
{
    m_prompt->setText(text);
}

bool RunFileOperationDialog(VUnknownPointer<IRemoteFileDialogOperation>& operation, int32_t kind,
                            VUnicodeString& path, VReportMessageParams& result, QWidget* parent)
{
    if (!operation)
        return false;
    bool ok = false;
    int outcome = 2;
    {
        // The inner scope destroys the dialog, which holds a bare pointer to the operation, before
        // the operation may be released below.
        FileOperationDialog dialog(operation, kind, parent);
        // The whole path goes in as the folder name with an empty parent. Option 1 makes
        // RemoteFileDialogOperation create missing parents as well.
        if (kind == kRemoteCreateFolder)
            dialog.SetCreateArguments(VUnicodeString(L""), path, 1);
        outcome = dialog.DoModal();
        result = dialog.GetResult();
        if (outcome == 1) {
            ok = dialog.GetResultCode() == 0;
            if (ok && kind == kRemoteCurrentFolder)
                path = dialog.GetResultPath();
        }
    }
    // A cancel, or a kind that never started: the operation is let go.
    if (outcome != 1) {
        operation->SetSink(nullptr);
        operation.Reset();
    }
    return ok;
}
