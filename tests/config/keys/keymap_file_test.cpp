// Key-map file lines, loading with its messages and error stop, saving.
#include "config/keys/keymap.h"

#include <gtest/gtest.h>

#include <string>

#include "config/keys/builtin_keymaps.h"
#include "support/case_names.h"
#include "support/temp_dir.h"
#include "user_config_folder.h"

namespace {

// Drives Keymap through its text form in both directions and through its lookups. Single lines go
// to ParseLine and are checked for the stored entry and the message, FormatLine results are
// compared as exact strings, and Load and Save work on real files. ParseLine keeps its progress in
// the caller's error count, line number and message text, so consecutive calls must share those
// variables to act like one file. The last test covers the fallback map, which answers for keys
// without an entry of their own and which a successful Load attaches.
const uint32_t kNoEntry = 0xFFFFFFFFu;

// A row with kNoEntry leaves function, argument and argument2 unread, because the test returns
// before comparing them.
struct LineCase {
    const char* name;
    std::string line;
    uint32_t key;          // kNoEntry: the line stores nothing
    const char* function;
    std::string argument;
    const char* argument2;
    std::string errors;    // the error text the line adds, "" for none
};
// googletest finds PrintTo by argument-dependent lookup, so it must stay in the namespace of
// LineCase. A failing row then shows its name instead of a dump of the struct.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

// The same error once per bad letter, one line each.
std::string Repeated(const std::string& line, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i ? "\n" : "") + line;
    return text;
}

class KeymapLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(KeymapLines, StoreTheEntryAndTheMessage)
{
    const LineCase& c = GetParam();
    Keymap map;
    int errorCount = 0, lineNumber = 4;
    VString errorText;
    EXPECT_TRUE(map.ParseLine(VString(c.line.c_str()), errorCount, lineNumber, errorText));
    EXPECT_EQ(lineNumber, 5);
    EXPECT_EQ(std::string(errorText.GetString()), c.errors);
    // An error text does not decide this: "AA VK_F1 VT_PF1" reports the second A and is stored,
    // while "N VK_NOPE VT_PF1" stores nothing.
    if (c.key == kNoEntry) {
        EXPECT_EQ(map.GetEntryCount(), 0);
        return;
    }
    ASSERT_EQ(map.GetEntryCount(), 1);
    const Keymap::KeyMapEntry* entry = map.FindEntry(c.key);
    // The entry is dereferenced below, so a null must end the test here.
    ASSERT_NE(entry, nullptr) << std::hex << c.key;
    EXPECT_EQ(entry->function, MenuCommandFromName(c.function));
    EXPECT_EQ(std::string(entry->argument.GetString()), c.argument);
    EXPECT_STREQ(entry->argument2.GetString(), c.argument2);
}

// 0x70 is 112, and octal 0160 is 64 + 48 = 112, so both spellings in the table mean the key VK_F1.
const uint32_t kF1 = 0x70;

