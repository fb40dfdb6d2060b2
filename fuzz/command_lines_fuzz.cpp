// Stored command lines (open-with choices, file types, key maps) split into
// program and arguments.
#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"
#include "options/helpers/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VString line(fuzz::Text(data, size).c_str());
    VString program, arguments;
    bool split = SplitCommandLine(line, program, arguments);
    if (GetCommandProgram(line) != program)
        abort();
    VString stripped = line;
    if (StripCommandArguments(stripped) != split)
        abort();
    // The parts come from the line: neither is longer than it.
    if (program.GetLength() > line.GetLength() || arguments.GetLength() > line.GetLength())
        abort();
    return 0;
}
