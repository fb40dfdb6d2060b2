/*
 * Turns an argument vector into one command with its settings, items and destination. Parse walks
 * the words, stores plain options directly and hands whatever names an item to ParseItem, which
 * keeps the newest item in `pending` and commits the one before it to `items`. The last item thus
 * stays undecided until Finish, which picks the command from the item count and the chosen
 * operation and either commits that item or makes it the destination. Validate reads what Finish
 * settled, so it belongs after a successful Parse. A false result comes with `error` filled in.
 */
#include "portage/core/transfer_command_line.h"

#include <langinfo.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/addresses/address_factory.h"
#include "engine/base/engine_status.h"
#include "foundation/addresses/connection_url.h"
#include "foundation/text/charset_conversion.h"
#include "foundation/text/number_parse.h"
#include "portage/core/console_operations.h"

namespace {

// Every option name the parser knows; a word naming none of them is an item.
const char* const kKnownNames[] = {
    "SHOW_CONNECT_DIALOG_ONLY", "SHOW_QUICK_CONNECT_DIALOG_ONLY", "IMPORT", "EXPORT",
    "SYNCHRONIZE", "QUICKSYNC", "OVERWRITE", "TRANSFERTYPE", "DEFAULTTYPE", "F",
    "FIREWALL", "LOG", "?", "HELP", "Q", "NOPROMPT", "NOCONFIGPASSPHRASE", "RETRYCOUNT",
    "RETRYDELAY", "I", "P", "PASSWORD", "MOVE", "DELETE", "RENAME", "LIST", "CHMOD",
    "AUTOMATION", "EMBEDDING", "REGSERVER", "UNREGSERVER", "ACCEPTHOSTKEYS", "COMMAND",
    "S", "SESSION_FOLDER",
};

// The option name of `word` (after "/", "-" or "--"), or null when the word
// is not an option of this parser.
const char* OptionName(const char* word)
{
    const char* name;
    if (word[0] == '/')
        name = word + 1;
    else if (word[0] == '-')
        name = word[1] == '-' ? word + 2 : word + 1;
    else
        return nullptr;
    // The name ends at the first ":" or "=" and has to match in full, so "/LOG:o" finds LOG while
    // "/LOGS" finds nothing. The returned pointer still carries the suffix, which Parse and
    // ParseItem read from there.
    size_t length = strcspn(name, ":=");
    if (length == 0)
        return nullptr;
    for (const char* known : kKnownNames)
        if (strlen(known) == length && strncasecmp(known, name, length) == 0)
            return name;
    return nullptr;
}

// The options a user types, as the usage text spells them: what a
// mistyped one is compared with.
const char* const kShownNames[] = {
    "AcceptHostKeys", "Chmod", "Command", "DefaultType", "Delete", "Export", "F", "Help", "I", "Import",
    "List", "Log", "Move", "NoConfigPassphrase", "NoPrompt", "Overwrite", "P", "Password", "Q",
    "QuickSync", "Rename", "RetryCount", "RetryDelay", "S", "Synchronize", "TransferType",
};

// Edits between the two names, letter case ignored; two neighbours swapped
// count as one edit ("Overwirte").
size_t EditDistance(const char* a, const char* b)
{
    // d[i][j] is the distance between the first i letters of `a` and the first j of `b`; row and
    // column 0 stand for the empty text, reached by i or j deletions or insertions.
    size_t n = strlen(a), m = strlen(b);
    std::vector<std::vector<size_t>> d(n + 1, std::vector<size_t>(m + 1));
    for (size_t i = 0; i <= n; ++i)
        d[i][0] = i;
    for (size_t j = 0; j <= m; ++j)
        d[0][j] = j;
    auto same = [](char x, char y) { return tolower((unsigned char)x) == tolower((unsigned char)y); };
    for (size_t i = 1; i <= n; ++i)
        for (size_t j = 1; j <= m; ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (same(a[i - 1], b[j - 1]) ? 0 : 1)});
            // For "Overwirte" and "Overwrite" the swapped pair ends at i = j = 7, so d[7][7]
            // becomes d[5][5] + 1 = 1 where two substitutions would give 2.
            if (i > 1 && j > 1 && same(a[i - 1], b[j - 2]) && same(a[i - 2], b[j - 1]))
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[n][m];
}

