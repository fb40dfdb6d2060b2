/*
 * Feeds word lists to the command line parser and compares the outcome with expected text.
 * ParseWords puts a program name in front, runs Parse and returns either Describe's one-line
 * record or the error code with its inserts, so that a table row needs just words and a string. A
 * second table parses first and then asks Validate whether the console tool or the graphical
 * program may run the result. The remaining tests check the secure strings, the usage text and the
 * wording of parser messages. Each case fills a TransferCommandLine of its own, so no state passes
 * between them.
 */
#include "portage/core/transfer_command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/case_names.h"

namespace {

// Writes an item as kind:text{paths}. A session keeps its name as the text and its remote paths in
// the braces, so /S site with /a and /b becomes 2:site{/a|/b}. A source URL is the text itself
// with no paths, and local items have paths but no text.
std::string DescribeItem(const TransferItem& item)
{
    std::ostringstream out;
    out << item.kind << ":" << item.text.GetString() << "{";
    for (unsigned int i = 0; i < item.paths.GetCount(); ++i) {
        const TransferPath& path = item.paths[i];
        out << (i ? "|" : "") << path.path.GetString();
        // Options are appended just when they differ from the defaults, so a plain path stays
        // plain. /S:type=a,attr=f on /file.txt gives "/file.txt t1 a128".
        if (path.iFlag)
            out << " i";
        if (path.transferType != kTypeNotGiven)
            out << " t" << path.transferType;
        if (path.attribute)
            out << " a" << path.attribute;
    }
    out << "}";
    return out.str();
}

// The parsed record in one line: the kind, the items, the destination and
// every field that differs from its initial value.
std::string Describe(const TransferCommandLine& line)
{
    std::ostringstream out;
    // The kind is written even when it is 0, so a successful result can be told from "error=" by
    // its first letters; ValidateTable relies on that.
    out << "kind=" << line.kind;
    for (const TransferItem& item : line.items)
        out << " item=" << DescribeItem(item);
    if (line.destination.kind != kItemNone)
        out << " dest=" << DescribeItem(line.destination);
    // An empty string counts as not given. /Synchronize with an empty name therefore reads as a
    // bare kind=7 here.
    auto text = [&out](const char* label, const VString& value) {
        if (!value.IsEmpty())
            out << " " << label << "=" << value.GetString();
    };
    text("session", line.sessionPath);
    text("folder", line.sessionFolder);
    text("location", line.location);
    text("sync", line.synchronizeName);
    text("config", line.configFolder);
    text("log", line.logFile);
    text("identity", line.identityFile);
    text("passphrase", line.passphrase);
    text("password", line.password);
    text("firewall", line.firewallName);
    text("settings", line.settingsFile);
    text("include", line.includeList);
    text("exclude", line.excludeList);
    // Takes the numbers as int64_t, wide enough for enums, flags and 32-bit counts alike. The
    // initial value is passed in because it is not 0 for all fields: retryCount starts at -1, so a
    // count of 0 still shows as retry=0.
    auto number = [&out](const char* label, int64_t value, int64_t initial) {
        if (value != initial)
            out << " " << label << "=" << value;
    };
    number("logo", line.logOverwrite, 0);
    number("xfer", line.transferType, kTypeNotGiven);
    number("default", line.defaultType, kTypeNotGiven);
    number("overwrite", line.overwriteAction, -1);
    number("quiet", line.quiet, 0);
    number("noprompt", line.noPrompt, 0);
    number("nocfgpass", line.noConfigPassphrase, 0);
    number("accept", line.acceptHostKeys, 0);
    number("move", line.move, 0);
    number("retrymode", line.retryMode, 0);
    number("retry", line.retryCount, -1);
    number("delay", line.retryDelay, -1);
    number("mode", line.changeMode, 0);
    number("dir", line.quickSyncDirection, kQuickSyncNone);
    // Recursion is on unless no-subdir turns it off, so what shows up in the table is recurse=0.
    number("recurse", line.recurse, 1);
    // One cmd= per command and in stored order, so a swapped or merged pair would show.
    for (const VString& command : line.ftpCommands)
        out << " cmd=" << command.GetString();
    return out.str();
}

struct ParseCase {
    const char* name;
    // The words after the program name, as a shell would hand them over: quotes are already gone,
    // so "/FIREWALL=corp proxy" is one word.
    std::vector<const char*> args;
    // On success the record; on failure "error=CODE %1".
    const char* expected;
};

// Returns the text and also leaves the record in line, which ValidateTable and the secure string
// test go on to use.
std::string ParseWords(const std::vector<const char*>& args, TransferCommandLine& line)
{
    // Parse starts at the second word, so the program name takes the first place. No null follows
    // the words here; Parse has to stop by the count.
    std::vector<const char*> argv{"prtgcl"};
    argv.insert(argv.end(), args.begin(), args.end());
    VReportMessageParams error;
    // The return value decides between record and error, not the code: /Chmod on a local file
    // fails with code 0 and is expected as "error=0".
    if (line.Parse((int)argv.size(), argv.data(), error))
        return Describe(line);
    std::ostringstream out;
    // Hex applies to the code alone, as the inserts are strings. /LOG:x gives "error=e13d004f
    // /LOG:x".
    out << "error=" << std::hex << error.GetCode();
    for (const VString& insert : error.GetArguments())
        out << " " << insert.GetString();
    return out.str();
}

// Gtest finds this by the argument's namespace and prints the case name on failure instead of the
// raw bytes of the struct.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class ParseTable : public ::testing::TestWithParam<ParseCase> {};

// Comparing one whole text catches a field set by mistake as well as one not set: a stray value
// adds a word to the line.
TEST_P(ParseTable, GivesTheRecordOrTheError)
{
    TransferCommandLine line;
    EXPECT_EQ(ParseWords(GetParam().args, line), GetParam().expected);
}

// Option words match without regard to case, session names with it, so site and Site stay separate
// items. A word with a leading slash that names no option is a path, as /srv/data is, and after /S
// site even /Q is a remote path. The mode is read as octal: 0755 is 7*64 + 5*8 + 5 = 493, and 9 is
// refused. A retry count may go up to 2147483647 and one more is an error. Where an error carries
// an option, it is spelled as typed, such as /Session_Folder.
const ParseCase kParseCases[] = {
    {"nothing", {}, "kind=0"},
    {"session_item_with_options", {"/s:type=a,attr=f", "site", "/file.txt", "/tmp"},
     "kind=5 item=2:site{/file.txt t1 a128} dest=1:{/tmp}"},
    {"item_option_flags", {"/S:i,transfertype=b,type=d", "site", "/pub", "/tmp"},
     "kind=5 item=2:site{/pub i t2 a16} dest=1:{/tmp}"},
    {"item_option_unknown", {"/S:type=x", "site", "/a"}, "error=e13d004f /S:type=x"},
    {"item_option_empty", {"/S:", "site", "/a"}, "error=e13d004f /S:"},
    {"session_without_name", {"/S"}, "error=e13d0050 /S"},
    {"session_alone_opens_it", {"/S", "site"}, "kind=2 session=site"},
    {"session_source_without_path", {"/S", "site", "", "/tmp"}, "error=e13d0050 /S"},
    {"remote_path_looks_like_option", {"/S", "site", "/Q", "/tmp"},
     "kind=5 item=2:site{/Q} dest=1:{/tmp}"},
    {"slash_path_is_local", {"/srv/data"}, "kind=4 location=/srv/data"},
    {"dash_path_is_local", {"-"}, "kind=4 location=-"},
    {"numeric_address_is_local", {"10.0.0.1"}, "kind=4 location=10.0.0.1"},
    {"numeric_ipv6_is_local", {"::1"}, "kind=4 location=::1"},
    {"url_alone", {"sftp://u@h/pub"}, "kind=4 location=sftp://u@h/pub"},
    {"url_other_scheme", {"telnet://h/"}, "error=e13d0053"},
    {"url_web_scheme", {"http://h/x", "/tmp"}, "error=e13d0053"},
    {"url_bad_port", {"ftp://h:99999/x", "/tmp"}, "error=e13d0053"},
    {"two_sessions_merge", {"/S", "site", "/a", "/S", "site", "/b", "/tmp"},
     "kind=5 item=2:site{/a|/b} dest=1:{/tmp}"},
    {"sessions_compared_with_case", {"/S", "site", "/a", "/S", "Site", "/b", "/tmp"},
     "kind=5 item=2:site{/a} item=2:Site{/b} dest=1:{/tmp}"},
    {"repeated_url_dropped", {"ftp://h/a", "ftp://h/a", "/tmp"},
     "kind=5 item=4:ftp://h/a{} dest=1:{/tmp}"},
    {"local_sources_share_an_item", {"/d/a", "/d/b", "sftp://h/x"},
     "kind=5 item=1:{/d/a|/d/b} dest=4:sftp://h/x{}"},
    {"move", {"/Move", "a.txt", "ftp://h/"}, "kind=5 item=1:{a.txt} dest=4:ftp://h/{} move=1"},
    {"session_folder", {"/SESSION_FOLDER", "work"}, "kind=3 folder=work"},
    {"session_folder_needs_name", {"/Session_Folder"}, "error=e13d0050 /Session_Folder"},
    {"quicksync_then_quiet", {"/QuickSync", "/home/me", "site", "/pub", "upload", "no-subdir", "/Q"},
     "kind=6 item=1:{/home/me} dest=2:site{/pub} quiet=1 dir=1 recurse=0"},
    {"quicksync_with_s", {"/quicksync", "/home/me", "/S", "site", "/pub", "mirror"},
     "kind=6 item=1:{/home/me} dest=2:site{/pub} dir=3"},
    {"quicksync_directions", {"/QuickSync", "l", "s", "/r", "MIRROR-REMOTE"},
     "kind=6 item=1:{l} dest=2:s{/r} dir=5"},
    {"quicksync_bad_direction", {"/QuickSync", "l", "s", "/r", "sideways"},
     "error=e13d004f /QuickSync"},
    {"quicksync_short", {"/QuickSync", "l", "s", "/r"}, "error=e13d0050 /QuickSync"},
    {"quicksync_and_an_item", {"/QuickSync", "l", "s", "/r", "upload", "/d/x"}, "error=e13d0052"},
    {"usage_stops_the_parse", {"/?", "/Overwrite", "bogus"}, "kind=1"},
    {"help_words", {"--help"}, "kind=1"},
    {"dash_options", {"-q", "--NoPrompt", "-AcceptHostKeys"},
     "kind=0 quiet=1 noprompt=1 accept=1"},
    {"log_without_options", {"/LOG:", "run.log"}, "kind=0 log=run.log"},
    {"log_overwrite", {"/Log:O", "run.log"}, "kind=0 log=run.log logo=1"},
    {"log_plain", {"/log", "run.log"}, "kind=0 log=run.log"},
    {"log_bad_option", {"/LOG:x", "run.log"}, "error=e13d004f /LOG:x"},
    {"log_needs_file", {"/LOG"}, "error=e13d0050 /LOG"},
    {"firewall_name", {"/FIREWALL=corp proxy"}, "kind=0 firewall=corp proxy"},
    {"firewall_empty", {"/FIREWALL="}, "error=e13d0050 /FIREWALL="},
    {"firewall_bare_ignored", {"/firewall"}, "kind=0"},
    {"suffix_on_plain_option", {"/Q:x"}, "error=e13d004f /Q:x"},
    {"overwrite_words", {"/overwrite", "Older"}, "kind=0 overwrite=3"},
    {"overwrite_bad", {"/overwrite", "sometimes"}, "error=e13d004f /overwrite"},
    {"overwrite_needs_word", {"/Overwrite"}, "error=e13d0050 /Overwrite"},
    {"types", {"/TransferType", "ASCII", "/DefaultType", "prompt"}, "kind=0 xfer=1 default=3"},
    {"transfer_type_bad", {"/TransferType", "prompt"}, "error=e13d004f /TransferType"},
    {"config_folder", {"/F", "/tmp/cfg"}, "kind=0 config=/tmp/cfg"},
    {"retry_infinite", {"/RetryCount", "Infinite", "/RetryDelay", "30"},
     "kind=0 retrymode=1 delay=30"},
    {"retry_count", {"/retrycount", "2147483647"}, "kind=0 retrymode=2 retry=2147483647"},
    {"retry_count_too_big", {"/retrycount", "2147483648"}, "error=e13d004f /retrycount"},
    {"retry_count_negative", {"/retrycount", "-1"}, "error=e13d004f /retrycount"},
    {"retry_delay_bad", {"/RetryDelay", "soon"}, "error=e13d004f /RetryDelay"},
    {"credentials", {"/I", "id_rsa", "/P", "phrase", "/Password", "pw", "/NoConfigPassphrase"},
     "kind=0 identity=id_rsa passphrase=phrase password=pw nocfgpass=1"},
    {"commands_in_order", {"/Command", "SITE A", "/command", "SITE B"},
     "kind=0 cmd=SITE A cmd=SITE B"},
    {"command_needs_text", {"/Command"}, "error=e13d0050 /Command"},
    {"connect_dialogs", {"/SHOW_QUICK_CONNECT_DIALOG_ONLY"}, "kind=16"},
    {"synchronize", {"/Synchronize", "nightly"}, "kind=7 sync=nightly"},
    {"export", {"/Export", "out.xml"}, "kind=17 settings=out.xml"},
    {"import_include", {"/IMPORT", "/include", "sessions", "in.xml"},
     "kind=18 settings=in.xml include=sessions"},
    {"export_exclude", {"/Export", "-Exclude", "keys", "out.xml"},
     "kind=17 settings=out.xml exclude=keys"},
    {"import_list_without_file", {"/Import", "/Include", "sessions"}, "error=e13d0050 /Import"},
    {"import_needs_file", {"/Import"}, "error=e13d0050 /Import"},
    {"delete", {"/Delete", "/S", "site", "/a", "ftp://h/b"},
     "kind=8 item=2:site{/a} item=4:ftp://h/b{}"},
    {"delete_one", {"/Delete", "/tmp/x"}, "kind=8 item=1:{/tmp/x}"},
    {"delete_nothing", {"/DELETE"}, "error=e13d0050 /DELETE"},
    {"rename_session_to_name", {"/RENAME", "/S", "site", "/a.txt", "b.txt"},
     "kind=9 item=2:site{/a.txt} dest=1:{b.txt}"},
    {"rename_to_url_is_a_name", {"/Rename", "ftp://h/a", "ftp://h/b"},
     "kind=9 item=4:ftp://h/a{} dest=4:{ftp://h/b}"},
    {"rename_to_session", {"/Rename", "ftp://h/a", "/S", "site", "/b"}, "error=e13d004f /Rename"},
    {"rename_one_item", {"/Rename", "ftp://h/a"}, "error=e13d0050 /Rename"},
    {"rename_nothing", {"/Rename"}, "error=e13d0050 /Rename"},
    {"list_session_without_path", {"/List", "/S", "site"}, "kind=10 item=2:site{}"},
    {"list_nothing", {"/list"}, "error=e13d0050 /list"},
    {"list_earlier_session_needs_path", {"/List", "/S", "site", "", "ftp://h/"}, "error=e13d0050 /S"},
    {"chmod", {"/Chmod", "0755", "/S", "site", "/a"}, "kind=11 item=2:site{/a} mode=493"},
    {"chmod_bad_mode", {"/Chmod", "9", "/S", "site", "/a"}, "error=e13d004f /Chmod"},
    {"chmod_local", {"/Chmod", "644", "a.txt"}, "error=0"},
    {"chmod_local_among_two", {"/Chmod", "644", "ftp://h/a", "b"}, "error=0"},
    {"chmod_nothing", {"/Chmod", "644"}, "error=e13d0050 /Chmod"},
    {"automation", {"/Embedding"}, "kind=12"},
    {"automation_with_item", {"/Automation", "x"}, "error=e13d0052"},
    {"register", {"/RegServer"}, "kind=13"},
    {"unregister", {"/UnregServer"}, "kind=14"},
};

// Each row runs as a test of its own, so a new case needs no code beyond its row.
INSTANTIATE_TEST_SUITE_P(Cases, ParseTable, ::testing::ValuesIn(kParseCases), twtest::NameOfCase());

// The refusals of the check, in their order, for the graphical program and
// the console tool.
struct ValidateCase {
    const char* name;
    // The same words can pass for one program and fail for the other: /Q alone is refused for the
    // console tool and accepted for the graphical program.
    bool console;
    std::vector<const char*> args;
    uint32_t expected;   // 0: accepted
};

void PrintTo(const ValidateCase& c, std::ostream* os) { *os << c.name; }

class ValidateTable : public ::testing::TestWithParam<ValidateCase> {};

TEST_P(ValidateTable, RefusesWhatCannotRun)
{
    TransferCommandLine line;
    // rfind from position 0 matches just at the start, so this asks whether the words parsed. A
    // case that fails there stops before Validate, which would otherwise judge a half-filled
    // record.
    ASSERT_NE(ParseWords(GetParam().args, line).rfind("kind=", 0), std::string::npos);
    VReportMessageParams error;
    bool ok = line.Validate(GetParam().console, error);
    // The code is read only after a refusal; acceptance counts as 0.
    EXPECT_EQ(ok ? 0u : error.GetCode(), GetParam().expected);
}

// Deletion and renaming work on remote items alone, and a copy needs a remote side: /d/a to /d/b
// is refused, site to /tmp passes. Rename refuses wildcards in the source (/a*) and in the new
// name (b?). An empty name after /Synchronize gets through Parse and is caught here.
const ValidateCase kValidateCases[] = {
    {"console_without_items", true, {"/Q"}, kCommandLineUsage},
    {"graphical_without_items", false, {"/Q"}, 0},
    {"console_open_location", true, {"sftp://h/"}, 0},
    {"console_export", true, {"/Export", "x.xml"}, 0},
    {"synchronize_without_name", false, {"/Synchronize", ""}, kCommandLineUsage},
    {"console_synchronize", true, {"/Synchronize", "nightly"}, 0},
    {"delete_local", false, {"/Delete", "/tmp/x"}, kDeleteLocalUnsupported},
    {"delete_remote", true, {"/Delete", "/S", "site", "/x"}, 0},
    {"rename_local", false, {"/Rename", "a", "b"}, kRenameLocalUnsupported},
    {"rename_wild_source", false, {"/Rename", "/S", "site", "/a*", "b"}, kRenameWildcards},
    {"rename_wild_name", false, {"/Rename", "/S", "site", "/a", "b?"}, kRenameWildcards},
    {"rename_remote", true, {"/Rename", "/S", "site", "/a", "b"}, 0},
    {"copy_local_to_local", true, {"/d/a", "/d/b"}, kCopyLocalUnsupported},
    {"copy_download", true, {"/S", "site", "/a", "/tmp"}, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, ValidateTable, ::testing::ValuesIn(kValidateCases),
                         twtest::NameOfCase());

TEST(TransferCommandLine, SecretsAreSecureStrings)
{
    TransferCommandLine line;
    // The strings are looked at after Parse has filled them, because storing the word is the step
    // that must not lose the secure mark.
    ParseWords({"/P", "phrase", "/Password", "pw"}, line);
    EXPECT_TRUE(line.passphrase.IsSecure());
    EXPECT_TRUE(line.password.IsSecure());
}

TEST(TransferCommandLine, QuickSyncReadsOnAfterItsOperands)
{
    // The words after the operands are parsed as usual, options and all.
    TransferCommandLine line;
    // /l is taken as the local path by its place, although it starts like an option. /Q before and
    // /Overwrite after the operands both count, and never is stored as 2.
    EXPECT_EQ(ParseWords({"/Q", "/QuickSync", "/l", "s", "/r", "download", "/Overwrite", "never"}, line),
              "kind=6 item=1:{/l} dest=2:s{/r} overwrite=2 quiet=1 dir=2");
}

TEST(TransferCommandLine, UsageTextIsExact)
{
    // Compared to the last character, including the blank after "mirror-local | ", so a change to
    // the help text needs the same change here. The version line and the program path come from
    // the arguments; the path is repeated on each synopsis line.
    const char* expected =
        "prtgcl 1.0\n"
        "\n"
        "/usr/bin/prtgcl [options] source [source [...]] destination\n"
        "/usr/bin/prtgcl [options] /Move source [source [...]] destination\n"
        "/usr/bin/prtgcl [options] /QuickSync localpath sessionpath remotepath direction [no-subdir]\n"
        "/usr/bin/prtgcl [options] /Synchronize syncsessionname\n"
        "/usr/bin/prtgcl [options] /Delete remotesource [remotesource [...]]\n"
        "/usr/bin/prtgcl [options] /Rename remotesource [remotesource [...]] newname\n"
        "/usr/bin/prtgcl [options] /List remotesource [remotesource [...]]\n"
        "/usr/bin/prtgcl [options] /Chmod octal-mode remotesource [remotesource [...]]\n"
        "\n"
        "  source                A URL, localpath, or /S sessionpath remotepath\n"
        "  destination           A URL, localpath, or /S sessionpath [remotepath]\n"
        "  remotesource          A URL or /S sessionpath remotepath\n"
        "  localpath             Path on the local filesystem\n"
        "  sessionpath           Session database path for host information\n"
        "  remotepath            Path on the remote file system\n"
        "  direction             upload | download | mirror-both | mirror-local | \n"
        "                        mirror-remote\n"
        "  no-subdir             Turn off recursive copying of sub-directories\n"
        "  syncsessionname       Session name from synchronize database\n"
        "  newname               New filename on the remote file system\n"
        "\n"
        "Options:\n"
        "  /AcceptHostKeys       Automatically accept host keys\n"
        "  /Command command      Sends the specified quote command to the FTP server\n"
        "  /DefaultType type     Transfer type used for undefined file extensions\n"
        "                        (type = binary | ascii | prompt)\n"
        "  /F path               Specifies the location of the Portage\n"
        "                        configuration folder\n"
        "  /I file               Identity to use with public-key authentication\n"
        "  /Log file             Log output to the specified file\n"
        "  /NoConfigPassphrase   Run without the configuration passphrase (saved\n"
        "                        passwords and passphrases are not used)\n"
        "  /NoPrompt             Fail if prompted for user input\n"
        "  /Overwrite action     Action to take when a filename collision occurs\n"
        "                        (action = always | never | older | prompt | resume)\n"
        "  /P passphrase         Passphrase to use for public-key authentication\n"
        "  /Password password    Password to use for password authentication\n"
        "  /Q                    Prevents output to the console window\n"
        "  /RetryCount count     Maximum attempts to re-establish a connection\n"
        "                        (count = 0..32767 | infinite)\n"
        "  /RetryDelay seconds   Time to wait between connection retries\n"
        "\n"
        "The first run on a configuration folder creates its configuration\n"
        "passphrase on the terminal (press Enter twice for none). A run without a\n"
        "terminal (cron, a script) needs that done once, or /NoConfigPassphrase.\n";
    // Wrapped in std::string so that the texts are compared, not the pointers.
    EXPECT_EQ(std::string(FormatCommandLineUsage("/usr/bin/prtgcl", "prtgcl 1.0").GetString()),
              expected);
}

TEST(TransferCommandLine, ParserMessagesCarryTheOption)
{
    // The first two texts quote the option as typed, with the whole /LOG:x and not just /LOG. The
    // last two carry no option. Each text ends in a newline.
    struct {
        std::vector<const char*> args;
        const char* text;
    } cases[] = {
        {{"/LOG:x", "f"}, "Invalid argument specified for command line option '/LOG:x'.\n"},
        {{"/F"}, "Command line option '/F' requires an argument.\n"},
        {{"/QuickSync", "l", "s", "/r", "upload", "x"}, "Command line has too many arguments specified.\n"},
        {{"scp://h:0x/", "/tmp"}, "Command line URL is invalid.\n"},
    };
    for (auto& c : cases) {
        // Built here and not through ParseWords, which keeps its error object to itself and
        // returns just code and inserts.
        std::vector<const char*> argv{"prtgcl"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        TransferCommandLine line;
        VReportMessageParams error;
        // Ends the test if a row parses, since there would be no error text to compare.
        ASSERT_FALSE(line.Parse((int)argv.size(), argv.data(), error));
        EXPECT_STREQ(error.GetText(), c.text);
    }
}

}  // namespace
