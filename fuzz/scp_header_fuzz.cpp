// The "C" line an SCP source sends before a file's bytes: mode, size, name.
#include "filesystems/scp/scp_file.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string line(reinterpret_cast<const char*>(data), size);
    uint32_t mode = 0;
    uint64_t length = 0;
    ScpFile::ParseHeader(line.c_str(), line.size(), &mode, &length);
    return 0;
}
