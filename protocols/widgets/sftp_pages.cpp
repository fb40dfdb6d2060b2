/*
 * Builds the SSH2 pages for the session options and the global options and lets the dialog show,
 * hide and release them. Both sets create their pages in the constructor, so the later calls only
 * work on existing ones. InsertPages and RemovePages switch the first page of a set.
 */
#include "protocols/widgets/sftp_pages.h"

#include "config/model/session_config.h"
#include "protocols/sftp/sftp_config.h"
#include "protocols/widgets/sftp_editors.h"
#include "protocols/widgets/ssh2_option_pages.h"
#include "protocols/widgets/ssh2_page_creators.h"
#include "widgets/dialogs/application_name.h"
#include "widgets/property_tree/property_tree_dialog_interface.h"
#include "widgets/property_tree/property_tree_page.h"

namespace {

SFTPConfig* ConnectConfigOf(SessionConfig* session)
{
    return session ? QueryHeldInterface<SFTPConfig>(session->GetTransferConnectConfig(), IID_SFTPConfig) : nullptr;
}

}  // namespace

SftpProtocolPages::SftpProtocolPages(IPropertyTreeDialog*, int mode, SessionConfig* session,
                                     VPropertyTreePage* parentPage)
{
    SFTPConfig* config = ConnectConfigOf(session);
    // A missing session gives a null configuration, and the cast keeps it null.
    m_connect = MakeSSH2ConnectPage(mode, static_cast<ConnectConfig*>(config));
    // The parent is optional; the advanced page is placed below the connection page either way.
    if (parentPage)
        parentPage->AddSubPage(m_connect);
    // The file client has no session channel to force closed.
    m_advanced = MakeSSH2AdvancedPage(IsConnectionInfoLockedMode(mode), config, true);
    m_connect->AddSubPage(m_advanced);
}

SftpProtocolPages::~SftpProtocolPages()
{
    // A page the dialog has already destroyed has set its QPointer to null, so delete does nothing
    // and no page is deleted twice.
    delete m_advanced;
    delete m_connect;
}

void SftpProtocolPages::InsertPages(IPropertyTreeDialog* dialog, SessionConfig*)
{
    // Activated before the dialog unhides it.
    m_connect->OnSetActive();
    dialog->UnhidePage(m_connect);
}

void SftpProtocolPages::RemovePages(IPropertyTreeDialog* dialog) { dialog->HidePage(m_connect); }

void SftpProtocolPages::ReleasePages(IPropertyTreeDialog* dialog)
{
    // The sub-page is released before the page it hangs under. Both pages must still exist at this
    // point.
    dialog->ReservedPageOperation(m_advanced);
    m_advanced->DestroyNativeWindow();
    dialog->ReservedPageOperation(m_connect);
}

SftpGlobalPages::SftpGlobalPages(IPropertyTreeDialog* dialog)
{
    m_publicKey = NewGlobalPublicKeyPage(dialog);
    dialog->AddPage(m_publicKey);
    m_hostKeys = NewHostKeysPage(dialog);
    dialog->AddPage(m_hostKeys);
}

SftpGlobalPages::~SftpGlobalPages()
{
    delete m_hostKeys;
    delete m_publicKey;
}

void SftpGlobalPages::InsertPages(IPropertyTreeDialog* dialog, SessionConfig*) { dialog->UnhidePage(m_publicKey); }
void SftpGlobalPages::RemovePages(IPropertyTreeDialog* dialog) { dialog->HidePage(m_publicKey); }
void SftpGlobalPages::ReleasePages(IPropertyTreeDialog* dialog) { dialog->ReservedPageOperation(m_publicKey); }

IProtocolPages* CreateSftpProtocolPages(IPropertyTreeDialog* dialog, int mode, SessionConfig* session,
                                        VPropertyTreePage* parentPage)
{
    return new SftpProtocolPages(dialog, mode, session, parentPage);
}

void* CreateSftpGlobalPages(void* dialog)
{
    // Converted to IProtocolPages before it becomes a void pointer, because the receiver casts it
    // back to exactly that type; a pointer to the derived class need not have the same address.
    IProtocolPages* pages = new SftpGlobalPages(static_cast<IPropertyTreeDialog*>(dialog));
    return pages;
}
