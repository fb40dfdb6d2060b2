// Fact lines of MLSD and MLST replies, one per input line, as UTF-8 and as
// the local code page, through the plain parser and the FTP connection's
// (which keeps symbolic links).
#include "engine/ftp/ftp_connection.h"
#include "engine/replies/server_replies.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text = fuzz::Text(data, size);
    fuzz::ForEachLine(text, [](const std::string& line) {
        for (bool utf8 : {true, false}) {
            FileAttributes entry;
            ParseMachineListingLine(line.c_str(), utf8, entry);
            FileAttributes kept;
            ParseFtpMachineLine(line, utf8, kept);
        }
    });
    return 0;
}