// The quoted text of a SEND runs to the last quote, so inner quotes survive, and backslashes stay
// as typed. For LAUNCH the closing mark counts only after the opening one, so LAUNCH")("prog")
// still yields prog. RUN may leave out its second group, but one that is opened and not closed
// rejects the line. A line ending right after the key is a syntax error, while blanks there lead
// to an empty, unknown function name.
const LineCase kLines[] = {
    {"LowerCaseModifierAndKey", "a vk_f1 MENU_COPY", kKeyAlt | kF1, "MENU_COPY", "", "", ""},
    {"LowerCaseFunctionIsUnknown", "a vk_f1 menu_copy", kNoEntry, "", "", "",
     "illegal string or unknown function, 'menu_copy', on line 5"},
    {"NumberEqualsName", "N\t0x70\tVT_PF1", kF1, "VT_PF1", "", "", ""},
    {"OctalKey", "C 0160 DISABLED", kKeyCtrl | kF1, "DISABLED", "", "", ""},
    {"NoneLetterThenAlt", "NA VK_F1 VT_PF1", kKeyAlt | kF1, "VT_PF1", "", "", ""},
    {"AltTwice", "AA VK_F1 VT_PF1", kKeyAlt | kF1, "VT_PF1", "", "", "unknown modifier 'A' on line 5"},
    {"AllFourLetters", "eSca VK_F1 VT_PF1", kKeyAlt | kKeyCtrl | kKeyShift | kKeyExtended | kF1, "VT_PF1", "", "",
     ""},
    {"UnknownKey", "N VK_NOPE VT_PF1", kNoEntry, "", "", "", "unknown virtual key 'VK_NOPE' on line 5"},
    {"SendKeepsInnerQuotes", "N VK_F1 \"say \"hi\" now\"", kF1, "SEND", "say \"hi\" now", "", ""},
    {"SendKeepsBackslashes", "N VK_F1   \t\"\\e[11~\\033\"", kF1, "SEND", "\\e[11~\\033", "", ""},
    {"UnclosedQuote", "N VK_F1 \"open", kF1, "SEND", "", "", "expected closing quote on line 5"},
    {"RunWithArguments", "N VK_F1 RUN(\"/s/a.py\")(\"-v x\")", kF1, "RUN", "/s/a.py", "-v x", ""},
    {"RunWithoutArguments", "N VK_F1 RUN(\"/s/a.py\")", kF1, "RUN", "/s/a.py", "", ""},
    {"RunWithoutOpener", "N VK_F1 RUN /s/a.py", kNoEntry, "", "", "", "syntax error on line 5"},
    {"RunWithBrokenArguments", "N VK_F1 RUN(\"/s/a.py\")(\"-v", kNoEntry, "", "", "", "syntax error on line 5"},
    {"CloserBeforeOpener", "N VK_F1 LAUNCH\")(\"prog\")", kF1, "LAUNCH", "prog", "", ""},
    {"Launch", "N VK_F1 LAUNCH(\"xterm -e top\")", kF1, "LAUNCH", "xterm -e top", "", ""},
    {"SendByNameIsRefused", "N VK_F1 SEND", kNoEntry, "", "", "", "illegal string or unknown function, 'SEND', on line 5"},
    {"NoneByNameIsRefused", "N VK_F1 NONE", kNoEntry, "", "", "", "illegal string or unknown function, 'NONE', on line 5"},
    {"OlderName", "N VK_F1 VT_HELP", kF1, "VT_F15", "", "", ""},
    {"NoAction", "N VK_F1", kNoEntry, "", "", "", "syntax error on line 5"},
    {"OnlyBlanksAfterKey", "N VK_F1 \t ", kNoEntry, "", "", "", "illegal string or unknown function, '', on line 5"},
    {"Comment", ";N VK_F1 VT_PF1", kNoEntry, "", "", "", ""},
    {"BlankThenSemicolonIsNoComment", " ;", kNoEntry, "", "", "", "syntax error on line 5"},
    {"Empty", "", kNoEntry, "", "", "", ""},
    {"MegabyteLine", "N VK_F1 \"" + std::string(1 << 20, 'x') + "\"", kF1, "SEND", std::string(1 << 20, 'x'), "", ""},
    {"HundredModifierLetters", std::string(100, 'Q') + " VK_F1 VT_PF1", kF1, "VT_PF1", "", "",
     Repeated("unknown modifier 'Q' on line 5", 100)},
};

INSTANTIATE_TEST_SUITE_P(Lines, KeymapLines, ::testing::ValuesIn(kLines), twtest::NameOfCase());

TEST(KeymapLinesLong, MegabyteTextAndHundredBadLettersAreBounded)
{
    Keymap map;
    int errorCount = 0, lineNumber = 0;
    VString errorText;
    std::string text(1 << 20, 'x');
    map.ParseLine(VString(("N VK_F1 \"" + text + "\"").c_str()), errorCount, lineNumber, errorText);
    EXPECT_EQ(map.GetArgument(0x70).GetLength(), int(text.size()));
    // Each unknown letter is its own error; the line is stored all the same
    // and the next line is not read.
    map.ParseLine(VString((std::string(100, 'Q') + " VK_F2 VT_PF2").c_str()), errorCount, lineNumber, errorText);
    EXPECT_EQ(errorCount, 100);
    EXPECT_EQ(map.GetFunction(0x71), MenuCommandFromName("VT_PF2"));
    // The 100 errors counted so far make this call refuse its line before it touches the line
    // number, which stays at 2.
    EXPECT_FALSE(map.ParseLine(VString("N VK_F3 VT_PF3"), errorCount, lineNumber, errorText));
    EXPECT_EQ(lineNumber, 2);
}

