// A terminal session stand-in for the streams: records what each stream
// tells it, in order, and takes received bytes out of the stream's receive
// buffer as the real session does (or leaves them there, to hold the peer
// back). Every call is checked to come on the thread that made it.
#pragma once

#include <gtest/gtest.h>

#include <QThread>

#include <functional>
#include <string>
#include <vector>

#include "config/model/connect_config.h"
#include "foundation/qt_test_loop.h"
#include "halyard/streams/term_session.h"
#include "halyard/streams/term_stream.h"

namespace twtest {

class RecordingSession : public VUnknown<Halyard::ITermSession> {
public:
    explicit RecordingSession(IConnectConfig* config = nullptr) : config_(AddRefPointer(config)), thread_(QThread::currentThread()) {}

    bool GetProtocolConfig(IConnectConfig** config) override
    {
        *config = AddRefPointer(config_.Get()).Detach();
        return *config != nullptr;
    }
    VString GetTerminalType() override { return VString(terminalType.c_str()); }
    int GetRows() override { return rows; }
    int GetColumns() override { return columns; }
    void UpdateConnectionIcon(bool encrypted) override { Note(encrypted ? "encrypted" : "plain"); }
    void SetLocalFlowControl(bool on) override
    {
        localFlow = on;
        Note(on ? "lflow on" : "lflow off");
    }
    bool OnDataWritten() override
    {
        ++written;
        Note("written");
        return true;
    }
    bool SetBinaryMode(bool on) override
    {
        Note(on ? "binary on" : "binary off");
        return true;
    }
    void OnStreamStateChanged(int event, const char* text, const VReportMessageParams&) override
    {
        Note("event " + std::to_string(event) + " " + text);
    }
    void OnStreamClosed(const VReportMessageParams& params, int closeType) override
    {
        closed = true;
        VReportMessageParams copy(params);
        closeCode = copy.GetCode();
        closeText = copy.GetText();
        Note("closed " + std::to_string(closeType));
    }
    void OnDataReady() override
    {
        if (!consume || !stream)
            return;
        Halyard::TermDataBuffer& buffer = stream->ReceiveBuffer();
        std::string bytes(size_t(buffer.Unread()), '\0');
        buffer.Read(&bytes[0], int(bytes.size()));
        TakeData(bytes);
    }
    void SetStatusText(const char* text) override { status = text; }
    bool IsBusyPasting() override { return pasting; }
    bool IsSftpTab() const override { return sftpTab; }
    SessionConfig* GetSessionConfig() override { return sessionConfig; }
    bool CloneSession(bool sftp, Halyard::TermStream** opened) override
    {
        *opened = nullptr;
        Note(sftp ? "clone sftp" : "clone");
        if (clone)
            *opened = clone(sftp);
        return true;
    }
    void DisplayText(const char* bytes, int length) override
    {
        CheckThread();
        local.append(bytes, size_t(length));
    }

    // Takes up to `count` waiting bytes out of the receive buffer.
    void Consume(int count)
    {
        Halyard::TermDataBuffer& buffer = stream->ReceiveBuffer();
        std::string bytes(size_t(std::min(count, buffer.Unread())), '\0');
        buffer.Read(&bytes[0], int(bytes.size()));
        TakeData(bytes);
    }
    bool WaitFor(const std::string& text, int ms = 10000)
    {
        return PumpUntil([&] { return received.find(text) != std::string::npos; }, ms);
    }
    bool WaitClosed(int ms = 10000)
    {
        return PumpUntil([&] { return closed; }, ms);
    }
    // The notes, joined by "|".
    std::string Notes() const
    {
        std::string all;
        for (const std::string& n : notes)
            all += (all.empty() ? "" : "|") + n;
        return all;
    }

    Halyard::TermStream* stream = nullptr;  // not held: the test owns it
    bool consume = true;
    bool pasting = false;
    bool localFlow = true;
    std::string terminalType = "vt100";
    int rows = 24;
    int columns = 80;
    std::string received;
    std::string local;
    std::string status;
    std::vector<std::string> notes;
    int written = 0;
    bool closed = false;
    bool sftpTab = false;   // set before the stream connects
    SessionConfig* sessionConfig = nullptr;   // not held
    // Makes the clone's stream, handed back with a reference.
    std::function<Halyard::TermStream*(bool sftp)> clone;
    uint32_t closeCode = 0xFFFFFFFF;
    std::string closeText;

private:
    void CheckThread() { EXPECT_EQ(QThread::currentThread(), thread_) << "session called off its thread"; }
    void Note(const std::string& note)
    {
        CheckThread();
        notes.push_back(note);
    }
    void TakeData(const std::string& bytes)
    {
        CheckThread();
        if (bytes.empty())
            return;
        if (notes.empty() || notes.back() != "data")
            notes.push_back("data");
        received += bytes;
    }

    VUnknownPointer<IConnectConfig> config_;
    QThread* thread_;
};

// The end of a stream test: the stream closed and released, its last
// notices handled, then the session let go.
template <class S>
void EndStream(S*& stream, RecordingSession*& session)
{
    if (stream) {
        stream->Close(true);
        stream->Release();
        stream = nullptr;
    }
    UntilQueuedRan();
    if (session) {
        session->Release();
        session = nullptr;
    }
}

}  // namespace twtest
