#include "halyard/mainframe/session_lock_dialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <vector>

#include "foundation/reports/report_message.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/environment/ui_texts.h"

namespace Halyard {

namespace {

const uint32_t kMessageLockTitle = 0x61000174;
const uint32_t kMessageUnlockTitle = 0x61000197;
const uint32_t kMessagePasswordsDiffer = 0xE100005E;

QGridLayout* FormGrid(QWidget* dialog)
{
    auto* grid = new QGridLayout(dialog);
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    return grid;
}

QLineEdit* PasswordRow(QWidget* dialog, QGridLayout* grid, int row, const char* labelName, const char* editName,
                       const char* text)
{
    auto* label = new QLabel(QString::fromUtf8(text), dialog);
    label->setObjectName(labelName);
    auto* edit = new QLineEdit(dialog);
    edit->setObjectName(editName);
    edit->setEchoMode(QLineEdit::Password);
    label->setBuddy(edit);
    grid->addWidget(label, row, 0);
    grid->addWidget(edit, row, 1);
    return edit;
}

// The title with the session's name shows whole beside the title bar's
// buttons, in a title font somewhat wider than the dialog's.
void KeepTitleWhole(QWidget* dialog)
{
    const int buttons = 100;
    int title = dialog->fontMetrics().horizontalAdvance(dialog->windowTitle());
    dialog->setMinimumWidth(std::max(dialog->minimumWidth(), title * 6 / 5 + buttons));
}

QDialogButtonBox* OkCancel(QWidget* dialog)
{
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, dialog);
    box->setObjectName("pboxOkCancel");
    return box;
}

}  // namespace

QString SessionLockBase::Title(bool unlock, const VString& name, const char* plain)
{
    if (name.IsEmpty())
        return QString::fromUtf8(plain);
    VReportMessageParams title(unlock ? kMessageUnlockTitle : kMessageLockTitle);
    title.AddArgument(name.GetString());
    return QString::fromUtf8(title.GetTextNoNewline());
}

VUnicodeString SessionLockBase::SecureText(const QLineEdit* edit)
{
    QString text = edit->text();
    std::vector<wchar_t> wide(size_t(text.size()) + 1, 0);
    int length = text.toWCharArray(wide.data());
    VUnicodeString secure(wide.data(), length, kStringSecure);
    for (wchar_t& c : wide)
        *static_cast<volatile wchar_t*>(&c) = 0;
    return secure;
}

LockSessionDialog::LockSessionDialog(bool lockAll, QWidget* parent, const VString& sessionName) : VDialog(parent)
{
    setObjectName("LockSessionDialogClass");
    setWindowModality(Qt::WindowModal);
    setWindowTitle(SessionLockBase::Title(false, sessionName, "Lock Session"));
    KeepTitleWhole(this);
    QGridLayout* grid = FormGrid(this);
    auto* intro = new QLabel("Enter the password that will be used to unlock the session.", this);
    intro->setObjectName("plabel");
    grid->addWidget(intro, 0, 0, 1, 2);
    m_password = PasswordRow(this, grid, 1, "plabelPassword", "peditPassword", "&Password:");
    m_confirm = PasswordRow(this, grid, 2, "plabelPasswordConfirm", "peditPasswordConfirm", "&Reenter Password:");
    m_all = new QCheckBox("&Lock all sessions", this);
    m_all->setObjectName("pchkLockAllSessions");
    m_all->setChecked(lockAll);
    grid->addWidget(m_all, 3, 0, 1, 2);
    QDialogButtonBox* box = OkCancel(this);
    grid->addWidget(box, 4, 0, 1, 2);
    setTabOrder(m_password, m_confirm);
    setTabOrder(m_confirm, m_all);
    setTabOrder(m_all, box);
    connect(box, &QDialogButtonBox::accepted, this, &LockSessionDialog::OnOK);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    m_password->setFocus();
}

LockSessionDialog::~LockSessionDialog()
{
    ClearSensitiveLineEdit(m_password);
    ClearSensitiveLineEdit(m_confirm);
}

VUnicodeString LockSessionDialog::GetPassword() const { return SessionLockBase::SecureText(m_password); }

bool LockSessionDialog::IsLockAllSessions() const { return m_all->isChecked(); }

void LockSessionDialog::OnOK()
{
    if (SessionLockBase::SecureText(m_password) == SessionLockBase::SecureText(m_confirm)) {
        EndDialog(1);
        return;
    }
    VReportMessageParams refusal(kMessagePasswordsDiffer);
    VMessageBoxQt(nullptr, QString::fromUtf8(refusal.GetTextNoNewline()), kMessageBoxWarning, QString(),
                  kMessagePasswordsDiffer);
    m_password->setFocus();
}

UnlockSessionDialog::UnlockSessionDialog(bool unlockAll, QWidget* parent, const VString& sessionName)
    : VDialog(parent)
{
    setObjectName("UnlockSessionDialogClass");
    setWindowModality(Qt::WindowModal);
    setWindowTitle(SessionLockBase::Title(true, sessionName, "Unlock Session"));
    KeepTitleWhole(this);
    QGridLayout* grid = FormGrid(this);
    m_password = PasswordRow(this, grid, 0, "plabelPassword", "peditPassword", "&Password:");
    m_all = new QCheckBox("Un&lock all sessions", this);
    m_all->setObjectName("pchkUnlockAllSessions");
    m_all->setChecked(unlockAll);
    grid->addWidget(m_all, 1, 0, 1, 2);
    QDialogButtonBox* box = OkCancel(this);
    grid->addWidget(box, 2, 0, 1, 2);
    setTabOrder(m_password, m_all);
    setTabOrder(m_all, box);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    m_password->setFocus();
}

UnlockSessionDialog::~UnlockSessionDialog() { ClearSensitiveLineEdit(m_password); }

VUnicodeString UnlockSessionDialog::GetPassword() const { return SessionLockBase::SecureText(m_password); }

bool UnlockSessionDialog::IsUnlockAllSessions() const { return m_all->isChecked(); }

}  // namespace Halyard
