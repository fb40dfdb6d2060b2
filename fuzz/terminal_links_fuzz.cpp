// Host output through the emulator into the screen, then every link of every
// row and column looked for, as Control+click and the context menu do. Byte 0
// picks the column count; the rest is what the host sent.
#include <algorithm>
#include <cstdint>
#include <string>

#include "halyard/emulation/terminal_emulator.h"
#include "halyard/screen/term_screen.h"
#include "halyard/view/link_scan.h"

namespace {

class Site : public Halyard::ITermSessionSite {
public:
    Site() : transformer(Halyard::CreateTransformer("UTF-8", &warning)) {}
    ~Site() override { transformer->Release(); }
    void SendBytes(const std::string&) override {}
    Halyard::IEncodingTransformer* GetTransformer() override { return transformer; }
    void Bell() override {}
    void SendText(const std::u32string&) override {}
    void SetKeyArgument(uint32_t, const std::string&) override {}
    bool ResizeTerminal(int, int) override { return true; }
    uint32_t warning = 0;
    Halyard::IEncodingTransformer* transformer;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    int columns = data[0] % 120 + 1;
    Site site;
    Halyard::TermScreen screen(8, columns, 300, 16, false, true, false);
    Halyard::EmulatorOptions options;
    options.emulation = "Xterm";
    Halyard::TerminalEmulator emulator(&screen, &site, options);
    emulator.ProcessData(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    int visible = screen.GetRows();
    for (int r = screen.GetFirstRow(); r < visible; ++r)
        for (int c = 0; c < columns; ++c) {
            Halyard::LinkExtent link;
            if (Halyard::FindLinkAt(screen, visible, r, c, &link)) {
                if (link.endRow < link.startRow || link.endRow >= visible || link.endColumn < 0)
                    __builtin_trap();
            }
            Halyard::FindLinkCovering(screen, visible, r, c, &link);
        }
    return 0;
}
