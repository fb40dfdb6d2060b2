/*
 * Builds Zmodem transfers for a terminal session from its settings and files to send, and starts
 * them. A transfer made for the receive factory or by MakeZmodemTransfer is started and handed
 * back to the caller, while StartZmodem also registers it with the session and feeds it what has
 * already arrived. An upload first types the receive command at the host.
 */
#include "halyard/transfers/zmodem_session.h"

#include "config/model/global_config.h"
#include "config/model/terminal_config.h"
#include "foundation/files/path_macros.h"
#include "halyard/session/term_session.h"
#include "halyard/streams/term_stream.h"
#include "halyard/transfers/session_transfer.h"
#include "halyard/transfers/zmodem_transfer.h"

namespace Halyard {

namespace {

ZmodemOptions Options(TermSession* session)
{
    TerminalConfig& terminal = session->Terminal();
    ZmodemOptions options;
    VString folder = ExpandPathMacros(terminal.m_downloadDirectory.GetValue(), nullptr, nullptr, nullptr, 0);
    options.downloadFolder = folder.GetString();
    options.crc32 = terminal.m_zmodemCrc32.GetValue();
    options.force1024 = terminal.m_zmodemForce1024.GetValue();
    options.encodeDel = terminal.m_zmodemEncodesDel.GetValue();
    // Applies only to names wholly in upper case: README.TXT is offered as readme.txt, ReadMe.txt
    // as it stands.
    options.lowerCaps = terminal.m_zmodemLowerCase.GetValue();
    options.uploadAscii = GetGlobalConfig()->GetFlag("ZModem Upload ASCII");
    return options;
}

// Files dropped on the view go first; the upload list keeps what is not sent.
SessionTransfer<ZmodemTransfer>* MakeOverUploadList(TermSession* session)
{
    // This branch sets no list to return to, so the session's upload list is left alone.
    if (session->GetDroppedFileCount() > 0)
        return new SessionTransfer<ZmodemTransfer>(session, true, Options(session), session->TakeDroppedFiles());
    auto* transfer = new SessionTransfer<ZmodemTransfer>(session, true, Options(session), session->UploadList());
    transfer->ReturnUploadsTo(&session->UploadList());
    return transfer;
}

IFileTransfer* MakeReceive(TermSession* session)
{
    SessionTransfer<ZmodemTransfer>* transfer = MakeOverUploadList(session);
    transfer->Get().Start();
    return transfer;
}

}  // namespace

IFileTransfer* MakeZmodemTransfer(TermSession* session, std::deque<std::string> uploads)
{
    auto* transfer = new SessionTransfer<ZmodemTransfer>(session, true, Options(session), std::move(uploads));
    transfer->Get().Start();
    return transfer;
}

bool StartZmodem(TermSession* session, bool sendInit)
{
    // Checked before anything is made, so a refusal leaves the dropped files with the session.
    if (session->GetFileTransfer() || !session->GetStream())
        return false;
    SessionTransfer<ZmodemTransfer>* transfer = MakeOverUploadList(session);
    session->SetFileTransfer(transfer);
    if (sendInit)
        transfer->Get().SendRequestInit();
    transfer->Get().Start();
    // Bytes already in the buffer, perhaps the peer's first header, are handled now instead of
    // waiting for the next read.
    if (VUnknownPointer<TermStream> stream = session->GetStream())
        transfer->ProcessReceived(stream->ReceiveBuffer());
    // Those bytes can end the transfer at once, for instance with a run of CAN.
    if (transfer->IsFinished())
        session->ReleaseFileTransfer();
    return true;
}

bool StartZmodemUpload(TermSession* session)
{
    if (!session->IsConnected())
        return false;
    TerminalConfig& terminal = session->Terminal();
    session->SendEscapedString(terminal.m_zmodemReceiveCommand.GetValue(), false);
    if (terminal.m_zmodemInitOnUpload.GetValue())
        return StartZmodem(session, true);
    // True here means only that the command was sent; no transfer exists yet.
    return true;
}

void InstallZmodemEngine() { SetZmodemReceiveFactory(&MakeReceive); }

}  // namespace Halyard