// The letters come out in a fixed order and N stands for no modifier. The key name is padded to 20
// characters between two tabs, so VK_UP gets 15 blanks.
TEST(KeymapLineFormat, WritesLettersPaddedNameAndAction)
{
    EXPECT_STREQ(Keymap::FormatLine(kKeyExtended | kKeyShift | kKeyAlt | 0x26, MenuCommandFromName("VT_PF1"), "", "")
                     .GetString(),
                 "ASE\tVK_UP               \tVT_PF1");
    EXPECT_STREQ(Keymap::FormatLine(0x70, kKeyFunctionSend, "\\e[11~", "").GetString(),
                 "N\tVK_F1               \t\"\\e[11~\"");
    // RUN writes its second group even when it is empty; LAUNCH has just one.
    EXPECT_STREQ(Keymap::FormatLine(0x70, kKeyFunctionRun, "/s/a.py", "").GetString(),
                 "N\tVK_F1               \tRUN(\"/s/a.py\")(\"\")");
    EXPECT_STREQ(Keymap::FormatLine(0x70, kKeyFunctionLaunch, "top", "").GetString(),
                 "N\tVK_F1               \tLAUNCH(\"top\")");
    EXPECT_STREQ(Keymap::FormatLine(0x1000056, 300, "", "").GetString(), "N\tVK_HYPER_L          \t");
    // NONE yields no key columns at all, and Save turns this empty result into a blank line.
    EXPECT_STREQ(Keymap::FormatLine(0x70, kKeyFunctionNone, "", "").GetString(), "");
    // Meta has no letter: the key is written as a number.
    EXPECT_STREQ(Keymap::FormatLine(kKeyMeta | 0x70, kKeyFunctionDisabled, "", "").GetString(),
                 "N\t0x40000070          \tDISABLED");
    // The top bit has no letter either and stays in the number, while Ctrl is taken out and
    // written as C.
    EXPECT_STREQ(Keymap::FormatLine(0x80000041u | kKeyCtrl, kKeyFunctionDisabled, "", "").GetString(),
                 "C\t0x80000041          \tDISABLED");
}

TEST(KeymapLineFormat, KeysWhoseNameHoldsABlankReadBack)
{
    // A blank ends the key field when a line is read, so a name containing one would be cut short.
    // These keys need a written form that reads back as the same code.
    for (uint32_t code : {0x1100000u, 0x10000A2u, 0x10000ABu}) {
        VString line = Keymap::FormatLine(kKeyCtrl | code, kKeyFunctionDisabled, "", "");
        Keymap map;
        int errorCount = 0, lineNumber = 0;
        VString errorText;
        map.ParseLine(line, errorCount, lineNumber, errorText);
        EXPECT_EQ(errorCount, 0) << line.GetString() << ": " << errorText.GetString();
        EXPECT_EQ(map.GetFunction(kKeyCtrl | code), kKeyFunctionDisabled) << line.GetString();
    }
}

// googletest builds a new fixture object for each test, so folder_ is not shared between them. Put
// returns the path of the file it wrote; Path just composes one, also for files that do not exist
// yet.
class KeymapFiles : public ::testing::Test {
protected:
    std::string Put(const std::string& name, const std::string& text) { return folder_.Write(name, text); }
    std::string Path(const std::string& name) const { return folder_.File(name); }

    twtest::UserConfigFolder folder_{"keymaps"};
};

TEST_F(KeymapFiles, TwoBadLinesWarnAndGiveTheDefaultFallback)
{
    // The blank line and the comment are counted too, which makes the bad lines numbers 3 and 5.
    std::string path = Put("two.key", "N VK_F1 VT_PF1\n\nN VK_BAD VT_PF1\n;note\nAA VK_F2 VT_PF2\n");
    Keymap map;
    VReportMessageParams out;
    ASSERT_TRUE(map.Load(path.c_str(), out));
    EXPECT_EQ(out.GetCode(), kWarningKeymapLineErrors);
    EXPECT_EQ(std::string(out.GetText()),
              "The following lines had errors and were ignored when loading keymap file:\n" + path +
                  "\n\nunknown virtual key 'VK_BAD' on line 3\nunknown modifier 'A' on line 5\n");
    EXPECT_TRUE(map.HasComments());
    EXPECT_EQ(map.GetEntryCount(), 2);
    ASSERT_TRUE(map.HasFallback());
    Keymap defaults;
    BuildDefaultKeymap(defaults);
    EXPECT_TRUE(map.GetFallback()->IsEqual(&defaults));
    // Ctrl+F4 is not in the file, so the answer comes from the fallback.
    EXPECT_EQ(map.GetFunction(kKeyCtrl | 0x73), MenuCommandFromName("MENU_TAB_CLOSE"));
}