// The length of the "/", "-" or "--" before a name of letters alone, or 0
// when `word` is not of that form.
size_t MistypedOptionPrefix(const char* word)
{
    // A path such as "/tmp/a" drops out at its second slash, whereas "/tmp" gives 1 and is left to
    // the lstat test in Parse.
    size_t prefix = word[0] == '/' ? 1 : word[0] == '-' ? (word[1] == '-' ? 2 : 1) : 0;
    if (prefix == 0 || word[prefix] == '\0')
        return 0;
    for (const char* c = word + prefix; *c; ++c)
        if (!isalpha((unsigned char)*c))
            return 0;
    return prefix;
}

// The result is always false, so a parser can report and leave in one statement. A null `insert`
// adds no argument to the message.
bool Fail(IReportMessageParams& error, uint32_t code, const char* insert)
{
    error.Reset(code);
    if (insert != nullptr)
        error.AddArgument(insert);
    return false;
}

// The engine reads a path through the locale's conversions, and bytes they
// cannot read leave a shorter or an empty path, which names another item
// (a file's folder, the login folder): the word naming it is refused.
bool CheckPathText(IReportMessageParams& error, const char* word, const VString& path)
{
    if (IsLocaleText(path.GetString(), size_t(path.GetLength())))
        return true;
    // The word may be a URL with a password in it, so the message shows a masked copy.
    VString shown(word);
    MaskUrlPassword(shown);
    error.Reset(kArgumentNotLocaleText);
    error.AddArgument(shown.GetString());
    error.AddArgument(nl_langinfo(CODESET));
    return false;
}

// The word after `index`, or null (with the "requires an argument" error).
const char* NextArgument(int argc, const char* const* argv, int& index, IReportMessageParams& error)
{
    // `index` moves only on success, so the error quotes the option that lacks its argument. The
    // next word is taken as it stands, even when it looks like an option itself.
    if (index + 1 >= argc) {
        Fail(error, kOptionNeedsArgument, argv[index]);
        return nullptr;
    }
    return argv[++index];
}

// One accepted spelling and the value stored for it. Spellings may share a value, as "mirror" and
// "mirror-both" do.
struct Word {
    const char* text;
    int32_t value;
};

// On a miss `value` is left alone, so callers can pass a member directly and an unknown word does
// not disturb the setting.
bool LookUp(const Word* table, size_t count, const char* text, int32_t* value)
{
    for (size_t i = 0; i < count; ++i)
        if (strcasecmp(table[i].text, text) == 0) {
            *value = table[i].value;
            return true;
        }
    return false;
}

const Word kOverwriteWords[] = {
    {"prompt", 0}, {"always", 1}, {"never", 2}, {"older", 3}, {"resume", 4},
};
const Word kTransferTypeWords[] = {{"ascii", kTypeAscii}, {"binary", kTypeBinary}};
const Word kDefaultTypeWords[] = {
    {"prompt", kTypePrompt}, {"ascii", kTypeAscii}, {"binary", kTypeBinary},
};
const Word kDirectionWords[] = {
    {"upload", kQuickSyncUpload}, {"download", kQuickSyncDownload},
    {"mirror", kQuickSyncMirrorBoth}, {"mirror-both", kQuickSyncMirrorBoth},
    {"mirror-local", kQuickSyncMirrorLocal}, {"mirror-remote", kQuickSyncMirrorRemote},
};

// Takes the row count from the array's type, so a table can grow without a count to keep in step.
template <size_t N>
bool LookUp(const Word (&table)[N], const char* text, int32_t* value)
{
    return LookUp(table, N, text, value);
}

