// The FileTransfer requests of a script, served by its session: the checks
// every request makes (no TN3270 session, connected, no other transfer),
// the file checks, and the start of the engine. A refusal is thrown as the
// script's error.
#pragma once

#include <deque>
#include <string>

namespace Halyard {

class TermSession;

// "FileTransfer.SendXmodem": the path must exist and be readable.
void ScriptSendXmodem(TermSession* session, const std::string& path);
// "FileTransfer.ReceiveXmodem": a bare file name, received into the
// session's download folder.
void ScriptReceiveXmodem(TermSession* session, const std::string& name);
// Ymodem and Kermit send the upload list, which must not be empty.
void ScriptSendList(TermSession* session, const char* member, const std::deque<std::string>& uploads);
void ScriptReceiveIntoDownloads(TermSession* session, const char* member);
// "FileTransfer.AddToUploadList": needs no connection, only no transfer.
void ScriptAddToUploadList(TermSession* session, std::deque<std::string>& uploads, const std::string& path);
void ScriptClearUploadList(TermSession* session, std::deque<std::string>& uploads);

// "FileTransfer.ZmodemUploadAscii": the global "ZModem Upload ASCII".
bool ScriptZmodemUploadAscii(TermSession* session);
void ScriptSetZmodemUploadAscii(TermSession* session, bool ascii);

// "FileTransfer.DownloadFolder": the setting as stored, not expanded.
std::string ScriptDownloadFolder(TermSession* session);
// The download folder, expanded.
std::string SessionDownloadFolder(TermSession* session);

}  // namespace Halyard
