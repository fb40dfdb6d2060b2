#include "portage/dialogs/remote_file_properties_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QPushButton>
#include <QTabWidget>

#include "engine/session/session.h"
#include "portage/dialogs/dialog_parts.h"
#include "portage/dialogs/remote_properties_page.h"
#include "portage/dialogs/remote_security_page.h"

RemoteFilePropertiesDialogBase::RemoteFilePropertiesDialogBase(Session* session,
                                                               const VArray<FileAttributes*>& selection,
                                                               uint32_t* permissions, uint32_t* mask)
    : m_session(AddRefPointer(session)), m_selection(selection), m_permissions(permissions), m_mask(mask)
{
    *m_permissions = 0;
    *m_mask = 0;
}

RemoteFilePropertiesDialogBase::~RemoteFilePropertiesDialogBase() = default;

void RemoteFilePropertiesDialogBase::AddPages()
{
    unsigned int n = m_selection.GetCount();
    if (n == 1) {
        AddGeneralPage(m_selection[0]->IsDirectory());
        if (m_selection[0]->HasAccessControlList())
            AddSecurityPage();
    } else if (n >= 2) {
        AddGeneralPage(false);
    }
}

RemoteFilePropertiesDialog::RemoteFilePropertiesDialog(Session* session, const VArray<FileAttributes*>& selection,
                                                       uint32_t* permissions, uint32_t* mask, const char* caption,
                                                       QWidget* parent)
    : VDialog(parent), RemoteFilePropertiesDialogBase(session, selection, permissions, mask)
{
    setObjectName("RemoteFilePropertiesDialog");
    setWindowTitle(tr("Properties"));
    if (caption && *caption)
        setWindowTitle(QString::fromLocal8Bit(caption));
    QGridLayout* grid = FormGrid(this);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName("ptab");
    grid->addWidget(m_tabs, 0, 0);
    auto* buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply | QDialogButtonBox::Help, this);
    buttons->setObjectName("pbtnbox");
    grid->addWidget(buttons, 1, 0);
    AddPages();
    buttons->button(QDialogButtonBox::Apply)->setEnabled(false);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void RemoteFilePropertiesDialog::AddGeneralPage(bool folder)
{
    m_general = new RemotePropertiesPage(folder, m_session, m_selection, this);
    m_tabs->addTab(m_general, tr("General"));
}

void RemoteFilePropertiesDialog::AddSecurityPage()
{
    m_security = new RemoteSecurityPage(m_selection, this);
    m_tabs->addTab(m_security, tr("Security"));
}

void RemoteFilePropertiesDialog::OnOK()
{
    if (m_general)
        m_general->SaveResult(m_permissions, m_mask);
    if (m_security)
        m_security->ExchangeData(true);
    VDialog::OnOK();
}
