// Lines of a Unix directory listing ("ls -l" through a shell, FTP LIST),
// one per input line, read as UTF-8 and as the local code page.
#include "filesystems/file_system_attributes.h"
#include "filesystems/listing/unix_parser.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text = fuzz::Text(data, size);
    UnixParser parser(0, L'/', nullptr);
    parser.SetNow(1797633900);
    fuzz::ForEachLine(text, [&](const std::string& line) {
        for (bool utf8 : {true, false}) {
            FileSystemObjectAttributes entry;
            uint32_t flags = 0;
            parser.ParseLine(line.c_str(), utf8, &entry, &flags);
        }
    });
    return 0;
}
