// What a Telnet host sends, one read per message (2-byte lengths): the
// parser must always make progress, never hand on more than it was given,
// and what we escape must read back as our data through the host's rules.
#include <cstdlib>
#include <string>

#include "fuzz_pump.h"
#include "halyard/streams/telnet_negotiator.h"

namespace {

struct Events : Halyard::TelnetEvents {
    void OnBinaryMode(bool) override {}
    void OnLocalFlowControl(bool) override {}
    void TraceLine(const std::string&) override {}
};

// The host's reading of our bytes: IAC IAC is 255, CR NUL is CR.
std::string Unescape(const std::string& wire)
{
    std::string out;
    for (size_t i = 0; i < wire.size(); ++i) {
        out += wire[i];
        if ((wire[i] == '\xff' || wire[i] == '\r') && i + 1 < wire.size() &&
            wire[i + 1] == (wire[i] == '\r' ? '\0' : '\xff'))
            ++i;
    }
    return out;
}

// Data of our own with CR NUL in it: the host sees CR there too.
std::string AsHostSees(const uint8_t* data, size_t length)
{
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        out += char(data[i]);
        if (data[i] == '\r' && i + 1 < length && data[i + 1] == 0)
            ++i;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    Events events;
    Halyard::TelnetNegotiator::Settings settings;
    settings.terminalType = data[0] & 1 ? "IBM-3278-2" : "vt100";
    settings.windowSize = data[0] & 2;
    settings.willLocalFlow = data[0] & 4;
    Halyard::TelnetNegotiator negotiator(&events, settings);
    negotiator.SetWindowSize(24, data[0] & 8 ? 255 : 80);
    if (data[0] & 16)
        negotiator.SendOpeningRequests();
    std::string input;
    fuzz::Messages(data + 1, size - 1, [&](const uint8_t* read, size_t length) {
        input.append(reinterpret_cast<const char*>(read), length);
        size_t position = 0;
        while (position < input.size()) {
            size_t used = 0;
            size_t left = input.size() - position;
            int n = negotiator.Step(reinterpret_cast<const uint8_t*>(input.data()) + position, left, &used);
            if (n < 0) {
                if (used != 0)
                    abort();
                break;
            }
            if (used + size_t(n) > left || (n == 0 && used == 0))
                abort();
            position += used + size_t(n);
        }
        input.erase(0, position);
        negotiator.Replies().clear();
        std::string wire = negotiator.Escape(read, length);
        if (!(negotiator.State(0) & Halyard::Telnet::kWeDo) && Unescape(wire) != AsHostSees(read, length))
            abort();
    });
    return 0;
}
