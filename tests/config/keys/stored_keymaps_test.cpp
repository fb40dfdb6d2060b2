// Key maps and button bars in the configuration: a session's own key map
// with the older binary forms, and the named button bars.
#include "config/keys/button_map.h"
#include "config/keys/profile_keymap.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <string>
#include <vector>

#include "config/model/session_database.h"
#include "model/config_folder.h"
#include "support/case_names.h"

using twtest::ConfigFolder;
using twtest::Holds;

namespace {

// Checks how key maps and button bars survive being stored in the configuration. Small builders
// produce the older binary key map layout byte by byte, and LoadLegacyBinary is run on whole, cut
// and damaged forms of it. The session tests write and read real configuration files, then look at
// both the file text and the reloaded map. The button tests go from single lines through
// FormatButtonLine and ParseButtonLine to whole bars kept by SessionDatabase, where the list of
// buttons and the list of stored lines must stay in step.
typedef std::vector<unsigned char> Bytes;

// The older binary layout: a big-endian count, then per entry a big-endian
// key word and two NUL-ended texts.
void AddWord(Bytes& bytes, uint32_t value)
{
    // The highest byte goes first: 0x670 becomes 00 00 06 70. The counter has to be signed, since
    // the loop ends when it drops below zero.
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back((unsigned char)(value >> shift));
}

void AddText(Bytes& bytes, const std::string& text)
{
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
}

// The count is written as given and not taken from the entries, so a row can claim 1000000 records
// and supply one.
Bytes Legacy(uint32_t count, const std::vector<std::pair<uint32_t, std::pair<std::string, std::string>>>& entries)
{
    Bytes bytes;
    AddWord(bytes, count);
    for (const auto& entry : entries) {
        AddWord(bytes, entry.first);
        AddText(bytes, entry.second.first);
        AddText(bytes, entry.second.second);
    }
    return bytes;
}

const uint32_t kF1 = 0x70;

// The modified field tells whether the map counts as changed right after loading. In the table
// that is so for data that breaks off inside a record or is too short for the count, but not for
// skipped names.
struct LegacyCase {
    const char* name;
    Bytes bytes;
    bool loads;
    int entries;
    bool modified;
};
void PrintTo(const LegacyCase& c, std::ostream* os) { *os << c.name; }

class LegacyKeymaps : public ::testing::TestWithParam<LegacyCase> {};

TEST_P(LegacyKeymaps, LoadOrAreRefusedWithinTheirBytes)
{
    const LegacyCase& c = GetParam();
    ProfileKeymap map;
    // An exact-size copy, so that a read past the end is an ASan report.
    Bytes data(c.bytes);
    // An empty vector may return any pointer from data(), so the row without bytes passes an
    // explicit null with size 0.
    EXPECT_EQ(map.LoadLegacyBinary(nullptr, "Keymap v2", data.empty() ? nullptr : data.data(), uint32_t(data.size())),
              c.loads);
    EXPECT_EQ(map.GetEntryCount(), c.entries);
    EXPECT_EQ(map.IsModified(), c.modified);
}

// The cut must not exceed the size, because the unsigned subtraction would wrap to a huge length.
Bytes Truncated(Bytes bytes, size_t cut)
{
    bytes.resize(bytes.size() - cut);
    return bytes;
}

// The layout takes 33 bytes: 4 for the count, 14 for the first entry (4 + 5 + 5) and 15 for the
// second (4 + 10 + 1). Cutting 5 leaves the second name as MENU_C, and cutting 14 leaves one byte
// of its key word; the first entry stays whole in both.
const Bytes kTwoEntries = Legacy(2, {{0x600 | kF1, {"SEND", "ls\\r"}}, {0x870, {"MENU_COPY", ""}}});

// Where the data stops matters. Running out exactly between two records is accepted as unmodified,
// even with a count that is far too large, while stopping inside a record keeps the entries before
// it and marks the map modified. Three bytes cannot hold the count and are refused, yet no bytes
// at all load as an empty map.
const LegacyCase kLegacy[] = {
    {"CountZero", Legacy(0, {}), true, 0, false},
    {"TwoEntries", kTwoEntries, true, 2, false},
    {"EndsInsideSecondName", Truncated(kTwoEntries, 5), true, 1, true},
    {"EndsInsideSecondKeyWord", Truncated(kTwoEntries, 14), true, 1, true},
    {"EndsBeforeItsNul", Truncated(kTwoEntries, 1), true, 1, true},
    {"CountLargerThanTheEntries", Legacy(1000000, {{kF1, {"VT_PF1", ""}}}), true, 1, false},
    {"UnknownAndNoneNamesSkipped", Legacy(3, {{kF1, {"NOPE", ""}}, {0x71, {"NONE", ""}}, {0x72, {"VT_HELP", ""}}}),
     true, 1, false},
    {"ThreeBytes", Bytes{0, 0, 1}, false, 0, true},
    {"NoData", Bytes{}, true, 0, false},
    {"MarkWithTooFewBytes", Bytes{0, 0, 0, 1, 0, 0, 0, 0x70, 0xEF, 0xBB, 0xBF}, true, 0, true},
};

INSTANTIATE_TEST_SUITE_P(Values, LegacyKeymaps, ::testing::ValuesIn(kLegacy), twtest::NameOfCase());

TEST(LegacyKeymapEntries, OldModifierBitsAndUtf8Names)
{
    // The older modifier bits differ from the current flags and are translated: 0x600 is Ctrl and
    // Shift, 0x900 is Alt and Extended. The second name starts with a UTF-8 mark, which must be
    // dropped before the name is looked up.
    Bytes bytes = Legacy(2, {{0x600 | kF1, {"SEND", "ls\\r"}}, {0x900 | 0x26, {"\xEF\xBB\xBFVT_PF1", "x"}}});
    ProfileKeymap map;
    ASSERT_TRUE(map.LoadLegacyBinary(nullptr, "Keymap", bytes.data(), uint32_t(bytes.size())));
    EXPECT_EQ(map.GetFunction(kKeyCtrl | kKeyShift | kF1), kKeyFunctionSend);
    EXPECT_STREQ(map.GetArgument(kKeyCtrl | kKeyShift | kF1).GetString(), "ls\\r");
    EXPECT_EQ(map.GetFunction(kKeyAlt | kKeyExtended | 0x26), MenuCommandFromName("VT_PF1"));
}

class StoredKeymaps : public ::testing::Test {
protected:
    ConfigFolder folder;
};

TEST_F(StoredKeymaps, SessionKeymapRoundTripsAsLines)
{
    {
        auto key = folder.Session("s");
        ProfileKeymap map;
        map.LoadSessionValue(key.get());
        EXPECT_EQ(map.GetEntryCount(), 0);
        // Quotes, comma and backslash are all in this text because key map lines store them
        // unescaped, unlike button lines.
        map.SetEntry(kKeyAlt | kF1, kKeyFunctionSend, "say \"hi\", \\ now");
        map.SetEntry(kKeyCtrl | 0x1100000, kKeyFunctionRun, "/s/a.py", "a,b");
        // A NONE entry is not written, so the stored value has two lines for three entries set
        // here.
        map.SetEntry(0x71, kKeyFunctionNone, "");
        map.Save(key.get(), false);
    }
    std::string file = folder.Read("Sessions/s.ini");
    EXPECT_TRUE(Holds(file, "Z:\"Keymap v3\"=00000002\n"
                            " C\t0x1100000           \tRUN(\"/s/a.py\")(\"a,b\")\n"
                            " A\tVK_F1               \t\"say \"hi\", \\ now\"\n"))
        << file;
    auto key = folder.Session("s");
    ProfileKeymap map;
    map.LoadSessionValue(key.get());
    EXPECT_FALSE(map.IsModified());
    EXPECT_EQ(map.GetEntryCount(), 2);
    EXPECT_STREQ(map.GetArgument(kKeyAlt | kF1).GetString(), "say \"hi\", \\ now");
    EXPECT_STREQ(map.GetArgument2(kKeyCtrl | 0x1100000).GetString(), "a,b");
    // An edit is a change of the value, and Revert undoes it.
    map.SetFunction(kKeyAlt | kF1, kKeyFunctionDisabled);
    EXPECT_TRUE(map.IsModified());
    EXPECT_TRUE(map.IsChanged());
    // Goes back to the contents as loaded from the session, so the function is SEND again and the
    // map is unmodified.
    map.Revert();
    EXPECT_EQ(map.GetFunction(kKeyAlt | kF1), kKeyFunctionSend);
    EXPECT_FALSE(map.IsModified());
}

TEST_F(StoredKeymaps, OlderBinaryValuesAreReadUnderTheNewName)
{
    Bytes v2 = Legacy(1, {{0x400 | kF1, {"VT_PF2", ""}}});
    Bytes v1 = Legacy(1, {{0x800 | kF1, {"VT_PF3", ""}}});
    // Both older names are present with different contents, so the result shows which one wins:
    // "Keymap v2" is preferred to "Keymap".
    folder.Put("Sessions/v2.ini", twtest::Binary("Keymap v2", v2.data(), v2.size()) +
                                      twtest::Binary("Keymap", v1.data(), v1.size()));
    folder.Put("Sessions/v1.ini", twtest::Binary("Keymap", v1.data(), v1.size()));
    // One byte more than the buffer size makes the value too large to read, and loading moves on
    // to "Keymap".
    Bytes huge(kLegacyKeymapBufferSize + 1, 0);
    folder.Put("Sessions/huge.ini", twtest::Binary("Keymap v2", huge.data(), huge.size()) +
                                        twtest::Binary("Keymap", v1.data(), v1.size()));
    struct Row {
        const char* session;
        uint32_t key;
        const char* function;
    };
    for (const Row& row : {Row{"v2", kKeyShift | kF1, "VT_PF2"}, Row{"v1", kKeyAlt | kF1, "VT_PF3"},
                           Row{"huge", kKeyAlt | kF1, "VT_PF3"}}) {
        auto key = folder.Session(row.session);
        ProfileKeymap map;
        map.LoadSessionValue(key.get());
        EXPECT_EQ(map.GetEntryCount(), 1) << row.session;
        EXPECT_EQ(map.GetFunction(row.key), MenuCommandFromName(row.function)) << row.session;
        EXPECT_STREQ(map.GetName().GetString(), "Keymap v3");
        // Reading an older form does not count as a change by itself.
        EXPECT_FALSE(map.IsModified()) << row.session;
        // A change is written in the new form only.
        map.SetEntry(0x7B, kKeyFunctionDisabled, "");
        map.Save(key.get(), false);
    }
    std::string file = folder.Read("Sessions/v2.ini");
    EXPECT_TRUE(Holds(file, "Z:\"Keymap v3\"=00000002\n")) << file;
    // Saving leaves the older binary value in place beside the new one.
    EXPECT_TRUE(Holds(file, "B:\"Keymap v2\"=")) << file;
}

TEST_F(StoredKeymaps, NeverSavedValueIsModifiedAndRevertKeepsIt)
{
    ProfileKeymap map;
    map.SetEntry(kF1, kKeyFunctionDisabled, "");
    EXPECT_TRUE(map.IsModified());
    // Nothing was ever loaded or committed, so there is no earlier state to return to and the
    // entry stays. Commit then makes the current contents the state to compare with.
    map.Revert();
    EXPECT_EQ(map.GetEntryCount(), 1);
    map.Commit();
    EXPECT_FALSE(map.IsModified());
    ProfileKeymap copy(map);
    EXPECT_FALSE(copy.IsModified());
    EXPECT_TRUE(copy.IsEqual(&map));
}

// ------------------------------------------------------------ button bars

ProfileUserButtonMap::Item Button(int32_t function, const char* text, const char* label)
{
    // Fields not set here keep their defaults, which FormatButtonLine writes as two empty texts, 0
    // for the tooltip and 1 for the colour.
    ProfileUserButtonMap::Item item;
    item.function = function;
    item.text1 = text;
    item.text2 = label;
    return item;
}

// Releases the map when the scope ends, also when a failed ASSERT leaves the test early. A loaded
// pointer belongs in exactly one Bar, since a second would release it again.
struct Bar {
    explicit Bar(ProfileUserButtonMap* bar) : map(bar) {}
    ~Bar() { map->Release(); }
    ProfileUserButtonMap* map;
};

TEST(ButtonLines, FormatEscapesAndParseReadsBack)
{
    EXPECT_STREQ(FormatButtonLine(Button(kKeyFunctionSend, "ls\r\n", "List")).GetString(),
                 "SEND,ls\\r\\n,List,,,0,1,");
    ProfileUserButtonMap::Item item = Button(kKeyFunctionRun, "/s/a,b.py", "a\\b,c\\");
    item.text3 = "kept";
    item.text4 = "x,y\\";
    item.tooltipDisabled = 1;
    item.colour = 10;
    VString line = FormatButtonLine(item);
    // A comma inside a field becomes \, and a backslash becomes \\, so a plain comma can only end
    // a field. The closing comma after the colour is part of the format.
    EXPECT_STREQ(line.GetString(), "RUN,/s/a\\,b.py,a\\\\b\\,c\\\\,kept,x\\,y\\\\,1,10,");
    ProfileUserButtonMap::Item read;
    ASSERT_TRUE(ParseButtonLine(line, read));
    EXPECT_EQ(read.function, kKeyFunctionRun);
    EXPECT_STREQ(read.text1.GetString(), "/s/a,b.py");
    EXPECT_STREQ(read.text2.GetString(), "a\\b,c\\");
    EXPECT_STREQ(read.text3.GetString(), "kept");
    EXPECT_STREQ(read.text4.GetString(), "x,y\\");
    EXPECT_EQ(read.tooltipDisabled, 1);
    EXPECT_EQ(read.colour, 10);
}

struct ButtonLineCase {
    const char* name;
    const char* line;
    bool parses;
    int32_t function;
    const char* text0;
    const char* text1;
    int32_t colour;
    int32_t tooltip;
};
void PrintTo(const ButtonLineCase& c, std::ostream* os) { *os << c.name; }

class ButtonLineFields : public ::testing::TestWithParam<ButtonLineCase> {};

TEST_P(ButtonLineFields, ReadAsStored)
{
    const ButtonLineCase& c = GetParam();
    // A new item lets the refused row show that a failed parse leaves the defaults untouched:
    // function 0, empty texts and colour 1.
    ProfileUserButtonMap::Item item;
    EXPECT_EQ(ParseButtonLine(VString(c.line), item), c.parses);
    EXPECT_EQ(item.function, c.function);
    EXPECT_STREQ(item.text0.GetString(), c.text0);
    EXPECT_STREQ(item.text1.GetString(), c.text1);
    EXPECT_EQ(item.colour, c.colour);
    EXPECT_EQ(item.tooltipDisabled, c.tooltip);
}

// At least four commas are needed, so "SEND,ls,List," is refused. Colours such as 11, -3 or q fall
// back to 1, while an unknown function still parses and gives -1. For ls\r\n, text1 gets the real
// line end and text0 just ls. In the last row the first backslash escapes the second, so the comma
// after them ends the field.
const ButtonLineCase kButtonLines[] = {
    {"ThreeFields", "SEND,ls,List,", false, 0, "", "", 1, 0},
    {"FourFields", "  SEND,ls\\r\\n,List,,  ", true, kKeyFunctionSend, "ls", "ls\r\n", 1, 0},
    {"ColourEleven", "SEND,x,L,,,0,11,", true, kKeyFunctionSend, "x", "x", 1, 0},
    {"ColourNegative", "SEND,x,L,,,0,-3,", true, kKeyFunctionSend, "x", "x", 1, 0},
    {"ColourNoNumber", "SEND,x,L,,,z,q,", true, kKeyFunctionSend, "x", "x", 1, 0},
    {"UnknownFunction", "NOPE,x,L,,", true, -1, "x", "x", 1, 0},
    {"NoneFunction", "NONE,x,L,,", true, 0, "x", "x", 1, 0},
    {"TextAfterLastCommaDropped", "SEND,x,L,,,1,5,tail", true, kKeyFunctionSend, "x", "x", 5, 1},
    {"EscapedBackslashThenComma", "SEND,a\\\\,L,,", true, kKeyFunctionSend, "a\\", "a\\", 1, 0},
};

INSTANTIATE_TEST_SUITE_P(Lines, ButtonLineFields, ::testing::ValuesIn(kButtonLines), twtest::NameOfCase());

class ButtonBars : public ::testing::Test {
protected:
    // The application name is global to the process, so a test that changes it would affect later
    // ones without this.
    ~ButtonBars() override { QCoreApplication::setApplicationName(savedName_); }

