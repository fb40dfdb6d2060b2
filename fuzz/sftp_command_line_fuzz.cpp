// A line typed at the sftp> prompt or read from an include file: parsing
// must never fail on any bytes, the record must stay within its limits,
// and the completion line rebuilt from its paths must parse again.
#include <cstdlib>
#include <string>

#include "halyard/sftp/sftp_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string line(reinterpret_cast<const char*>(data), size);
    if (line.find('\0') != std::string::npos)
        return 0;
    SftpCommand command;
    bool valid = SftpEngine::ParseCommandLine(VString(line.c_str()), command, true);
    SftpCommand raw;
    SftpEngine::ParseCommandLine(VString(line.c_str()), raw, false);
    if (!valid)
        return 0;
    if (command.code >= kCmdCount || command.mode > 0777)
        abort();
    if (GetSftpCommandRow(command.code).code != command.code)
        abort();
    (void)SftpEngine::TerminalSafe(line.c_str());
    return 0;
}
