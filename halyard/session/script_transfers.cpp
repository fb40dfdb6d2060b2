/*
 * Serves a script's file transfer requests on a session. Each script request passes Check first,
 * then tests its own argument, and only then starts a transfer or touches the upload list. A
 * refusal leaves as an exception, so nothing after a failed test runs. The upload list belongs to
 * the caller: adding and clearing change it, while a send only reads it.
 */
#include "halyard/session/script_transfers.h"

#include <fcntl.h>
#include <unistd.h>

#include "config/model/global_config.h"
#include "config/model/terminal_config.h"
#include "foundation/files/path_macros.h"
#include "halyard/scripting/script_requests.h"
#include "halyard/session/term_session.h"
#include "halyard/transfers/session_transfer_commands.h"

namespace Halyard {

namespace {

const uint32_t kMsgTransferBusy = 0xE11D0034;
const uint32_t kMsgListBusy = 0xE11D0033;
const uint32_t kMsgFileMissing = 0xE11D000C;
const uint32_t kMsgFileDenied = 0xE11D000D;
const uint32_t kMsgNoFiles = 0xE11D0032;
const uint32_t kMsgBadFileName = 0x611D0017;
const uint32_t kMsgTn3270Transfer = 0xE11D0035;

// The flag withSecond, not an empty string, decides on the second argument, so an empty path still
// fills its place in the message.
[[noreturn]] void Refuse(uint32_t code, const char* first, const std::string& second = std::string(),
                         bool withSecond = false)
{
    ScriptException error(code);
    error.message.AddArgument(first);
    if (withSecond)
        error.message.AddArgument(second.c_str());
    throw error;
}

// The checks of every request, in their order; `transfer` for the sends and receives.
void Check(TermSession* session, const char* member, bool transfer, bool busy = true)
{
    // This test comes first and ignores case, so a TN3270 session refuses even the property reads,
    // connected or not.
    if (session->Terminal().m_emulation.GetValue().CompareNoCase("TN3270") == 0)
        Refuse(kMsgTn3270Transfer, member);
    if (transfer) {
        int state = session->GetStream() ? session->GetState() : kStateDisconnected;
        // A transport that is up without being connected throws a type of its own, which a catcher
        // can tell from a refusal.
        if (state == kStateTransportUp)
            throw ScriptFreezeException();
        if (state != kStateConnected)
            Refuse(kMsgNotConnected, member);
    }
    // One condition, two messages, picked by the kind of request. The property reads pass `busy`
    // as false and so work during a paste.
    if (busy && (session->IsBusyPasting() || session->IsPasting()))
        Refuse(transfer ? kMsgTransferBusy : kMsgListBusy, member);
}

void CheckReadable(const char* member, const std::string& path)
{
    if (access(path.c_str(), F_OK) != 0)
        Refuse(kMsgFileMissing, member, path, true);
    // Opening the file tests the permission for real. The descriptor is closed at once, as only
    // the path goes on to the transfer.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        Refuse(kMsgFileDenied, member, path, true);
    close(fd);
}

}  // namespace

std::string ScriptDownloadFolder(TermSession* session)
{
    Check(session, "FileTransfer.DownloadFolder", false, false);
    return session->Terminal().m_downloadDirectory.GetValue().GetString();
}

bool ScriptZmodemUploadAscii(TermSession* session)
{
    Check(session, "FileTransfer.ZModemUploadAscii", false, false);
    return GetGlobalConfig() && GetGlobalConfig()->GetFlag("ZModem Upload ASCII");
}

void ScriptSetZmodemUploadAscii(TermSession* session, bool ascii)
{
    Check(session, "FileTransfer.ZModemUploadAscii", false, false);
    if (GetGlobalConfig())
        GetGlobalConfig()->SetFlag("ZModem Upload ASCII", ascii);
}

// Runs no Check and throws no refusal of its own, so the menu commands can use it as well as the
// scripts.
std::string SessionDownloadFolder(TermSession* session)
{
    return ExpandPathMacros(session->Terminal().m_downloadDirectory.GetValue(), nullptr, nullptr, nullptr, 0)
        .GetString();
}

void ScriptSendXmodem(TermSession* session, const std::string& path)
{
    const char* member = "FileTransfer.SendXModem";
    Check(session, member, true);
    CheckReadable(member, path);
    StartXmodemSend(session, path);
}

void ScriptReceiveXmodem(TermSession* session, const std::string& name)
{
    const char* member = "FileTransfer.ReceiveXmodem";
    Check(session, member, true);
    // Only a plain name may come from the script: never a way out of the folder.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\\') != std::string::npos) {
        // The complaint about the name is built first, then nested as the second argument of the
        // general argument error.
        ScriptException detail(kMsgBadFileName);
        detail.message.AddArgument(name.c_str());
        Refuse(kMsgScriptArgument, member, detail.message.GetTextNoNewline(), true);
    }
    StartXmodemReceive(session, SessionDownloadFolder(session) + "/" + name);
}

void ScriptSendList(TermSession* session, const char* member, const std::deque<std::string>& uploads)
{
    Check(session, member, true);
    if (uploads.empty())
        Refuse(kMsgNoFiles, member);
    // The member's name picks the protocol, case included: one containing "Kermit" goes there, any
    // other to Ymodem.
    if (std::string(member).find("Kermit") != std::string::npos)
        StartKermitSend(session, uploads);
    else
        StartYmodemSend(session, uploads);
}

void ScriptReceiveIntoDownloads(TermSession* session, const char* member)
{
    Check(session, member, true);
    if (std::string(member).find("Kermit") != std::string::npos)
        StartKermitReceive(session);
    else
        StartYmodemReceive(session);
}

void ScriptAddToUploadList(TermSession* session, std::deque<std::string>& uploads, const std::string& path)
{
    const char* member = "FileTransfer.AddToUploadList";
    Check(session, member, false);
    CheckReadable(member, path);
    // Order and duplicates are kept. The file was readable at this moment; ScriptSendList does not
    // test it again.
    uploads.push_back(path);
}

void ScriptClearUploadList(TermSession* session, std::deque<std::string>& uploads)
{
    Check(session, "FileTransfer.ClearUploadList", false);
    uploads.clear();
}

}  // namespace Halyard
