// Host output and typed keys as the script recorder takes them, and script
// command lines as the script start reads their arguments: any input gives
// a script of printable ASCII lines only: every character of the host and
// the user outside plain ASCII is written as a chr() call.
#include <cstdlib>
#include <string>

#include "halyard/scripting/script_host.h"
#include "halyard/scripting/script_recorder.h"

using namespace Halyard;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ScriptRecorder recorder;
    // Blocks split at 0xFF: even blocks are host output, odd ones typed keys.
    size_t start = 0;
    bool host = true;
    for (size_t i = 0; i <= size; ++i) {
        if (i < size && data[i] != 0xFF)
            continue;
        if (host)
            recorder.OnHostOutput(data + start, int(i - start));
        else
            recorder.OnKeysSent(std::u32string(data + start, data + i), (i - start) % 2 == 1);
        host = !host;
        start = i + 1;
    }
    std::u32string script = recorder.ScriptText();
    for (char32_t c : script)
        if (c != U'\n' && c != U'\t' && (c < 32 || c > 126))
            abort();
    ParseScriptArguments(std::u32string(data, data + size));
    return 0;
}
