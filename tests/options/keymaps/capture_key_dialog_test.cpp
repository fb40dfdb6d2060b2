// The "Map Key" window with real key presses: what it captures, what it
// waits on, and Cancel through its runner.
#include "options/keymaps/capture_key_dialog.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include <string>

#include "config/keys/key_names.h"
#include "support/case_names.h"
#include "widgets/widget_test_support.h"
#include "options/dialogs/dialog_runners.h"

namespace {

// A key press and the two values expected from it. The code and the modifier bits are kept apart:
// keypad Enter has the same code 0x0D as Return and differs only by kKeyExtended in modifierBits.
struct CaptureCase {
    std::string name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    uint32_t virtualKey;
    uint32_t modifierBits;
};
void PrintTo(const CaptureCase& c, std::ostream* os) { *os << c.name; }

class CaptureKey : public ::testing::TestWithParam<CaptureCase> {};

// The press itself ends the dialog with Accepted, with no OK button. That has to hold for Escape
// and Tab too, which a QDialog would normally use to reject and to move the focus.
TEST_P(CaptureKey, TakesThePressWithItsModifiers)
{
    // Qt needs its application object before the first widget is built.
    twtest::App();
    const CaptureCase& c = GetParam();
    CaptureKeyDialog dialog(nullptr);
    dialog.show();
    QTest::keyClick(&dialog, c.key, c.modifiers);
    EXPECT_EQ(dialog.GetKey(), c.virtualKey) << std::hex << dialog.GetKey();
    EXPECT_EQ(dialog.GetModifiers(), c.modifierBits) << std::hex << dialog.GetModifiers();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Presses, CaptureKey,
    ::testing::Values(CaptureCase{"shift_f5", Qt::Key_F5, Qt::ShiftModifier, 0x74, kKeyShift},
                      CaptureCase{"escape", Qt::Key_Escape, Qt::NoModifier, 0x1B, 0},
                      CaptureCase{"tab", Qt::Key_Tab, Qt::NoModifier, 0x09, 0},
                      CaptureCase{"return", Qt::Key_Return, Qt::NoModifier, 0x0D, 0},
                      CaptureCase{"ctrl_alt_a", Qt::Key_A, Qt::ControlModifier | Qt::AltModifier, 0x41,
                                  kKeyCtrl | kKeyAlt},
                      CaptureCase{"keypad_enter", Qt::Key_Enter, Qt::KeypadModifier, 0x0D, kKeyExtended},
                      CaptureCase{"meta_f1", Qt::Key_F1, Qt::MetaModifier, 0x70, kKeyMeta}),
    twtest::NameOfCase());

TEST(CaptureKeyWindow, ModifierAloneWaitsAndCancelKeepsNoFocus)
{
    twtest::App();
    CaptureKeyDialog dialog(nullptr);
    dialog.show();
    // The keys are pressed and not released, so a modifier on its own must neither close the
    // window nor be taken as the captured key.
    for (Qt::Key modifier : {Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt, Qt::Key_Meta})
        QTest::keyPress(&dialog, modifier);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.GetKey(), 0u);
    EXPECT_EQ(dialog.GetModifiers(), 0u);
    auto* cancel = dialog.findChild<QPushButton*>("pbtnCancel");
    ASSERT_NE(cancel, nullptr);
    // A button with the focus could take a key such as Space for itself, and the window would
    // never see it.
    EXPECT_EQ(cancel->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Map Key");
}

TEST(CaptureKeyWindow, RunnerAnswersFalseOnCancelWithTheModifiersSeen)
{
    twtest::App();
    // Both start at 1, so the zeros after Cancel show that the runner writes its outputs even when
    // it returns false.
    uint32_t key = 1, modifiers = 1;
    {
        // A press of Ctrl alone, then the Cancel button: the outputs are
        // overwritten with what the window holds.
        twtest::ModalWatch watch([](QDialog* dialog) {
            QTest::keyPress(dialog, Qt::Key_Control, Qt::ControlModifier);
            dialog->findChild<QPushButton*>("pbtnCancel")->click();
        });
        EXPECT_FALSE(RunCaptureKeyDialog(key, modifiers, nullptr));
    }
    EXPECT_EQ(key, 0u);
    EXPECT_EQ(modifiers, 0u);

    // The first watch ended with its block, so only this handler answers the second dialog.
    twtest::ModalWatch press([](QDialog* dialog) { QTest::keyClick(dialog, Qt::Key_F5, Qt::ShiftModifier); });
    EXPECT_TRUE(RunCaptureKeyDialog(key, modifiers, nullptr));
    EXPECT_EQ(key, 0x74u);
    EXPECT_EQ(modifiers, kKeyShift);
}

}  // namespace
