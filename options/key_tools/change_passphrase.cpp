#include "options/key_tools/change_passphrase.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include <memory>

#include "foundation/reports/report_message.h"
#include "foundation/text/istring.h"
#include "foundation/text/vunicode_string.h"
#include "ssh/keyfiles/key_file.h"
#include "ssh/keyfiles/private_key_errors.h"
#include "ssh/keys/key_model.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/environment/ui_texts.h"
#include "widgets/helpers/text_elide.h"
#include "options/key_tools/key_tool_messages.h"

namespace SSH2 {

namespace {

// "The user canceled authentication."
const uint32_t kUserCanceled = 0xE110003Au;

bool AttributeIs(KeyStore* store, const char* name, const char* value)
{
    VStringI text;
    return store->GetAttribute(name, &text) && text.CompareNoCase(value) == 0;
}

// One pass; true when it should be asked again (wrong current passphrase).
bool ChangeOnce(IChangePassphraseUI* ui)
{
    VStringI path;
    if (!ui->GetKeyFilePath(&path))
        return false;
    if (path.GetLength() >= 4 && path.Right(4).CompareNoCase(".pub") == 0)
        path = VStringI(path.Left(path.GetLength() - 4));

    uint32_t failure = kMsgCouldNotLoadKeyFile;
    VReportMessageParams error;
    std::unique_ptr<PrivateKey> key;
    VUnknownPointer<KeyStore> store(OpenKeyFile(path.GetString(), error, false));
    if (store) {
        VStringI comment;
        store->GetAttribute("Comment", &comment);
        VUnicodeStringI current, next;
        current.SetKind(kStringSecure);
        next.SetKind(kStringSecure);
        if (!ui->PromptPassphrases(VUnicodeString(comment).GetString(), &current, &next))
            return false;
        if (!store->MoveNext())
            return false;
        key.reset(store->GetPrivateKey(current.GetString()));
        if (!key) {
            error = *store->GetError();
        } else {
            failure = kMsgPrivateNotSaved;
            const char* cipher = AttributeIs(store, "Protocol", "SSH1")             ? "3des-cbc"
                                 : AttributeIs(store, "Format", "openssh-key-v1") ? "aes256-cbc"
                                                                                   : "aes128-cbc";
            if (store->SavePrivateKey(key.get(), next.GetString(), cipher))
                return false;
            error = *store->GetError();
        }
    }
    key.reset();
    if (error.GetCode() == kErrWrongPassphrase) {
        VReportMessageParams message(kMsgOldPassphraseWrong);
        ui->ShowError(&message);
        return true;
    }
    if (error.GetCode() == kUserCanceled)
        return false;
    VReportMessageParams message(failure);
    message.AddArgument(path.GetString());
    message.AddArgument(error.GetTextNoNewline());
    ui->ShowError(&message);
    return false;
}

}  // namespace

void ChangeKeyFilePassphrase(IChangePassphraseUI* ui)
{
    while (ChangeOnce(ui)) {
    }
}

ChangePassphraseDialog::ChangePassphraseDialog(const char* path, QWidget* parent)
    : VDialog(parent), m_newPassphrase("", kStringSecure), m_path(path ? path : "")
{
    setObjectName("ChangePassphraseDialog");
    setWindowTitle("Change Passphrase to Login");
    auto* grid = new QGridLayout(this);
    auto edit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        e->setEchoMode(QLineEdit::Password);
        return e;
    };
    auto label = [this](const char* text, const char* name, QWidget* buddy) {
        auto* l = new QLabel(text, this);
        l->setObjectName(name);
        l->setBuddy(buddy);
        return l;
    };
    peditCurrentPassphrase = edit("peditCurrentPassphrase");
    peditNewPassphrase = edit("peditNewPassphrase");
    peditNewPassphraseConfirm = edit("peditNewPassphraseConfirm");
    plabelPathToIdentityFilename = new QLabel(this);
    plabelPathToIdentityFilename->setObjectName("plabelPathToIdentityFilename");
    plabelPathToIdentityFilename->setMinimumWidth(200);
    pboxOkCancel = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, this);
    pboxOkCancel->setObjectName("pboxOkCancel");
    grid->addWidget(label("Current &passphrase:", "plabelCurPassphrase", peditCurrentPassphrase), 0, 0);
    grid->addWidget(peditCurrentPassphrase, 0, 1);
    grid->addWidget(label("&New passphrase:", "plabelNewPassphrase", peditNewPassphrase), 1, 0);
    grid->addWidget(peditNewPassphrase, 1, 1);
    grid->addWidget(label("&Confirm new passphrase:", "plabelNewPassphraseConfirm", peditNewPassphraseConfirm), 2, 0);
    grid->addWidget(peditNewPassphraseConfirm, 2, 1);
    grid->addWidget(label("Identity filename:", "plabelIdentityFilename", nullptr), 3, 0);
    grid->addWidget(plabelPathToIdentityFilename, 3, 1);
    grid->addWidget(pboxOkCancel, 0, 2, 4, 1);
    grid->setColumnStretch(1, 1);
    connect(pboxOkCancel, &QDialogButtonBox::accepted, this, &ChangePassphraseDialog::OnOK);
    connect(pboxOkCancel, &QDialogButtonBox::rejected, this, &QDialog::reject);
    peditCurrentPassphrase->setFocus();
    ElidePath();
}

