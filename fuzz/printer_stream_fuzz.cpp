// Host printer-controller output through the page layout and the port
// pass-through. Byte 0 picks the terminal type, the idle time and where
// the data is split; the rest is fed in chunks, as receive passes give it.
#include <cstdint>
#include <cstring>
#include <string>

#include "halyard/printing/printer_port_stream.h"
#include "halyard/printing/printer_stream_base.h"

namespace {

// A narrow page, so that wrapping and page breaks come often.
class Pages : public Halyard::PrinterStreamBase {
public:
    Pages(const char* type, int eject) : PrinterStreamBase(VString(type), eject, nullptr)
    {
        m_right = 13;
        m_bottom = 5;
    }
    ~Pages() override { Finish(); }
    void Abort() override {}

protected:
    void NewPage() override {}
    // Only tab padding may run past the right limit: no character is drawn off the page.
    void DrawCell(int x, int, const std::u32string& text, uint8_t, int columns, bool) override
    {
        if (text.empty() || x < m_left || (text != U" " && x + columns * m_charWidth > m_right))
            __builtin_trap();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const char* types[] = {"VT100", "WYSE60", "VT220", "WYSE50"};
    const char* type = types[data[0] & 3];
    size_t chunk = 1 + (data[0] >> 4);
    Pages pages(type, data[0] & 4 ? 1 : 0);
    Halyard::PrinterPortStream port{VString(type), -1};
    const uint8_t* rest = data + 1;
    size_t left = size - 1;
    bool printing = true, passing = true;
    while (left > 0) {
        size_t n = left < chunk ? left : chunk;
        size_t used = 0;
        if (printing) {
            printing = pages.WriteBuffer(rest, n, &used);
            if (used > n)
                __builtin_trap();
        }
        if (passing) {
            passing = port.WriteBuffer(rest, n, &used);
            if (used > n)
                __builtin_trap();
        }
        pages.CheckIdleEject(time(nullptr) + (rest[0] & 3));
        rest += n;
        left -= n;
    }
    return 0;
}
