/*
 * Builds the option pages of one SSH session and moves their values between the widgets and the
 * session's SSH2Config. Page constructors read the config into the widgets, and UpdateData writes
 * the widgets back unchecked. SSHProtocolPages makes the SSH1 or the SSH2 pages, links them into a
 * tree, and then shows, hides or releases them through the dialog. Some objects here keep a plain
 * pointer to the config, so the config has to outlive their last UpdateData.
 */
#include "protocols/widgets/ssh2_session_pages.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "config/model/session_config.h"
#include "protocols/ssh2/ssh2_config.h"
#include "protocols/widgets/port_forward_page_creators.h"
#include "protocols/widgets/ssh2_page_creators.h"
#include "ssh/settings/ssh2_common_session_config.h"
#include "widgets/choosers/browse.h"
#include "widgets/dialogs/application_name.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/helpers/string_bridges.h"
#include "widgets/property_tree/property_tree_dialog_interface.h"

namespace {

VString ToVString(const QString& text)
{
    VString out;
    VStringFromQString(out, text);
    return out;
}

// Adds a label and its edit as one grid row. The buddy link lets the label's shortcut, such as the
// L in "&Local directory:", move the focus to the edit. The caller keeps the returned edit, while
// the parent owns both widgets.
QLineEdit* AddEditRow(QGridLayout* grid, int row, const QString& label, const char* labelName, const char* editName,
                      QWidget* parent)
{
    QLabel* caption = new QLabel(label, parent);
    caption->setObjectName(labelName);
    QLineEdit* edit = new QLineEdit(parent);
    edit->setObjectName(editName);
    caption->setBuddy(edit);
    grid->addWidget(caption, row, 0);
    grid->addWidget(edit, row, 1);
    return edit;
}

}  // namespace

// Null is an ordinary result for the callers here: they still build their pages, with empty fields
// and nothing to save.
SSH2Config* TerminalSshConfigOf(SessionConfig* session)
{
    return session ? QueryHeldInterface<SSH2Config>(session->GetTerminalConnectConfig(), IID_SSH2Config) : nullptr;
}

// The SFTP tab's start folders.

SessionSFTPTabPage::SessionSFTPTabPage(SSH2Config* config) : m_config(AddRefPointer(config))
{
    // This page holds its own reference to the config, unlike the X11 page, so the config stays
    // alive as long as the page does.
    setObjectName("SessionSFTPTabPage");
    setWindowTitle(tr("SFTP Session:SFTP Session Options"));
    QVBoxLayout* layout = new QVBoxLayout(this);
    QGroupBox* group = new QGroupBox(tr("Initial directories"), this);
    group->setObjectName("pgroupInitialDirectories");
    QGridLayout* grid = new QGridLayout(group);
    m_local = AddEditRow(grid, 0, tr("&Local directory:"), "plabelLocalDirectory", "peditLocalDirectory", group);
    QPushButton* browse = new QPushButton(tr("..."), group);
    browse->setObjectName("pbtnBrowse");
    grid->addWidget(browse, 0, 2);
    m_remote = AddEditRow(grid, 1, tr("&Remote directory:"), "plabelRemoteDirectory", "peditRemoteDirectory", group);
    layout->addWidget(group);
    layout->addStretch();
    // Without a config both edits stay empty, and UpdateData later writes nothing.
    if (m_config) {
        m_local->setText(ToQString(m_config->GetSftpTabLocalDirectory()));
        m_remote->setText(ToQString(m_config->GetSftpTabRemoteDirectory()));
    }
    connect(browse, &QPushButton::clicked, this, &SessionSFTPTabPage::OnSftpLocalBrowse);
}

void SessionSFTPTabPage::OnSftpLocalBrowse()
{
    VReportMessageParams errors;
    const char title[] = "Select a folder to be used as the initial local directory";
    // A false result with code 0 ends without a message; only a failure that filled in an error
    // code opens the box.
    if (!BrowseForFolderToEdit(this, m_local, title, errors, nullptr, nullptr) && errors.GetCode() != 0)
        VReportMessageBox(this, errors, 0, nullptr);
}

bool SessionSFTPTabPage::UpdateData()
{
    if (m_config) {
        // The temporary VString lives until the end of the statement, which keeps the result of
        // GetString valid during the setter call. Empty text is stored too, so clearing an edit
        // clears the setting.
        m_config->SetSftpTabLocalDirectory(ToVString(m_local->text()).GetString());
        m_config->SetSftpTabRemoteDirectory(ToVString(m_remote->text()).GetString());
    }
    return true;
}

// X11 forwarding of SSH1 sessions (SSH2 has it on the remote page).

