// What a command line asks the engine to run without a window: the command
// kind, the source groups (each a local path group, a saved session, a
// session folder or a URL with its paths), the destination group and the
// options the items read. The programs' parser fills it; the check says
// whether the engine can carry it out.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/reports/report_message.h"
#include "foundation/text/string_array.h"
#include "foundation/text/vstring.h"

// The command kinds the engine runs; the command line's own numbers.
enum ManualCommandKind : int32_t {
    kManualNothing = 0,
    kManualOpenLocation = 4,   // one source without destination: a download
    kManualCopy = 5,
    kManualQuickSync = 6,
    kManualSynchronize = 7,
    kManualDelete = 8,
    kManualRename = 9,
    kManualList = 10,
    kManualChangeMode = 11,
    kManualExportSettings = 17,
    kManualImportSettings = 18,
};

// Kinds of a group.
enum ManualGroupKind : int32_t {
    kManualGroupNone = 0,
    kManualGroupLocal = 1,
    kManualGroupSession = 2,
    kManualGroupSessionFolder = 3,
    kManualGroupUrl = 4,
};

// The check's refusals.
const uint32_t kManualUsage = 0xE13D0001;
const uint32_t kManualCopyLocal = 0xE13D0043;
const uint32_t kManualDeleteLocal = 0xE13D0044;
const uint32_t kManualRenameLocal = 0xE13D0045;
const uint32_t kManualRenameWildcards = 0xE13D0046;
const uint32_t kManualRenameSeveral = 0xE13D00F5;

struct ManualPath {
    VString path;
    int32_t iFlag = 0;
    int32_t transferType = -1;   // 1 ASCII, 2 binary, -1 not given
    int32_t attribute = 0;       // 16 folder, 128 file, 0 unknown
};

struct ManualGroup {
    int32_t kind = kManualGroupNone;
    VString site;   // session path or URL; empty for local paths
    std::vector<ManualPath> paths;

    bool IsLocal() const { return kind == kManualGroupLocal; }
    bool IsUrl() const { return kind == kManualGroupUrl; }
};

struct ManualCommand {
    int32_t kind = kManualNothing;
    std::vector<ManualGroup> sources;
    ManualGroup destination;
    VString location;   // the URL of a kind-4 command
    bool move = false;
    uint32_t mode = 0;
    VString firewallName;
    VStringArray quoteCommands;
    int32_t transferType = -1;
    VString synchronizeName;
};

// 0 when the engine can run the command, else the refusal's code (the usage
// code asks for the usage text). `console` is the console tool, which needs
// source items for most kinds. The first failing rule decides.
uint32_t CheckManualCommand(const ManualCommand& command, bool console);
