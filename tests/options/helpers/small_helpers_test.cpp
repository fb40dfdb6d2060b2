// The small shared pieces: command keys as key sequences, the hostless
// protocols, the sound player and the sample tab bar.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <cstdlib>
#include <string>
#include <vector>

#include "config/keys/accelerator_keys.h"
#include "config/library_loader.h"
#include "sample_loader_support.h"
#include "support/case_names.h"
#include "support/temp_dir.h"
#include "widgets/widget_test_support.h"
#include "options/dialogs/sample_tab_bar.h"
#include "options/helpers/command_shortcuts.h"
#include "options/helpers/hostless_protocols.h"
#include "options/helpers/sound_player.h"

namespace {

// Checks command shortcuts, the names of hostless protocols, sound playing and the clicks of a tab
// bar, each on its own. Shortcuts are tested first against the built-in key table and then against
// a table put in its place, with Texts turning sequences into portable text so that they compare
// as plain strings. The accelerator table and the sound player are global, so a test that replaces
// one keeps what the setter returned and hands it back at the end.
std::vector<std::string> Texts(const QList<QKeySequence>& keys)
{
    std::vector<std::string> texts;
    for (const QKeySequence& key : keys)
        texts.push_back(key.toString(QKeySequence::PortableText).toStdString());
    return texts;
}

struct BuiltinCase {
    const char* name;
    int context;
    uint32_t command;
    const char* keys;
};

// GoogleTest finds this overload by the argument's type and prints the case name in place of the
// raw bytes.
void PrintTo(const BuiltinCase& c, std::ostream* os) { *os << c.name; }

class BuiltinShortcut : public ::testing::TestWithParam<BuiltinCase> {};

TEST_P(BuiltinShortcut, IsTheListedKey)
{
    twtest::App();
    // Comparing with a list of one also proves that the command has no second key.
    EXPECT_EQ(Texts(GetShortcutForCommand(GetParam().command, GetParam().context)),
              std::vector<std::string>{GetParam().keys});
}

// Keys are unique only within a context: Alt+N belongs to command 2 in context 1 and to command 17
// in context 0.
const BuiltinCase kBuiltinCases[] = {
    {"manager_0", 1, 0, "Alt+C"},          {"manager_1", 1, 1, "Alt+Q"},
    {"manager_2", 1, 2, "Alt+N"},          {"manager_3", 1, 3, "Alt+Return"},
    {"manager_4", 1, 4, "Ctrl+Alt+F"},     {"manager_5", 1, 5, "Ctrl+Alt+E"},
    {"manager_6", 1, 6, "Alt+B"},          {"manager_7", 1, 7, "Ctrl+F"},
    {"manager_8", 1, 8, "F3"},             {"manager_9", 1, 9, "F2"},
    {"manager_10", 1, 10, "Alt+A"},        {"manager_11", 1, 11, "Alt+Shift+T"},
    {"manager_12", 1, 12, "Alt+X"},        {"manager_13", 1, 13, "Ctrl+Alt+W"},
    {"main_window_17", 0, 17, "Alt+N"},
};

// The case names become part of the test names, so they must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, BuiltinShortcut, ::testing::ValuesIn(kBuiltinCases), twtest::NameOfCase());

TEST(BuiltinShortcut, ACommandWithoutKeysGivesNone)
{
    // The list starts with a key in it, so finding it empty proves that a failed lookup clears
    // what the caller passed.
    QList<QKeySequence> keys{QKeySequence("F9")};
    EXPECT_FALSE(BuildShortcutForCommand(14, keys, 1));
    EXPECT_TRUE(keys.isEmpty());
    // Command 17 has a key in context 0 and command 0 has one in context 1. Swapping the contexts
    // finds nothing, so both numbers must match.
    EXPECT_TRUE(GetShortcutForCommand(17, 1).isEmpty());
    EXPECT_TRUE(GetShortcutForCommand(0, 0).isEmpty());
}

// Rows of a test table, each command with what it must give.
TEST(BuiltinShortcut, StoredKeysBecomeSequencesInTableOrder)
{
    twtest::App();
    // Each row holds context, command and key. Codes without a printable meaning here are virtual
    // keys: 115 is F4, and 40 is Down, not the character "(". Shift merges into a bracket, so
    // Shift with "[" gives "{", but stays a modifier on F4. The extended flag turns 13 from Return
    // into the keypad's Enter.
    const AcceleratorKeyRow rows[] = {
        {5, 1, kKeyCtrl | 'S'},
        {5, 1, kKeyAlt | kKeyShift | 115},
        {5, 2, kKeyShift | '['},
        {5, 3, kKeyCtrl | kKeyShift | ']'},
        {5, 4, kKeyExtended | 13},
        {5, 5, 13},
        {5, 6, kKeyCtrl | 200},              // no such key: no sequence
        {5, 6, kKeyMeta | '-'},
        {5, 7, 0x80000000u | kKeyAlt | '+'}, // bit 31 is not part of the code
        {5, 8, 40},
    };
    AcceleratorKeyTable table = {rows, sizeof rows / sizeof rows[0]};
    // The former table is returned by value and kept for restoring. The rows are local, so the
    // built-in table has to be back before they go out of scope.
    AcceleratorKeyTable builtin = SetAcceleratorKeyTable(&table);
    EXPECT_EQ(Texts(GetShortcutForCommand(1, 5)), (std::vector<std::string>{"Ctrl+S", "Alt+Shift+F4"}));
    EXPECT_EQ(Texts(GetShortcutForCommand(2, 5)), (std::vector<std::string>{"{"}));
    EXPECT_EQ(Texts(GetShortcutForCommand(3, 5)), (std::vector<std::string>{"Ctrl+}"}));
    EXPECT_EQ(Texts(GetShortcutForCommand(4, 5)), (std::vector<std::string>{"Enter"}));
    EXPECT_EQ(Texts(GetShortcutForCommand(5, 5)), (std::vector<std::string>{"Return"}));
    QList<QKeySequence> keys;
    // Command 6 has one unusable row and one good one. The bad row is skipped without spoiling the
    // result, which is still true with a single sequence.
    EXPECT_TRUE(BuildShortcutForCommand(6, keys, 5));
    EXPECT_EQ(Texts(keys), (std::vector<std::string>{"Meta+-"}));
    EXPECT_EQ(Texts(GetShortcutForCommand(7, 5)), (std::vector<std::string>{"Alt++"}));
    EXPECT_EQ(Texts(GetShortcutForCommand(8, 5)), (std::vector<std::string>{"Down"}));
    SetAcceleratorKeyTable(&builtin);
    // Shows that the built-in table really is back for the tests that follow.
    EXPECT_EQ(Texts(GetShortcutForCommand(0, 1)), (std::vector<std::string>{"Alt+C"}));
}

TEST(HostlessProtocol, OnlyTheThreeExactNames)
{
    for (const char* name : {"TAPI", "Serial", "Local Shell"})
        EXPECT_TRUE(IsHostlessProtocol(name)) << name;
    // The match is exact, case included: "serial" and "Local shell" differ from listed names by
    // one letter and are refused.
    for (const char* name : {"serial", "SSH2", "Telnet", "Local shell", "", "SFTP"})
        EXPECT_FALSE(IsHostlessProtocol(name)) << name;
    EXPECT_FALSE(IsHostlessProtocol(nullptr));
}

// Global because the recording lambda below captures nothing and so cannot reach a local list.
std::vector<std::string> g_played;

TEST(SoundPlayer, PlaysTheExpandedPathAndNothingForAnEmptyOne)
{
    g_played.clear();
    SoundPlayer toolkit = SetSoundPlayer([](const QString& path) { g_played.push_back(path.toStdString()); });
    setenv("TW_SOUND_FOLDER", "/snd", 1);
    PlaySoundFile("");
    PlaySoundFile(nullptr);
    // A name between percent signs is replaced from the environment, giving /snd/done.wav, while
    // the plain path below goes through unchanged.
    PlaySoundFile("%TW_SOUND_FOLDER%/done.wav");
    PlaySoundFile("/plain/error.wav");
    SetSoundPlayer(toolkit);
    // Two entries for four calls: the empty and the null path never reached the player.
    EXPECT_EQ(g_played, (std::vector<std::string>{"/snd/done.wav", "/plain/error.wav"}));
}

TEST(SoundPlayer, ReturnsAtOnceWithoutAnAudioDevice)
{
    twtest::App();
    twtest::TempDir dir("sound");
    // A short silent wave file.
    std::string wav("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x40\x1f\0\0\x80\x3e\0\0\x02\0\x10\0data\0\0\0\0", 44);
    // The explicit length of 44 above matters, since the data contains zero bytes and a plain
    // string literal would end at the first, after five characters.
    dir.Write("silence.wav", wav);
    // Created before the first sound so that it is in place when loading starts.
    twtest::SampleLoaderWatch loads;
    PlaySoundFile(dir.File("silence.wav").c_str());
    PlaySoundFile(dir.File("missing.wav").c_str());
    EXPECT_TRUE(loads.WaitForLoads());
    // The toolkit's sound library came with the first sound.
    EXPECT_TRUE(KeepLoadedLibrary("libQt5Multimedia.so.5"));
}

TEST(SampleTabBar, AReleaseOnATabReportsTheCurrentIndex)
{
    twtest::App();
    SampleTabBar bar;
    bar.addTab("First");
    bar.addTab("Second");
    bar.addTab("Third");
    // Wide enough to leave free space to the right of the three tabs, which the click beside them
    // needs.
    bar.resize(600, 40);
    bar.show();
    QSignalSpy clicked(&bar, &SampleTabBar::clicked);
    // A click is a press and a release. The press makes the tab current, so the index reported on
    // release is already the new one.
    QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, bar.tabRect(2).center());
    ASSERT_EQ(clicked.count(), 1);
    // Taking the entry out empties the spy, so each later count starts from zero.
    EXPECT_EQ(clicked.takeFirst().at(0).toInt(), 2);
    EXPECT_EQ(bar.currentIndex(), 2);
    // Beside the tabs: nothing.
    QPoint beside(bar.tabRect(2).right() + 50, bar.tabRect(2).center().y());
    // Guards the next step: if the point lay on a tab, the missing signal would prove nothing.
    ASSERT_EQ(bar.tabAt(beside), -1);
    QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, beside);
    EXPECT_EQ(clicked.count(), 0);
    QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, bar.tabRect(0).center());
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.takeFirst().at(0).toInt(), 0);
}

}  // namespace
