// Key-map files, the older binary key maps and stored button lines, each
// read within its bytes; what is read must write and read back the same.
// The first byte picks the parser.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "config/keys/button_map.h"
#include "config/keys/profile_keymap.h"
#include "fuzz_support.h"

namespace {

void CheckLinesReadBack(const Keymap& map)
{
    std::unique_ptr<KeymapEnumerator> entries = map.CreateEnumerator();
    uint32_t key;
    int32_t function;
    VString argument, argument2;
    while (entries->Next(key, function, argument, argument2)) {
        // Named functions write no texts, and a script or program text
        // cannot hold the closer; the older binary form may give either.
        bool texts = function == kKeyFunctionSend || function == kKeyFunctionRun || function == kKeyFunctionLaunch;
        if (!texts) {
            argument.Empty();
            argument2.Empty();
        }
        if (function != kKeyFunctionRun)
            argument2.Empty();
        if (function != kKeyFunctionSend && (argument.Find("\")") >= 0 || argument2.Find("\")") >= 0))
            continue;
        Keymap again;
        int errorCount = 0, lineNumber = 0;
        VString errorText;
        again.ParseLine(Keymap::FormatLine(key, function, argument, argument2), errorCount, lineNumber, errorText);
        const Keymap::KeyMapEntry* entry = again.FindEntry(key);
        if (errorCount != 0 || !entry || entry->function != function ||
            strcmp(entry->argument.GetString(), argument.GetString()) != 0 ||
            strcmp(entry->argument2.GetString(), argument2.GetString()) != 0)
            abort();
    }
}

void KeymapFile(const uint8_t* data, size_t size)
{
    std::string path = fuzz::WriteScratchFile("fuzz.keymap", data, size);
    Keymap map;
    VReportMessageParams out;
    map.Load(path.c_str(), out);
    CheckLinesReadBack(map);
}

void LegacyValue(const uint8_t* data, size_t size)
{
    // An exact-size copy, so a read past the value's end is seen.
    std::unique_ptr<unsigned char[]> value(new unsigned char[size ? size : 1]);
    memcpy(value.get(), data, size);
    ProfileKeymap map;
    map.LoadLegacyBinary(nullptr, "Keymap v2", value.get(), uint32_t(size));
    CheckLinesReadBack(map);
}

void ButtonLines(const uint8_t* data, size_t size)
{
    fuzz::ForEachLine(std::string(reinterpret_cast<const char*>(data), size), [](const std::string& line) {
        ProfileUserButtonMap::Item record;
        if (!ParseButtonLine(VString(line.c_str()), record) || record.function < 0)
            return;
        ProfileUserButtonMap::Item again;
        if (!ParseButtonLine(FormatButtonLine(record), again) || again.function != record.function ||
            strcmp(again.text1.GetString(), record.text1.GetString()) != 0 ||
            strcmp(again.text2.GetString(), record.text2.GetString()) != 0 ||
            strcmp(again.text4.GetString(), record.text4.GetString()) != 0 || again.colour != record.colour ||
            again.tooltipDisabled != record.tooltipDisabled)
            abort();
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    switch (data[0] % 3) {
    case 0: KeymapFile(data + 1, size - 1); break;
    case 1: LegacyValue(data + 1, size - 1); break;
    default: ButtonLines(data + 1, size - 1); break;
    }
    return 0;
}
