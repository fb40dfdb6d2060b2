// What the main window reads from outside: the remembered-session lines of
// the configuration, a stored button line as the map-button dialog loads and
// stores it again, and host output through the line-end converter in two
// blocks split where the first byte says.
#include <string>
#include <vector>

#include "config/keys/button_map.h"
#include "halyard/mainframe/button_commands.h"
#include "halyard/mainframe/line_end_converter.h"
#include "halyard/mainframe/session_lifecycle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i <= input.size(); ++i)
        if (i == input.size() || input[i] == '\n') {
            lines.push_back(input.substr(start, i - start));
            start = i + 1;
        }
    Halyard::ParseRememberedSessions(lines);
    ProfileUserButtonMap::Item item;
    if (!lines.empty() && lines[0].find('\0') == std::string::npos && ParseButtonLine(VString(lines[0].c_str()), item))
        Halyard::ButtonBarDialogBase::Store(Halyard::ButtonBarDialogBase::Load(item));
    size_t split = size ? data[0] % (size + 1) : 0;
    Halyard::LineEndConverter converter;
    converter.Init(data, uint32_t(split), 0);
    uint8_t last = converter.Convert();
    converter.Init(data + split, uint32_t(size - split), last);
    converter.Convert();
    return 0;
}
