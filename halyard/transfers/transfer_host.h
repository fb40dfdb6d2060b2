// What a terminal file-transfer engine needs of the session around it, and
// the texts it reports from the message table.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>

namespace Halyard {

class FileTransferScreen;

class ITransferHost {
public:
    virtual ~ITransferHost() = default;
    virtual void Send(const std::string& bytes) = 0;
    // The stream can take more data now.
    virtual bool CanSend() { return true; }
    // Text for the terminal screen, as if the host had sent it.
    virtual void Show(const std::string& text) = 0;
    // A failure the user is told about: its message number and text.
    virtual void Report(uint32_t message, const std::string& text) = 0;
    // Drops BS and CAN from the next received batches (the peer's echo).
    virtual void SuppressCancelEcho() {}
    virtual void SetTimer(int /*id*/, int /*milliseconds*/) {}
    virtual void KillTimer(int /*id*/) {}
    // The host's receiver is ready and nothing is listed: asks the user for
    // files (the upload list dialog); false when none were chosen.
    virtual bool ChooseUploads(std::deque<std::string>* /*uploads*/, bool* /*ascii*/) { return false; }
    // The session's trace level: 4 and above show the bytes of bad packets.
    virtual int TraceLevel() { return 0; }
    // Another ProcessReceived pass over what is unread, although nothing new
    // arrived (an engine that decided on a timer what those bytes are).
    virtual void RunPass() {}
    // The last bytes the host sent before the transfer began, as the screen took them.
    virtual std::string ShownTail() { return std::string(); }
};

// The message's text with %1, %2... filled in, without its last line break.
std::string TransferMessage(uint32_t code, std::initializer_list<std::string> arguments = {});

// A received file the transfer ended short of, under the progress line's
// last counts: its path, the bytes that came and the announced size (0 when
// none was announced). The part is kept.
void ReportIncomplete(ITransferHost* host, FileTransferScreen& screen, const std::string& path, uint64_t done,
                      uint64_t size);

// A name from the other end made one component of the download folder;
// empty when it is refused (empty, ".", "..", a "/" or a control character).
std::string SafeReceivedName(const std::string& name);

// Creates or replaces `name` in the folder without following a link; -1
// with errno set on failure.
int CreateReceivedFile(int folderFd, const std::string& name, unsigned mode = 0644);

// Closes a received file, first giving it the sender's modification time
// (seconds since 1970) when one came; `*fd` becomes -1.
void CloseReceivedFile(int* fd, int64_t mtime);

// One blank- or NUL-ended decimal or octal field of a batch file header's
// information ("size mtime mode ..."); false on no digits or overflow.
bool ParseInfoField(const std::string& text, size_t* at, int base, uint64_t* value);

}  // namespace Halyard