// `word` is `name` written as an option ("/name", "-name" or "--name").
bool IsOption(const char* word, const char* name)
{
    // Unlike OptionName this compares the whole rest of the word, so a suffix after ":" or "="
    // means no match.
    if (word[0] == '-')
        word += word[1] == '-' ? 2 : 1;
    else if (word[0] == '/')
        word += 1;
    else
        return false;
    return strcasecmp(word, name) == 0;
}

// The item gets one path entry even when `path` is empty, so code that reads paths[0] later finds
// one.
TransferItem MakeItem(int32_t kind, const char* text, const char* path)
{
    TransferItem item;
    item.kind = kind;
    item.text = text;
    TransferPath entry;
    entry.path = path;
    item.paths.Add(entry);
    return item;
}

}  // namespace

void TransferItem::Clear()
{
    // The kind is what marks an empty slot: ParseItem, CommitItem and Finish test it for
    // kItemNone, not the text or the paths.
    kind = kItemNone;
    text.Empty();
    paths.RemoveAll();
}

TransferCommandLine::TransferCommandLine()
{
    passphrase.MakeSecure();
    password.MakeSecure();
}

bool TransferCommandLine::Parse(int argc, const char* const* argv, IReportMessageParams& error)
{
    // Word 0 is the program. Options with an argument move `index` onto it, so the loop's own step
    // leads to the first word not used yet.
    for (int index = 1; index < argc; ++index) {
        const char* word = argv[index];
        const char* name = strlen(word) >= 2 ? OptionName(word) : nullptr;
        struct stat item;
        size_t prefix = name == nullptr ? MistypedOptionPrefix(word) : 0;
        // Letters after a slash may also be a real path: "/tmp" goes on as an item when it exists,
        // and so does a dangling link, which lstat does not follow. A word that names nothing on
        // disk is refused here, so a misspelt option is not mistaken for a file.
        if (prefix != 0 && lstat(word, &item) != 0) {
            const char* nearest = kShownNames[0];
            // The strict comparison keeps the earlier table entry on a tie. "/Overwirte" is 1 away
            // from "Overwrite", so the message offers "/Overwrite", with the prefix as typed.
            for (const char* shown : kShownNames)
                if (EditDistance(word + prefix, shown) < EditDistance(word + prefix, nearest))
                    nearest = shown;
            error.Reset(kUnknownOption);
            error.AddArgument(word);
            error.AddArgument((std::string(word, prefix) + nearest).c_str());
            return false;
        }
        // These options name items, so ParseItem reads them along with plain words. It leaves
        // `index` on the last word it used.
        if (name == nullptr || strcasecmp(name, "S") == 0 || strncasecmp(name, "S:", 2) == 0 ||
            strcasecmp(name, "SESSION_FOLDER") == 0) {
            if (!ParseItem(argc, argv, index, error))
                return false;
            continue;
        }

        // Only these options carry text after their name in the same word.
        if (strncasecmp(name, "LOG", 3) == 0 && (name[3] == '\0' || name[3] == ':')) {
            // "/LOG:o file" sets logOverwrite to 1, while "/LOG file" and "/LOG: file" set it to
            // 0. "/LOG=file" does not enter this branch and is refused by the test for ":" and "="
            // below.
            VString options(name[3] == ':' ? name + 4 : "");
            options.MakeLower();
            if (!options.IsEmpty() && options != "o")
                return Fail(error, kOptionInvalidArgument, word);
            const char* file = NextArgument(argc, argv, index, error);
            if (file == nullptr)
                return false;
            logFile = file;
            logOverwrite = options == "o" ? 1 : 0;
            continue;
        }
        // The name sits in the same word, so a missing one shows as an empty rest and the
        // following word is not consumed.
        if (strncasecmp(name, "FIREWALL=", 9) == 0) {
            if (name[9] == '\0')
                return Fail(error, kOptionNeedsArgument, word);
            firewallName = name + 9;
            continue;
        }
        // Names that may carry a suffix have been dealt with, so one found here is an error. The
        // exact comparisons below rely on `name` being bare from this point.
        if (strpbrk(name, ":=") != nullptr)
            return Fail(error, kOptionInvalidArgument, word);

        auto is = [name](const char* option) { return strcasecmp(name, option) == 0; };
        const char* value = nullptr;
        // On success `value` is the argument and `index` stands on it, while `word` remains the
        // option, which the later errors quote.
        auto argument = [&]() {
            value = NextArgument(argc, argv, index, error);
            return value != nullptr;
        };

        if (is("SHOW_CONNECT_DIALOG_ONLY")) {
            kind = kCommandConnectDialog;
        } else if (is("SHOW_QUICK_CONNECT_DIALOG_ONLY")) {
            kind = kCommandQuickConnectDialog;
        } else if (is("IMPORT") || is("EXPORT")) {
            const char* option = word;
            if (!argument())
                return false;
            // With a filter word three arguments are used, as in "/IMPORT /INCLUDE list settings";
            // otherwise the first argument is the settings file itself.
            bool include = IsOption(value, "INCLUDE"), exclude = IsOption(value, "EXCLUDE");
            if (include || exclude) {
                if (!argument())
                    return false;
                (include ? includeList : excludeList) = value;
                // NextArgument would quote argv[index], which is the list by now, so the option is
                // reported from the saved pointer.
                if (index + 1 >= argc)
                    return Fail(error, kOptionNeedsArgument, option);
                value = argv[++index];
            }
            settingsFile = value;
            kind = is("IMPORT") ? kCommandImportSettings : kCommandExportSettings;
        } else if (is("SYNCHRONIZE")) {
            if (!argument())
                return false;
            synchronizeName = value;
            kind = kCommandSynchronize;
        } else if (is("QUICKSYNC")) {
            if (!ParseQuickSync(argc, argv, index, error))
                return false;
        } else if (is("OVERWRITE")) {
            if (!argument())
                return false;
            if (!LookUp(kOverwriteWords, value, &overwriteAction))
                return Fail(error, kOptionInvalidArgument, word);
        } else if (is("TRANSFERTYPE")) {
            if (!argument())
                return false;
            if (!LookUp(kTransferTypeWords, value, &transferType))
                return Fail(error, kOptionInvalidArgument, word);
        } else if (is("DEFAULTTYPE")) {
            if (!argument())
                return false;
            if (!LookUp(kDefaultTypeWords, value, &defaultType))
                return Fail(error, kOptionInvalidArgument, word);
        } else if (is("F")) {
            if (!argument())
                return false;
            configFolder = value;
        } else if (is("FIREWALL")) {
            // Accepted for old command lines; the name comes with "FIREWALL=".
        } else if (is("?") || is("HELP")) {
            // Help ends the parse at once. The words after it are not looked at and Finish does
            // not run, so a mistake later on the line cannot replace the usage text with an error.
            kind = kCommandUsage;
            return true;
        } else if (is("Q")) {
            quiet = true;
        } else if (is("NOPROMPT")) {
            noPrompt = true;
        } else if (is("NOCONFIGPASSPHRASE")) {
            noConfigPassphrase = true;
        } else if (is("RETRYCOUNT")) {
            if (!argument())
                return false;
            // "infinite" sets mode 1 and leaves retryCount alone; "5" sets mode 2 with a count of
            // 5. Zero is accepted, a negative number or other text is not.
            int32_t count;
            if (strcasecmp(value, "infinite") == 0) {
                retryMode = 1;
            } else if (StringToInt32(value, &count) && count >= 0) {
                retryMode = 2;
                retryCount = count;
            } else {
                return Fail(error, kOptionInvalidArgument, word);
            }
        } else if (is("RETRYDELAY")) {
            if (!argument())
                return false;
            int32_t seconds;
            if (!StringToInt32(value, &seconds) || seconds < 0)
                return Fail(error, kOptionInvalidArgument, word);
            retryDelay = seconds;
        } else if (is("I")) {
            if (!argument())
                return false;
            identityFile = value;
        } else if (is("P")) {
            if (!argument())
                return false;
            passphrase = VString(value, kStringSecure);
            // `index` has moved on to the secret itself: for "/P" as word 1 this records 2.
            secretWords.push_back(index);
        } else if (is("PASSWORD")) {
            if (!argument())
                return false;
            password = VString(value, kStringSecure);
            secretWords.push_back(index);
        } else if (is("MOVE")) {
            move = true;
        } else if (is("DELETE") || is("RENAME") || is("LIST")) {
            // Only noted here, because the outcome depends on how many items the whole line holds;
            // Finish turns it into `kind`. When several operations are given, the last one counts.
            m_operation = is("DELETE") ? kOpDelete : is("RENAME") ? kOpRename : kOpList;
            operationOption = word;
        } else if (is("CHMOD")) {
            const char* option = word;
            if (!argument())
                return false;
            if (!OctalStringToULong(value, &changeMode))
                return Fail(error, kOptionInvalidArgument, option);
            m_operation = kOpChmod;
            operationOption = option;
            // Set here because the chmod branches of Finish, unlike those of the other operations,
            // leave `kind` as it is.
            kind = kCommandChangeMode;
        } else if (is("AUTOMATION")) {
            automation = true;
        } else if (is("EMBEDDING")) {
            embedding = true;
        } else if (is("REGSERVER")) {
            m_register = true;
        } else if (is("UNREGSERVER")) {
            m_unregister = true;
        } else if (is("ACCEPTHOSTKEYS")) {
            acceptHostKeys = true;
        } else if (is("COMMAND")) {
            if (!argument())
                return false;
            // Repeated options add up, in the order given.
            ftpCommands.Add(VString(value));
        }
    }
    return Finish(error);
}

