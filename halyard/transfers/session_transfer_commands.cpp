/*
 * Starts Xmodem, Ymodem and Kermit transfers on a session, from given paths, from the session's
 * upload list or from dialogs. The Start functions here wrap the engine's entry call in a lambda
 * and pass it through StartXYModem or StartKermit to Launch, which builds the transfer, hands it
 * to the session and runs the entry. The dialog functions collect the files and options first,
 * then call a Start function. Zmodem has only its upload list edited here; its start is left to
 * StartZmodemUpload.
 */
#include "halyard/transfers/session_transfer_commands.h"

#include "config/model/global_config.h"
#include "config/model/terminal_config.h"
#include "foundation/files/path_macros.h"
#include "halyard/session/term_session.h"
#include "foundation/reports/message_box.h"
#include "halyard/transfers/kermit_transfer.h"
#include "halyard/transfers/session_transfer.h"
#include "halyard/transfers/transfer_file_list_dialog.h"
#include "halyard/transfers/xymodem_transfer.h"
#include "halyard/transfers/zmodem_session.h"
#include "widgets/choosers/file_dialog.h"
#include "widgets/choosers/file_filters.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace Halyard {

namespace {

// A session runs one transfer at a time and needs a stream to run it on.
bool CanStart(TermSession* session) { return !session->GetFileTransfer() && session->GetStream(); }

const uint32_t kMsgSendXmodemTitle = 0x610002B9;
const uint32_t kMsgSendButton = 0x610002BA;
const uint32_t kMsgNotFound = 0x610002BB;
const uint32_t kMsgPermissionDenied = 0x610002BC;
const uint32_t kMsgReceiveXmodemTitle = 0x6100029D;
const uint32_t kMsgReceiveButton = 0x6100029A;
const unsigned kInformationIcon = 0x40;

std::string Expanded(const VString& text)
{
    return ExpandPathMacros(text, nullptr, nullptr, nullptr, 0).GetString();
}

std::string DownloadFolder(TermSession* session) { return Expanded(session->Terminal().m_downloadDirectory.GetValue()); }
std::string UploadFolder(TermSession* session) { return Expanded(session->Terminal().m_uploadDirectory.GetValue()); }

// One path from the toolkit's chooser; empty when cancelled.
std::string ChooseFile(bool open, uint32_t title, uint32_t button, const std::string& folder)
{
    VString filters = GetAllFileFilters();
    // Only the save form asks before overwriting; opening a file passes no flags.
    VFileDialog dialog(open, nullptr, TransferMessage(title).c_str(), TransferMessage(button).c_str(), nullptr,
                       nullptr, open ? 0u : kFileDialogConfirmOverwrite, filters.GetString(), nullptr);
    dialog.SetInitialDirectory(folder.empty() ? nullptr : folder.c_str());
    if (dialog.DoModal() != 1)
        return std::string();
    return dialog.GetPathName().GetString();
}

// Makes the engine current, starts it and runs its entry operation.
template <class Engine, class Entry, class... Args>
bool Launch(TermSession* session, bool waitForBinary, std::deque<std::string>* returnTo, Entry entry, Args&&... args)
{
    // Checked before the transfer is built, since its constructor already blocks typing and
    // switches the stream. A refusal leaves the session and the upload list as they were.
    if (!CanStart(session))
        return false;
    auto* transfer = new SessionTransfer<Engine>(session, waitForBinary, std::forward<Args>(args)...);
    // Set before the engine runs, because an engine that ends during its entry call gives the list
    // back in the AfterStep below.
    transfer->ReturnUploadsTo(returnTo);
    // From here the session holds the transfer; this function never deletes it, and ends it only
    // through ReleaseFileTransfer.
    session->SetFileTransfer(transfer);
    transfer->Get().Start();
    entry(transfer->Get());
    // Start and the entry are called on the engine directly, past the host's own steps, so an
    // engine that finished at once still needs its clean-up here.
    transfer->AfterStep();
    if (transfer->IsFinished())
        session->ReleaseFileTransfer();
    // True means the transfer was launched, even if it has already ended or failed. The pointer
    // must not be used after the release above.
    return true;
}

// Xmodem and Ymodem read at once: they do not wait for the stream's
// binary-mode confirmation.
template <class Entry>
bool StartXYModem(TermSession* session, uint32_t protocol, Entry entry, std::deque<std::string>* returnTo = nullptr)
{
    // A setting of 0 gives false, any other value true.
    bool oneK = session->Terminal().m_xmodemPacketSize.GetValue() != 0;
    return Launch<XYModemTransfer>(session, false, returnTo, entry, TransferMessage(protocol), oneK);
}

template <class Entry>
bool StartKermit(TermSession* session, Entry entry, std::deque<std::string>* returnTo = nullptr)
{
    // Read from the global settings at launch, so a caller that changes the choice must save it
    // first.
    bool ascii = GetGlobalConfig()->GetFlag("Kermit Upload ASCII");
    // The true makes the engine wait for the stream's binary-mode confirmation, unless the stream
    // was in that mode already.
    return Launch<KermitTransfer>(session, true, returnTo, entry, ascii);
}

}  // namespace

