// Script file headers as the script start reads them: any text either runs
// with the Python engine or is refused with one of the header messages; a
// refusal names a line inside the header and an accepted header names
// "python" in some letter case.
#include <cstdlib>
#include <string>
#include <strings.h>

#include "halyard/scripting/script_header.h"

using namespace Halyard;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    for (const char* start : {"python", ""}) {
        std::string engine = start;
        VReportMessageParams error;
        bool ok = CheckScriptHeaderText(text, engine, error);
        if (ok) {
            if (strcasecmp(engine.c_str(), "python") != 0)
                abort();
            continue;
        }
        uint32_t code = error.GetCode();
        if (code < kMsgHeaderBadCharacter || code > kMsgHeaderUnknownEngine)
            abort();
        if (code <= kMsgHeaderEmptyValue) {
            // The line named is one of the text's lines.
            long line = atol(error.GetArguments()[0].GetString());
            size_t lines = 1;
            for (char c : text)
                lines += c == '\n';
            if (line < 1 || size_t(line) > lines)
                abort();
        }
    }
    return 0;
}
