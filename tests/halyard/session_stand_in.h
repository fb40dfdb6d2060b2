// The session side the emulator talks to, until the session engine exists:
// a UTF-8 transformer, the replies it sent and the bells it rang.
#pragma once

#include <string>

#include "halyard/emulation/terminal_emulator.h"

namespace twtest {

class SessionStandIn : public Halyard::ITermSessionSite {
public:
    explicit SessionStandIn(const char* codec = "UTF-8") : transformer(new Halyard::TextTransformer(codec)) {}
    ~SessionStandIn() override { transformer->Release(); }
    void SendBytes(const std::string& bytes) override { replies += bytes; }
    Halyard::IEncodingTransformer* GetTransformer() override { return transformer; }
    void Bell() override { ++bells; }

    Halyard::IEncodingTransformer* transformer;
    std::string replies;
    int bells = 0;
};

// A screen and an emulator over the stand-in.
struct Terminal {
    explicit Terminal(const std::string& emulation, int rows = 6, int columns = 20, int scrollback = 50,
                      bool alternateScreen = true)
        : screen(rows, columns, std::max(columns, 132), scrollback, false, true, false),
          emulator(&screen, &session, Options(emulation, alternateScreen)) {}

    static Halyard::EmulatorOptions Options(const std::string& emulation, bool alternateScreen = true)
    {
        Halyard::EmulatorOptions options;
        options.emulation = emulation;
        options.enableAlternateScreen = alternateScreen;
        return options;
    }

    SessionStandIn session;
    Halyard::TermScreen screen;
    Halyard::TerminalEmulator emulator;
};

}  // namespace twtest
