// The terminal client's command line as the splitter reads it, then the
// lookups the option parsers make on what is left.
#include <string>

#include "fuzz_support.h"
#include "halyard/runtime/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text = fuzz::Text(data, size);
    Halyard::VCommandLine line;
    VReportMessageParams errors;
    line.ParseString(text.c_str(), errors);
    VString value;
    int number = 0;
    line.GetOption("/S", value, errors, false);
    line.GetIntegerOption("/P", number, errors, false);
    line.TakeSwitch("-x");
    line.JoinArguments(value);
    return 0;
}
