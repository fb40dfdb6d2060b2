// A session's "Title Bar" pattern, which imported settings can carry: its
// expansion with the session's fields, then the tab name made unique and
// written for a menu, each "&" shown as itself.
#include <cstdlib>
#include <string>
#include <vector>

#include "halyard/mainframe/tab_names.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string input(reinterpret_cast<const char*>(data), size);
    // The pattern, then the session, host and user names, NUL-separated.
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i <= input.size(); ++i)
        if (i == input.size() || input[i] == '\0') {
            parts.push_back(input.substr(start, i - start));
            start = i + 1;
        }
    parts.resize(4);
    Halyard::TitleFields fields;
    fields.session = parts[1];
    fields.host = parts[2];
    fields.user = parts[3];
    fields.port = int(size);
    bool usesIndex = false;
    std::string name = Halyard::ExpandTitlePattern(parts[0], fields, &usesIndex);
    std::vector<std::string> taken = {name, name + " (1)", parts[1]};
    std::string unique = Halyard::FirstFreeTabName(name, taken, usesIndex);
    QString shown = QString::fromStdString(unique);
    if (Halyard::LiteralMnemonics(shown).count('&') != 2 * shown.count('&'))
        abort();
    return 0;
}
