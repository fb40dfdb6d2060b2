// Host output through a terminal session's receive pass: the Zmodem start
// detector across passes, the hex or text capture and the emulator. Byte 0
// picks the switches (bit 0 detector off, bit 1 capture, bit 2 hex capture,
// bit 3 consuming capture, bit 4 stray-byte passes, bit 5 held output); the
// rest is split into passes at "\xff\xfe\xfd". The last part is also sent
// as an escaped key string.
#include <cstdint>
#include <string>

#include <QCoreApplication>

#include "config/model/session_config.h"
#include "config/model/terminal_config.h"
#include "fuzz_support.h"
#include "halyard/session/term_session.h"
#include "halyard/streams/socket_stream.h"

namespace {

class Session : public Halyard::TermSession {
public:
    explicit Session(SessionConfig* config) : TermSession(config, 12, 40) {}
    Halyard::ITermDoc* GetDocument() override { return nullptr; }
    void OnDataReady() override {}
    void ReportError(VReportMessageParams&) override {}
};

// A transfer that takes what it is given and ends after a few passes.
class Transfer : public Halyard::IFileTransfer {
public:
    bool IsFinished() override { return passes > 2; }
    void Abort() override {}
    void ProcessReceived(Halyard::TermDataBuffer& buffer) override
    {
        ++passes;
        buffer.Read(nullptr, std::min(buffer.Unread(), 7));
    }
    int passes = 0;
};

Halyard::IFileTransfer* StartTransfer(Halyard::TermSession*) { return new Transfer; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* application = new QCoreApplication(argc, argv);
    (void)application;
    if (size < 1)
        return 0;
    Halyard::SetZmodemReceiveFactory(&StartTransfer);
    uint8_t flags = data[0];
    std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);

    VUnknownPointer<SessionConfig> config(new SessionConfig);
    TerminalConfig& terminal = config->GetTerminalConfig();
    terminal.m_disableZmodem.SetValue((flags & 1) != 0);
    Session* session = new Session(config.Get());
    Halyard::RawStream* stream = new Halyard::RawStream(session);
    session->AttachStream(stream);
    if (flags & 2)
        session->StartCapture("/dev/null", (flags & 4) != 0, (flags & 8) != 0);
    if (flags & 16)
        session->SetDropPasses(2);

    std::string last;
    size_t at = 0;
    for (;;) {
        size_t end = rest.find("\xff\xfe\xfd", at);
        last = rest.substr(at, end == std::string::npos ? std::string::npos : end - at);
        stream->ReceiveBuffer().Append(last.data(), int(last.size()));
        stream->ReceiveBuffer().CountAppend();
        if (flags & 32)
            session->SetOutputHeld(at % 2 == 0);
        session->ProcessIncomingData(false);
        if (end == std::string::npos)
            break;
        at = end + 3;
    }
    session->SetOutputHeld(false);
    session->ProcessIncomingData(true);
    session->SendEscapedString(VString(last.c_str()), false);
    session->StopCapture();
    session->Cleanup(false);
    stream->Release();
    session->Release();
    QCoreApplication::processEvents();
    return 0;
}
