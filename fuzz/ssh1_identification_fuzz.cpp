// The lines an SSH1 server sends before its packets: other lines, then its
// identification, fed in pieces of the sizes the first bytes choose.
#include "fuzz_support.h"
#include "ssh/ssh1/identification.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SSH1::IdentificationReader reader;
    size_t pos = 0;
    while (pos < size) {
        size_t piece = 1 + data[pos] % 64;
        size_t end = pos + 1 + piece < size ? pos + 1 + piece : size;
        size_t at = 0;
        const unsigned char* chunk = data + pos + 1;
        size_t length = end > pos + 1 ? end - pos - 1 : 0;
        pos = end;
        while (at < length) {
            SSH1::IdentificationReader::Result result = reader.Feed(chunk, length, &at);
            if (result == SSH1::IdentificationReader::kOtherLine) {
                reader.ClearLine();
                continue;
            }
            if (result == SSH1::IdentificationReader::kIdentified) {
                SSH1::IdentificationReader::Answer("SSH-1.5-Tarnwick", reader.MinorDigit(), "");
                return 0;
            }
            if (result != SSH1::IdentificationReader::kNeedMore)
                return 0;
        }
    }
    return 0;
}