SessionPortForwardX11Page::SessionPortForwardX11Page(SSH2Config* config) : m_config(config)
{
    setObjectName("SessionPortForwardX11Page");
    // The page's title as it has always been spelled.
    setWindowTitle(tr("X11:X11 Fowarding"));
    QVBoxLayout* layout = new QVBoxLayout(this);
    QGroupBox* group = new QGroupBox(tr("X11 Forwarding"), this);
    group->setObjectName("pgrpboxX11Forarding");
    QVBoxLayout* inner = new QVBoxLayout(group);
    QLabel* text = new QLabel(tr("Selecting this option causes %1 to request that the remote machine forward X11 "
                                 "data to the X server running on the local machine.")
                                  .arg(QString::fromUtf8("Halyard\u00ae")),
                              group);
    text->setObjectName("label");
    text->setWordWrap(true);
    inner->addWidget(text);
    m_forward = new QCheckBox(tr("&Forward X11 Packets"), group);
    m_forward->setObjectName("pchkboxForwardX11");
    inner->addWidget(m_forward);
    layout->addWidget(group);
    layout->addStretch();
    m_forward->setChecked(m_config && m_config->GetForwardX11());
}

bool SessionPortForwardX11Page::UpdateData()
{
    if (m_config)
        m_config->SetForwardX11(m_forward->isChecked());
    return true;
}

// The page set.

SSHProtocolPages::SSHProtocolPages(IPropertyTreeDialog*, int mode, SessionConfig* session,
                                   VPropertyTreePage* parentPage)
{
    // The protocol is read once here and decides which members are filled. The connection pages of
    // the other protocol stay null, and the methods below have to allow for that.
    SSH2Config* config = TerminalSshConfigOf(session);
    ISSH2CommonSessionConfig* common = config ? config->GetCommonConfig() : nullptr;
    bool ssh1 = config && config->IsSsh1();
    // Without a parent page the new page is left outside any tree, and the destructor deletes it
    // if nothing else has.
    auto under = [](VPropertyTreePage* parent, VPropertyTreePage* page) {
        if (parent)
            parent->AddSubPage(page);
    };
    bool locked = IsConnectionInfoLockedMode(mode);
    if (ssh1) {
        m_ssh1 = MakeSSH2ConnectPage(mode, static_cast<ConnectConfig*>(config));
        under(parentPage, m_ssh1);
        m_ssh1Advanced = MakeSSH2AdvancedPage(locked, config, false);
        m_ssh1->AddSubPage(m_ssh1Advanced);
    } else {
        m_ssh2 = MakeSSH2ConnectPage(mode, static_cast<ConnectConfig*>(config));
        under(parentPage, m_ssh2);
        m_sftp = new SessionSFTPTabPage(config);
        m_ssh2->AddSubPage(m_sftp);
        m_ssh2Advanced = MakeSSH2AdvancedPage(locked, config, false);
        m_ssh2->AddSubPage(m_ssh2Advanced);
    }
    const PortForwardPageCreators& creators = GetPortForwardPageCreators();
    ProfilePortForwardTable* local = common ? &common->GetPortForwardTable() : nullptr;
    ProfilePortForwardTable* remote = common ? &common->GetReverseForwardTable() : nullptr;
    if (creators.local && local && config)
        m_forwards = creators.local(nullptr, local, config->GetRequestShellSetting());
    else
        m_forwards = new PortForwardStandInPage(false);
    under(parentPage, m_forwards);
    if (creators.remote && remote && config)
        m_remote = creators.remote(nullptr, remote, static_cast<ConnectConfig*>(config), 1);
    else
        m_remote = new PortForwardStandInPage(true);
    m_forwards->AddSubPage(m_remote);
    // The X11 page is made for SSH2 too; InsertPages decides whether it or the remote page is
    // shown.
    m_x11 = new SessionPortForwardX11Page(config);
    m_forwards->AddSubPage(m_x11);
}

// A QPointer turns null when its page is deleted, so this frees only pages that still exist. If
// deleting m_ssh1 takes m_ssh1Advanced along as its child, the next line deletes null, which does
// nothing. With raw pointers the same sequence would delete pages twice.
SSHProtocolPages::~SSHProtocolPages()
{
    delete m_sftp;
    delete m_ssh1;
    delete m_ssh1Advanced;
    delete m_x11;
    delete m_remote;
    delete m_forwards;
    delete m_ssh2Advanced;
    delete m_ssh2;
}

