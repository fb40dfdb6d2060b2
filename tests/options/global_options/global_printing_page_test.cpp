// The global Printing page in the global options dialog as each client runs
// it: greyed and writing nothing in the file client, checked margins and
// written settings in the terminal client.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMessageBox>

#include "config/model/printer_config.h"
#include "options/global_options/global_options_support.h"

namespace {

using namespace twtest;

// Runs the same Printing page as the file client and as the terminal client, starting from margins
// of 0.5. As the file client, text forced into a greyed field must raise no message and reach no
// setting. As the terminal client, bad margins must keep the dialog open, and corrected ones must
// be stored by a second OK.
TEST(GlobalPrintingPage, GreyedInTheFileClientAndOkChangesNothing)
{
    // Both clients are installed so that the Terminal branch exists while the file client runs.
    GlobalOptionsBed bed(kBothClients);
    bed.Global().GetPrinterConfig().SetMargins(VMarginData(0.5, 0.5, 0.5, 0.5));
    bool greyed = false;
    int result = RunGlobalDialog(bed.Global(), ClientArgs(bed.Product()), [&](GlobalOptionsDialog& d) {
        Select(d, {"Terminal", "Printing"});
        greyed = !Widget<QLineEdit>(d, "peditLeft")->isEnabled() && !Widget<QWidget>(d, "pbtnChoose")->isEnabled() &&
                 !Widget<QWidget>(d, "pchkForceBlackOnWhite")->isEnabled();
        // setText works on a disabled field, so the page holds a changed value that OK has to
        // ignore.
        Widget<QLineEdit>(d, "peditLeft")->setText("5");
        MessageBoxWatch none(QMessageBox::Ok);
        PressOk(d);
        Settle();
        EXPECT_TRUE(none.all().empty());
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_TRUE(greyed);
    EXPECT_DOUBLE_EQ(bed.Global().GetPrinterConfig().GetMargins().left, 0.5);
}

TEST(GlobalPrintingPage, BadMarginsKeepTheDialogOnThePageGoodOnesAreStored)
{
    GlobalOptionsBed bed(kHalyardAlone);
    bed.Global().GetPrinterConfig().SetMargins(VMarginData(0.5, 0.5, 0.5, 0.5));
    std::vector<SeenBox> seen;
    bool stayed = false;
    int result = RunGlobalDialog(bed.Global(), ClientArgs(bed.Product()), [&](GlobalOptionsDialog& d) {
        Select(d, {"Terminal", "Printing"});
        ASSERT_TRUE(Widget<QLineEdit>(d, "peditLeft")->isEnabled());
        Widget<QLineEdit>(d, "peditLeft")->setText("5");
        Widget<QLineEdit>(d, "peditRight")->setText("5");
        {
            // The watch ends with this block, so its boxes are copied out first and the second OK
            // is not watched.
            MessageBoxWatch watch(QMessageBox::Ok);
            PressOk(d);
            Settle();
            seen = watch.all();
        }
        // Read before the second OK, which closes the dialog.
        stayed = d.isVisible() && CurrentText(d) == "Printing";
        Widget<QLineEdit>(d, "peditLeft")->setText("0.75");
        Widget<QLineEdit>(d, "peditRight")->setText("0.625");
        PressOk(d);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(BoxText(seen[0]), "Margins are either off the page or overlap");
    EXPECT_TRUE(stayed);
    VMarginData margins = bed.Global().GetPrinterConfig().GetMargins();
    EXPECT_DOUBLE_EQ(margins.left, 0.75);
    EXPECT_DOUBLE_EQ(margins.right, 0.625);
    // The top margin was not edited and must keep its starting value.
    EXPECT_DOUBLE_EQ(margins.top, 0.5);
}

}  // namespace
