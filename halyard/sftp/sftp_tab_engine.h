// The command engine of one SFTP tab: the remote side is always the tab's
// own SFTP file system; opening other hosts and closing or replacing a
// side are refused.
#pragma once

#include <functional>

#include "halyard/sftp/sftp_engine.h"

class SftpTabEngine : public SftpEngine {
public:
    // `exited` runs after "Good Bye." (the tab then disconnects);
    // `gone` whenever a file system went away and none is left attached.
    SftpTabEngine(IFileSystem* remote, ITextCodec* sessionCodec, std::function<void()> exited,
                  std::function<void()> gone);
    ~SftpTabEngine() override;

    // Becomes the interface's sink, makes the local file system and, once
    // the local folder is settled, connects the remote one.
    void Start(IUserInterface* ui, IDeferredProcedureDispatcher* dispatcher, const VString& remoteFolder,
               const VString& localFolder);

    void OnConnected(IFileSystem* fs, uint32_t cookie) override;
    void OnDisconnected(IFileSystem* fs, IReportMessageParams* report, uint32_t cookie) override;

protected:
    void OnOpen(SftpCommand* command) override;
    void OnClose() override { Refuse(); }
    void OnLocalOpen(SftpCommand*) override { Refuse(); }
    void OnLocalClose(SftpCommand*) override { Refuse(); }
    void OnExit() override;

private:
    VUnknownPointer<IFileSystem> m_tabRemote;
    VUnknownPointer<ITextCodec> m_sessionCodec;
    std::function<void()> m_exited;
    std::function<void()> m_gone;
    SftpCommand m_start;
};
