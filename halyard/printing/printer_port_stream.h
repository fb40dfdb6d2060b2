// Pass-through printing to a printer port: the host's bytes go to the
// device unchanged up to the end of printer-controller output. Without a
// device the data is taken and dropped (pass-through printing disabled).
#pragma once

#include <string>

#include "halyard/printing/printer_stream_base.h"

namespace Halyard {

class PrinterPortStream : public PrinterStreamBase {
public:
    // `fd`: the open device, owned (closed with the stream); -1 for none.
    PrinterPortStream(const VString& terminalType, int fd);
    ~PrinterPortStream() override;

    // A port name as a device path: "ttyS0" is "/dev/ttyS0". The device is
    // opened for writing only, as the terminal it is not; -1 with `error`
    // set to the system's text when it cannot be.
    static int OpenPort(const VString& name, std::string* path, std::string* error);

    // Scans the raw bytes for the end sequence; a part of it at the end of
    // the data is held back until the next data completes or refutes it.
    bool WriteBuffer(const uint8_t* data, size_t length, size_t* consumed) override;
    bool PutText(const std::u32string& text, uint8_t attribute) override;
    void Abort() override {}

protected:
    void NewPage() override {}
    void DrawCell(int, int, const std::u32string&, uint8_t, int, bool) override {}

private:
    void SendToPort(const uint8_t* data, size_t length);
    void SendBuffer();
    // How many of the last bytes could begin an end sequence.
    size_t PartialEndSequence(const std::string& bytes) const;

    int m_fd;
    std::string m_held;
    std::string m_buffer;
};

}  // namespace Halyard
