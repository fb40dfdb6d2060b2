/*
 * Sends key presses through a shown window and checks the VKeyInfoQt built from each event:
 * virtual key, extended flag, character and modifier mask. KeyTarget keeps the latest description
 * in `last`, which the tests read straight after QTest::keyPress returns. The cases of the table
 * share one window, made before the first and deleted after the last, so each clears `last` before
 * it presses its key.
 */
#include "widgets/keys/key_info.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <memory>

#include "support/case_names.h"
#include "key_window.h"
#include "widget_test_support.h"

namespace {

// Describes every key press it receives.
class KeyTarget : public QWidget {
public:
    // A plain QWidget takes no focus by default, and key presses sent to a window go to its focus
    // widget.
    KeyTarget() { setFocusPolicy(Qt::StrongFocus); }
    std::unique_ptr<VKeyInfoQt> last;

protected:
    // The description is built inside the handler, because the event does not outlive the
    // delivery.
    void keyPressEvent(QKeyEvent* event) override { last = std::make_unique<VKeyInfoQt>(event); }
};

struct KeyCase {
    std::string name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    uint32_t virtualKey;
    bool extended;
    uint16_t character;   // 0xFFFF: not checked
    uint32_t mask;
};

// Lets GoogleTest print the case name in a failure; otherwise it would dump the bytes of the
// struct.
void PrintTo(const KeyCase& c, std::ostream* out)
{
    *out << c.name;
}

class KeysThroughTheWindow : public ::testing::TestWithParam<KeyCase> {
protected:
    static void SetUpTestSuite()
    {
        twtest::App();
        target = new KeyTarget;
        ASSERT_TRUE(twtest::ShowForKeys(target));
    }
    static void TearDownTestSuite() { delete target; }
    static KeyTarget* target;
};

KeyTarget* KeysThroughTheWindow::target = nullptr;

TEST_P(KeysThroughTheWindow, GiveTheVirtualKeyTextAndFlags)
{
    const KeyCase& c = GetParam();
    // Without this, a press that never arrived would be judged by the description of the case
    // before it.
    target->last.reset();
    // Goes to the QWindow and not to the widget, so the event passes through Qt's own dispatch and
    // focus handling.
    QTest::keyPress(target->windowHandle(), c.key, c.modifiers);
    ASSERT_TRUE(target->last);
    const VKeyInfoQt& info = *target->last;
    EXPECT_TRUE(info.IsValid());
    EXPECT_EQ(info.GetVirtualKey(), c.virtualKey);
    EXPECT_EQ(info.IsExtendedKey(), c.extended);
    if (c.character != 0xFFFF) {
        EXPECT_EQ(info.GetCharacter(), c.character);
    }
    EXPECT_EQ(info.GetModifierMask(), c.mask);
    QTest::keyRelease(target->windowHandle(), c.key, c.modifiers);
}

const Qt::KeyboardModifiers kNone = Qt::NoModifier;

// The mask adds Ctrl 1, Shift 2, Alt 4 and Meta 16, so Ctrl+Alt is 5. Ctrl with a key keeps the
// low five bits of its code: A is 0x41 and gives 0x01, [ is 0x5B and gives 0x1B. Punctuation
// carries its character code with the top bit set, so ; (0x3B) becomes 0x8000003B. Home has one
// virtual key but is extended only off the keypad, while keypad divide, Enter and NumLock are
// extended.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeysThroughTheWindow,
    ::testing::Values(
        KeyCase{"keypad_5", Qt::Key_5, Qt::KeypadModifier, 0x65, false, '5', 0},
        KeyCase{"keypad_divide_extended", Qt::Key_Slash, Qt::KeypadModifier, 0x6F, true, '/', 0},
        KeyCase{"keypad_enter_extended", Qt::Key_Enter, Qt::KeypadModifier, 0x0D, true, 0xFFFF, 0},
        KeyCase{"keypad_home_not_extended", Qt::Key_Home, Qt::KeypadModifier, 0x24, false, 0xFFFF, 0},
        KeyCase{"keypad_numlock_extended", Qt::Key_NumLock, Qt::KeypadModifier, 0x90, true, 0xFFFF, 0},
        KeyCase{"home_extended", Qt::Key_Home, kNone, 0x24, true, 0, 0},
        KeyCase{"delete_extended", Qt::Key_Delete, kNone, 0x2E, true, 0xFFFF, 0},
        KeyCase{"page_down_extended", Qt::Key_PageDown, kNone, 0x22, true, 0, 0},
        KeyCase{"f1", Qt::Key_F1, kNone, 0x70, false, 0, 0},
        KeyCase{"f24", Qt::Key_F24, kNone, 0x87, false, 0, 0},
        KeyCase{"escape", Qt::Key_Escape, kNone, 0x1B, false, 0xFFFF, 0},
        KeyCase{"backtab_is_tab", Qt::Key_Backtab, Qt::ShiftModifier, 0x09, false, 0xFFFF, 2},
        KeyCase{"shift_a", Qt::Key_A, Qt::ShiftModifier, 0x41, false, 0xFFFF, 2},
        KeyCase{"digit_7", Qt::Key_7, kNone, 0x37, false, '7', 0},
        KeyCase{"semicolon_marked", Qt::Key_Semicolon, kNone, 0x8000003B, false, ';', 0},
        KeyCase{"media_key_passes_through", Qt::Key_MediaPlay, kNone, (uint32_t)Qt::Key_MediaPlay, false, 0, 0},
        KeyCase{"ctrl_a_control_character", Qt::Key_A, Qt::ControlModifier, 0x41, false, 0x01, 1},
        KeyCase{"ctrl_bracket_escape", Qt::Key_BracketLeft, Qt::ControlModifier, 0x8000005B, false, 0x1B, 1},
        KeyCase{"ctrl_alt_mask", Qt::Key_B, Qt::ControlModifier | Qt::AltModifier, 0x42, false, 0x02, 5},
        KeyCase{"meta_mask", Qt::Key_C, Qt::MetaModifier, 0x43, false, 0xFFFF, 16}),
    twtest::NameOfCase());

TEST(KeyInfo, ModifierKeysAndFlags)
{
    twtest::App();
    KeyTarget target;
    target.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&target));
    QTest::keyPress(target.windowHandle(), Qt::Key_Control, Qt::ControlModifier);
    ASSERT_TRUE(target.last);
    EXPECT_TRUE(target.last->IsModifierKey());
    EXPECT_EQ(target.last->GetVirtualKey(), 0x11u);
    EXPECT_TRUE(target.last->IsCtrl());
    target.last->SetAlt(true);
    target.last->SetShift(true);
    // Ctrl is still set from the key press, so adding Shift and Alt gives 1 + 2 + 4 = 7.
    EXPECT_EQ(target.last->GetModifierMask(), 7u);
    target.last->ClearModifiers();
    EXPECT_EQ(target.last->GetModifierMask(), 0u);
    QTest::keyRelease(target.windowHandle(), Qt::Key_Control, Qt::NoModifier);

    QTest::keyPress(target.windowHandle(), Qt::Key_Q, Qt::NoModifier);
    EXPECT_TRUE(target.last->IsLetter());
    EXPECT_FALSE(target.last->IsDigit());
    EXPECT_FALSE(target.last->IsModifierKey());
    EXPECT_TRUE(target.last->HasText());
    QTest::keyRelease(target.windowHandle(), Qt::Key_Q, Qt::NoModifier);
}

}  // namespace
