/*
 * Shows the server's public keys in a three-column list and lets the user upload, create or delete
 * one. Buttons gather a file or a confirmation and pass it to the RemotePublicKeys base, whose
 * notifications come back through the overridden view methods. Each row owns its key through a
 * pointer stored in the item, so rows must be removed through ClearKeys. The Close button waits
 * for the channel's closing notice, while reject ends the window directly.
 */
#include "options/key_tools/remote_public_keys_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

#include "foundation/base/platform_utils.h"
#include "foundation/reports/report_message.h"
#include "foundation/text/istring.h"
#include "ssh/crypto/algorithm_registry.h"
#include "ssh/keys/key_model.h"
#include "ssh/library_settings.h"
#include "ssh/transport/transport_interfaces.h"
#include "widgets/choosers/file_dialog.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/dialogs/result_codes.h"
#include "options/key_tools/key_gen_wizard.h"
#include "options/key_tools/key_gen_wizard_base.h"
#include "options/key_tools/upload_messages.h"
#include "options/key_tools/weak_exponent_question.h"
#include "options/ssh2_panels/ssh2_plugin_base.h"

namespace SSH2 {

namespace {

// The one wizard result after which the new public key is added.
const int kWizardFinished = 12325;
// Column 0 keeps the row's PublicKey pointer under this role as an integer; zero means that the
// row has no key.
const int kKeyRole = Qt::UserRole;

QString Text(const VString& text) { return QString::fromLocal8Bit(text.GetString()); }
QString MessageText(uint32_t code)
{
    VReportMessageParams message(code);
    return QString::fromLocal8Bit(message.GetTextNoNewline());
}

}  // namespace

// Builds the widgets first and opens the channel last, because opening already writes the status
// text and the button states through the overrides below.
RemotePublicKeysDialog::RemotePublicKeysDialog(const char* user, const char* host, IPacketPump* service,
                                               QWidget* parent)
    : VDialog(parent), RemotePublicKeys(user, host, service)
{
    setObjectName("remotePublicKeysDialog");
    setWindowTitle("Public-Key Assistant for " + Text(GetLabel()));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QGridLayout;
    layout->addLayout(top);
    auto label = [this](const QString& text, const char* name) {
        auto* l = new QLabel(text, this);
        l->setObjectName(name);
        l->setTextFormat(Qt::PlainText);
        return l;
    };
    plabelUserStatic = label("User:", "plabelUserStatic");
    plabelUser = label(Text(GetLabel()), "plabelUser");
    plabelStatusStatic = label("Status:", "plabelStatusStatic");
    plabelStatus = label("", "plabelStatus");
    top->addWidget(plabelUserStatic, 0, 0);
    top->addWidget(plabelUser, 0, 1);
    top->addWidget(plabelStatusStatic, 1, 0);
    top->addWidget(plabelStatus, 1, 1);
    top->setColumnStretch(1, 1);

    auto* middle = new QHBoxLayout;
    layout->addLayout(middle);
    plistPublicKeys = new QTreeWidget(this);
    plistPublicKeys->setObjectName("plistPublicKeys");
    plistPublicKeys->setRootIsDecorated(false);
    plistPublicKeys->setSelectionMode(QAbstractItemView::SingleSelection);
    plistPublicKeys->setColumnCount(3);
    VReportMessageParams fingerprint(kMsgColumnFingerprint);
    fingerprint.AddArgument(IsFipsModeEnabled() ? "SHA-1" : "MD5");
    plistPublicKeys->setHeaderLabels({MessageText(kMsgColumnType), MessageText(kMsgColumnComment),
                                      QString::fromLocal8Bit(fingerprint.GetTextNoNewline())});
    const int widths[] = {40, 100, 240};
    // Minimum list width: 20 to spare plus each column and one pixel, so 20 + 41 + 101 + 241 =
    // 403.
    int total = 20;
    for (int i = 0; i < 3; ++i) {
        plistPublicKeys->setColumnWidth(i, widths[i]);
        total += widths[i] + 1;
    }
    plistPublicKeys->setMinimumWidth(total);
    middle->addWidget(plistPublicKeys, 1);
    auto* buttons = new QVBoxLayout;
    middle->addLayout(buttons);
    auto button = [this, buttons](const char* text, const char* name) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        // Without this, Enter in the dialog could press one of these buttons, Delete included.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    pbtnUpload = button("&Upload...", "pbtnUpload");
    pbtnCreate = button("C&reate...", "pbtnCreate");
    pbtnDelete = button("&Delete", "pbtnDelete");
    buttons->addStretch();
    pbtnClose = button("&Close", "pbtnClose");

    connect(pbtnUpload, &QPushButton::clicked, this, &RemotePublicKeysDialog::OnUploadPublicKey);
    connect(pbtnCreate, &QPushButton::clicked, this, &RemotePublicKeysDialog::OnCreateIdentityFile);
    connect(pbtnDelete, &QPushButton::clicked, this, &RemotePublicKeysDialog::OnDeletePublicKey);
    connect(pbtnClose, &QPushButton::clicked, this, &RemotePublicKeysDialog::OnClose);
    connect(plistPublicKeys, &QTreeWidget::itemSelectionChanged, this,
            &RemotePublicKeysDialog::OnItemSelectionChangedPublicKeyList);
    auto* refresh = new QShortcut(QKeySequence(Qt::Key_F5), this);
    refresh->setContext(Qt::WindowShortcut);
    connect(refresh, &QShortcut::activated, this, &RemotePublicKeysDialog::OnRefresh);
    resize(880, 300);
    Open();
    UpdateControls();
}

// The rows are cleared here, while the list and this class's override still exist; the base
// destructor could no longer reach them.
RemotePublicKeysDialog::~RemotePublicKeysDialog() { ClearKeys(); }

// deleteLater waits for the event loop, so OnNotification can finish on a living object.
void RemotePublicKeysDialog::DeleteThis()
{
    // Not under the event that let go of the last reference.
    if (IsHandlingNotification())
        deleteLater();
    else
        delete this;
}

// Null also when there is no such row. The row keeps ownership, so the pointer is good only until
// the list is cleared.
PublicKey* RemotePublicKeysDialog::RowKey(int row, QTreeWidget* list)
{
    QTreeWidgetItem* item = list->topLevelItem(row);
    return item ? reinterpret_cast<PublicKey*>(item->data(0, kKeyRole).toULongLong()) : nullptr;
}

void RemotePublicKeysDialog::SetStatusText(const VString& text)
{
    // The base keeps the text for GetStatusText; the label only displays it.
    RemotePublicKeys::SetStatusText(text);
    plabelStatus->setText(Text(text));
}

void RemotePublicKeysDialog::UpdateControls()
{
    bool ready = GetState() == kReady;
    pbtnUpload->setEnabled(ready);
    pbtnCreate->setEnabled(ready);
    QList<QTreeWidgetItem*> selected = plistPublicKeys->selectedItems();
    // A row without a key cannot be deleted, as there is nothing to send to the server.
    pbtnDelete->setEnabled(ready && !selected.isEmpty() && selected.front()->data(0, kKeyRole).toULongLong() != 0);
}

void RemotePublicKeysDialog::AddKeyRow(const VString& type, const VString& comment, const VString& fingerprint,
                                       PublicKey* key)
{
    auto* item = new QTreeWidgetItem(QStringList{Text(type), Text(comment), Text(fingerprint)});
    // The row takes over the key here. The item sees only a number and will not free it.
    item->setData(0, kKeyRole, QVariant::fromValue<qulonglong>(reinterpret_cast<uintptr_t>(key)));
    // Each row goes in at the top, so the list shows the keys in reverse order of arrival.
    plistPublicKeys->insertTopLevelItem(0, item);
    // The set widths are the least; a type name or fingerprint is not cut.
    for (int column : {0, 2}) {
        // Text plus 16 pixels of padding. A type 50 wide wants 66 and widens the first column from
        // 40; one 20 wide wants 36 and changes nothing. Columns never shrink here.
        int wanted = plistPublicKeys->fontMetrics().horizontalAdvance(item->text(column)) + 16;
        if (wanted > plistPublicKeys->columnWidth(column))
            plistPublicKeys->setColumnWidth(column, wanted);
    }
    UpdateControls();
}

void RemotePublicKeysDialog::ClearKeys()
{
    while (plistPublicKeys->topLevelItemCount() > 0) {
        // Taking the item out of the tree passes its ownership to this pointer. The key needs its
        // own delete, which does nothing for a row holding zero.
        std::unique_ptr<QTreeWidgetItem> item(plistPublicKeys->takeTopLevelItem(0));
        delete reinterpret_cast<PublicKey*>(item->data(0, kKeyRole).toULongLong());
    }
}

void RemotePublicKeysDialog::ShowError(VReportMessageParams* report)
{
    // The report came with the notification and is freed here, shown or not.
    std::unique_ptr<VReportMessageParams> owned(report);
    // A report with code zero, such as a close without an error, brings up no message box.
    if (owned->GetCode())
        VReportMessageBox(this, *owned, kBoxOk, nullptr);
    // The failure that ended the channel also ends the window, once its message has been
    // dismissed.
    if (IsClosing())
        VDialog::reject();
}

void RemotePublicKeysDialog::OnClosedNotice() { EndDialog(kResultOk); }

bool RemotePublicKeysDialog::ConfirmWeakKey(const char* path)
{
    // The question appears only for a weak exponent; other keys pass without asking.
    return !KeyFileHasWeakRsaExponent(path) || AskWeakExponentQuestion(this, kMsgWeakExponentUpload, path);
}

void RemotePublicKeysDialog::OnItemSelectionChangedPublicKeyList() { UpdateControls(); }

void RemotePublicKeysDialog::OnRefresh()
{
    // F5 is ignored while the view is busy. Refresh checks again by its own request record, since
    // the displayed state can lag behind.
    if (GetState() == kReady)
        Refresh();
}

void RemotePublicKeysDialog::OnUploadPublicKey() { UploadKeyFile(); }

void RemotePublicKeysDialog::OnCreateIdentityFile() { CreateAndAddKey(); }

void RemotePublicKeysDialog::OnDeletePublicKey() { ConfirmDelete(); }

void RemotePublicKeysDialog::OnClose()
{
    // With no channel no closing notice would come, so the window ends at once.
    if (!HasChannel()) {
        EndDialog(kResultOk);
        return;
    }
    // Ends when the channel's close arrives.
    SetClosing();
    // The closing mark must be set before this call: OnClosed then posts the quiet notice instead
    // of reporting a failed connection.
    Close();
}

void RemotePublicKeysDialog::reject()
{
    // Escape and the window's close button: away at once, the channel
    // closed behind it.
    if (HasChannel())
        Close();
    VDialog::reject();
}

void RemotePublicKeysDialog::UploadKeyFile()
{
    VReportMessageParams filter(kMsgPublicKeyFilter);
    VString path = GetSshIdentityFilePath(true);
    VFileDialog dialog(true, nullptr, nullptr, nullptr, nullptr, path.GetString(), 0, filter.GetTextNoNewline(),
                       this);
    if (dialog.DoModal() == kResultOk)
        AddKeyFromFile(dialog.GetPathName().GetString());
}

void RemotePublicKeysDialog::CreateAndAddKey()
{
    VUnknownPointer<KeyGenWizardSink> sink(new KeyGenWizardSink);
    VString types = BuildAlgorithmNameList(&SSH::GetHostKeyProtocolName, false);
    VStringI publicPath, privatePath;
    // Only the public file is sent; the private path is merely received from the wizard. Adding
    // goes through the same checks as an uploaded file.
    if (RunKeyGenWizard(sink.Get(), types.GetString(), &publicPath, &privatePath, false, nullptr, this) ==
        kWizardFinished)
        AddKeyFromFile(publicPath.GetString());
}

void RemotePublicKeysDialog::ConfirmDelete()
{
    QList<QTreeWidgetItem*> selected = plistPublicKeys->selectedItems();
    if (selected.isEmpty())
        return;
    QTreeWidgetItem* item = selected.front();
    auto* key = reinterpret_cast<PublicKey*>(item->data(0, kKeyRole).toULongLong());
    if (!key)
        return;
    // The question takes the type, comment and fingerprint in column order, as the list shows
    // them.
    VReportMessageParams question(kMsgConfirmDeleteKey);
    for (int column = 0; column < 3; ++column)
        question.AddTextArgument(item->text(column).toLocal8Bit().constData());
    // The rows and the keys they own may go while the question is open: the
    // server may close the channel meanwhile.
    std::unique_ptr<PublicKey> asked(DuplicatePublicKey(key));
    // If the channel went away during the question, RemoveKey finds none and returns. The copy is
    // freed after the call.
    if (VReportMessageBox(this, question, kBoxYesNo | kBoxIconQuestion, nullptr) == kResultYes)
        RemoveKey(asked.get());
}

int RunRemotePublicKeysDialog(const char* user, const char* host, IPacketPump* service, QWidget* parent)
{
    // The pointer holds a reference throughout the modal run, so notifications handled meanwhile
    // cannot release the last one.
    VUnknownPointer<RemotePublicKeysDialog> dialog(new RemotePublicKeysDialog(user, host, service, parent));
    return dialog->DoModal();
}

int RunRemotePublicKeysForService(const char* user, const char* host, IUnknown* service, QWidget* parent)
{
    auto* pump = QueryHeldInterface<IPacketPump>(service, IID_IPacketPump);
    // A service without this interface ends with 2 before any window is built.
    if (!pump)
        return 2;
    return RunRemotePublicKeysDialog(user, host, pump, parent);
}

}  // namespace SSH2
