// The command line of the file client and of the console tool: both parse
// their arguments with this one parser into this one record.
//
//   TransferCommandLine line;
//   VReportMessageParams error;
//   if (!line.Parse(argc, argv, error)) ...   // error: the code and its %1
//
// A word beginning with "/", "-" or "--" is an option only when its name (up
// to ":" or "=", letter case ignored) is one the parser knows; any other word
// is an item, so "/srv/data" is a local path. A word of letters alone after
// the "/" ("/Delte") that names no option and no existing local item is a
// mistyped option: it is refused, naming the nearest option.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/containers/varray.h"
#include "foundation/reports/report_message.h"
#include "foundation/text/vstring.h"

// Parser and check messages.
const uint32_t kCommandLineUsage = 0xE13D0001;
const uint32_t kCopyLocalUnsupported = 0xE13D0043;
const uint32_t kDeleteLocalUnsupported = 0xE13D0044;
const uint32_t kRenameLocalUnsupported = 0xE13D0045;
const uint32_t kRenameWildcards = 0xE13D0046;
const uint32_t kOptionInvalidArgument = 0xE13D004F;
const uint32_t kOptionNeedsArgument = 0xE13D0050;
const uint32_t kInvalidSourceItem = 0xE13D0051;
const uint32_t kTooManyArguments = 0xE13D0052;
const uint32_t kInvalidCommandLineUrl = 0xE13D0053;
const uint32_t kArgumentNotLocaleText = 0xE13D0059;
const uint32_t kUnknownOption = 0xE13D00F8;

enum TransferCommandKind {
    kCommandNothing = 0,
    kCommandUsage = 1,
    kCommandOpenSession = 2,
    kCommandOpenFolder = 3,
    kCommandOpenLocation = 4,
    kCommandCopy = 5,
    kCommandQuickSync = 6,
    kCommandSynchronize = 7,
    kCommandDelete = 8,
    kCommandRename = 9,
    kCommandList = 10,
    kCommandChangeMode = 11,
    kCommandAutomation = 12,
    kCommandRegister = 13,
    kCommandUnregister = 14,
    kCommandConnectDialog = 15,
    kCommandQuickConnectDialog = 16,
    kCommandExportSettings = 17,
    kCommandImportSettings = 18,
};

enum TransferItemKind {
    kItemNone = 0,
    kItemLocal = 1,
    kItemSavedSession = 2,
    kItemSessionFolder = 3,
    kItemUrl = 4,
};

enum QuickSyncDirection {
    kQuickSyncNone = 0,
    kQuickSyncUpload = 1,
    kQuickSyncDownload = 2,
    kQuickSyncMirrorBoth = 3,
    kQuickSyncMirrorLocal = 4,
    kQuickSyncMirrorRemote = 5,
};

const int32_t kTypeNotGiven = -1;
const int32_t kTypeAscii = 1;
const int32_t kTypeBinary = 2;
const int32_t kTypePrompt = 3;
const int32_t kAttributeDirectory = 16;
const int32_t kAttributeFile = 128;

struct TransferPath {
    VString path;          // empty when none was given
    int32_t iFlag = 0;
    int32_t transferType = kTypeNotGiven;
    int32_t attribute = 0;
};

struct TransferItem {
    int32_t kind = kItemNone;
    VString text;          // session path, session folder or URL; empty for local paths
    VArray<TransferPath> paths;

    void Clear();
};

class TransferCommandLine {
public:
    TransferCommandLine();

    // Argument 0 (the program) is skipped. On failure `error` holds the
    // code and its insert (code 0: refused without a message); the record
    // keeps what was parsed so far.
    bool Parse(int argc, const char* const* argv, IReportMessageParams& error);

    // What a program can run: false with the refusal. `console` is the
    // console tool, which needs items for most kinds.
    bool Validate(bool console, IReportMessageParams& error) const;

    int32_t kind = kCommandNothing;
    int32_t transferType = kTypeNotGiven;
    int32_t defaultType = kTypeNotGiven;
    int32_t overwriteAction = -1;   // 0 prompt, 1 always, 2 never, 3 older, 4 resume
    VString sessionPath;
    VString sessionFolder;
    VString location;
    VString synchronizeName;
    VString configFolder;
    VString logFile;
    int32_t logOverwrite = 0;
    VArray<TransferItem> items;
    TransferItem destination;
    VArray<VString> ftpCommands;
    bool quiet = false;
    bool noPrompt = false;
    bool noConfigPassphrase = false;
    bool acceptHostKeys = false;
    bool move = false;
    int32_t retryMode = 0;          // 1 infinite, 2 a count
    int32_t retryCount = -1;
    int32_t retryDelay = -1;
    bool automation = false;
    bool embedding = false;
    VString identityFile;
    VString passphrase;             // secure strings
    VString password;
    // The words (argv indices) that held the /P and /Password values.
    std::vector<int> secretWords;
    VString firewallName;
    uint32_t changeMode = 0;
    VString settingsFile;
    VString includeList;
    VString excludeList;
    int32_t itemCount = 0;
    TransferItem pending;
    VString operationOption;        // as typed, for messages
    int32_t quickSyncDirection = kQuickSyncNone;
    bool recurse = true;

private:
    enum Operation { kNoOperation, kOpDelete, kOpRename, kOpList, kOpChmod };

    // `index` is the item's word; on return the last word it used.
    bool ParseItem(int argc, const char* const* argv, int& index, IReportMessageParams& error);
    bool ParseItemOption(const char* option, TransferPath& path);
    bool ParseQuickSync(int argc, const char* const* argv, int& index, IReportMessageParams& error);
    bool CommitItem(IReportMessageParams& error);
    bool Finish(IReportMessageParams& error);
    bool AnyLocalItem() const;

    Operation m_operation = kNoOperation;
    // Kind 4 came from a word that is no URL (a local path alone).
    bool m_localLocation = false;
    bool m_register = false;
    bool m_unregister = false;
};

// The usage text (kCommandLineUsage) for `program` and `version`.
VString FormatCommandLineUsage(const char* program, const char* version);
