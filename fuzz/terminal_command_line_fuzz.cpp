// The "/SERIAL", "/TELNET", "/RAW" and "/SSH2" command lines of the terminal
// client: the first byte picks the protocol, the rest are blank-separated
// tokens. SSH2 also reads each token as a forward specification.
#include "fuzz_support.h"
#include "protocols/modules/command_line_report.h"
#include "protocols/serial/serial_config.h"
#include "protocols/ssh2/ssh2_config.h"
#include "protocols/ssh2/ssh2_switches.h"
#include "ssh/channels/port_forward_item.h"
#include "protocols/raw/raw_config.h"
#include "protocols/telnet/telnet_config.h"

// Splits everything after the first byte into words, has one protocol's configuration parse them,
// then builds a command line back from that configuration.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static bool quiet = [] {
        SetCommandLineReportSink([](uint32_t, const char*) {});
        return true;
    }();
    (void)quiet;
    VStringArray words;
    fuzz::ForEachLine(fuzz::Text(data + 1, size - 1), [&](const std::string& line) {
        size_t start = 0;
        while (start < line.size()) {
            size_t blank = line.find(' ', start);
            // Without this, a last word with no blank after it would set start to npos + 1, which
            // wraps to 0, and the loop would never end.
            if (blank == std::string::npos)
                blank = line.size();
            // Runs of blanks add no empty words: "a  b" finds blanks at 1 and 2, and the second,
            // where start is also 2, is skipped.
            if (blank > start)
                words.Add(line.substr(start, blank - start).c_str());
            start = blank + 1;
        }
    });
    // Bits are tested in the order 2, 1, 8 and the first one set wins: 3 runs SSH2, 9 runs serial,
    // and 4 alone falls through to Telnet.
    if (data[0] & 2) {
        for (unsigned i = 0; i < words.GetCount(); i++) {
            SSH2::PortForwardItem item;
            ParseForwardSpecification(words[i].GetString(), item);
        }
        VUnknownPointer<SSH2Config> config(new SSH2Config(nullptr, nullptr, (data[0] & 4) != 0));
        config->ParseConnectString(words);
        config->BuildTerminalCommandLine();
    } else if (data[0] & 1) {
        SerialConfig config(nullptr);
        config.ParseConnectString(words);
        config.BuildTerminalCommandLine();
        config.GetDefaultSessionName();
    } else if (data[0] & 8) {
        RawConfig config(nullptr, nullptr);
        config.ParseConnectString(words);
        config.BuildTerminalCommandLine();
    } else {
        TelnetConfig config(nullptr, nullptr);
        config.ParseConnectString(words);
        config.BuildTerminalCommandLine();
    }
    return 0;
}