TEST_F(KeymapFiles, ThirdErrorStopsTheLoadAndKeepsWhatWasRead)
{
    std::string path = Put("three.key", "N VK_F1 VT_PF1\nN VK_BAD VT_PF1\nN VK_F2\nN VK_F3 VT_PF3\nN VK_F4\n"
                                        "N VK_F5 VT_PF4\n");
    Keymap map;
    // This F12 entry outlives the failed load: with F1 and F3 from the file the map ends up with
    // three entries.
    map.SetEntry(0x7B, kKeyFunctionDisabled, "");
    VReportMessageParams out;
    EXPECT_FALSE(map.Load(path.c_str(), out));
    EXPECT_EQ(out.GetCode(), kErrorKeymapLoad);
    EXPECT_EQ(std::string(out.GetText()), "Unable to load keymap file: " + path +
                                              "\n\nunknown virtual key 'VK_BAD' on line 2\nsyntax error on line 3\n"
                                              "syntax error on line 5\n");
    // Loading adds to the map; nothing after the stop is read.
    EXPECT_EQ(map.GetEntryCount(), 3);
    EXPECT_EQ(map.GetFunction(0x74), 0);
    EXPECT_FALSE(map.HasFallback());
}

TEST_F(KeymapFiles, MissingFileIsLookedForInTheKeymapFolder)
{
    ASSERT_EQ(mkdir(Path("keymaps").c_str(), 0700), 0);
    Put("keymaps/mine.key", "S VK_F1 VT_PF2\n");
    Keymap map;
    VReportMessageParams out;
    ASSERT_TRUE(map.Load("mine.key", out));
    EXPECT_EQ(out.GetCode(), 0u);
    EXPECT_EQ(map.GetFunction(kKeyShift | 0x70), MenuCommandFromName("VT_PF2"));

    Keymap other;
    other.SetEntry(0x70, kKeyFunctionDisabled, "");
    EXPECT_FALSE(other.Load("absent.key", out));
    EXPECT_EQ(out.GetCode(), kErrorKeymapLoad);
    // The message holds the name as it was passed, not a path in the keymap folder.
    EXPECT_STREQ(out.GetText(), "Unable to load keymap file: absent.key\n\nNo such file or directory\n");
    EXPECT_EQ(other.GetEntryCount(), 1);
    EXPECT_FALSE(other.HasFallback());
}

// The bytes are a std::string because UTF-16 text holds NUL bytes, at which a C string would end.
struct EncodingCase {
    const char* name;
    std::string bytes;
};
void PrintTo(const EncodingCase& c, std::ostream* os) { *os << c.name; }

// KeymapFiles is already a Test, so just the parameter interface is added; TestWithParam would
// bring in a second Test base.
class KeymapEncodings : public KeymapFiles, public ::testing::WithParamInterface<EncodingCase> {};

