/*
 * Checks the global configuration from its text file through typed options and back. The first
 * tests each build their own objects over a temporary folder and cover defaults, load rules, the
 * separate names used by two client products, saving, reloading, reverting and command line
 * overrides. The later ones go through the process-wide object, whose file store is swapped for
 * the temporary folder by a fixture. Many tests follow one path: put text, open the folder, load,
 * change, save, then read the file as text. The folder must be opened again after its text has
 * been replaced from outside.
 */
#include "config/model/global_config.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>

#include <unistd.h>

#include "config/ini_backend.h"
#include "config/model/ansi_colors.h"
#include "config/model/product_identity.h"
#include "config/path_variables.h"
#include "config/profile_key.h"
#include "config/profile_store.h"
#include "support/case_names.h"
#include "config_folder.h"

using twtest::ConfigFolder;
using twtest::Dword;
using twtest::Holds;
using twtest::Text;

namespace {

// Counts stored values by the colon and quote that open each name, as in D:"Retry Delay"=0000001e.
// This lets a test prove that nothing beyond the expected lines was written.
int ValueLines(const std::string& file)
{
    int count = 0;
    for (size_t at = 0; (at = file.find(":\"", at)) != std::string::npos; at++)
        count++;
    return count;
}

// An option's name as callers use it, with the number it must have when the file stores nothing
// for it.
struct DefaultCase {
    const char* name;
    int32_t value;
};

// Flags and numbers of the shared, connect-dialog and file-transfer keys.
const DefaultCase kNumberDefaults[] = {
    {"Auto Save Options", 1}, {"MRU Count", 4}, {"Create Core Files", 0}, {"Keep Alive", 0},
    {"Socket KeepAlive", 0}, {"Change Config Passphrase", 0}, {"Enable Font Smoothing", 1},
    {"Treat CJK Ambiguous Chars As Wide", 0}, {"Max Columns", 256}, {"Max Scrollback Buffer Size", 128000},
    {"Suppress Read Only Session Options Warning", 0}, {"Show Connect Dialog", 1},
    {"Show Quick Connect Dialog", 0}, {"Save New Connect Entries", 1}, {"Open Sessions In Tab", 1},
    {"Show Session Manager", 1}, {"New Session Uses Wizard", 1}, {"Connect Dialog Sort Order", 0},
    {"Show Details on Connect Dialog", 1}, {"Show Terminal Only Sessions", 1}, {"Show Transfer Only Sessions", 1},
    {"Is Expanded", 1}, {"Save Connect Dialog Folder State", 1}, {"Hide Dot Session Files", 1},
    {"Never Check For Updates", 0}, {"Show Connect Bar", 1}, {"Use Keychain", 0}, {"Minimize To Tray", 0},
    {"Show Confirm Disconnect Dialog", 1}, {"Show Connection Closed Dialog", 0}, {"Show Toolbar", 1},
    {"Show Menu Bar", 1}, {"Show Status Bar", 1}, {"Use Auto Session", 0}, {"Use Remembered Sessions", 0},
    {"Disable Directory Tree Detection", 0}, {"Verify Retrieve File Status", 1}, {"Resolve Symbolic Links", 0},
    {"Bandwidth Limit", 0}, {"Maximum Parallel Transfers", 1}, {"Transfer Type", 3}, {"Overwrite Action", 0},
    {"Use Default Transfer Type For All Files", 0}, {"Prompt to Resume on Connect", 1},
    {"Close on Disconnect", 0}, {"Restore Session Directory", 0}, {"Retry Attempts", 20}, {"Retry Delay", 10},
    {"Display Seconds", 0}, {"Remote Edit Upload Action", 0}, {"Remote Edit Upload On Modify V2", 1},
    {"Move Files To Recycle Bin", 1}, {"Never Use Cached File for Remote Editing", 0}, {"Enable Log File", 0},
    {"Suspend Queued Transfers", 0}, {"Display Attributes Column", 0}, {"Display Folder Tree", 1},
    {"List View Number Style", 0}, {"Display Explorer Filenames", 0}, {"Hide Hidden Files", 0},
    {"Local Window on Bottom or Right", 0}, {"Hide Dot Files", 1}, {"Display Local Time for Remote Files", 0},
    {"Display Log", 1}, {"Save Session Window Attributes", 0}, {"Log Buffer Size", 500},
    {"Transfer View Number Style", 2}, {"Receive Buffer Size", 65535}, {"Send Buffer Size", 65535},
    {"Data Connection Type", 2}, {"Disable Server To Server Transfers", 0}, {"FTP Enable Port Range", 0},
    {"FTP Port Range Minimum", 1025}, {"FTP Port Range Maximum", 65535}, {"Portage Toolbar Style", 2},
    {"Portage Use Small Size Toolbar Icons", 1}, {"Show Transfer Queue Window", 1}, {"Close Button On Tabs", 1},
    {"Log Topic Request Text Color", -1}, {"Log Topic Error Text Color", -1}, {"Open With Transfer Type", 1},
    {"Transfer Queue Height", 150}, {"Refresh After All Transfers Complete", 0},
    {"Connection Idle Timeout", 0}, {"Directory Watch Interval", 0}, {"Timeout", 30},
    {"Retain File Version Number", 0},
};

struct TextCase {
    const char* name;
    const char* value;
};

// Texts the file-transfer client must report when nothing is stored. Empty ones are listed too, so
// that a default which creeps in later is noticed.
const TextCase kTextDefaults[] = {
    {"Version", "7B2F2717-85C8-4729-8394-3B7697039CEB"}, {"Locale", ""},
    {"Session Options Tree State", "1010000101010010"}, {"Session Options Tree Selected", "Session+"},
    {"Auto Session Name", ""}, {"Remembered Sessions List", ""}, {"Connect Expand Path", ""}, {"Anonymous Password", ""}, {"Log File", ""},
    {"Initial Local Folder", ""}, {"Cache Directory", ""}, {"Certificate Path", ""}, {"File Permissions", ""},
    {"Open With Program Title", "Notepad"}, {"Local ExplorerFrame State", "1,-1,200"},
    {"Remote ExplorerFrame State", "1,1000,200"}, {"Synchronize ExplorerFrame State", "1,0,-1"},
};

TEST(GlobalConfig, EveryDefaultWithAnEmptyFile)
{
    ConfigFolder folder;
    folder.Put("Global.ini", "");
    // Opening comes first, and the second object then shares the same root. Both clients thus load
    // from one empty file and can differ only in their own defaults.
    GlobalConfig file(&folder.Open(), kProductFileClient);
    GlobalConfig terminal(&folder.Root(), kProductTerminalClient);
    for (const DefaultCase& c : kNumberDefaults) {
        EXPECT_EQ(file.GetNumber(c.name), c.value) << c.name;
        // An unknown name also reads as 0, so a table row with 0 would pass even if the option did
        // not exist. The lookup rules that out.
        EXPECT_NE(file.FindOption(c.name), nullptr) << c.name;
    }
    for (const TextCase& c : kTextDefaults)
        EXPECT_STREQ(file.GetText(c.name).GetString(), c.value) << c.name;
    // This default depends on the product, so it is checked for both clients here instead of
    // standing in the table.
    EXPECT_FALSE(file.GetFlag("Use Dockable Session Manager"));
    EXPECT_TRUE(terminal.GetFlag("Use Dockable Session Manager"));
    EXPECT_EQ(file.GetColors("ANSI Color RGB"), kDefaultAnsiColors);
    // One entry is pinned to a literal as well, because comparing with the constant alone would
    // still pass if the constant itself were changed.
    EXPECT_EQ(file.GetColors("ANSI Color RGB").colors[9], 0x0000FFu);
    EXPECT_EQ(file.GetBandwidthLimitBytes(), 0u);
    EXPECT_TRUE(file.GetList("Portage Bookmarks").IsEmpty());
    EXPECT_FALSE(file.IsModified()) << "defaults are no change";
    EXPECT_EQ(file.FindOption("No Such Option"), nullptr);
    EXPECT_EQ(file.GetNumber("No Such Option"), 0);
}

// The stored number is unsigned, as it stands in the file, while the result is signed: 0xFFFFFFFF
// is read as -1 before a rule is applied.
struct RuleCase {
    const char* name;
    const char* key;
    uint32_t stored;
    int32_t read;
};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class LoadRule : public ::testing::TestWithParam<RuleCase> {};

TEST(GlobalConfig, IdleTimeOutAndWatchIntervalOfNoneOrLessAreOff)
{
    // Zero, negative and absent values must all read as 0, which means off. FFFFFFFF is -1 and
    // FFFFFFF6 is -10. The last row shows real values: 0000012C is 300 and 0000000A is 10.
    struct {
        const char* stored;
        int32_t idle;
        int32_t watch;
    } cases[] = {
        {"", 0, 0},
        {"D:\"Connection Idle Timeout\"=00000000\nD:\"Directory Watch Interval\"=00000000\n", 0, 0},
        {"D:\"Connection Idle Timeout\"=FFFFFFFF\nD:\"Directory Watch Interval\"=FFFFFFF6\n", 0, 0},
        {"D:\"Connection Idle Timeout\"=0000012C\nD:\"Directory Watch Interval\"=0000000A\n"
         "D:\"Timeout\"=00000005\n", 300, 10},
    };
    for (const auto& c : cases) {
        ConfigFolder folder;
        folder.Put("Global.ini", c.stored);
        GlobalConfig global(&folder.Open(), kProductFileClient);
        EXPECT_EQ(c.idle, global.GetConnectionIdleTimeout()) << c.stored;
        EXPECT_EQ(c.watch, global.GetDirectoryWatchInterval()) << c.stored;
        // One unrelated change gives the save something to write, so the file can then be checked
        // for values that should have stayed out of it.
        global.SetNumber("Retain File Version Number", 1);
        ASSERT_TRUE(global.Save(&folder.Root()));
        std::string file = folder.Read("Global.ini");
        EXPECT_NE(file.find("\"Retain File Version Number\"=00000001"), std::string::npos) << file;
        // The quote in front of Timeout keeps "Connection Idle Timeout" from matching. Both sides
        // are true just for the last row, where the file already held a Timeout of 5; in the
        // others it must not appear.
        EXPECT_EQ(std::string(c.stored).find("Timeout\"=00000005") != std::string::npos,
                  file.find("\"Timeout\"") != std::string::npos)
            << "an unchanged default is not written: " << file;
    }
}

TEST_P(LoadRule, ReadsTheValueItHolds)
{
    ConfigFolder folder;
    // The value goes in through the file and not through a setter, so it is the rule applied on
    // loading that is tested.
    folder.Put("Global.ini", Dword(GetParam().key, GetParam().stored));
    GlobalConfig config(&folder.Open(), kProductFileClient);
    EXPECT_EQ(config.GetNumber(GetParam().key), GetParam().read);
    EXPECT_FALSE(config.IsModified()) << "a rule does not make the value written back";
}

// Values out of range are either clamped or replaced. An MRU count of 15 becomes 9 and -3 becomes
// 0, while transfer types 0 and 4 both become 3. The 70000 columns must give 32000: cut to 16 bits
// first they would be 4464, which is in range and would pass unnoticed. Buffer sizes of zero or
// below become -1.
INSTANTIATE_TEST_SUITE_P(
    Keys, LoadRule,
    ::testing::Values(RuleCase{"ParallelZero", "Maximum Parallel Transfers", 0, 1},
                      RuleCase{"ParallelNegative", "Maximum Parallel Transfers", 0xFFFFFFFF, 1},
                      RuleCase{"ParallelSeveral", "Maximum Parallel Transfers", 6, 6},
                      RuleCase{"TransferTypeZero", "Transfer Type", 0, 3},
                      RuleCase{"TransferTypeFour", "Transfer Type", 4, 3},
                      RuleCase{"TransferTypeAscii", "Transfer Type", 1, 1},
                      RuleCase{"TransferTypeBinary", "Transfer Type", 2, 2},
                      RuleCase{"MruCountHigh", "MRU Count", 15, 9}, RuleCase{"MruCountNegative", "MRU Count", 0xFFFFFFFD, 0},
                      RuleCase{"MruCountInRange", "MRU Count", 7, 7},
                      RuleCase{"MaxColumnsLow", "Max Columns", 80, 132},
                      RuleCase{"MaxColumnsBeyond16Bits", "Max Columns", 70000, 32000},
                      RuleCase{"MaxColumnsInRange", "Max Columns", 1000, 1000},
                      RuleCase{"ReceiveBufferZero", "Receive Buffer Size", 0, -1},
                      RuleCase{"SendBufferNegative", "Send Buffer Size", 0xFFFFFF00, -1},
                      RuleCase{"SendBufferSet", "Send Buffer Size", 131072, 131072}),
    twtest::NameOfCase());

TEST(GlobalConfig, SortOrderFromTheOlderFlag)
{
    // Each case is the whole file and the sort order it must give. The older flag maps 1 to order
    // 0 and 0 to order 2, but counts only when the newer value is absent: with both stored, the
    // newer 1 wins.
    struct Case {
        std::string file;
        int order;
    };
    for (const Case& c : {Case{Dword("Sort Alphabetical", 1), 0}, Case{Dword("Sort Alphabetical", 0), 2},
                          Case{Dword("Sort Alphabetical", 0) + Dword("Connect Dialog Sort Order", 1), 1},
                          Case{"", 0}}) {
        ConfigFolder folder;
        folder.Put("Global.ini", c.file);
        GlobalConfig config(&folder.Open(), kProductFileClient);
        EXPECT_EQ(config.GetNumber("Connect Dialog Sort Order"), c.order) << c.file;
    }
}

TEST(GlobalConfig, EachClientReadsAndWritesItsOwnName)
{
    ConfigFolder folder;
    // Two naming schemes appear here. Most options add PRTG at the end for the file client and
    // keep the plain name for the terminal client, while the update options carry a prefix for
    // each client. The paired values differ, so reading the wrong name shows at once.
    folder.Put("Global.ini", Dword("Show Toolbar", 0) + Dword("Show Toolbar PRTG", 1) +
                                 Dword("HLY Never Check For Updates", 1) + Dword("PRTG Never Check For Updates", 0) +
                                 Text("Auto Session Name", "terminal") + Text("Auto Session Name PRTG", "files:\\"));
    GlobalConfig file(&folder.Open(), kProductFileClient);
    GlobalConfig terminal(&folder.Root(), kProductTerminalClient);
    EXPECT_TRUE(file.GetFlag("Show Toolbar"));
    EXPECT_FALSE(terminal.GetFlag("Show Toolbar"));
    EXPECT_FALSE(file.GetFlag("Never Check For Updates"));
    EXPECT_TRUE(terminal.GetFlag("Never Check For Updates"));
    EXPECT_STREQ(file.GetText("Auto Session Name").GetString(), "files:\\");
    EXPECT_STREQ(terminal.GetText("Auto Session Name").GetString(), "terminal");
    EXPECT_STREQ(file.GetStoredName("Show Menu Bar").GetString(), "Show Menu Bar PRTG");
    EXPECT_STREQ(file.GetStoredName("Update Prompt Date").GetString(), "PRTG Update Prompt Date");
    EXPECT_STREQ(terminal.GetStoredName("Update Prompt Date").GetString(), "HLY Update Prompt Date");
    EXPECT_STREQ(terminal.GetStoredName("Show Menu Bar").GetString(), "Show Menu Bar");
    // An option can be looked up by its stored name as well as its plain one, and both must lead
    // to the same object.
    EXPECT_EQ(file.FindOption("Show Toolbar PRTG"), file.FindOption("Show Toolbar"));

    file.SetFlag("Show Menu Bar", false);
    ASSERT_TRUE(file.Save(&folder.Root()));
    std::string written = folder.Read("Global.ini");
    EXPECT_TRUE(Holds(written, Dword("Show Menu Bar PRTG", 0))) << written;
    // The closing quote matters in this search: without it, the expected "Show Menu Bar PRTG"
    // would match too.
    EXPECT_FALSE(Holds(written, "\"Show Menu Bar\"")) << written;

    // The other client must still see its own default of true, because the change was written
    // under the file client's name.
    GlobalConfig again(&folder.Open(), kProductTerminalClient);
    EXPECT_TRUE(again.GetFlag("Show Menu Bar"));
}

TEST(GlobalConfig, SessionManagerStateOfEachClient)
{
    ConfigFolder folder;
    // A binary value of length zero: the name is present but holds no record, so the loader has to
    // fall back to the default one.
    folder.Put("Global.ini", "B:\"Session Manager Window State PRTG\"=00000000\n");
    GlobalConfig file(&folder.Open(), kProductFileClient);
    EXPECT_EQ(file.GetDockWindowState(), DockWindowState()) << "an empty value gives the default record";
    EXPECT_EQ(file.GetDockWindowState().placement, 2);

    // Storing the same record still marks the configuration for writing.
    file.SetDockWindowState(file.GetDockWindowState());
    EXPECT_TRUE(file.IsModified());
    // Each field set here differs in size or sign from a plain small number. The negative left
    // edge shows that the sign survives being written and read back.
    DockWindowState floating;
    floating.placement = 1;
    floating.dockArea = 3;
    floating.left = -20;
    floating.bottom = 480;
    file.SetDockWindowState(floating);
    ASSERT_TRUE(file.Save(&folder.Root()));

    GlobalConfig again(&folder.Open(), kProductFileClient);
    EXPECT_EQ(again.GetDockWindowState(), floating);
    GlobalConfig terminal(&folder.Root(), kProductTerminalClient);
    // The file now holds a record for the file client, and the terminal client must neither pick
    // it up nor count as modified.
    EXPECT_EQ(terminal.GetDockWindowState(), DockWindowState());
    EXPECT_FALSE(terminal.IsModified());
}

TEST(GlobalConfig, SavesOnlyWhatChanged)
{
    ConfigFolder folder;
    folder.Put("Global.ini", "");
    GlobalConfig config(&folder.Open(), kProductFileClient);
    config.SetNumber("Bandwidth Limit", 64);
    // The limit is stored in units of 1024 bytes: 64 gives 65536.
    EXPECT_EQ(config.GetBandwidthLimitBytes(), 65536u);
    ASSERT_TRUE(config.Save(&folder.Root()));
    std::string written = folder.Read("Global.ini");
    // The file started empty, so one line means that no default was written along with the change.
    EXPECT_EQ(ValueLines(written), 1) << written;
    EXPECT_TRUE(Holds(written, Dword("Bandwidth Limit", 64))) << written;

    // Another program changes two values; this one's unchanged copies of
    // them do not overwrite its work.
    folder.Put("Global.ini", written + Dword("Hide Dot Files", 0) + Text("Locale", "fr_CA"));
    // The folder is opened again for the next save, so that it works on the text the other program
    // left behind.
    config.SetNumber("Send Buffer Size", 0);
    ASSERT_TRUE(config.Save(&folder.Open()));
    written = folder.Read("Global.ini");
    // Four lines: the bandwidth limit from the first save, the two values put in by the other
    // program, and the send buffer size.
    EXPECT_EQ(ValueLines(written), 4) << written;
    EXPECT_TRUE(Holds(written, Dword("Hide Dot Files", 0))) << written;
    EXPECT_TRUE(Holds(written, Text("Locale", "fr_CA"))) << written;
    EXPECT_TRUE(Holds(written, Dword("Send Buffer Size", 0xFFFFFFFF))) << "0 is written as -1\n" << written;

    // A forced save writes everything.
    ASSERT_TRUE(config.Save(&folder.Open(), true));
    written = folder.Read("Global.ini");
    EXPECT_TRUE(Holds(written, Dword("Show Connect Dialog", 1))) << written;
    // This object loaded before the other program's edit and was not reloaded, so it still holds
    // 1. The forced save therefore replaces the 0 that the ordinary save had left alone.
    EXPECT_TRUE(Holds(written, Dword("Hide Dot Files", 1))) << written;
}

// An older first run stored some paths relative. They are read from the
// configuration folder, not from whatever folder a later run starts in,
// where another user may have planted a file of that name; the next save
// writes them anchored.
TEST(GlobalConfig, ARelativeStoredPathIsTakenFromTheConfigurationFolder)
{
    // The option's plain name and the relative path stored for it. In the file the name gets " V2"
    // added.
    struct Case {
        const char* name;
        const char* stored;
    };
    const Case cases[] = {{"Cache Directory", "cache"},
                          {"Log File", "logs/portage.log"},
                          {"Certificate Path", "certs/client.p12"},
                          {"Cache Directory", "./cache"}};
    ConfigFolder folder;
    // This folder becomes the current directory below. It holds files under the same relative
    // names, so a path resolved from the wrong place would find something real.
    twtest::TempDir elsewhere("planted");
    // The folders must exist before the files are written into them. The one named cache also
    // stands in for the cache directory itself.
    for (const char* planted : {"cache", "logs", "certs"})
        mkdir(elsewhere.File(planted).c_str(), 0755);
    for (const char* planted : {"cache/x", "logs/portage.log", "certs/client.p12"})
        elsewhere.Write(planted, "another user's");
    // The path variable and the current directory both belong to the whole process. They are
    // remembered here and put back at the end, so that later tests do not run from this folder.
    VStringI oldConfigFolder;
    GetConfigPathVariable(&oldConfigFolder);
    SetConfigPathVariable(VString(folder.Path().c_str()));
    char current[4096];
    ASSERT_NE(getcwd(current, sizeof current), nullptr);
    ASSERT_EQ(chdir(elsewhere.path().c_str()), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        folder.Put("Global.ini", Text((std::string(c.name) + " V2").c_str(), c.stored));
        GlobalConfig config(&folder.Open(), kProductFileClient);
        std::string read = config.GetText(c.name).GetString();
        // Searching backwards from position 0 can match only at the start, so this tests that the
        // path begins with the configuration folder.
        EXPECT_EQ(read.rfind(folder.Path() + "/", 0), 0u) << read;
        EXPECT_EQ(read.find(elsewhere.path()), std::string::npos) << read;
        // No setter was called and the save is not forced, so loading itself must have marked the
        // anchored path as needing to be written.
        ASSERT_TRUE(config.Save(&folder.Root()));
        std::string written = folder.Read("Global.ini");
        EXPECT_FALSE(Holds(written, Text((std::string(c.name) + " V2").c_str(), c.stored))) << written;
        // A second load must give the same path, which shows that one already anchored is not
        // anchored again.
        GlobalConfig again(&folder.Open(), kProductFileClient);
        EXPECT_EQ(std::string(again.GetText(c.name).GetString()), read) << written;
    }
    EXPECT_EQ(chdir(current), 0);
    SetConfigPathVariable(VString(oldConfigFolder.GetString()));
}

TEST(GlobalConfig, ReloadPicksUpWhatAnotherProgramWrote)
{
    ConfigFolder folder;
    folder.Put("Global.ini", Dword("Retry Delay", 30));
    GlobalConfig config(&folder.Open(), kProductFileClient);
    EXPECT_EQ(config.GetRetryDelay(), 30);
    // This change is left unsaved on purpose. The reload below must drop it in favour of the value
    // in the file.
    config.SetRetryDelay(45);
    // The pointer is kept to show that a reload refreshes the existing option objects, so pointers
    // held by callers stay valid.
    VProfileData* delay = config.FindOption("Retry Delay");

    folder.Put("Global.ini", Dword("Retry Delay", 5) + Dword("Display Log", 0) + Text("Locale", "de_DE"));
    config.Reload(&folder.Open());
    EXPECT_EQ(config.GetRetryDelay(), 5);
    EXPECT_EQ(config.FindOption("Retry Delay"), delay);
    EXPECT_FALSE(config.GetFlag("Display Log"));
    EXPECT_STREQ(config.GetText("Locale").GetString(), "de_DE");
    // After the reload the object agrees with the file, so nothing may remain marked for writing,
    // not even the dropped 45.
    EXPECT_FALSE(config.IsModified());
}

TEST(GlobalConfig, CommitAndRevert)
{
    ConfigFolder folder;
    folder.Put("Global.ini", Dword("Hide Dot Files", 1));
    GlobalConfig config(&folder.Open(), kProductFileClient);
    config.SetFlag("Hide Dot Files", false);
    config.SetText("Locale", "fr_CA");
    EXPECT_TRUE(config.IsModified());
    // Reverting goes back to what was loaded: the stored 1 for the flag, and the empty default for
    // the locale, which the file does not hold.
    config.RevertAll();
    EXPECT_TRUE(config.GetFlag("Hide Dot Files"));
    EXPECT_STREQ(config.GetText("Locale").GetString(), "");
    EXPECT_FALSE(config.IsModified());

    config.SetFlag("Hide Dot Files", false);
    // A commit moves the point that a revert returns to, but writes nothing. The save below must
    // still see the flag as different from the file.
    config.CommitAll();
    config.RevertAll();
    EXPECT_FALSE(config.GetFlag("Hide Dot Files")) << "the committed value is the one to go back to";
    ASSERT_TRUE(config.Save(&folder.Root()));
    EXPECT_TRUE(Holds(folder.Read("Global.ini"), Dword("Hide Dot Files", 0)));
}

TEST(GlobalConfig, CommandLineValueAndBack)
{
    ConfigFolder folder;
    // The file holds its own value for each option that is overridden or changed below, so it can
    // be seen whether a save keeps it.
    folder.Put("Global.ini", Dword("Transfer Type", 2) + Dword("Enable Log File", 0) + Dword("Retry Attempts", 4));
    GlobalConfig config(&folder.Open(), kProductFileClient);
    EXPECT_FALSE(config.IsCommandLineValueInUse(kOverrideTransferType));
    // The override is switched on before the setter, so the new value counts as the command line's
    // and the stored one is kept aside for saving and for the way back.
    config.UseCommandLineValue(kOverrideTransferType, true);
    config.SetTransferType(kTransferAscii);
    config.UseCommandLineValue(kOverrideLogFile, true);
    // One override covers both the flag and the file name, so both must stay out of the saved file
    // and both must be undone together.
    config.SetLogFile(true, "/tmp/run.log");
    EXPECT_TRUE(config.IsCommandLineValueInUse(kOverrideTransferType));
    EXPECT_TRUE(config.IsCommandLineValueInUse(kOverrideLogFile));
    EXPECT_FALSE(config.IsCommandLineValueInUse(kOverrideRetryAttempts));
    EXPECT_EQ(config.GetTransferType(), kTransferAscii);
    // An ordinary change made while overrides are in use. It has to be saved as usual, next to the
    // overridden options that are not.
    config.SetRetryAttempts(9);

    ASSERT_TRUE(config.Save(&folder.Root()));
    std::string written = folder.Read("Global.ini");
    EXPECT_TRUE(Holds(written, Dword("Transfer Type", 2))) << written;
    EXPECT_TRUE(Holds(written, Dword("Enable Log File", 0))) << written;
    EXPECT_FALSE(Holds(written, "run.log")) << written;
    EXPECT_TRUE(Holds(written, Dword("Retry Attempts", 9))) << written;
    EXPECT_EQ(config.GetTransferType(), kTransferAscii) << "the save keeps the command line's value in use";
    EXPECT_TRUE(config.GetFlag("Enable Log File"));

    // Switching the override off brings back the values from the file: transfer type 2, which is
    // binary, logging off and no log file name.
    config.UseCommandLineValue(kOverrideTransferType, false);
    config.UseCommandLineValue(kOverrideLogFile, false);
    EXPECT_EQ(config.GetTransferType(), kTransferBinary);
    EXPECT_FALSE(config.GetFlag("Enable Log File"));
    EXPECT_STREQ(config.GetText("Log File").GetString(), "");
    EXPECT_FALSE(config.IsCommandLineValueInUse(kOverrideTransferType));
}

TEST(GlobalConfig, OlderTabStateAndUpdatePromptDate)
{
    ConfigFolder folder;
    // The first text is in the older form of five numbers and is converted on loading: 1,1,0,5,2
    // becomes 1,0,2;5, with the 5 moved behind the semicolon. The second already has the current
    // form and must pass through unchanged.
    folder.Put("Global.ini", Text("Portage Tab State V2", "1,1,0,5,2") + Text("Portage Local Tab State", "0,1,3;4,6"));
    GlobalConfig config(&folder.Open(), kProductFileClient);
    EXPECT_STREQ(config.GetText("Portage Tab State V2").GetString(), "1,0,2;5");
    EXPECT_STREQ(config.GetText("Portage Local Tab State").GetString(), "0,1,3;4,6");

    ASSERT_TRUE(config.SaveUpdatePromptDate(&folder.Root()));
    std::string written = folder.Read("Global.ini");
    // No date is passed to the save, so the test checks just how the value begins. The update flag
    // is written along with it although it is at its default.
    EXPECT_TRUE(Holds(written, "\"PRTG Update Prompt Date\"=20")) << written;
    EXPECT_TRUE(Holds(written, Dword("PRTG Never Check For Updates", 0))) << written;
    EXPECT_FALSE(Holds(written, "HLY ")) << written;

    // A stored date is no change of its own.
    GlobalConfig again(&folder.Open(), kProductFileClient);
    VProfileData* date = again.FindOption("Update Prompt Date");
    ASSERT_NE(date, nullptr);
    EXPECT_FALSE(date->IsChanged() || date->IsModified());
    EXPECT_TRUE(again.IsModified()) << "the older tab state is still to be written in the current form";
}

// The process-wide object over the default store.
class ProcessGlobalConfig : public ::testing::Test {
protected:
    // The process-wide object and the command line values are dropped first, so nothing from an
    // earlier test survives. With the factory swapped, the next request for the configuration
    // loads from this fixture's folder.
    void SetUp() override
    {
        ReleaseGlobalConfig();
        ResetCommandLineValues();
        previous_ = SetIniFileStoreFactory(&folder_.Factory());
    }
    // The object is released while this folder's factory is still in place, and the earlier
    // factory is put back last. The folder itself is destroyed after this method, so it outlives
    // the object that used it.
    void TearDown() override
    {
        ReleaseGlobalConfig();
        ResetCommandLineValues();
        SetIniFileStoreFactory(previous_);
    }

