#include "options/key_tools/agent_keys_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "connection/dialogs/auth_dialogs.h"
#include "foundation/reports/report_message.h"
#include "foundation/text/istring.h"
#include "foundation/text/vunicode_string.h"
#include "ssh/keyfiles/key_file.h"
#include "ssh/keys/key_model.h"
#include "ssh/library_settings.h"
#include "widgets/choosers/file_dialog.h"
#include "widgets/dialogs/message_box.h"
#include "options/global_options/page_form.h"
#include "options/key_tools/key_tool_messages.h"
#include "options/key_tools/upload_messages.h"

namespace SSH2 {

namespace {

const int kDefaultWidths[] = {50, 75, 335};

void ShowNoParent(VReportMessageParams& message)
{
    VReportMessageBoxNoParent(message, kBoxOk, nullptr);
}

}  // namespace

ManageAgentKeysDialogBase::ManageAgentKeysDialogBase(const VProfileListViewState& state) : m_state(state)
{
    Create();
    m_agent = VUnknownPointer<IAgent>(CreateAgentClient(nullptr));
    if (m_agent)
        m_agent->SetSink(this);
}

ManageAgentKeysDialogBase::~ManageAgentKeysDialogBase()
{
    CloseAgent();
    Shutdown();
}

void ManageAgentKeysDialogBase::ConnectAgent()
{
    if (m_agent)
        m_agent->Connect();
}

void ManageAgentKeysDialogBase::CloseAgent()
{
    if (!m_agent)
        return;
    m_agent->SetSink(nullptr);
    m_agent->Disconnect();
    m_agent = VUnknownPointer<IAgent>();
}

void ManageAgentKeysDialogBase::OnConnected(uint32_t status)
{
    if (status == 0 && m_agent)
        m_agent->RequestIdentities(false);
}

void ManageAgentKeysDialogBase::OnIdentityAdded(uint32_t status)
{
    PostNotification(kAddOrRemoveDone, int(status), intptr_t(kMsgAgentAddFailed));
}

void ManageAgentKeysDialogBase::OnIdentityRemoved(uint32_t status)
{
    PostNotification(kAddOrRemoveDone, int(status), intptr_t(kMsgAgentRemoveFailed));
}

void ManageAgentKeysDialogBase::OnIdentity(uint32_t status, PublicKey* key)
{
    PublicKey* copy = nullptr;
    if (key) {
        std::unique_ptr<PublicKey> owned(DuplicatePublicKey(key));
        copy = owned.get();
        if (copy)
            m_posted[copy] = std::move(owned);
    }
    PostNotification(kListedKey, int(status), intptr_t(copy));
}

int ManageAgentKeysDialogBase::OnNotification(int code, int wparam, intptr_t lparam)
{
    const uint32_t status = uint32_t(wparam);
    if (code == kAddOrRemoveDone) {
        if (status != 0) {
            VReportMessageParams reason(status);
            VReportMessageParams message{uint32_t(lparam)};
            message.AddTextArgument(reason.GetTextNoNewline());
            ShowNoParent(message);
            return 0;
        }
        ClearKeyList();
        if (m_agent)
            m_agent->RequestIdentities(false);
        return 0;
    }
    if (code != kListedKey)
        return CommonUI::VNotificationSink::OnNotification(code, wparam, lparam);
    std::unique_ptr<PublicKey> key;
    auto posted = m_posted.find(reinterpret_cast<PublicKey*>(lparam));
    if (posted != m_posted.end()) {
        key = std::move(posted->second);
        m_posted.erase(posted);
    }
    if (status != 0 || !key)
        return 0;
    VStringI fingerprint, comment;
    key->GetFingerprint(&fingerprint, IsFipsModeEnabled() ? kFingerprintSha1 : kFingerprintMd5);
    key->GetAttribute("Comment", &comment);
    const QString type = QString::fromUtf8(key->GetTypeName());
    AddKeyItem(type, QString::fromUtf8(comment.GetString()), QString::fromUtf8(fingerprint.GetString()),
               std::move(key));
    return 0;
}

void ManageAgentKeysDialogBase::RemoveKey(PublicKey* key)
{
    if (m_agent)
        m_agent->RemoveIdentity(key, false);
    else
        OnIdentityRemoved(kAgentOperationFailed);
}

void ManageAgentKeysDialogBase::AddKeyFile(const VString& chosen)
{
    VString path = chosen;
    if (path.GetLength() >= 4 && path.Right(4).CompareNoCase(".pub") == 0)
        path = path.Left(path.GetLength() - 4);
    VReportMessageParams openError;
    VUnknownPointer<KeyStore> store(OpenKeyFile(path.GetString(), openError, false));
    if (!store) {
        ShowNoParent(openError);
        return;
    }
    if (!store->MoveNext()) {
        ShowNoParent(*store->GetError());
        return;
    }
    const auto add = [this](PrivateKey* key) {
        std::unique_ptr<PrivateKey> owned(key);
        if (m_agent)
            m_agent->AddIdentity(owned.get(), false);
        else
            OnIdentityAdded(kAgentOperationFailed);
    };
    if (PrivateKey* key = store->GetPrivateKey(nullptr)) {
        add(key);
        return;
    }
    PassphraseDialog::Options options;
    VStringI comment;
    store->GetAttribute("Comment", &comment);
    options.comment = comment;
    PassphraseDialog prompt(options, GetDialog());
    store = VUnknownPointer<KeyStore>(OpenKeyFile(path.GetString(), openError, false));
    if (!store || !store->MoveNext()) {
        ShowNoParent(store ? *store->GetError() : openError);
        return;
    }
    for (;;) {
        if (prompt.DoModal() != kResultOk)
            return;
        const VString typed = prompt.GetPassphrase();
        VUnicodeString passphrase(typed.GetString(), kStringSecure);
        prompt.passphraseEdit->clear();
        if (PrivateKey* key = store->GetPrivateKey(passphrase.GetString())) {
            add(key);
            return;
        }
        ShowNoParent(*store->GetError());
    }
}

ManageAgentKeysDialog::ManageAgentKeysDialog(const VProfileListViewState& state, QWidget* parent)
    : VDialog(parent), ManageAgentKeysDialogBase(state)
{
    BuildForm();
    QStringList labels;
    VReportMessageParams fingerprint(kMsgColumnFingerprint);
    fingerprint.AddArgument(IsFipsModeEnabled() ? "SHA1" : "MD5");
    labels << QString::fromStdString(OneLineMessage(kMsgColumnType))
           << QString::fromStdString(OneLineMessage(kMsgColumnComment))
           << QString::fromUtf8(fingerprint.GetTextNoNewline());
    ptreeAgentKeys->setHeaderLabels(labels);
    const bool saved = m_state.m_columnCount == 3 && m_state.m_columns.GetSize() == 3;
    if (!saved) {
        m_state.m_flag = false;
        m_state.m_second = 0;
        m_state.m_third = 0;
        m_state.m_fourth = 0;
        m_state.m_columnCount = 3;
        m_state.m_columns.RemoveAll();
    }
    for (int column = 0; column < 3; ++column)
        ptreeAgentKeys->setColumnWidth(column, saved ? m_state.m_columns[column].width : kDefaultWidths[column]);
    pbtnRemove->setEnabled(false);
    connect(pbtnAdd, &QPushButton::clicked, this, &ManageAgentKeysDialog::OnAdd);
    connect(pbtnRemove, &QPushButton::clicked, this, &ManageAgentKeysDialog::OnRemove);
    connect(pbtnClose, &QPushButton::clicked, this, &ManageAgentKeysDialog::reject);
    connect(ptreeAgentKeys, &QTreeWidget::itemSelectionChanged, this, &ManageAgentKeysDialog::OnItemChanged);
    ConnectAgent();
}

ManageAgentKeysDialog::~ManageAgentKeysDialog() = default;

void ManageAgentKeysDialog::BuildForm()
{
    setObjectName("ManageAgentKeysDialog");
    setWindowTitle(tr("Manage Agent Keys"));
    auto* layout = new QHBoxLayout(this);
    ptreeAgentKeys = new QTreeWidget(this);
    ptreeAgentKeys->setObjectName("ptreeAgentKeys");
    ptreeAgentKeys->setColumnCount(3);
    ptreeAgentKeys->setRootIsDecorated(false);
    ptreeAgentKeys->setSelectionMode(QAbstractItemView::SingleSelection);
    ptreeAgentKeys->setMinimumSize(480, 200);
    // The stored widths are the columns' own, the last one's too.
    ptreeAgentKeys->header()->setStretchLastSection(false);
    layout->addWidget(ptreeAgentKeys, 1);
    auto* buttons = new QVBoxLayout();
    pbtnAdd = new QPushButton(tr("&Add..."), this);
    pbtnAdd->setObjectName("pbtnAdd");
    pbtnRemove = new QPushButton(tr("&Remove"), this);
    pbtnRemove->setObjectName("pbtnRemove");
    pbtnClose = new QPushButton(tr("&Close"), this);
    pbtnClose->setObjectName("pbtnClose");
    for (QPushButton* button : {pbtnAdd, pbtnRemove, pbtnClose}) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);
}

