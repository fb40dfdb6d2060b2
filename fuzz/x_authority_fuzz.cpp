// X authority files (as xauth writes them), then a look-up in them for a
// display of each kind.
#include "fuzz_support.h"
#include "ssh/forwarding/x_authority_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SSH2::XAuthorityFile file{VString()};
    file.Parse(std::string(reinterpret_cast<const char*>(data), size));
    for (const char* text : {":0", "localhost:10.0", "/tmp/.X11-unix/X1:1"}) {
        SSH2::XDisplay display;
        SSH2::XAuthorityFile::ParseDisplayText(text, display);
        SSH2::XAuthorityFile::XAuthEntry entry;
        file.FindEntry(display, entry);
    }
    return 0;
}
