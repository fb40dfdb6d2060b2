// The session's Transfer commands for Xmodem, Ymodem and Kermit: each makes
// the engine the session's current transfer, starts it and runs its entry
// operation. Receiving goes to the session's "Download Directory" unless a
// path is given.
#pragma once

#include <deque>
#include <string>

namespace Halyard {

class TermSession;

// False when the session already runs a transfer or has no stream; a
// transfer that ends at once is dropped again and still counts as started.
bool StartXmodemSend(TermSession* session, const std::string& path);
bool StartXmodemReceive(TermSession* session, const std::string& path);
bool StartYmodemSend(TermSession* session, std::deque<std::string> paths);
bool StartYmodemReceive(TermSession* session);
bool StartKermitSend(TermSession* session, std::deque<std::string> paths);
bool StartKermitReceive(TermSession* session);

}  // namespace Halyard