// Puts the mark FF FE first, then each character's byte followed by a zero high byte: 'A' becomes
// 41 00. This holds for ASCII input only.
std::string Utf16LE(const std::string& ascii)
{
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

TEST_P(KeymapEncodings, ReadTheSameEntries)
{
    std::string path = Put("enc.key", GetParam().bytes);
    Keymap map;
    VReportMessageParams out;
    ASSERT_TRUE(map.Load(path.c_str(), out));
    EXPECT_EQ(out.GetCode(), 0u) << out.GetText();
    EXPECT_EQ(map.GetEntryCount(), 2);
    // The semicolon inside the quotes is text and starts no comment, and \e remains two
    // characters.
    EXPECT_STREQ(map.GetArgument(kKeyAlt | 0x70).GetString(), "\\e[1;3P");
    EXPECT_EQ(map.GetFunction(kKeyCtrl | 0x71), MenuCommandFromName("MENU_PASTE"));
}

// Has to stay above kEncodings, since globals of one source file are initialised in order and the
// rows copy this text.
const std::string kTwoLines = "A VK_F1 \"\\e[1;3P\"\r\nC VK_F2 MENU_PASTE\r\n";

const EncodingCase kEncodings[] = {
    {"Utf8", kTwoLines},
    {"Utf8WithMark", "\xEF\xBB\xBF" + kTwoLines},
    {"Utf16LE", Utf16LE(kTwoLines)},
    {"CrOnly", "A VK_F1 \"\\e[1;3P\"\rC VK_F2 MENU_PASTE"},
};

INSTANTIATE_TEST_SUITE_P(Files, KeymapEncodings, ::testing::ValuesIn(kEncodings), twtest::NameOfCase());

TEST_F(KeymapFiles, SaveWritesSortedLinesAndLoadsBackEqual)
{
    Keymap map;
    // Ctrl+F1 is set first and written last, so the order in the file does not follow insertion.
    map.SetEntry(kKeyCtrl | 0x70, kKeyFunctionRun, "/s/a.py", "x y");
    map.SetEntry(0x80000041u, kKeyFunctionSend, "A");
    map.SetEntry(kKeyExtended | 0x26, MenuCommandFromName("VT_CURSOR_UP"), "");
    map.SetEntry(0x71, kKeyFunctionNone, "");
    map.SetEntry(0x70, kKeyFunctionLaunch, "top");
    std::string path = Path("saved.key");
    ASSERT_TRUE(map.Save(path.c_str()));
    EXPECT_EQ(twtest::ReadFileContents(path),
              "N\tVK_F1               \tLAUNCH(\"top\")\n"
              "\n"
              "N\t0x80000041          \t\"A\"\n"
              "E\tVK_UP               \tVT_CURSOR_UP\n"
              "C\tVK_F1               \tRUN(\"/s/a.py\")(\"x y\")\n");
    Keymap loaded;
    VReportMessageParams out;
    ASSERT_TRUE(loaded.Load(path.c_str(), out));
    // Load attached the default key map and IsEqual takes the fallback into account, so the maps
    // would differ without this.
    loaded.SetFallback(nullptr);
    map.SetFunction(0x71, kKeyFunctionNone);   // "NONE" is written as an empty line
    EXPECT_TRUE(loaded.IsEqual(&map));
    EXPECT_FALSE(map.Save(Path("no/such/folder.key").c_str()));
}

TEST(KeymapLookups, OwnEntriesHideTheFallbackWhole)
{
    Keymap map;
    auto fallback = std::make_unique<Keymap>();
    fallback->SetEntry(0x70, kKeyFunctionRun, "fallback.py", "args");
    fallback->SetEntry(0x71, kKeyFunctionSend, "x");
    map.SetFallback(std::move(fallback));
    // A stored NONE is an entry like any other and masks F1 of the fallback, its arguments
    // included.
    map.SetEntry(0x70, kKeyFunctionNone, "");
    EXPECT_EQ(map.GetFunction(0x70), kKeyFunctionNone);
    EXPECT_STREQ(map.GetArgument2(0x70).GetString(), "");
    EXPECT_STREQ(map.GetArgument(0x71).GetString(), "x");
    // SetFunction with NONE removes the own entry, whereas SetEntry with NONE stored one, so the
    // fallback shows through again.
    map.SetFunction(0x70, kKeyFunctionNone);
    EXPECT_EQ(map.GetFunction(0x70), kKeyFunctionRun);
    EXPECT_STREQ(map.GetArgument2(0x70).GetString(), "args");
    // Arguments change only keys with an own entry.
    map.SetArgument(0x72, "ignored");
    EXPECT_EQ(map.GetEntryCount(), 0);
    map.SetFunction(0x72, kKeyFunctionSend);
    map.SetArgument(0x72, "sent");
    map.SetFunction(0x72, kKeyFunctionDisabled);
    EXPECT_STREQ(map.GetArgument(0x72).GetString(), "sent");
    // Neither copying nor assignment takes the fallback along, and IsEqual reports a difference
    // until the original drops its own.
    Keymap copy(map);
    EXPECT_FALSE(copy.HasFallback());
    EXPECT_FALSE(copy.IsEqual(&map));
    copy = map;
    EXPECT_FALSE(copy.IsEqual(&map));
    map.SetFallback(nullptr);
    EXPECT_TRUE(copy.IsEqual(&map));
}

}  // namespace
