// What an SSH2 session opened as an SFTP tab runs instead of a shell: the
// SFTP channel and file system over the session's transport, the command
// engine and its terminal side. Built and used on the main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "foundation/base/unknown.h"
#include "foundation/text/vstring.h"

namespace SSH2 {
class ITransport;
class SftpChannel;
}  // namespace SSH2
class SftpFileSystem;
class ISSH2CommonSessionConfig;
class SftpTabEngine;
class SftpTabTerminal;
class ITextCodec;

class SftpTabSide : public VUnknown<IUnknown> {
public:
    // `output` takes the bytes for the screen; `ended` runs once the tab
    // has nothing left (exit, or both file systems gone).
    SftpTabSide(std::function<void(const std::string&)> output, std::function<void()> ended);
    ~SftpTabSide() override;

    // `settings` (may be null): the session's SFTP channel settings;
    // `codec` (null: UTF-8): the session's encoding of screen bytes and
    // keys, also the names' on a server that does not use UTF-8.
    void Start(SSH2::ITransport* transport, ISSH2CommonSessionConfig* settings, const VString& remoteFolder,
               const VString& localFolder, ITextCodec* codec = nullptr);
    int Write(const char* data, int length);
    bool HandleKey(int key, bool modified, int repeat);
    // A "cd" to `folder` as if typed at the prompt; false before Start.
    bool ChangeRemoteFolder(const VString& folder);
    // A hidden prompt (the su password) waits for its line.
    bool IsPromptingWithEchoOff() const;
    void Close();

private:
    void End();

    std::function<void(const std::string&)> m_output;
    std::function<void()> m_ended;
    VUnknownPointer<SSH2::SftpChannel> m_channel;
    VUnknownPointer<SftpFileSystem> m_remote;
    VUnknownPointer<SftpTabTerminal> m_terminal;
    VUnknownPointer<SftpTabEngine> m_engine;
    VUnknownPointer<ITextCodec> m_codec;
    bool m_endPosted;
    // False once closed: the engine may outlive this side.
    std::shared_ptr<bool> m_alive;
};
