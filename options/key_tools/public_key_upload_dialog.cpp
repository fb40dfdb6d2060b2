#include "options/key_tools/public_key_upload_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

#include "config/model/connect_config.h"
#include "config/model/connection_hooks.h"
#include "net/socket.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/helpers/text_elide.h"
#include "options/key_tools/upload_messages.h"
#include "options/key_tools/weak_exponent_question.h"
#include "options/ssh2_panels/ssh2_plugin_base.h"

namespace SSH2 {

namespace {

QString Text(const VString& text) { return QString::fromLocal8Bit(text.GetString()); }

}  // namespace

UploadPublicKeyDialog::UploadPublicKeyDialog(ITransportConfig* session, const char* keyFilePath, bool rawKey,
                                             IDeferredProcedureDispatcher* dispatcher, ISocket* socket,
                                             QWidget* parent)
    : VDialog(parent), UploadPublicKeyDialogBase(session, keyFilePath, dispatcher, socket), m_rawKey(rawKey)
{
    // Every prompt of the login is parented to this window.
    GetConfig()->SetParent(this);
    Create();
    setObjectName("UploadPublicKeyDialogClass");
    setWindowTitle(IsPasswordChange() ? "Change Password" : "Upload Public Key");
    auto* grid = new QGridLayout(this);
    auto label = [this](const char* text, const char* name) {
        auto* l = new QLabel(text, this);
        l->setObjectName(name);
        return l;
    };
    pServerLabel = label("Server:", "pServerLabel");
    pServerName = label("", "pServerName");
    pServerName->setTextFormat(Qt::PlainText);
    pKeyLabel = label("Key:", "pKeyLabel");
    pKeyPath = label("", "pKeyPath");
    pKeyPath->setTextFormat(Qt::PlainText);
    pKeyPath->setMinimumWidth(260);
    pKeyPath->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label_5 = label("Status:", "label_5");
    pLogText = new QPlainTextEdit(this);
    pLogText->setObjectName("pLogText");
    pLogText->setReadOnly(true);
    pLogText->setMinimumSize(360, 140);
    pCancelButton = new QPushButton("Cancel", this);
    pCancelButton->setObjectName("pCancelButton");
    grid->addWidget(pServerLabel, 0, 0);
    grid->addWidget(pServerName, 0, 1);
    grid->addWidget(pKeyLabel, 1, 0);
    grid->addWidget(pKeyPath, 1, 1);
    grid->addWidget(label_5, 2, 0, Qt::AlignTop);
    grid->addWidget(pLogText, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(pCancelButton);
    grid->addLayout(buttons, 3, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    connect(pCancelButton, &QPushButton::clicked, this, &UploadPublicKeyDialog::on_pCancelButton_clicked);
    if (IsPasswordChange()) {
        pKeyLabel->hide();
        pKeyPath->hide();
    } else {
        ElideKeyPath();
    }
}

UploadPublicKeyDialog::~UploadPublicKeyDialog() { Shutdown(); }

int UploadPublicKeyDialog::DoModal()
{
    pServerName->setText(Text(GetHostName()));
    Start(m_rawKey);
    return VDialog::DoModal() == 1 ? 1 : 2;
}

void UploadPublicKeyDialog::ReportResult()
{
    UploadPublicKeyDialogBase::ReportResult();
    pCancelButton->setText("Close");
}

void UploadPublicKeyDialog::AppendStatusText(const VString& text)
{
    pLogText->appendPlainText(Text(text));
    pLogText->moveCursor(QTextCursor::End);
    pLogText->ensureCursorVisible();
}

int UploadPublicKeyDialog::OnNotification(int code, int, intptr_t lparam)
{
    std::unique_ptr<Posted> posted = TakePosted(lparam);
    if (!posted)
        return 0;
    if (code == kNotifyStatusLine) {
        AppendStatusText(posted->line);
    } else if (code == kNotifyError) {
        VReportMessageParams* report = &posted->report;
        // Held: the box runs events, and the connection may end meanwhile.
        VUnknownPointer<UploadPublicKeyDialog> self = AddRefPointer(this);
        if (report->GetCode())
            VReportMessageBox(this, *report, kBoxOk, nullptr);
        if (IsCancelled())
            CloseDialog();
    }
    return 0;
}

void UploadPublicKeyDialog::on_pCancelButton_clicked()
{
    if (Cancel())
        CloseDialog();
}

void UploadPublicKeyDialog::reject()
{
    // Escape and the window's close button mean Cancel.
    on_pCancelButton_clicked();
}

void UploadPublicKeyDialog::resizeEvent(QResizeEvent* event)
{
    VDialog::resizeEvent(event);
    if (!IsPasswordChange())
        ElideKeyPath();
}

void UploadPublicKeyDialog::ElideKeyPath()
{
    pKeyPath->setText(Text(ElideTextForWidget(pKeyPath, GetKeyFilePath())));
    pKeyPath->setToolTip(Text(GetKeyFilePath()));
}

bool RunUploadPublicKeyDialog(IConnectConfig* config, const char* keyFilePath, bool rawKey, VString* hostName,
                              IDeferredProcedureDispatcher* dispatcher, QWidget* parent)
{
    auto* ssh = QueryHeldInterface<ISSH2ConnectConfig>(config, IID_ISSH2ConnectConfig);
    auto* transport = QueryHeldInterface<ITransportConfig>(config, IID_ITransportConfig);
    if (!ssh || !transport)
        return false;
    VString host = ssh->GetHostName();
    if (host.IsEmpty()) {
        if (PromptForHostname(parent, host) != 1)
            return false;
        ssh->SetHostName(host.GetString());
    }
    if (hostName)
        *hostName = host;
    VUnknownPointer<ISocket> socket(BuildConnectSocketChain(config));
    if (keyFilePath && KeyFileHasWeakRsaExponent(keyFilePath) &&
        !AskWeakExponentQuestion(nullptr, kMsgWeakExponentUpload, keyFilePath))
        return true;
    VUnknownPointer<UploadPublicKeyDialog> dialog(
        new UploadPublicKeyDialog(transport, keyFilePath, rawKey, dispatcher, socket.Get(), parent));
    dialog->DoModal();
    return true;
}

}  // namespace SSH2
