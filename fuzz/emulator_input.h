// Host output through one of the emulations into the screen, with resizes
// between blocks: the body the emulation fuzz targets share. Byte 0 picks
// the emulation and options, byte 1 the transformer, jump scroll and screen switches;
// the rest is split at "\xff\xfe\xfd", and each block after the first
// starts with the new row and column counts. Host requests are executed,
// pass-through printing gets a job, and every row is searched.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "halyard/emulation/terminal_emulator.h"
#include "halyard/screen/term_screen.h"

namespace emulator_fuzz {

// A print job that ends at the first ESC it is handed after some bytes.
class Printer : public Halyard::IPrinterStream {
public:
    bool AcceptData(const uint8_t* data, size_t length, size_t* consumed) override
    {
        for (size_t i = 0; i < length; ++i)
            if (data[i] == 0x1B && ++seen_ > 1) {
                *consumed = i + 1;
                return false;
            }
        *consumed = length;
        return true;
    }
    bool IsDone() override { return seen_ > 3; }
    void Release() override { delete this; }

private:
    int seen_ = 0;
};

class Site : public Halyard::ITermSessionSite {
public:
    explicit Site(Halyard::IEncodingTransformer* t) : transformer(t) {}
    ~Site() override { transformer->Release(); }
    void SendBytes(const std::string& bytes) override { replies += bytes.size(); }
    Halyard::IEncodingTransformer* GetTransformer() override { return transformer; }
    void Bell() override {}
    void SendText(const std::u32string& text) override { replies += text.size(); }
    void SetKeyArgument(uint32_t, const std::string& text) override { replies += text.size(); }
    Halyard::IPrinterStream* CreatePrinterStream() override { return new Printer(); }
    bool ExecuteEscapeSequences() override { return true; }
    bool ResizeTerminal(int, int) override { return true; }
    Halyard::IEncodingTransformer* transformer;
    size_t replies = 0;
};

// The VT-family emulations of the terminal_emulator target, in the order byte 0 picks them.
const char* const kVtFamily[] = {"VT100", "VT220", "VT320", "Linux", "Xterm", "other"};
const size_t kVtFamilyCount = sizeof kVtFamily / sizeof kVtFamily[0];

}  // namespace emulator_fuzz

// Runs one input through an emulation chosen among `emulations`.
inline int RunEmulatorInput(const char* const* emulations, size_t count, const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    static const char* const kCodecs[] = {"UTF-8", "ISO-8859-1", "None", "Shift_JIS"};
    Halyard::EmulatorOptions options;
    options.emulation = emulations[data[0] % count];
    options.strip8thBit = data[0] & 0x08;
    options.hardResetOnEscC = data[0] & 0x10;
    options.symbolicNames = data[0] & 0x20;
    options.bufferPassThrough = data[0] & 0x40;
    options.scoLineWrap = options.dumbIgnoresCrlf = data[1] & 0x80;
    options.refuseHostKeys = data[1] & 0x08;
    options.jumpScroll = options.minimizeDrawing = data[1] & 0x04;
    uint32_t warning = 0;
    emulator_fuzz::Site site(Halyard::CreateTransformer(kCodecs[data[1] % 4], &warning));
    Halyard::TermScreen screen(24, 80, 300, 40, data[1] & 0x10, data[1] & 0x20, data[1] & 0x40);
    Halyard::TerminalEmulator emulator(&screen, &site, options);

    std::string rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::string marker = "\xff\xfe\xfd";
    bool first = true;
    for (size_t at = 0; at <= rest.size();) {
        size_t end = rest.find(marker, at);
        if (end == std::string::npos)
            end = rest.size();
        std::string block = rest.substr(at, end - at);
        if (!first && block.size() >= 2) {
            screen.Resize((uint8_t)block[0] % 60 + 1, (uint8_t)block[1] % 300 + 1, (uint8_t)block[0] % 50);
            block.erase(0, 2);
        }
        first = false;
        emulator.ProcessData(block);
        emulator.CheckPrintDone();
        for (int r = screen.GetFirstRow(); r < screen.GetRows(); ++r) {
            const Halyard::ITerminalRow* row = screen.GetRow(r);
            row->GetText(screen.GetColumns());
            int start = screen.GetColumns() - 1, end = 0;
            row->FindText(U"e\u0301", data[0] & 0x80 ? Halyard::kFindNoCase : Halyard::kFindWholeWord, &start, &end);
        }
        screen.FindWordStart(screen.GetCursorRow(), std::min(screen.GetCursorColumn(), screen.GetColumns() - 1));
        screen.FindWordEnd(screen.GetCursorRow(), std::min(screen.GetCursorColumn(), screen.GetColumns() - 1));
        at = end + marker.size();
    }
    return 0;
}