// Reads the local path, an optional "/S", the session, the remote path and the direction. The
// local side is committed uncounted and the session side stays in `pending`, counted once, which
// is the state Finish expects for making it the destination.
bool TransferCommandLine::ParseQuickSync(int argc, const char* const* argv, int& index,
                                         IReportMessageParams& error)
{
    const char* option = argv[index];
    int following = argc - index - 1;
    // The optional "/S" needs a fifth word after the option. With "/QuickSync dir /S site /r
    // upload" starting at word 1, `following` is 5 and `next` is 4, so session, remote path and
    // direction are words 4, 5 and 6. Without "/S" they are words 3, 4 and 5.
    bool withS = following >= 5 && strlen(argv[index + 2]) == 2 &&
                 (argv[index + 2][0] == '/' || argv[index + 2][0] == '-') &&
                 (argv[index + 2][1] == 'S' || argv[index + 2][1] == 's');
    if (following < 4)
        return Fail(error, kOptionNeedsArgument, option);
    const char* local = argv[index + 1];
    int next = index + (withS ? 3 : 2);
    const char* session = argv[next];
    const char* remote = argv[next + 1];
    const char* direction = argv[next + 2];
    int32_t value;
    if (!LookUp(kDirectionWords, direction, &value))
        return Fail(error, kOptionInvalidArgument, option);
    index = next + 2;
    // The word is consumed only when it matches; anything else is left for the loop in Parse.
    if (index + 1 < argc && strcasecmp(argv[index + 1], "no-subdir") == 0) {
        recurse = false;
        ++index;
    }
    quickSyncDirection = value;
    if (!CheckPathText(error, local, VString(local)) || !CheckPathText(error, remote, VString(remote)))
        return false;

    // An item named before this option is still pending and would be overwritten below. It has
    // been counted too, so Finish then sees two items and refuses the line.
    if (pending.kind != kItemNone && !CommitItem(error))
        return false;
    pending = MakeItem(kItemLocal, "", local);
    if (!CommitItem(error))
        return false;
    pending = MakeItem(kItemSavedSession, session, remote);
    ++itemCount;
    return true;
}

