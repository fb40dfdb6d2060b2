#include "halyard/transfers/zmodem_session.h"

#include "config/model/terminal_config.h"
#include "foundation/files/path_macros.h"
#include "halyard/session/term_session.h"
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
    options.lowerCaps = terminal.m_zmodemLowerCase.GetValue();
    return options;
}

IFileTransfer* MakeReceive(TermSession* session) { return MakeZmodemTransfer(session, {}); }

}  // namespace

IFileTransfer* MakeZmodemTransfer(TermSession* session, std::deque<std::string> uploads)
{
    auto* transfer = new SessionTransfer<ZmodemTransfer>(session, true, Options(session), std::move(uploads));
    transfer->Get().Start();
    return transfer;
}

void InstallZmodemEngine() { SetZmodemReceiveFactory(&MakeReceive); }

}  // namespace Halyard