    ConfigFolder folder;
    QString savedName_ = QCoreApplication::applicationName();
};

TEST_F(ButtonBars, TwoBarsRoundTripAndAreListed)
{
    {
        SessionDatabase database(folder.Open());
        // "Default" is listed although nothing has been saved, and it is still listed after its
        // deletion below.
        EXPECT_EQ(database.ListButtonBars(), twtest::Strings({"Default"}));
        ProfileUserButtonMap* loaded = nullptr;
        database.LoadButtonBar("Work", loaded);
        Bar work(loaded);
        EXPECT_EQ(work.map->GetButtonCount(), 0);
        // An index past the end appends: 5 lands at position 0 of the empty bar and 1 follows it.
        // The later call with 0 replaces the SEND button, so the saved bar holds LAUNCH and
        // MENU_COPY.
        EXPECT_TRUE(work.map->SetButton(5, Button(kKeyFunctionSend, "ls\r\n", "List")));
        EXPECT_TRUE(work.map->SetButton(1, Button(MenuCommandFromName("MENU_COPY"), "", "a,b\\")));
        EXPECT_TRUE(work.map->SetButton(0, Button(kKeyFunctionLaunch, "top", "Top")));
        EXPECT_TRUE(database.SaveButtonBar(*work.map));
        ProfileUserButtonMap* other = nullptr;
        database.LoadButtonBar("Default", other);
        Bar defaults(other);
        defaults.map->SetButton(0, Button(kKeyFunctionDisabled, "", "Off"));
        EXPECT_TRUE(database.SaveButtonBar(*defaults.map));
    }
    std::string file = folder.Read("ButtonBarV4.ini");
    EXPECT_TRUE(Holds(file, "Z:\"Work\"=00000002\n LAUNCH,top,Top,,,0,1,\n MENU_COPY,,a\\,b\\\\,,,0,1,\n")) << file;
    SessionDatabase database(folder.Open());
    VStringArray names = database.ListButtonBars();
    EXPECT_EQ(names.GetCount(), 2u);
    EXPECT_GE(names.Find("Work"), 0);
    EXPECT_GE(names.Find("Default"), 0);
    ProfileUserButtonMap* loaded = nullptr;
    database.LoadButtonBar("Work", loaded);
    Bar work(loaded);
    ASSERT_EQ(work.map->GetButtonCount(), 2);
    EXPECT_STREQ(work.map->GetButton(1).text2.GetString(), "a,b\\");
    EXPECT_EQ(work.map->GetButton(0).function, kKeyFunctionLaunch);
    EXPECT_FALSE(work.map->IsModified());
    EXPECT_THROW(work.map->GetButton(2), VArray<ProfileUserButtonMap::Item>::OutOfRange);
    // An index past the end is ignored here, whereas GetButton throws for one.
    work.map->RemoveButton(7);
    work.map->RemoveButton(0);
    ASSERT_EQ(work.map->GetButtonCount(), 1);
    EXPECT_EQ(work.map->GetCount(), 1u);
    EXPECT_TRUE(work.map->IsModified());

    EXPECT_TRUE(database.DeleteButtonBar("Default"));
    EXPECT_FALSE(database.DeleteButtonBar("Nope"));
    names = database.ListButtonBars();
    EXPECT_EQ(names, twtest::Strings({"Default", "Work"}));
}

TEST_F(ButtonBars, LinesWithoutAFunctionAreDroppedKeepingRecordsPaired)
{
    // The first line has too few commas and the second names NONE, so both are dropped and the
    // last two become buttons 0 and 1. Had their lines stayed in the list, GetAt(1) would return
    // the text of another button.
    folder.Put("ButtonBarV4.ini", "Z:\"Bar\"=00000004\n SEND,a,A,\n NONE,b,B,,\n SEND,c,C,,,0,11,\n SEND,d,D,,\n");
    SessionDatabase database(folder.Open());
    ProfileUserButtonMap* loaded = nullptr;
    database.LoadButtonBar("Bar", loaded);
    Bar bar(loaded);
    ASSERT_EQ(bar.map->GetButtonCount(), 2);
    ASSERT_EQ(bar.map->GetCount(), 2u);
    EXPECT_STREQ(bar.map->GetButton(0).text2.GetString(), "C");
    EXPECT_EQ(bar.map->GetButton(0).colour, 1);
    // A line that was read keeps its stored text and is not rewritten in the full form until its
    // button is set.
    EXPECT_STREQ(bar.map->GetAt(1).GetString(), "SEND,d,D,,");
    // Replacing a record replaces its own line.
    bar.map->SetButton(1, Button(kKeyFunctionSend, "e", "E"));
    EXPECT_STREQ(bar.map->GetAt(1).GetString(), "SEND,e,E,,,0,1,");
    EXPECT_TRUE(bar.map->IsModified());
}

TEST_F(ButtonBars, TheFileClientNeverStoresThem)
{
    QCoreApplication::setApplicationName("portage");
    {
        SessionDatabase database(folder.Open());
        ProfileUserButtonMap* loaded = nullptr;
        database.LoadButtonBar("Bar", loaded);
        Bar bar(loaded);
        bar.map->SetButton(0, Button(kKeyFunctionSend, "x", "X"));
        // Saving reports success under this application name even though the bar never reaches the
        // file.
        EXPECT_TRUE(database.SaveButtonBar(*bar.map));
    }
    EXPECT_FALSE(Holds(folder.Read("ButtonBarV4.ini"), "Bar"));
}

}  // namespace