void SSHProtocolPages::InsertPages(IPropertyTreeDialog* dialog, SessionConfig* session)
{
    SSH2Config* config = TerminalSshConfigOf(session);
    // The session passed in decides which protocol is shown. Only when it has no SSH config does
    // the page made by the constructor decide.
    bool ssh1 = config ? config->IsSsh1() : m_ssh1 != nullptr;
    VPropertyTreePage* shown = ssh1 ? m_ssh1 : m_ssh2;
    VPropertyTreePage* hidden = ssh1 ? m_ssh2 : m_ssh1;
    // Null when the session's protocol is not the one this set was built for; no connection page
    // is shown then, and the one that exists is hidden below.
    if (shown) {
        shown->OnSetActive();
        dialog->UnhidePage(shown);
    }
    dialog->UnhidePage(m_forwards);
    // SSH2 carries its X11 settings on the remote page.
    dialog->HidePage(ssh1 ? static_cast<VPropertyTreePage*>(m_remote) : m_x11);
    // Mirrors the line above: SSH1 hides m_remote and shows m_x11, SSH2 does the reverse. The
    // casts and data() bring the different pointer types to one type, which the conditional
    // operator needs.
    dialog->UnhidePage(ssh1 ? static_cast<VPropertyTreePage*>(m_x11) : m_remote.data());
    if (hidden)
        dialog->HidePage(hidden);
}

void SSHProtocolPages::RemovePages(IPropertyTreeDialog* dialog)
{
    // The set holds connection pages for just one protocol, so at least one entry is null and has
    // to be skipped.
    for (VPropertyTreePage* page : {static_cast<VPropertyTreePage*>(m_ssh2), static_cast<VPropertyTreePage*>(m_ssh1),
                                    static_cast<VPropertyTreePage*>(m_forwards)})
        if (page)
            dialog->HidePage(page);
}

void SSHProtocolPages::ReleasePages(IPropertyTreeDialog* dialog)
{
    // The constructor makes these three pages in one branch, so one test stands for all of them.
    // The call on m_ssh2Advanced relies on that page being alive still after the dialog has
    // handled it.
    if (m_ssh2) {
        dialog->ReservedPageOperation(m_ssh2);
        dialog->ReservedPageOperation(m_sftp);
        dialog->ReservedPageOperation(m_ssh2Advanced);
        m_ssh2Advanced->DestroyNativeWindow();
    }
    if (m_ssh1) {
        dialog->ReservedPageOperation(m_ssh1);
        dialog->ReservedPageOperation(m_ssh1Advanced);
        m_ssh1Advanced->DestroyNativeWindow();
    }
    dialog->ReservedPageOperation(m_forwards);
}

// The remote command of the logon-scripts page.

SSHShellCommandPlugin::SSHShellCommandPlugin(QWidget* parent, SessionConfig* session)
    : VPluginDialog(parent), m_config(TerminalSshConfigOf(session))
{
    setObjectName("SSHShellCommandPlugin");
    setWindowTitle(tr("Form"));
    QVBoxLayout* layout = new QVBoxLayout(this);
    QGroupBox* group = new QGroupBox(tr("SSH1/SSH2"), this);
    group->setObjectName("pgroup");
    QGridLayout* grid = new QGridLayout(group);
    m_use = new QCheckBox(tr("&Remote command:"), group);
    m_use->setObjectName("pchkUseShellCommand");
    m_command = new QLineEdit(group);
    m_command->setObjectName("peditShellCommand");
    m_promptsInWindow = new QCheckBox(tr("Display logon &prompts in terminal window"), group);
    m_promptsInWindow->setObjectName("pchkAuthPromptsInWindow");
    grid->addWidget(m_use, 0, 0);
    grid->addWidget(m_command, 0, 1);
    grid->addWidget(m_promptsInWindow, 1, 0, 1, 2);
    layout->addWidget(group);
    if (m_config) {
        m_use->setChecked(m_config->IsUseShellCommand());
        m_command->setText(ToQString(m_config->GetShellCommand()));
        m_promptsInWindow->setChecked(m_config->IsAuthPromptsInWindow());
    }
    // setChecked does not emit clicked, so the handler is called once by hand. Without this the
    // command edit would start out enabled even when the box is off.
    OnUseShellCommand();
    connect(m_use, &QCheckBox::clicked, this, &SSHShellCommandPlugin::OnUseShellCommand);
}

void SSHShellCommandPlugin::OnUseShellCommand() { m_command->setEnabled(m_use->isChecked()); }

bool SSHShellCommandPlugin::UpdateData()
{
    if (m_config) {
        m_config->SetUseShellCommand(m_use->isChecked());
        // The command is saved even while the box is off, so its text is still there when the
        // option is turned on again.
        m_config->SetShellCommand(ToVString(m_command->text()).GetString());
        m_config->SetAuthPromptsInWindow(m_promptsInWindow->isChecked());
    }
    return true;
}

IProtocolPages* CreateSshProtocolPages(IPropertyTreeDialog* dialog, int mode, SessionConfig* session,
                                       VPropertyTreePage* parentPage)
{
    return new SSHProtocolPages(dialog, mode, session, parentPage);
}

VPluginDialog* CreateSshShellCommandPlugin(QWidget* parent, SessionConfig* session)
{
    return new SSHShellCommandPlugin(parent, session);
}
