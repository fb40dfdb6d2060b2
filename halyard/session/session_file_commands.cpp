/*
 * Carries out the file sends, captures and protocol transfers a user starts by hand. A send first
 * looks at the files dropped on the view and takes them when their number fits; otherwise a dialog
 * supplies the path. The path then goes to a paste operation, a capture or a protocol engine. A
 * cancelled choice ends the command silently, while a failure found here is shown through the
 * chooser. The last folders used are remembered only as long as the command object lives.
 */
#include "halyard/session/session_file_commands.h"

#include <QMessageBox>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "config/model/terminal_config.h"
#include "foundation/files/path_macros.h"
#include "halyard/emulation/terminal_emulator.h"
#include "halyard/session/script_transfers.h"
#include "halyard/session/session_services.h"
#include "halyard/session/term_session.h"
#include "halyard/transfers/session_transfer_commands.h"
#include "widgets/choosers/file_dialog.h"

namespace Halyard {

namespace {

const uint32_t kMsgCaptureOpenFailed = 0x610002F1;   // "Unable to open %1 for writing.\n%2"
const uint32_t kMsgXmodemFileMissing = 0x610002F2;   // "File %1 was not found."
const uint32_t kMsgXmodemFileDenied = 0x610002F3;    // "Permission denied for file %1."

// "/a/b.txt" gives "/a". Both "b.txt" and "/b.txt" give an empty string, which ChooseFile takes as
// no starting folder.
std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string UploadFolder(TermSession* session)
{
    return ExpandPathMacros(session->Terminal().m_uploadDirectory.GetValue(), nullptr, nullptr, nullptr, 0)
        .GetString();
}

}  // namespace

bool DialogTransferChooser::ChooseFile(bool open, const char* caption, const char* button, const char* filter,
                                       const std::string& start, std::string* path)
{
    unsigned flags = open ? kFileDialogReadOnly : kFileDialogConfirmOverwrite;
    VFileDialog dialog(open, nullptr, caption, button, nullptr, nullptr, flags, filter, parent_);
    dialog.setObjectName(open ? "TransferOpenDialog" : "TransferSaveDialog");
    // With an empty start the dialog keeps its own choice of folder.
    if (!start.empty())
        dialog.SetInitialDirectory(start.c_str());
    if (dialog.DoModal() != 1)
        return false;
    *path = dialog.GetPathName().GetString();
    return true;
}

void DialogTransferChooser::ShowMessage(const VString& text)
{
    QMessageBox box(QMessageBox::Information, QString(), QString::fromUtf8(text.GetString()), QMessageBox::Ok,
                    parent_);
    box.setObjectName("TransferMessage");
    box.exec();
}

// A running capture keeps the command available, because ReceiveAscii is also the way to stop it.
bool SessionFileCommands::CanCapture() { return session_->CanStartFileTransfer() || session_->IsCapturing(); }

bool SessionFileCommands::CanStartTransfer() { return session_->CanStartFileTransfer(); }

std::string SessionFileCommands::TakeOneDroppedFile()
{
    // The count is tested before taking, since TakeDroppedFiles hands over the whole list: with
    // two files dropped, both stay there.
    if (session_->GetDroppedFileCount() != 1)
        return std::string();
    return session_->TakeDroppedFiles().front();
}

void SessionFileCommands::SendFile(bool binary)
{
    std::string path = TakeOneDroppedFile();
    const char* caption = binary ? "Select File to Send as BINARY" : "Select File to Send as ASCII";
    const char* filter = binary ? nullptr : "Text Files (*.txt)|*.txt|All Files (*.*)|*.*||";
    if (path.empty()) {
        if (!chooser_.ChooseFile(true, caption, "Send", filter,
                                 lastSent_.empty() ? UploadFolder(session_) : FolderOf(lastSent_), &path))
            return;
        // Only a path from the dialog is remembered; a dropped file does not move the folder
        // offered next time.
        lastSent_ = path;
    }
    VReportMessageParams error;
    IPasteOperation* send = binary ? CreateBinaryFileSend(session_, VString(path.c_str()), &error)
                                   : CreateTextFileSend(session_, VString(path.c_str()), &error);
    if (!send) {
        chooser_.ShowMessage(VString(error.GetTextNoNewline()));
        return;
    }
    session_->StartPaste(send);
}

void SessionFileCommands::SendAscii() { SendFile(false); }

void SessionFileCommands::SendBinary() { SendFile(true); }

void SessionFileCommands::ReceiveAscii()
{
    if (session_->IsCapturing()) {
        session_->StopCapture();
        return;
    }
    std::string path;
    if (!chooser_.ChooseFile(false, "Specify Filename to Receive as ASCII", "Receive", nullptr, captureFolder_, &path))
        return;
    if (!session_->StartCapture(path.c_str(), false, false)) {
        // Saved before anything else runs, as building the message could change errno.
        int code = errno;
        VReportMessageParams message(kMsgCaptureOpenFailed);
        message.AddArgument(path.c_str());
        message.AddArgument(strerror(code));
        chooser_.ShowMessage(VString(message.GetTextNoNewline()));
        return;
    }
    // Reached only once the capture runs, so a cancelled or failed start keeps the earlier folder.
    captureFolder_ = FolderOf(path);
}

void SessionFileCommands::SendXmodem()
{
    // Several dropped files are not for Xmodem, which sends one.
    if (session_->GetDroppedFileCount() > 1)
        return;
    // At most one file is dropped by now, so an empty path means that none was and the dialog is
    // needed.
    std::string path = TakeOneDroppedFile();
    if (path.empty() &&
        !chooser_.ChooseFile(true, "Select File to Send using Xmodem", "Send", nullptr, UploadFolder(session_), &path))
        return;
    // Zero stands for no refusal. Dropped files pass these tests too, and a missing file is told
    // apart from an unreadable one.
    uint32_t refusal = 0;
    if (access(path.c_str(), F_OK) != 0) {
        refusal = kMsgXmodemFileMissing;
    } else {
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            refusal = kMsgXmodemFileDenied;
        else
            close(fd);
    }
    if (refusal) {
        VReportMessageParams message(refusal);
        message.AddArgument(path.c_str());
        chooser_.ShowMessage(VString(message.GetTextNoNewline()));
        return;
    }
    StartXmodemSend(session_, path);
}

void SessionFileCommands::ReceiveXmodem()
{
    std::string path;
    if (!chooser_.ChooseFile(false, "Specify Filename to Receive using Xmodem", "Receive", nullptr,
                             SessionDownloadFolder(session_), &path))
        return;
    // The user's full path is used as chosen, in whatever folder, while a script may give only a
    // bare name.
    StartXmodemReceive(session_, path);
}

void SessionFileCommands::SendYmodem()
{
    // Any number above zero fits here: three dropped files go out in one call, without a dialog.
    if (session_->GetDroppedFileCount() > 0)
        StartYmodemSend(session_, session_->TakeDroppedFiles());
    else
        SendYmodemWithDialog(session_);
}

void SessionFileCommands::SendKermit()
{
    if (session_->GetDroppedFileCount() > 0)
        StartKermitSend(session_, session_->TakeDroppedFiles());
    else
        SendKermitWithDialog(session_);
}

void SessionFileCommands::ReceiveYmodem() { StartYmodemReceive(session_); }

void SessionFileCommands::ReceiveKermit() { StartKermitReceive(session_); }

}  // namespace Halyard