// Leaves the new item in `pending`. The arrival of another item shows that the previous one was
// not the last, so it is committed first: with "a b c", a and b reach `items` while c waits for
// Finish.
bool TransferCommandLine::ParseItem(int argc, const char* const* argv, int& index,
                                    IReportMessageParams& error)
{
    if (pending.kind != kItemNone && !CommitItem(error))
        return false;

    const char* word = argv[index];
    const char* name = strlen(word) >= 2 ? OptionName(word) : nullptr;
    if (name != nullptr && strncasecmp(name, "SESSION_FOLDER", 14) == 0) {
        if (name[14] != '\0')
            return Fail(error, kOptionInvalidArgument, word);
        const char* folder = NextArgument(argc, argv, index, error);
        if (folder == nullptr)
            return false;
        pending = MakeItem(kItemSessionFolder, folder, "");
    } else if (name != nullptr && (name[0] == 'S' || name[0] == 's') &&
               (name[1] == '\0' || name[1] == ':')) {
        TransferPath path;
        if (name[1] == ':') {
            // "/S:i,type=d" is split into "i" and "type=d". "/S:" gives a single empty piece,
            // which ParseItemOption refuses.
            VString options(name + 2);
            int start = 0;
            for (;;) {
                int comma = options.Find(',', start);
                VString one = comma < 0 ? options.Mid(start) : options.Mid(start, comma - start);
                if (!ParseItemOption(one.GetString(), path))
                    return Fail(error, kOptionInvalidArgument, word);
                if (comma < 0)
                    break;
                start = comma + 1;
            }
        }
        const char* session = NextArgument(argc, argv, index, error);
        if (session == nullptr)
            return false;
        // The path can be absent only at the end of the line; otherwise the next word is taken for
        // it, whatever it looks like. Whether a missing path is acceptable is left to CommitItem.
        if (index + 1 < argc) {
            path.path = argv[++index];
            if (!CheckPathText(error, argv[index], path.path))
                return false;
        }
        pending.Clear();
        pending.kind = kItemSavedSession;
        pending.text = session;
        pending.paths.Add(path);
    } else if (IsNumericAddress(word)) {
        // Settled before the URL parser sees the word, and kept like a local path.
        pending = MakeItem(kItemLocal, "", word);
    } else {
        ConnectionUrl url;
        // The parser reports into an object of its own because kErrorNotUrl is no failure here:
        // such a word becomes a local path, and `error` has to stay untouched.
        VReportMessageParams urlError;
        if (url.ParseSessionUrl(word, urlError, 0)) {
            int scheme = url.GetScheme();
            if (scheme != kUrlSchemeFtp && scheme != kUrlSchemeFtps && scheme != kUrlSchemeFtpes &&
                scheme != kUrlSchemeSftp && scheme != kUrlSchemeScp)
                return Fail(error, kInvalidCommandLineUrl, nullptr);
            // The path as given, and with its escapes decoded as it is opened.
            ConnectionUrl decoded;
            // An escape such as "%FF" is plain ASCII in the first form and becomes a raw byte only
            // in the second, so checking one form would not cover the other.
            if (!CheckPathText(error, word, url.GetPath()) ||
                (decoded.ParseSessionUrl(word, urlError, kUrlDecodeEscapes) &&
                 !CheckPathText(error, word, decoded.GetPath())))
                return false;
            pending = MakeItem(kItemUrl, word, "");
        } else if (urlError.GetCode() == kErrorNotUrl) {
            if (!CheckPathText(error, word, VString(word)))
                return false;
            pending = MakeItem(kItemLocal, "", word);
        } else {
            return Fail(error, kInvalidCommandLineUrl, nullptr);
        }
    }
    ++itemCount;
    return true;
}

