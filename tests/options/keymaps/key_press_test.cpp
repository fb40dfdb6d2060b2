// Real key presses through a window, turned into key-map codes and looked
// up in a built-in map.
#include "options/keymaps/key_press.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <memory>
#include <string>

#include "config/keys/builtin_keymaps.h"
#include "support/case_names.h"
#include "widgets/key_window.h"
#include "widgets/keys/key_info.h"
#include "widgets/widget_test_support.h"

namespace {

// Keeps the key-map code of every press it receives.
class KeyTarget : public QWidget {
public:
    // A plain QWidget has no focus policy and can't take the focus by key or click, and key events
    // go to the widget that has it.
    KeyTarget() { setFocusPolicy(Qt::StrongFocus); }
    uint32_t last = 0;

protected:
    // Turns the Qt event into a code through the same two steps a lookup needs: VKeyInfoQt reads
    // the event, and KeymapKeyFromKeyInfo makes one number of it.
    void keyPressEvent(QKeyEvent* event) override { last = KeymapKeyFromKeyInfo(VKeyInfoQt(event)); }
};

// A press, the code it should give and the entry that code should find. The code holds the key and
// its modifiers in one number, so Shift with F5 is kKeyShift | 0x74.
struct PressCase {
    std::string name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    uint32_t code;
    const char* function;   // in the Xterm map
    const char* argument;
};
void PrintTo(const PressCase& c, std::ostream* os) { *os << c.name; }

// The window and the map are built once and shared by all the cases, which is why each case has to
// clear the last code first.
class KeyPresses : public ::testing::TestWithParam<PressCase> {
protected:
    static void SetUpTestSuite()
    {
        twtest::App();
        target = new KeyTarget;
        ASSERT_TRUE(twtest::ShowForKeys(target));
        xterm = new Keymap;
        BuildXtermKeymap(*xterm, true);
    }
    static void TearDownTestSuite()
    {
        delete target;
        delete xterm;
    }
    static KeyTarget* target;
    static Keymap* xterm;
};

KeyTarget* KeyPresses::target = nullptr;
Keymap* KeyPresses::xterm = nullptr;

TEST_P(KeyPresses, FindTheirEntryInTheXtermMap)
{
    const PressCase& c = GetParam();
    // Zero means that no press has arrived, so a lost event can't pass with the code of the case
    // before.
    target->last = 0;
    // Sent to the native window and not to the widget, so Qt itself has to find the focused
    // widget. The release follows so that no key stays down for the next case.
    QTest::keyPress(target->windowHandle(), c.key, c.modifiers);
    QTest::keyRelease(target->windowHandle(), c.key, c.modifiers);
    EXPECT_EQ(target->last, c.code) << std::hex << target->last;
    EXPECT_EQ(xterm->GetFunction(target->last), MenuCommandFromName(c.function));
    EXPECT_STREQ(xterm->GetArgument(target->last).GetString(), c.argument);
}

const Qt::KeyboardModifiers kNone = Qt::NoModifier;
const Qt::KeyboardModifiers kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;

// The keypad changes the key code: keypad 8 gives 0x68, whereas the 1 of the main row gives 0x31.
// Home keeps its code and gets the kKeyExtended bit.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyPresses,
    ::testing::Values(
        PressCase{"shift_f5", Qt::Key_F5, Qt::ShiftModifier, kKeyShift | 0x74, "SEND", "\\e[15;2~"},
        PressCase{"ctrl_f4_through_the_fallback", Qt::Key_F4, Qt::ControlModifier, kKeyCtrl | 0x73, "MENU_TAB_CLOSE",
                  ""},
        PressCase{"home_is_extended", Qt::Key_Home, kNone, kKeyExtended | 0x24, "SEND", "\\e[1~"},
        PressCase{"ctrl_shift_up", Qt::Key_Up, kCtrlShift, kKeyCtrl | kKeyShift | kKeyExtended | 0x26, "SEND",
                  "\\e[1;6A"},
        PressCase{"keypad_8", Qt::Key_8, Qt::KeypadModifier, 0x68, "VT_KEYPAD_8", ""},
        PressCase{"alt_1_tab", Qt::Key_1, Qt::AltModifier, kKeyAlt | 0x31, "MENU_TAB_1", ""},
        PressCase{"meta_f1_unmapped", Qt::Key_F1, Qt::MetaModifier, kKeyMeta | 0x70, "NONE", ""},
        PressCase{"semicolon_character_key", Qt::Key_Semicolon, kNone, 0x8000003B, "NONE", ""}),
    twtest::NameOfCase());

}  // namespace
