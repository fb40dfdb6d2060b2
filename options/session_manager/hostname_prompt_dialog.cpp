/*
 * Builds a small modal prompt, showing the session name above one edit field, and hands the typed
 * host back through the free function at the end. The field's text alone decides whether OK can be
 * pressed, so an accepted run always yields a non-empty string.
 */
#include "options/session_manager/hostname_prompt_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "widgets/helpers/string_bridges.h"

HostnamePromptDialog::HostnamePromptDialog(const char* sessionName, QWidget* parent) : VDialog(parent)
{
    setObjectName("HostnamePromptDialogClass");
    setWindowTitle(tr("Enter Hostname"));
    auto* grid = new QGridLayout(this);
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);

    auto* prompt = new QLabel(tr("Please enter a hostname for this session:"), this);
    prompt->setObjectName("plabelPrompt");
    grid->addWidget(prompt, 0, 0);
    auto* name = new QLabel(QString::fromUtf8(sessionName ? sessionName : ""), this);
    name->setObjectName("plabelSessionName");
    // Plain text keeps a session name that contains markup, such as "<b>x</b>", from being
    // rendered as rich text.
    name->setTextFormat(Qt::PlainText);
    name->setIndent(20);
    grid->addWidget(name, 1, 0);
    m_host = new QLineEdit(this);
    m_host->setObjectName("peditHostname");
    grid->addWidget(m_host, 2, 0);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, this);
    m_buttons->setObjectName("pbtnbox");
    grid->addWidget(m_buttons, 0, 1, 3, 1);

    connect(m_host, &QLineEdit::textChanged, this, &HostnamePromptDialog::OnChangeHostname);
    connect(m_buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(m_buttons, &QDialogButtonBox::rejected, this, [this] { EndDialog(kResultCancel); });
    // textChanged fires only on a change, so this first call with an empty text is what disables
    // OK when the dialog opens.
    OnChangeHostname(QString());
    m_host->setFocus();
}

VString HostnamePromptDialog::GetHostname() const
{
    VString host;
    VStringFromQString(host, m_host->text());
    return host;
}

void HostnamePromptDialog::OnChangeHostname(const QString& text)
{
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(!text.isEmpty());
}

int RunHostnamePromptDialog(const char* sessionName, VString& host, QWidget* parent)
{
    HostnamePromptDialog dialog(sessionName, parent);
    int result = dialog.DoModal();
    // `host` is written only on OK; after a cancel the caller's value is untouched.
    if (result == kResultOk)
        host = dialog.GetHostname();
    return result;
}