// "type=" with a, t, b or i sets the transfer type and marks the entry as a file, and with d it
// marks a directory and leaves the type alone. "transfertype=" and "attr=" set one of the two
// each.
bool TransferCommandLine::ParseItemOption(const char* option, TransferPath& path)
{
    VString text(option);
    text.MakeLower();
    const char* lower = text.GetString();
    auto letter = [lower](const char* prefix, char* out) {
        size_t length = strlen(prefix);
        // Exactly one character may follow the prefix: "type=b" gives 'b', while "type=" and
        // "type=bin" fail. The terminator is looked for at `length` first, so `length + 1` is
        // never read beyond the end.
        if (strncmp(lower, prefix, length) != 0 || lower[length] == '\0' || lower[length + 1] != '\0')
            return false;
        *out = lower[length];
        return true;
    };
    char c;
    if (strcmp(lower, "i") == 0) {
        path.iFlag = 1;
    } else if (letter("type=", &c)) {
        if (c == 'a' || c == 't' || c == 'b' || c == 'i') {
            path.transferType = (c == 'a' || c == 't') ? kTypeAscii : kTypeBinary;
            path.attribute = kAttributeFile;
        } else if (c == 'd') {
            path.attribute = kAttributeDirectory;
        } else {
            return false;
        }
    } else if (letter("transfertype=", &c)) {
        if (c == 'a' || c == 't')
            path.transferType = kTypeAscii;
        else if (c == 'b' || c == 'i')
            path.transferType = kTypeBinary;
        else
            return false;
    } else if (letter("attr=", &c)) {
        if (c == 'd')
            path.attribute = kAttributeDirectory;
        else if (c == 'f')
            path.attribute = kAttributeFile;
        else
            return false;
    } else {
        return false;
    }
    return true;
}