ChangePassphraseDialog::~ChangePassphraseDialog()
{
    ClearSensitiveLineEdit(peditCurrentPassphrase);
    ClearSensitiveLineEdit(peditNewPassphrase);
    ClearSensitiveLineEdit(peditNewPassphraseConfirm);
}

VString ChangePassphraseDialog::GetCurrentPassphrase() const
{
    return VString(peditCurrentPassphrase->text().toLocal8Bit().constData(), kStringSecure);
}

void ChangePassphraseDialog::OnOK()
{
    VString typed(peditNewPassphrase->text().toLocal8Bit().constData(), kStringSecure);
    VString confirmation(peditNewPassphraseConfirm->text().toLocal8Bit().constData(), kStringSecure);
    if (typed != confirmation) {
        m_newPassphrase.Empty();
        peditNewPassphrase->setFocus();
        peditNewPassphrase->selectAll();
        VReportMessageParams message(kMsgNewPassphrasesDiffer);
        VReportMessageBoxNoParent(message, kBoxOk, nullptr);
        return;
    }
    m_newPassphrase = typed;
    EndDialog(kResultOk);
}

void ChangePassphraseDialog::resizeEvent(QResizeEvent* event)
{
    VDialog::resizeEvent(event);
    ElidePath();
}

void ChangePassphraseDialog::ElidePath()
{
    plabelPathToIdentityFilename->setText(
        QString::fromLocal8Bit(ElideTextForWidget(plabelPathToIdentityFilename, m_path).GetString()));
}

bool ChangePassphraseUI::GetKeyFilePath(IString* path)
{
    VStringI(m_path).CopyTo(path);
    return true;
}

bool ChangePassphraseUI::PromptPassphrases(const wchar_t*, IString* current, IString* newPassphrase)
{
    ChangePassphraseDialog dialog(m_path.GetString(), m_parent);
    if (dialog.DoModal() != kResultOk)
        return false;
    VStringI(dialog.GetCurrentPassphrase()).CopyTo(current);
    VStringI(dialog.GetNewPassphrase()).CopyTo(newPassphrase);
    return true;
}

void ChangePassphraseUI::ShowError(IReportMessageParams* message)
{
    VReportMessageParams copy;
    copy.CopyFrom(message);
    VReportMessageBoxNoParent(copy, kBoxOkCancel | kBoxIconError, nullptr);
}

}  // namespace SSH2
