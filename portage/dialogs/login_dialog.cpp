#include "portage/dialogs/login_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "portage/dialogs/dialog_parts.h"
#include "widgets/environment/ui_texts.h"
#include "widgets/helpers/string_bridges.h"

namespace {

struct FormText {
    const char* className;
    const char* title;
    const char* fieldLabelName;
    const char* fieldLabel;
    const char* editName;
    const char* saveName;
    const char* saveText;
    bool secret;  // backspaced empty when the form goes
};

const FormText kForms[] = {
    {"UsernameDialog", "Enter FTP Username", "label", "&Username:", "peditUsername", "pchkSave", "&Save username", false},
    {"PasswordDialog", "Enter FTP Password", "plblPassword", "&Password:", "peditPassword", "pchkSave", "&Save password", true},
    {"AccountDialog", "Enter FTP Account", "label", "&Account:", "peditAccount", "pchkSave", "&Save account", true},
    {"ProxyUsernameDialog", "Enter Proxy Username", "label", "&Username:", "peditUsername", "pchkSave", "&Save username", false},
    {"ProxyPasswordDialog", "Enter Proxy Password", "label", "&Password:", "peditPassword", "pchkSave", "&Save password", true},
    {"CustomPromptDialog", "Enter Response", "plblResponse", "&Response:", "peditResponse", "pchkSaveResponse", "&Save response", true},
};

const FormText& TextOf(LogonPromptKind kind)
{
    return kForms[kind];
}

}  // namespace

LoginDialog::LoginDialog(LogonRequest& request) : VDialog(nullptr), m_request(request), m_save(request.save)
{
    const FormText& text = TextOf(request.kind);
    bool response = request.kind == kLogonResponse;
    if (!response)
        m_save = false;
    setObjectName(text.className);
    setWindowTitle(text.title);

    auto* grid = new QGridLayout(this);
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    m_instruction = PlainLabel("plblPrompt", this);
    m_instruction->setText(ToQString(request.instruction).trimmed());
    m_instruction->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_instruction->setWordWrap(true);
    grid->addWidget(m_instruction, 0, 0, 1, 2);

    int row = 1;
    QLineEdit* serverPrompt = nullptr;
    if (request.kind == kLogonProxyPassword) {
        auto* serverLabel = new QLabel("Ser&ver prompt:", this);
        serverLabel->setObjectName("plblServerPrompt");
        serverPrompt = new QLineEdit(ToQString(request.prompt), this);
        serverPrompt->setObjectName("peditServerPrompt");
        serverPrompt->setReadOnly(true);
        serverPrompt->setFrame(false);
        serverLabel->setBuddy(serverPrompt);
        grid->addWidget(serverLabel, row, 0);
        grid->addWidget(serverPrompt, row, 1);
        bool shown = !request.prompt.IsEmpty();
        serverLabel->setVisible(shown);
        serverPrompt->setVisible(shown);
        ++row;
    }
    QLabel* fieldLabel = PlainLabel(text.fieldLabelName, this);
    if (response) {
        fieldLabel->setText(ToQString(request.prompt));
    } else {
        fieldLabel->setTextFormat(Qt::AutoText);
        fieldLabel->setText(text.fieldLabel);
    }
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(text.editName);
    bool userName = request.kind == kLogonUsername || request.kind == kLogonProxyUsername;
    if (userName && request.answer)
        m_edit->setText(ToQString(*request.answer));
    bool bullets = request.kind == kLogonAccount || request.kind == kLogonProxyPassword ||
                   ((request.kind == kLogonPassword || response) && request.hideInput);
    m_edit->setEchoMode(bullets ? QLineEdit::Password : QLineEdit::Normal);
    fieldLabel->setBuddy(m_edit);
    grid->addWidget(fieldLabel, row, 0);
    grid->addWidget(m_edit, row, 1);
    ++row;

    m_saveBox = new QCheckBox(text.saveText, this);
    m_saveBox->setObjectName(text.saveName);
    m_saveBox->setChecked(response && m_save);
    m_saveBox->setVisible(request.showSave);
    grid->addWidget(m_saveBox, row, 0, 1, 2);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, this);
    buttons->setObjectName("pbtnbox");
    grid->addWidget(buttons, 0, 2, row + 1, 1);
    connect(buttons, &QDialogButtonBox::accepted, this, &LoginDialog::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    setTabOrder(m_edit, m_saveBox);
    setTabOrder(m_saveBox, buttons);
    if (serverPrompt)
        setTabOrder(buttons, serverPrompt);
    m_edit->setFocus();
}

LoginDialog::~LoginDialog()
{
    if (TextOf(m_request.kind).secret)
        ClearSensitiveLineEdit(m_edit);
}

void LoginDialog::GetAnswer(VString& target)
{
    // Into the caller's string, which keeps its secure kind.
    AssignVStringFromQString(target, m_edit->text());
}

void LoginDialog::OnOK()
{
    m_save = m_saveBox->isChecked();
    bool userName = m_request.kind == kLogonUsername || m_request.kind == kLogonProxyUsername;
    if (userName && m_request.answer)
        AssignVStringFromQString(*m_request.answer, m_edit->text());
    VDialog::EndDialog(1);
}