// Moves `pending` into `items`, merging by kind and text. Local items carry an empty text, so a
// and b end as one item with two paths, and a session named twice gathers its paths the same way.
// `pending` is empty again after a success.
bool TransferCommandLine::CommitItem(IReportMessageParams& error)
{
    if (pending.kind == kItemNone)
        return Fail(error, kInvalidSourceItem, nullptr);
    // Only a listing may name a session without a path. The test reads `kind`, so Finish has to
    // set it before committing the last item.
    if (pending.kind == kItemSavedSession && kind != kCommandList &&
        (pending.paths.IsEmpty() || pending.paths[0].path.IsEmpty()))
        return Fail(error, kOptionNeedsArgument, "/S");
    for (TransferItem& item : items) {
        if (item.kind == pending.kind && item.text == pending.text) {
            // A repeated URL adds nothing.
            if (item.kind != kItemUrl && !pending.paths.IsEmpty())
                item.paths.Add(pending.paths[0]);
            pending.Clear();
            return true;
        }
    }
    items.Add(pending);
    pending.Clear();
    return true;
}

// Sees committed items only, which is why Finish commits `pending` before asking.
bool TransferCommandLine::AnyLocalItem() const
{
    for (const TransferItem& item : items)
        if (item.kind == kItemLocal)
            return true;
    return false;
}

