#include "halyard/transfers/zmodem_session.h"

#include <QTimer>

#include <map>
#include <memory>

#include "config/model/terminal_config.h"
#include "foundation/files/path_macros.h"
#include "halyard/emulation/terminal_emulator.h"
#include "halyard/session/term_session.h"
#include "halyard/streams/term_stream.h"
#include "halyard/transfers/transfer_file_list_dialog.h"
#include "halyard/transfers/zmodem_transfer.h"

namespace Halyard {

namespace {

// Holds what the stream did not take yet, so the engine's writes are never
// lost, and keeps the engine's timers on the session's event loop.
class SessionZmodem : public IFileTransfer, public ITransferHost {
public:
    SessionZmodem(TermSession* session, std::deque<std::string> uploads)
        : m_session(session), m_engine(this, Options(session), std::move(uploads))
    {
        m_engine.Start();
    }

    bool IsFinished() override { return m_engine.IsFinished(); }
    void Abort() override { m_engine.Abort(); }
    void ProcessReceived(TermDataBuffer& buffer) override { m_engine.ProcessReceived(buffer); }
    void OnCanSend() override
    {
        Flush();
        if (m_pending.empty())
            m_engine.OnCanSend();
    }

    void Send(const std::string& bytes) override
    {
        m_pending += bytes;
        Flush();
    }
    bool CanSend() override
    {
        VUnknownPointer<TermStream> stream = m_session->GetStream();
        return m_pending.empty() && (!stream || stream->IsWriteQueueEmpty());
    }
    void Show(const std::string& text) override
    {
        if (TerminalEmulator* emulator = m_session->GetEmulator())
            emulator->ProcessData(text);
    }
    // Shown in the terminal, where the transfer's progress is.
    void Report(uint32_t, const std::string& text) override { Show("\r\n" + text + "\r\n"); }
    void SuppressCancelEcho() override { m_session->SetDropPasses(2); }
    void SetTimer(int id, int milliseconds) override
    {
        std::unique_ptr<QTimer>& timer = m_timers[id];
        if (!timer) {
            timer = std::make_unique<QTimer>();
            QObject::connect(timer.get(), &QTimer::timeout, [this, id] { m_engine.OnTimer(id); });
        }
        timer->start(milliseconds);
    }
    bool ChooseUploads(std::deque<std::string>* uploads, bool* ascii) override
    {
        TerminalConfig& terminal = m_session->Terminal();
        VString folder = ExpandPathMacros(terminal.m_uploadDirectory.GetValue(), nullptr, nullptr, nullptr, 0);
        return ShowTransferFileListDialog(nullptr, TransferMessage(0x610002A1), folder.GetString(), uploads, false,
                                          nullptr, true, ascii);
    }
    void KillTimer(int id) override
    {
        auto it = m_timers.find(id);
        if (it != m_timers.end())
            it->second->stop();
    }

private:
    static ZmodemOptions Options(TermSession* session)
    {
        TerminalConfig& terminal = session->Terminal();
        ZmodemOptions options;
        VString folder = ExpandPathMacros(terminal.m_downloadDirectory.GetValue(), nullptr, nullptr, nullptr, 0);
        options.downloadFolder = folder.GetString();
        options.crc32 = terminal.m_zmodemCrc32.GetValue();
        options.force1024 = terminal.m_zmodemForce1024.GetValue();
        options.encodeDel = terminal.m_zmodemEncodesDel.GetValue();
        options.lowerCaps = terminal.m_zmodemLowerCase.GetValue();
        return options;
    }

    void Flush()
    {
        VUnknownPointer<TermStream> stream = m_session->GetStream();
        if (!stream) {
            m_pending.clear();
            return;
        }
        while (!m_pending.empty()) {
            int n = m_session->WriteRaw(reinterpret_cast<const uint8_t*>(m_pending.data()),
                                        static_cast<int>(m_pending.size()));
            if (n <= 0)
                return;
            m_pending.erase(0, static_cast<size_t>(n));
        }
    }

    TermSession* m_session;
    std::string m_pending;
    std::map<int, std::unique_ptr<QTimer>> m_timers;
    ZmodemTransfer m_engine;  // last: its destructor still reaches the timers
};

IFileTransfer* MakeReceive(TermSession* session) { return MakeZmodemTransfer(session, {}); }

}  // namespace

IFileTransfer* MakeZmodemTransfer(TermSession* session, std::deque<std::string> uploads)
{
    return new SessionZmodem(session, std::move(uploads));
}

void InstallZmodemEngine() { SetZmodemReceiveFactory(&MakeReceive); }

}  // namespace Halyard
