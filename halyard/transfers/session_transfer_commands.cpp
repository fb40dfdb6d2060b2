#include "halyard/transfers/session_transfer_commands.h"

#include "config/model/global_config.h"
#include "config/model/terminal_config.h"
#include "foundation/files/path_macros.h"
#include "halyard/session/term_session.h"
#include "halyard/transfers/kermit_transfer.h"
#include "halyard/transfers/session_transfer.h"
#include "halyard/transfers/xymodem_transfer.h"

namespace Halyard {

namespace {

bool CanStart(TermSession* session) { return !session->GetFileTransfer() && session->GetStream(); }

std::string DownloadFolder(TermSession* session)
{
    VString folder = ExpandPathMacros(session->Terminal().m_downloadDirectory.GetValue(), nullptr, nullptr, nullptr, 0);
    return folder.GetString();
}

// Makes the engine current, starts it and runs its entry operation.
template <class Engine, class Entry, class... Args>
bool Launch(TermSession* session, bool waitForBinary, Entry entry, Args&&... args)
{
    if (!CanStart(session))
        return false;
    auto* transfer = new SessionTransfer<Engine>(session, waitForBinary, std::forward<Args>(args)...);
    session->SetFileTransfer(transfer);
    transfer->Get().Start();
    entry(transfer->Get());
    if (transfer->IsFinished())
        session->ReleaseFileTransfer();
    return true;
}

// Xmodem and Ymodem read at once: they do not wait for the stream's
// binary-mode confirmation.
template <class Entry>
bool StartXYModem(TermSession* session, uint32_t protocol, Entry entry)
{
    bool oneK = session->Terminal().m_xmodemPacketSize.GetValue() != 0;
    return Launch<XYModemTransfer>(session, false, entry, TransferMessage(protocol), oneK);
}

template <class Entry>
bool StartKermit(TermSession* session, Entry entry)
{
    bool ascii = GetGlobalConfig()->GetFlag("Kermit Upload ASCII");
    return Launch<KermitTransfer>(session, true, entry, ascii);
}

}  // namespace

bool StartXmodemSend(TermSession* session, const std::string& path)
{
    return StartXYModem(session, 0x610002A3, [&](XYModemTransfer& engine) { engine.SendXmodem(path); });
}

bool StartXmodemReceive(TermSession* session, const std::string& path)
{
    return StartXYModem(session, 0x610002A3, [&](XYModemTransfer& engine) { engine.ReceiveXmodem(path); });
}

bool StartYmodemSend(TermSession* session, std::deque<std::string> paths)
{
    return StartXYModem(session, 0x610002A4, [&](XYModemTransfer& engine) { engine.SendYmodem(std::move(paths)); });
}

bool StartYmodemReceive(TermSession* session)
{
    std::string folder = DownloadFolder(session);
    return StartXYModem(session, 0x610002A4, [&](XYModemTransfer& engine) { engine.ReceiveYmodem(folder); });
}

bool StartKermitSend(TermSession* session, std::deque<std::string> paths)
{
    return StartKermit(session, [&](KermitTransfer& engine) { engine.SendFiles(std::move(paths)); });
}

bool StartKermitReceive(TermSession* session)
{
    std::string folder = DownloadFolder(session);
    return StartKermit(session, [&](KermitTransfer& engine) { engine.ReceiveFiles(folder); });
}

}  // namespace Halyard
