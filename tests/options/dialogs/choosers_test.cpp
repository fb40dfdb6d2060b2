// The colour and font choosers through the toolkit's dialogs.
#include "options/dialogs/choosers.h"

#include <gtest/gtest.h>

#include <QColorDialog>
#include <QFontDialog>
#include <QFontInfo>
#include <QMessageBox>
#include <QTest>
#include <QWidget>

#include <string>
#include <vector>

#include "screenshot_support.h"
#include "widgets/widget_test_support.h"

namespace {

// Checks the colour and font choosers by answering their modal dialogs from a ModalWatch callback,
// which runs while the chooser call is still blocked. The callback inspects the dialog, changes it
// and accepts or rejects it; after the call returns, the test compares the results handed back to
// the caller. Colours are held as 0x00BBGGRR, so red is the lowest byte. The custom colours inside
// the toolkit are shared by the whole process, and the font test replaces a global width probe for
// its duration.
const uint32_t kWhite = 0x00FFFFFF;
const uint32_t kRed = 0x000000FF;
const uint32_t kBlue = 0x00FF0000;
const uint32_t kGreen = 0x0000FF00;

void StartingColors(uint32_t colors[kCustomColorCount])
{
    // Leaves a white slot between red and blue, so that closing the gap can be seen in the result.
    for (int i = 0; i < kCustomColorCount; ++i)
        colors[i] = kWhite;
    colors[0] = kRed;
    colors[2] = kBlue;
}

TEST(ChooseColor, CancelLeavesEverything)
{
    twtest::App();
    uint32_t colors[kCustomColorCount], before[kCustomColorCount];
    StartingColors(colors);
    std::copy(colors, colors + kCustomColorCount, before);
    bool seen = false;
    twtest::ModalWatch watch([&](QDialog* dialog) {
        auto* chooser = qobject_cast<QColorDialog*>(dialog);
        ASSERT_NE(chooser, nullptr);
        // Without this flag the test would pass even if no dialog had opened, as the checks in the
        // callback would never run.
        seen = true;
        // The starting value 0x00123456 has red 0x56, green 0x34 and blue 0x12.
        EXPECT_EQ(chooser->currentColor(), QColor(0x56, 0x34, 0x12));
        chooser->setCurrentColor(Qt::yellow);
        // Both the current and a custom colour are changed before the cancel, so the test shows
        // that neither reaches the caller.
        QColorDialog::setCustomColor(5, Qt::green);
        chooser->reject();
    });
    // A value that is not the starting colour, so the check below proves that a cancel still
    // writes the starting colour to it.
    uint32_t chosen = 7;
    EXPECT_FALSE(ChooseColor(0x00123456, chosen, colors, nullptr));
    EXPECT_TRUE(seen);
    EXPECT_EQ(chosen, 0x00123456u);
    EXPECT_TRUE(std::equal(colors, colors + kCustomColorCount, before));
}

TEST(ChooseColor, AChoiceBringsTheCustomColoursBackWhiteLast)
{
    twtest::App();
    uint32_t colors[kCustomColorCount];
    StartingColors(colors);
    QWidget parent;
    twtest::ModalWatch watch([&](QDialog* dialog) {
        auto* chooser = qobject_cast<QColorDialog*>(dialog);
        ASSERT_NE(chooser, nullptr);
        EXPECT_EQ(chooser->parentWidget(), &parent);
        // What the array gave the dialog.
        EXPECT_EQ(QColorDialog::customColor(0), QColor(Qt::red));
        EXPECT_EQ(QColorDialog::customColor(2), QColor(Qt::blue));
        // The slots become red, white, blue, green and then white. A green left in slot 5 by an
        // earlier test would show up in the result if the array did not overwrite it.
        QColorDialog::setCustomColor(3, Qt::green);
        chooser->setCurrentColor(QColor(0x12, 0x34, 0x56));
        chooser->accept();
    });
    uint32_t chosen = 0;
    EXPECT_TRUE(ChooseColor(kWhite, chosen, colors, &parent));
    EXPECT_EQ(chosen, 0x00563412u);
    // The colours other than white move to the front in their old order, red, blue, green, and
    // white fills the rest.
    std::vector<uint32_t> expected(kCustomColorCount, kWhite);
    expected[0] = kRed;
    expected[1] = kBlue;
    expected[2] = kGreen;
    EXPECT_EQ(std::vector<uint32_t>(colors, colors + kCustomColorCount), expected);
}

TEST(ChooseFont, CancelAnswersFalse)
{
    twtest::App();
    QFont font("DejaVu Sans Mono", 12);
    twtest::ModalWatch watch([](QDialog* dialog) {
        ASSERT_NE(qobject_cast<QFontDialog*>(dialog), nullptr);
        dialog->reject();
    });
    EXPECT_FALSE(ChooseFont(font, nullptr));
    EXPECT_EQ(font.family(), "DejaVu Sans Mono");
}

int g_widthCalls = 0;
// The first call answers 0, as for a font with no usable blank, and later calls answer 7. The
// probe is a plain function, so its count has to be a global.
int FirstBlankHasNoWidth(const QFont&) { return g_widthCalls++ == 0 ? 0 : 7; }

TEST(ChooseFont, AFontWithoutABlankIsNamedAndTheDialogOpensAgain)
{
    twtest::App();
    // The count is global and would otherwise carry over when the test is repeated in one process.
    g_widthCalls = 0;
    BlankWidthProbe toolkit = SetBlankWidthProbe(FirstBlankHasNoWidth);
    QFont font("DejaVu Sans", 11);
    QWidget parent;
    int fontDialogs = 0;
    twtest::SeenBox box;
    twtest::ModalWatch watch([&](QDialog* dialog) {
        // The same watch meets three windows in turn: the font dialog, the message about the
        // refused font, and the font dialog again.
        if (auto* message = qobject_cast<QMessageBox*>(dialog)) {
            box.shown = true;
            box.code = message->property("tw_message_code").toUInt();
            box.text = message->text();
            box.parent = message->parentWidget();
            box.icon = message->icon();
            message->close();
            return;
        }
        auto* chooser = qobject_cast<QFontDialog*>(dialog);
        ASSERT_NE(chooser, nullptr);
        ++fontDialogs;
        // Only the first dialog picks a new font. The second is accepted as it opens, so the final
        // family also shows that it opened with the refused font.
        if (fontDialogs == 1)
            chooser->setCurrentFont(QFont("DejaVu Serif", 14));
        chooser->accept();
    });
    EXPECT_TRUE(ChooseFont(font, &parent));
    // The old probe is put back before the first assertion that could leave the test early.
    SetBlankWidthProbe(toolkit);
    EXPECT_EQ(fontDialogs, 2);
    ASSERT_TRUE(box.shown);
    EXPECT_EQ(box.code, 0xE1380029u);
    EXPECT_EQ(box.parent, &parent);
    // The message names the family the system really resolves the font to, which may differ from
    // the requested name.
    QString family = QFontInfo(QFont("DejaVu Serif", 14)).family();
    EXPECT_EQ(box.text.trimmed(), family + " could not be loaded. Please choose a different font.");
    EXPECT_EQ(font.family(), "DejaVu Serif");
    // One measurement for each accepted font: the refused one and the one that passed.
    EXPECT_EQ(g_widthCalls, 2);
}

// Run in a child process on the Xvfb display by the test below.
TEST(ChooserScreen, DISABLED_Shots)
{
    twtest::App();
    uint32_t colors[kCustomColorCount];
    StartingColors(colors);
    uint32_t chosen = 0;
    {
        // The block ends this watch before the next one is made, so that only one answers a
        // dialog.
        twtest::ModalWatch watch([](QDialog* dialog) {
            twtest::UntilShown(dialog);
            twtest::SaveScreenshot(dialog, "choose_color");
            dialog->reject();
        });
        ChooseColor(0x00336699, chosen, colors, nullptr);
    }
    QFont font("DejaVu Sans Mono", 12);
    twtest::ModalWatch watch([](QDialog* dialog) {
        twtest::UntilShown(dialog);
        twtest::SaveScreenshot(dialog, "choose_font");
        dialog->reject();
    });
    ChooseFont(font, nullptr);
}

TEST(Choosers, ScreenshotsUnderXvfb)
{
    // The names have to match those given to SaveScreenshot above, and the filter has to match the
    // disabled test's full name.
    twtest::RunScreenshotsUnderXvfb("ChooserScreen.DISABLED_Shots", {"choose_color", "choose_font"});
}

}  // namespace
