// A transfer engine behind a terminal session: what the engine writes is
// kept until the stream takes it, its timers run on the session's event
// loop, and the stream is in binary mode for the transfer's length. Typed
// keys are held back from the host meanwhile, and Ctrl+C cancels.
#pragma once

#include <QTimer>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "halyard/session/term_session_hooks.h"
#include "halyard/transfers/transfer_host.h"

namespace Halyard {

class TermSession;

class SessionTransferHost : public IFileTransfer, public ITransferHost {
public:
    ~SessionTransferHost() override;

    bool IsFinished() override { return Engine().IsFinished(); }
    void Abort() override;
    void ProcessReceived(TermDataBuffer& buffer) override;
    void OnCanSend() override;
    // The stream confirmed a binary-mode change.
    void SetBinaryMode(bool on) override;

    void Send(const std::string& bytes) override;
    bool CanSend() override;
    void Show(const std::string& text) override;
    // Shown in the terminal, where the transfer's progress is.
    void Report(uint32_t, const std::string& text) override { Show("\r\n" + text + "\r\n"); }
    void SuppressCancelEcho() override;
    void SetTimer(int id, int milliseconds) override;
    void KillTimer(int id) override;
    bool ChooseUploads(std::deque<std::string>* uploads, bool* ascii) override;
    int TraceLevel() override;
    void RunPass() override;
    std::string ShownTail() override;

    // Received data waits until the stream confirmed binary mode.
    bool IsWaitingForBinaryMode() const { return m_waitingForBinary; }
    // When the engine ends, `list` gets the files it did not send (the
    // session's upload list loses what went).
    void ReturnUploadsTo(std::deque<std::string>* list) { m_returnUploads = list; }
    // Once the engine has finished: gives the stream back its mode, the
    // list its files and the keyboard its way to the host.
    void AfterStep();
    // After a timer: as AfterStep, and an engine that ended leaves what it
    // did not read to the screen.
    void AfterTimer();

protected:
    // `waitForBinary`: the engine reads nothing until the stream confirms.
    SessionTransferHost(TermSession* session, bool waitForBinary);
    virtual IFileTransfer& Engine() = 0;
    virtual void OnEngineTimer(int id) = 0;
    virtual const std::deque<std::string>& PendingUploads() = 0;

    TermSession* m_session;

private:
    void Flush();
    void RestoreBinaryMode();
    void ReleaseKeyboard();

    std::string m_pending;
    std::map<int, std::unique_ptr<QTimer>> m_timers;
    bool m_binaryBefore = true;
    bool m_restored = false;
    bool m_waitingForBinary = false;
    bool m_keyboardHeld = false;
    std::deque<std::string>* m_returnUploads = nullptr;
};

template <class Engine_>
class SessionTransfer : public SessionTransferHost {
public:
    template <class... Args>
    SessionTransfer(TermSession* session, bool waitForBinary, Args&&... args)
        : SessionTransferHost(session, waitForBinary), m_engine(this, std::forward<Args>(args)...)
    {
    }
    Engine_& Get() { return m_engine; }

protected:
    IFileTransfer& Engine() override { return m_engine; }
    const std::deque<std::string>& PendingUploads() override { return m_engine.PendingUploads(); }
    void OnEngineTimer(int id) override
    {
        m_engine.OnTimer(id);
        AfterTimer();
    }

private:
    Engine_ m_engine;  // last: its destructor still reaches the timers
};

}  // namespace Halyard