// Item count and operation decide together. A lone item is something to open unless QuickSync or
// an operation claims it; among several, the last is the target of a copy or the new name of a
// rename.
bool TransferCommandLine::Finish(IReportMessageParams& error)
{
    const char* operation = operationOption.GetString();
    // These modes take no items. If more than one is given, automation and embedding go before
    // registering, and registering before unregistering.
    if (automation || embedding || m_register || m_unregister) {
        if (itemCount != 0)
            return Fail(error, kTooManyArguments, nullptr);
        kind = (automation || embedding) ? kCommandAutomation
               : m_register              ? kCommandRegister
                                         : kCommandUnregister;
        return true;
    }

    if (itemCount == 1) {
        if (quickSyncDirection != kQuickSyncNone) {
            kind = kCommandQuickSync;
            // This is the session side left by ParseQuickSync; the local side is in `items`
            // already.
            destination = pending;
            pending.Clear();
            return true;
        }
        switch (m_operation) {
        case kOpDelete:
            kind = kCommandDelete;
            return CommitItem(error);
        case kOpRename:
            kind = kCommandRename;
            // A rename takes an item and a new name, so a single item is one argument short.
            return Fail(error, kOptionNeedsArgument, operation);
        case kOpList:
            kind = kCommandList;
            return CommitItem(error);
        case kOpChmod:
            if (!CommitItem(error))
                return false;
            // A local item rules the mode change out. The refusal carries code 0, so the false
            // result, not the code, is what tells it from success.
            if (AnyLocalItem()) {
                error.Reset(0);
                return false;
            }
            return true;
        case kNoOperation:
            break;
        }
        switch (pending.kind) {
        case kItemLocal:
            kind = kCommandOpenLocation;
            location = pending.paths.IsEmpty() ? VString() : pending.paths[0].path;
            // URLs and local paths both end as kCommandOpenLocation with their text in `location`;
            // this flag is how Validate tells them apart.
            m_localLocation = true;
            break;
        case kItemSavedSession:
            kind = kCommandOpenSession;
            sessionPath = pending.text;
            break;
        case kItemSessionFolder:
            kind = kCommandOpenFolder;
            sessionFolder = pending.text;
            break;
        case kItemUrl:
            kind = kCommandOpenLocation;
            location = pending.text;
            break;
        }
        return true;
    }

    // The count is zero or at least two from here on. QuickSync accounts for one itself, so
    // reaching this line with it means an extra item was named.
    if (quickSyncDirection != kQuickSyncNone)
        return Fail(error, kTooManyArguments, nullptr);
    switch (m_operation) {
    case kOpDelete:
        kind = kCommandDelete;
        return itemCount >= 1 ? CommitItem(error) : Fail(error, kOptionNeedsArgument, operation);
    case kOpRename:
        kind = kCommandRename;
        if (itemCount == 0)
            return Fail(error, kOptionNeedsArgument, operation);
        // The new name may be a plain word or one that happened to parse as a URL; a session or a
        // folder cannot serve as a name.
        if (pending.kind == kItemSavedSession || pending.kind == kItemSessionFolder)
            return Fail(error, kOptionInvalidArgument, operation);
        if (pending.kind == kItemUrl) {
            // The new name is a plain name, not a location.
            if (pending.paths.IsEmpty())
                pending.paths.Add(TransferPath());
            // A URL keeps its word in the text, a local item in its path. Moving it gives
            // `destination` the name in paths[0].path in either case.
            pending.paths[0].path = pending.text;
            pending.text.Empty();
        }
        destination = pending;
        pending.Clear();
        return true;
    case kOpList:
        kind = kCommandList;
        return itemCount >= 1 ? CommitItem(error) : Fail(error, kOptionNeedsArgument, operation);
    case kOpChmod:
        if (itemCount == 0)
            return Fail(error, kOptionNeedsArgument, operation);
        if (!CommitItem(error))
            return false;
        if (AnyLocalItem()) {
            error.Reset(0);
            return false;
        }
        return true;
    case kNoOperation:
        break;
    }
    // With two or more items, those before the last were committed as the sources. With none,
    // `kind` keeps what an option such as "/IMPORT" gave it.
    if (pending.kind != kItemNone) {
        kind = kCommandCopy;
        destination = pending;
        pending.Clear();
    }
    return true;
}

bool TransferCommandLine::Validate(bool console, IReportMessageParams& error) const
{
    // The console tool downloads a URL named alone into the working folder.
    // A local path alone is a command line whose destination was left out:
    // it must never be taken as a host name and looked up.
    if (console && kind == kCommandOpenLocation && m_localLocation)
        return Fail(error, kCommandLineUsage, nullptr);
    // Code 0 means the command is accepted; any other code becomes the error, without an argument.
    uint32_t code = CheckManualCommand(ToManualCommand(*this), console);
    return code == 0 || Fail(error, code, nullptr);
}

// The help is the text of the same message that Validate reports for a lone local path, here with
// the program and version filled in.
VString FormatCommandLineUsage(const char* program, const char* version)
{
    VReportMessageParams usage(kCommandLineUsage);
    usage.AddArgument(program);
    usage.AddTextArgument(version);
    return VString(usage.GetText());
}
