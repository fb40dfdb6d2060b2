/*
 * Ties the command engine to one remote file system that its owner supplies. Start stores both
 * folders and attaches the interface with an open command that names no host; OnOpen accepts just
 * that form and attaches the tab's file system. Exit and the loss of the last file system are
 * passed to the owner's two functions.
 */
#include "halyard/sftp/sftp_tab_engine.h"

SftpTabEngine::SftpTabEngine(IFileSystem* remote, ITextCodec* sessionCodec, std::function<void()> exited,
                             std::function<void()> gone)
    : m_tabRemote(AddRefPointer(remote)), m_sessionCodec(AddRefPointer(sessionCodec)), m_exited(std::move(exited)),
      m_gone(std::move(gone))
{
}

SftpTabEngine::~SftpTabEngine() { Close(3); }

void SftpTabEngine::Start(IUserInterface* ui, IDeferredProcedureDispatcher* dispatcher, const VString& remoteFolder,
                          const VString& localFolder)
{
    SetRemoteFolder(remoteFolder);
    SetLocalFolder(localFolder);
    // Attach receives a pointer, so the command lives in a member and not on the stack.
    m_start = SftpCommand();
    m_start.code = kCmdOpen;
    Attach(ui, dispatcher, &m_start, nullptr, nullptr);
}

void SftpTabEngine::OnOpen(SftpCommand* command)
{
    if (!command->host.IsEmpty() || (command->flags & kOpenLocalFileSystem)) {
        Refuse();
        return;
    }
    AttachRemote(m_tabRemote, nullptr);
}

void SftpTabEngine::OnExit()
{
    UI()->Print("%1", "Good Bye.\n");
    if (m_exited)
        m_exited();
}

void SftpTabEngine::OnConnected(IFileSystem* fs, uint32_t cookie)
{
    // Names the server does not give in UTF-8 are in the terminal's encoding.
    if (!fs->UsesUtf8Names() && m_sessionCodec)
        SetCodec(m_sessionCodec);
    SftpEngine::OnConnected(fs, cookie);
}

void SftpTabEngine::OnDisconnected(IFileSystem* fs, IReportMessageParams* report, uint32_t cookie)
{
    // The base class may release the last outside reference, and members are still read after it
    // returns.
    VUnknownPointer<SftpTabEngine> self = AddRefPointer(this);
    SftpEngine::OnDisconnected(fs, report, cookie);
    if (!HasFileSystem() && m_gone)
        m_gone();
}
