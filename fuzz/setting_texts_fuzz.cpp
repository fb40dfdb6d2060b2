// Texts of stored settings that the widget library reads: four-number
// records, port-forward entries, filter texts, launcher arguments and
// menu texts.
#include <QStringList>

#include <cstdlib>

#include "fuzz_support.h"
#include "widgets/choosers/file_filters.h"
#include "widgets/choosers/folder_checks.h"
#include "widgets/environment/desktop_launcher.h"
#include "widgets/helpers/geometry.h"
#include "widgets/helpers/port_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text = fuzz::Text(data, size);
    VString value(text.c_str());

    VIntQuad quad;
    quad.FromString(value);
    VIntQuad again;
    again.FromString(quad.ToString());
    if (again.first != quad.first || again.fourth != quad.fourth)
        abort();

    VString rest(value);
    for (int i = 0; i < 4; ++i)
        SplitAtFirst(rest, ":");
    PortFromServiceText(value);

    QStringList suffixes;
    ParseFileFilterText(text.c_str(), suffixes);

    VString command = LauncherCommand("/usr/bin/program", text.c_str());
    // Every word is quoted: the line ends with the background mark only.
    if (command.Right(2) != " &")
        abort();

    if (UnescapeAmpersands(EscapeAmpersands(value)) != value)
        abort();
    return 0;
}
