// The "/SERIAL" and "/TELNET" command lines of the terminal client: the
// first byte picks the protocol, the rest are blank-separated tokens.
#include "fuzz_support.h"
#include "protocols/modules/command_line_report.h"
#include "protocols/serial/serial_config.h"
#include "protocols/telnet/telnet_config.h"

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
            if (blank == std::string::npos)
                blank = line.size();
            if (blank > start)
                words.Add(line.substr(start, blank - start).c_str());
            start = blank + 1;
        }
    });
    if (data[0] & 1) {
        SerialConfig config(nullptr);
        config.ParseConnectString(words);
        config.BuildTerminalCommandLine();
        config.GetDefaultSessionName();
    } else {
        TelnetConfig config(nullptr, nullptr);
        config.ParseConnectString(words);
        config.BuildTerminalCommandLine();
    }
    return 0;
}
