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

// The same over the session's upload list, which loses the files sent.
bool StartYmodemUploadList(TermSession* session);
bool StartKermitUploadList(TermSession* session);

// Sends one file with Xmodem after checking it: 0 started, 1 not found, 2
// not readable (nothing is started then), 3 a transfer already runs.
int SendFileXmodem(TermSession* session, const std::string& path);

// The menu commands that ask first. The upload list dialog edits the
// session's list over the "Upload Directory"; an accepted dialog with files
// stores its ASCII choice in "ZModem Upload ASCII" or "Kermit Upload ASCII".
// True when a transfer was started.
bool SendXmodemWithDialog(TermSession* session);
bool ReceiveXmodemWithDialog(TermSession* session);
bool SendYmodemWithDialog(TermSession* session);
bool SendKermitWithDialog(TermSession* session);
// With Start Upload pressed, the Zmodem upload starts.
bool EditZmodemUploadList(TermSession* session);

// The upload list dialog on the session's list: true when accepted with files.
bool ShowSessionUploadDialog(TermSession* session, const std::string& protocol, bool showStartUpload,
                             bool* startUpload, bool showAscii, bool* ascii);

}  // namespace Halyard