bool StartXmodemSend(TermSession* session, const std::string& path)
{
    // Capturing by reference is sound here and in the functions below, because Launch runs the
    // entry before it returns and does not keep it.
    return StartXYModem(session, 0x610002A3, [&](XYModemTransfer& engine) { engine.SendXmodem(path); });
}

bool StartXmodemReceive(TermSession* session, const std::string& path)
{
    return StartXYModem(session, 0x610002A3, [&](XYModemTransfer& engine) { engine.ReceiveXmodem(path); });
}

bool StartYmodemSend(TermSession* session, std::deque<std::string> paths)
{
    // Launch calls the entry at most once, so the paths can be moved out.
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

bool StartYmodemUploadList(TermSession* session)
{
    std::deque<std::string>* list = &session->UploadList();
    return StartXYModem(session, 0x610002A4, [&](XYModemTransfer& engine) { engine.SendYmodem(*list); }, list);
}

bool StartKermitUploadList(TermSession* session)
{
    // The pointer is written when the engine ends, so the list must outlive the transfer.
    // SendFiles takes its argument by value, so the session's list stays whole meanwhile. With a,
    // b and c queued and only a sent, the list ends up as b and c.
    std::deque<std::string>* list = &session->UploadList();
    return StartKermit(session, [&](KermitTransfer& engine) { engine.SendFiles(*list); }, list);
}

// Returns 0 when the transfer was launched, 1 when the path cannot be found, 2 when it exists but
// does not open for reading, and 3 when the session cannot start a transfer.
int SendFileXmodem(TermSession* session, const std::string& path)
{
    if (access(path.c_str(), F_OK) != 0)
        return 1;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 2;
    // The descriptor only tests that the file can be read; the engine is given the path.
    close(fd);
    return StartXmodemSend(session, path) ? 0 : 3;
}

bool SendXmodemWithDialog(TermSession* session)
{
    std::string path = ChooseFile(true, kMsgSendXmodemTitle, kMsgSendButton, UploadFolder(session));
    if (path.empty())
        return false;
    int result = SendFileXmodem(session, path);
    // Result 3 shows no message; the caller just gets false.
    if (result == 1 || result == 2) {
        std::string text = TransferMessage(result == 1 ? kMsgNotFound : kMsgPermissionDenied, {path});
        VMessageBoxNoParent(text.c_str(), kMessageBoxOk | kInformationIcon, nullptr);
    }
    return result == 0;
}

bool ReceiveXmodemWithDialog(TermSession* session)
{
    std::string path = ChooseFile(false, kMsgReceiveXmodemTitle, kMsgReceiveButton, DownloadFolder(session));
    // An empty path means the chooser was cancelled, and nothing starts.
    return !path.empty() && StartXmodemReceive(session, path);
}

// Edits the session's own upload list in place. A caller that hides the start option or the ASCII
// option may pass null for its pointer, as the Ymodem dialog does for both.
bool ShowSessionUploadDialog(TermSession* session, const std::string& protocol, bool showStartUpload,
                             bool* startUpload, bool showAscii, bool* ascii)
{
    return ShowTransferFileListDialog(nullptr, protocol, UploadFolder(session), &session->UploadList(),
                                      showStartUpload, startUpload, showAscii, ascii);
}

bool SendYmodemWithDialog(TermSession* session)
{
    // CanStart comes first, so no dialog opens for an upload that could not begin.
    if (!CanStart(session) || !ShowSessionUploadDialog(session, TransferMessage(0x610002A0), false, nullptr, false, nullptr))
        return false;
    return StartYmodemUploadList(session);
}

bool SendKermitWithDialog(TermSession* session)
{
    bool ascii = GetGlobalConfig()->GetFlag("Kermit Upload ASCII");
    if (!CanStart(session) || !ShowSessionUploadDialog(session, TransferMessage(0x610002A2), false, nullptr, true, &ascii))
        return false;
    // Has to precede the start, because StartKermit takes the choice from the settings and not
    // from this variable.
    GetGlobalConfig()->SetFlag("Kermit Upload ASCII", ascii);
    return StartKermitUploadList(session);
}

// Needs no CanStart, since the list can be edited without uploading. False therefore covers a
// cancelled dialog, an accepted edit without a start, and a start that failed; in the last two the
// ASCII choice has still been saved.
bool EditZmodemUploadList(TermSession* session)
{
    bool ascii = GetGlobalConfig()->GetFlag("ZModem Upload ASCII");
    bool start = false;
    if (!ShowSessionUploadDialog(session, TransferMessage(0x610002A1), true, &start, true, &ascii))
        return false;
    GetGlobalConfig()->SetFlag("ZModem Upload ASCII", ascii);
    return start && StartZmodemUpload(session);
}

}  // namespace Halyard