void ManageAgentKeysDialog::AddKeyItem(const QString& type, const QString& comment, const QString& fingerprint,
                                       std::unique_ptr<PublicKey> key)
{
    auto* item = new QTreeWidgetItem(QStringList{type, comment, fingerprint});
    m_rowKeys[item] = std::move(key);
    ptreeAgentKeys->addTopLevelItem(item);
    ptreeAgentKeys->setCurrentItem(item);
    pbtnRemove->setEnabled(true);
}

void ManageAgentKeysDialog::ClearKeyList()
{
    ptreeAgentKeys->clear();
    m_rowKeys.clear();
}

void ManageAgentKeysDialog::OnItemChanged()
{
    pbtnRemove->setEnabled(!ptreeAgentKeys->selectedItems().isEmpty());
}

void ManageAgentKeysDialog::OnRemove()
{
    QTreeWidgetItem* item = ptreeAgentKeys->currentItem();
    if (!item)
        return;
    auto key = m_rowKeys.find(item);
    if (key != m_rowKeys.end())
        RemoveKey(key->second.get());
    ptreeAgentKeys->setFocus();
    if (ptreeAgentKeys->topLevelItemCount() == 0)
        pbtnRemove->setEnabled(false);
}

void ManageAgentKeysDialog::OnAdd()
{
    VReportMessageParams all(kMsgAllFiles);
    all.AddArgument("*.*");
    const VString filter = VString(all.GetTextNoNewline()) + "|*.*||";
    VFileDialog chooser(true, nullptr, OneLineMessage(kMsgSelectIdentityFile).c_str(), nullptr, nullptr, nullptr, 0,
                        filter.GetString(), this);
    if (chooser.DoModal() != 1)
        return;
    AddKeyFile(chooser.GetPathName());
}

void ManageAgentKeysDialog::RecordLayout()
{
    m_state.m_columns.RemoveAll();
    QHeaderView* header = ptreeAgentKeys->header();
    for (int column = 0; column < ptreeAgentKeys->columnCount(); ++column) {
        VProfileListViewState::ColumnInfo info;
        info.width = ptreeAgentKeys->columnWidth(column);
        info.visible = !header->isSectionHidden(column);
        info.position = column;
        m_state.m_columns.Add(info);
    }
    m_state.m_columnCount = ptreeAgentKeys->columnCount();
}

void ManageAgentKeysDialog::reject()
{
    if (!m_closed) {
        m_closed = true;
        RecordLayout();
        ClearKeyList();
        CloseAgent();
    }
    VDialog::reject();
}

int RunManageAgentKeysDialog(VProfileListViewState* state, QWidget* parent, ManageAgentKeysDialog** dialog)
{
    VProfileListViewState none;
    auto* made = new ManageAgentKeysDialog(state ? *state : none, parent);
    if (dialog)
        *dialog = made;
    made->DoModal();
    if (state)
        *state = made->GetListViewState();
    if (dialog)
        *dialog = nullptr;
    return made->Release();
}

}  // namespace SSH2
