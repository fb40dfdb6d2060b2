// One parsed sftp> line, the command table and the line parser.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/text/vstring.h"

enum SftpCommandCode : uint32_t {
    kCmdEmpty = 0, kCmdOpen, kCmdClose, kCmdLocalOpen, kCmdLocalClose, kCmdExit, kCmdInclude, kCmdLs, kCmdLls,
    kCmdPwd, kCmdLpwd, kCmdCd, kCmdLcd, kCmdRm, kCmdLrm, kCmdRmdir, kCmdLrmdir, kCmdGet, kCmdPut, kCmdMkdir,
    kCmdLmkdir, kCmdChown, kCmdChgrp, kCmdChmod, kCmdLn, kCmdMv, kCmdLmv, kCmdCp, kCmdDetail, kCmdLdetail,
    kCmdHelp, kCmdVersion, kCmdType, kCmdError, kCmdSu, kCmdCount
};

// Resolution flags of a table row.
enum : uint32_t {
    kResolveRemote = 0x001,
    kResolveLastOnOtherSide = 0x002,
    kResolveLastMayBeMissing = 0x004,
    kResolveInitialFolder = 0x008,
    kResolveLastUnchecked = 0x010,
    kResolveOthersUnchecked = 0x020,
    kResolveNeedsRemote = 0x080,
    kResolveNoPaths = 0x200,
};

// Flags of a command record.
enum : uint32_t {
    kCmdFlagRecursive = 0x1,
    kCmdFlagCompletion = 0x2,
    kCmdFlagDefaultPath = 0x4,
    // ls
    kLsLong = 0x10000, kLsDomain = 0x20000, kLsAll = 0x40000, kLsDirectory = 0x80000,
    // rm
    kRmForce = 0x10000,
    // cd
    kCdNewTemp = 0x10000, kCdTemp = 0x20000,
    // ln
    kLnSymbolic = 0x10000,
    // get and put
    kXferAscii = 0x10000, kXferPreserveTimes = 0x20000, kXferPreservePermissions = 0x40000,
    kXferDestMustBeFolder = 0x80000, kXferBinary = 0x100000, kXferOverwrite = 0x200000,
    kXferUpdateIfNewer = 0x400000, kXferRequestReceipt = 0x800000, kXferRequestSigned = 0x1000000,
    kXferSendReceipt = 0x2000000, kXferSendSigned = 0x4000000, kXferMove = 0x8000000, kXferNoLock = 0x10000000,
    // open, type, error
    kOpenLocalFileSystem = 0x10000,
    kTypeAscii = 0x10000, kTypeBinary = 0x100000,
    kErrorContinue = 0x10000, kErrorExit = 0x20000, kErrorExitAll = 0x40000,
};

struct SftpCommand {
    uint32_t code = 0;
    VString host;
    VString name;   // open: user; su: user; chown: owner; chgrp: group
    uint32_t mode = 0;
    uint16_t port = 22;
    std::vector<VString> paths;
    uint32_t flags = 0;
};

struct SftpCommandRow {
    uint32_t code;
    const char* words[3];
    uint32_t failureMessage;   // 0: "error %1: %2"
    uint32_t flags;
};

const SftpCommandRow& GetSftpCommandRow(uint32_t code);

// False for an unknown command, a line its command rejects, or an unclosed quote.
bool ParseSftpCommandLine(const VString& line, SftpCommand& command, bool stripQuotes);
