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

}  // namespace Halyard
