// Host records through the 3270 emulator, with keys between the blocks.
// Byte 0 picks the screen size; the rest is split at "\xff\xfe\xfd", and
// each block after the first starts with a key function and a character
// typed before it is processed. The raw log is open, so every record is
// also traced.
#include <cstdint>
#include <string>

#include "halyard/tn3270/tn3270_codes.h"
#include "halyard/tn3270/tn3270_emulator.h"
#include "fuzz_support.h"
#include "halyard/screen/term_screen.h"

namespace {

class Site : public Halyard::ITermSessionSite {
public:
    void SendBytes(const std::string& bytes) override { sent += bytes.size(); }
    Halyard::IEncodingTransformer* GetTransformer() override { return nullptr; }
    void Bell() override {}
    bool IsRawLogOpen() override { return true; }
    void WriteRawLog(const std::string& text) override { logged += text.size(); }
    size_t sent = 0;
    size_t logged = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const int kSizes[][2] = {{24, 80}, {27, 132}, {32, 80}, {1, 1}};
    const int* screenSize = kSizes[data[0] % 4];
    Site site;
    Halyard::TermScreen screen(screenSize[0], screenSize[1], 300, 10, false, true, true);
    Halyard::EmulatorOptions options;
    options.emulation = "TN3270";
    Halyard::Tn3270Emulator emulator(&screen, &site, options);

    bool first = true;
    fuzz::ForEachPart(std::string(reinterpret_cast<const char*>(data) + 1, size - 1), "\xff\xfe\xfd",
                      [&](std::string block) {
                          if (!first && block.size() >= 2) {
                              emulator.HandleSpecialKey(Halyard::Tn3270::kPf1 + uint8_t(block[0]) % 44);
                              char32_t typed = uint8_t(block[1]);
                              emulator.SendTypedText(&typed, 1);
                              block.erase(0, 2);
                          }
                          first = false;
                          emulator.ProcessData(block);
                      });
    return 0;
}
