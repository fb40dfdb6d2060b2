// The Zmodem engine behind a terminal session: the transfer the session's
// start detector makes, and the upload started from the session.
#pragma once

#include <deque>
#include <string>

namespace Halyard {

class IFileTransfer;
class TermSession;

// Sets the session's Zmodem receive factory to this engine.
void InstallZmodemEngine();

// A transfer on `session` that sends `uploads` when the host's receiver
// announces itself and receives when the host offers files.
IFileTransfer* MakeZmodemTransfer(TermSession* session, std::deque<std::string> uploads);

// Makes a transfer over the files dropped on the view, or else over the
// session's upload list (which loses the files sent), the current one,
// first sending ZRQINIT when `sendInit`; false when a transfer already runs
// or the session has no stream.
bool StartZmodem(TermSession* session, bool sendInit);

// Types "ZModem Receive Command" so that the host's receiver starts, and
// starts the transfer at once with "Send Zmodem Init When Upload Starts"
// (otherwise the receiver's own header starts it). False when not connected.
bool StartZmodemUpload(TermSession* session);

}  // namespace Halyard