    ConfigFolder folder_;
    VIniFileStoreFactory* previous_ = nullptr;
};

TEST_F(ProcessGlobalConfig, CommandLineValuesBeforeAndAfterLoading)
{
    folder_.Put("Global.ini", Dword("Retry Attempts", 7) + Dword("Retry Delay", 12) + Dword("Overwrite Action", 1));
    // The file says 7, but nothing has been loaded yet, so the answer is the built-in default of
    // 20.
    EXPECT_EQ(GetRetryAttempts(), 20);
    SetCommandLineRetryAttempts(3);
    SetOverwriteAction(kExistingFileSkip);
    EXPECT_EQ(GetRetryAttempts(), 3) << "before the configuration is loaded";
    EXPECT_EQ(GetOverwriteAction(), kExistingFileSkip);

    // The first request names the product and loads the file. Later requests without an argument
    // must return the same object.
    GlobalConfig* config = GetGlobalConfig(kProductFileClient);
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(GetGlobalConfig(), config);
    // The command line's 3 carries over into the loaded object and hides the file's 7, while the
    // retry delay, which was not overridden, comes from the file.
    EXPECT_EQ(GetRetryAttempts(), 3);
    EXPECT_EQ(GetRetryDelay(), 12);
    EXPECT_EQ(GetOverwriteAction(), kExistingFileSkip);
    EXPECT_TRUE(config->IsCommandLineValueInUse(kOverrideRetryAttempts));

    // Once the configuration is loaded, the setter must reach the loaded object too, not just the
    // value kept for the command line.
    SetOverwriteAction(kExistingFileResume);
    EXPECT_EQ(config->GetOverwriteAction(), kExistingFileResume);
    config->SetFlag("Display Log", false);
    ASSERT_TRUE(SaveGlobalConfig());
    std::string written = folder_.Read("Global.ini");
    // The saved file keeps its own 7 and 1. Only the ordinary change to the log display may be
    // added.
    EXPECT_TRUE(Holds(written, Dword("Retry Attempts", 7))) << written;
    EXPECT_TRUE(Holds(written, Dword("Overwrite Action", 1))) << written;
    EXPECT_TRUE(Holds(written, Dword("Display Log", 0))) << written;

    folder_.Put("Global.ini", written + Dword("Hide Dot Files", 0));
    ReloadGlobalConfig();
    EXPECT_EQ(GetGlobalConfig(), config) << "a reload keeps the object";
    EXPECT_FALSE(config->GetFlag("Hide Dot Files"));
    EXPECT_EQ(GetRetryAttempts(), 3) << "the command line still holds";

    // The command line value is kept outside the object, so it survives the release. After the
    // reset the built-in 20 returns, because no configuration is loaded.
    ReleaseGlobalConfig();
    EXPECT_EQ(GetRetryAttempts(), 3);
    ResetCommandLineValues();
    EXPECT_EQ(GetRetryAttempts(), 20);
}

// An open options dialog as the reload sees it: what it was told, and what
// the configuration held then.
class RecordingOptionsDialog : public IOpenOptionsDialog {
public:
    void EndForReload(VReportMessageParams& warning) override
    {
        code = warning.GetCode();
        text = warning.GetText();
        // Reading the flag through the process-wide object at this moment records whether the
        // reload has already happened.
        hideDotFiles = GetGlobalConfig()->GetFlag("Hide Dot Files");
        // Another thread reaches the configuration: no lock is held here.
        auto other = std::async(std::launch::async, [] { return GetGlobalConfig() != nullptr; });
        // The wait comes first and is bounded, so get is called only when the other thread has
        // finished. If that thread were held up by a lock, the result would stay false.
        unlocked = other.wait_for(std::chrono::seconds(5)) == std::future_status::ready && other.get();
    }
    // The starting values differ from what the test expects, so a dialog that was not told at all
    // fails the checks as well.
    uint32_t code = 0;
    std::string text;
    bool hideDotFiles = false;
    bool unlocked = false;
};

TEST_F(ProcessGlobalConfig, ReloadUnderAnOpenDialogEndsItFirst)
{
    folder_.Put("Global.ini", Dword("Hide Dot Files", 1));
    GlobalConfig* held = GetGlobalConfig(kProductFileClient);
    ASSERT_TRUE(held->GetFlag("Hide Dot Files"));
    // The loaded object still holds 1 while the file now says 0. The dialog must see the 1, and
    // the caller the 0 once the reload is done.
    folder_.Put("Global.ini", Dword("Hide Dot Files", 0));

    RecordingOptionsDialog dialog;
    // Null at first, so the later comparison proves that the reload filled it in, and with the
    // object that was already held.
    GlobalConfig* config = nullptr;
    ReloadGlobalConfig(&dialog, config);
    EXPECT_EQ(dialog.code, kMsgGlobalSettingsChangedOutside);
    EXPECT_NE(dialog.text.find("changed outside of this dialog"), std::string::npos) << dialog.text;
    EXPECT_TRUE(dialog.hideDotFiles) << "told before the reload";
    EXPECT_TRUE(dialog.unlocked);
    EXPECT_EQ(config, held);
    EXPECT_FALSE(config->GetFlag("Hide Dot Files"));

    // Without a dialog it is the plain reload.
    folder_.Put("Global.ini", Dword("Hide Dot Files", 1));
    // Cleared again, because the pointer left from the first reload would hide a plain reload that
    // does not set it.
    config = nullptr;
    ReloadGlobalConfig(nullptr, config);
    EXPECT_EQ(config, held);
    EXPECT_TRUE(config->GetFlag("Hide Dot Files"));
}

}  // namespace
