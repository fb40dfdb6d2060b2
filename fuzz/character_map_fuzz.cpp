// A character map file's text: it parses into a full table or names its bad
// line, and a parsed table written back as entries parses to itself.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "config/model/character_map.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    for (size_t tableSize : {kFontMapSize, kLineDrawingMapSize}) {
        CharacterMap table;
        int badLine = 0;
        if (!ParseCharacterMap(text, tableSize, table, badLine)) {
            if (!table.empty() || badLine < 1)
                abort();
            continue;
        }
        if (table.size() != tableSize)
            abort();
        std::string written;
        for (size_t i = 0; i < tableSize; i++) {
            if (table[i] > 0x10FFFF || (table[i] >= 0xD800 && table[i] <= 0xDFFF))
                abort();
            char line[40];
            snprintf(line, sizeof line, "%zu = 0x%x\n", i, unsigned(table[i]));
            written += line;
        }
        CharacterMap again;
        if (!ParseCharacterMap(written, tableSize, again, badLine) || again != table)
            abort();
    }
    return 0;
}
