/*
 * Builds and owns the chain behind one SFTP tab: a channel on the session's transport, a file
 * system on it, the engine, and the terminal that feeds it. Keystrokes enter through Write and
 * output leaves through the owner's function, recoded on the way if the session has a codec. The
 * callbacks share an alive flag that Close and the destructor clear, so nothing reaches the owner
 * afterwards.
 */
#include "halyard/sftp/sftp_tab_side.h"

#include "foundation/runtime/deferred_call.h"
#include "filesystems/sftp_channel.h"
#include "filesystems/sftp_file_system.h"
#include "foundation/runtime/dispatcher.h"
#include "foundation/text/text_codec.h"
#include "foundation/text/utf8_strings.h"
#include "halyard/sftp/sftp_tab_engine.h"
#include "halyard/sftp/sftp_tab_terminal.h"
#include "ssh/settings/ssh2_common_session_config.h"
#include "ssh/transport/remote_capabilities.h"
#include "ssh/transport/transport.h"

namespace {

// Text from one encoding to the other; null stands for UTF-8, which the
// engine and the line editor use.
std::string Recode(const std::string& bytes, ITextCodec* from, ITextCodec* to)
{
    if (bytes.empty())
        return bytes;
    // Both directions pass through Unicode text, so one routine serves input and output.
    VUnicodeString wide;
    if (from)
        from->ToUnicode(wide, bytes.data(), int(bytes.size()));
    else
        wide = Utf8ToUnicode(bytes.data(), bytes.size());
    VString out;
    if (to)
        to->FromUnicode(out, wide.GetString(), int(wide.GetLength()));
    else
        out = UnicodeToUtf8(wide.GetString(), size_t(wide.GetLength()));
    return std::string(out.GetString(), size_t(out.GetLength()));
}

}  // namespace

SftpTabSide::SftpTabSide(std::function<void(const std::string&)> output, std::function<void()> ended)
    : m_output(std::move(output)), m_ended(std::move(ended)), m_endPosted(false),
      m_alive(std::make_shared<bool>(true))
{
}

SftpTabSide::~SftpTabSide() { *m_alive = false; }

void SftpTabSide::Start(SSH2::ITransport* transport, ISSH2CommonSessionConfig* settings, const VString& remoteFolder,
                        const VString& localFolder, ITextCodec* codec)
{
    m_codec = AddRefPointer(codec);
    // Without a packet pump nothing is built, and the null m_terminal makes the other methods do
    // nothing.
    SSH2::IPacketPump* pump = QueryHeldInterface<SSH2::IPacketPump>(transport, SSH2::IID_IPacketPump);
    if (!pump)
        return;
    IDeferredProcedureDispatcher* dispatcher = GetDeferredProcedureDispatcher();
    m_channel = new SSH2::SftpChannel(
        QueryHeldInterface<SSH2::IRemoteCapabilities>(transport, SSH2::IID_IRemoteCapabilities), nullptr);
    if (settings) {
        m_channel->SetFlags(0, SSH2::SftpChannel::kOptionMultipleRoots);
        if (settings->IsInitialSftpExtensionsDisabled())
            m_channel->SetFlags(0, SSH2::SftpChannel::kOptionInitialRequests);
        // The channel keeps these within its own limits.
        m_channel->SetReceiveWindow(settings->GetSftpReceiveWindow());
        m_channel->SetMaxPacketSize(uint16_t(settings->GetSftpMaximumPacket()));
        VString version;
        if (settings->GetPreferredSftpVersion(version) && !version.IsEmpty() && version != VString("0"))
            m_channel->SetPreferredVersion(version.GetString());
    }
    // The engine keeps names in UTF-8; a server that does not is spoken to
    // in the session's character set.
    if (m_codec)
        m_channel->SetNameCodec(m_codec);
    m_remote = new SftpFileSystem(dispatcher, m_channel, true);
    // The output function works on copies and not on this object, because the terminal can outlive
    // it.
    std::shared_ptr<bool> alive = m_alive;
    std::function<void(const std::string&)> output = m_output;
    VUnknownPointer<ITextCodec> screenCodec = m_codec;
    m_terminal = new SftpTabTerminal(
        [alive, output, screenCodec](const std::string& bytes) {
            if (*alive && output)
                output(screenCodec ? Recode(bytes, nullptr, screenCodec) : bytes);
        },
        nullptr);
    auto end = [this, alive] {
        if (*alive)
            End();
    };
    // Exit and a lost connection both lead to End, which acts on the first and ignores the second.
    m_engine = new SftpTabEngine(m_remote, m_codec, end, end);
    // A count of zero leaves the engine's own limit in place.
    if (settings && settings->GetSftpParallelReadCount())
        m_engine->SetMaxOutstandingRequests(int32_t(settings->GetSftpParallelReadCount()));
    m_engine->Start(m_terminal, dispatcher, remoteFolder, localFolder);
    m_terminal->SetEngine(m_engine);
    // Opened last, when the engine and terminal are ready for what the channel brings.
    m_channel->Open(pump);
}

bool SftpTabSide::ChangeRemoteFolder(const VString& folder)
{
    if (!m_terminal || folder.IsEmpty())
        return false;
    // Quoted, so that a blank stays inside the name.
    std::string line = std::string("cd \"") + folder.GetString() + "\"\r";
    VUnknownPointer<SftpTabTerminal> terminal = m_terminal;
    // Sent as if typed, but straight to the terminal: this class's Write would recode the line
    // from the session's character set.
    terminal->Write(line.data(), int(line.size()));
    return true;
}

int SftpTabSide::Write(const char* data, int length)
{
    if (!m_terminal)
        return length;
    // The typed text may end the session and make Close drop m_terminal, so a reference is held
    // during the call.
    VUnknownPointer<SftpTabTerminal> terminal = m_terminal;
    if (m_codec) {
        std::string typed = Recode(std::string(data, size_t(length)), m_codec, nullptr);
        terminal->Write(typed.data(), int(typed.size()));
        // The caller counts its own bytes: an é typed in Latin-1 is one byte, becomes two in
        // UTF-8, and is still reported as one.
        return length;
    }
    return terminal->Write(data, length);
}

bool SftpTabSide::HandleKey(int key, bool modified, int repeat)
{
    return m_terminal && m_terminal->HandleKey(key, modified, repeat);
}

bool SftpTabSide::IsPromptingWithEchoOff() const { return m_terminal && m_terminal->IsPromptingWithEchoOff(); }

// Runs inside a callback of the engine, so the owner is told later from the dispatcher, when it
// can take the engine down. The posted call holds a reference and looks at m_ended only when it
// runs.
void SftpTabSide::End()
{
    if (m_endPosted)
        return;
    m_endPosted = true;
    VUnknownPointer<SftpTabSide> self = AddRefPointer(this);
    DeferredCall::Post(GetDeferredProcedureDispatcher(), [self] {
        if (self->m_ended)
            self->m_ended();
    });
}

void SftpTabSide::Close()
{
    *m_alive = false;
    // The flag is already down, so an end reported while the engine closes is ignored. Both
    // members are emptied first and the terminal is cut off from the engine, so input arriving
    // meanwhile finds nothing to act on.
    VUnknownPointer<SftpTabEngine> engine = std::move(m_engine);
    VUnknownPointer<SftpTabTerminal> terminal = std::move(m_terminal);
    if (terminal)
        terminal->SetEngine(nullptr);
    if (engine)
        engine->Close(1 | 2 | 4);
    // An end that was posted but has not run yet finds no function and does nothing.
    m_ended = nullptr;
}
