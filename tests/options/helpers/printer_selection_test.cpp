// The printer choice in stored codes and the one shared printer: the code
// tables both ways, the selection paths, printing to a PDF file, the
// toolkit's dialogs answered both ways, and the desktop's text colours.
#include "options/helpers/printer_selection.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRegularExpression>

#include <cmath>
#include <string>

#include "config/model/color_scheme_list.h"
#include "config/model/printer_config.h"
#include "config/profile_key.h"
#include "config_test_support.h"
#include "screenshot_support.h"
#include "support/temp_dir.h"
#include "widgets/helpers/margin_validator.h"
#include "widgets/helpers/shared_printer.h"
#include "widgets/widget_test_support.h"

namespace {

// Drives the one shared printer through ApplyPrinterConfig and SelectPrinter, then checks the
// outcome on the QPrinter itself and through ReadPrinterConfig. The fixture creates the
// application before any printer is touched and gives each test its own temporary folder for PDF
// output. The shared printer lives on between tests, so each test sets up the state it depends on.
// Further tests paint real pages, save the values read back, and answer the page setup and print
// dialogs. The last test uses no fixture: it changes the application palette and puts it back.
class PrinterSelection : public ::testing::Test {
protected:
    PrinterSelection() : dir_("printer-selection") { twtest::App(); }
    std::string File(const char* name) { return dir_.File(name); }
    twtest::TempDir dir_;
};

// Applies a fresh config holding just a size code and a file, then asks the shared printer which
// size it ended up with. The answer is the toolkit's and not an echo of the code, so a refused
// size shows up as the one set before.
QPageSize::PageSizeId AppliedSize(int code, const std::string& file)
{
    PrinterConfig config;
    config.SetPaperSize(code);
    config.SetOutputFile(file.c_str());
    ApplyPrinterConfig(config);
    return SharedPrinter()->pageLayout().pageSize().id();
}

// Reads the shared printer into an empty config, so the result can only come from the printer or
// the config's defaults. "paper" picks the size; other text, such as "bin", picks the paper
// source.
int ReadBack(const char* what)
{
    PrinterConfig config;
    ReadPrinterConfig(config);
    return std::string(what) == "paper" ? config.GetPaperSize() : config.GetPaperSource();
}

TEST_F(PrinterSelection, PaperCodesBothWays)
{
    // Several stored codes share one toolkit size, but a size reads back as a single code. Code
    // 10, for example, is applied as A4 and comes back as 9, so a round trip may change the number
    // but not the paper.
    struct {
        std::vector<int> codes;
        QPageSize::PageSizeId size;
        int readBack;
    } cases[] = {
        {{1, 2, 50, 54, 56, 59}, QPageSize::Letter, 1},   {{3, 52}, QPageSize::Tabloid, 3},
        {{4}, QPageSize::Ledger, 4},                      {{5, 51}, QPageSize::Legal, 5},
        {{7}, QPageSize::Executive, 7},                   {{8, 58, 63, 67, 68}, QPageSize::A3, 8},
        {{9, 10, 53, 55, 57, 60}, QPageSize::A4, 9},      {{11, 61, 64}, QPageSize::A5, 11},
        {{12}, QPageSize::B4, 12},                        {{13, 62, 65}, QPageSize::B5, 13},
        {{14}, QPageSize::Folio, 14},                     {{20}, QPageSize::Comm10E, 20},
        {{27}, QPageSize::DLE, 27},                       {{29}, QPageSize::C5E, 29},
        {{66}, QPageSize::A2, 66},
    };
    std::string file = File("codes.pdf");
    for (const auto& c : cases)
        for (int code : c.codes) {
            EXPECT_EQ(AppliedSize(code, file), c.size) << code;
            EXPECT_EQ(ReadBack("paper"), c.readBack) << code;
        }
    // A size without a code, set directly.
    SharedPrinter()->setPageSize(QPageSize(QPageSize::A6));
    // Zero is the answer for a size that no code stands for.
    EXPECT_EQ(ReadBack("paper"), 0);
    // Codes outside the table ask for Custom, which the toolkit refuses
    // without dimensions: the size stays as it was.
    for (int code : {0, 6, 69, 256}) {
        // A4 is applied anew in each round so that "unchanged" has a known value. Without it the
        // first round would still find the A6 set above.
        AppliedSize(9, file);
        EXPECT_EQ(AppliedSize(code, file), QPageSize::A4) << code;
        EXPECT_TRUE(SharedPrinter()->isValid()) << code;
    }
}

TEST_F(PrinterSelection, BinCodesBothWays)
{
    // Codes 1 to 11 are one higher than the toolkit's own enum values, so a code must be
    // translated and not cast: stored 7 means Auto, while the toolkit's 7 is Tractor. The last row
    // shows the fallback, where 12 goes through as a raw value and comes back as 15, the code for
    // FormSource.
    struct {
        int code;
        QPrinter::PaperSource source;
        int readBack;
    } cases[] = {
        {1, QPrinter::OnlyOne, 1},         {2, QPrinter::Lower, 2},          {3, QPrinter::Middle, 3},
        {4, QPrinter::Manual, 4},          {5, QPrinter::Envelope, 5},       {6, QPrinter::EnvelopeManual, 6},
        {7, QPrinter::Auto, 7},            {8, QPrinter::Tractor, 8},        {9, QPrinter::SmallFormat, 9},
        {10, QPrinter::LargeFormat, 10},   {11, QPrinter::LargeCapacity, 11}, {14, QPrinter::Cassette, 14},
        {15, QPrinter::FormSource, 15},
        // Not in the list: the toolkit value 12 as given, which is its FormSource.
        {12, QPrinter::PaperSource(12), 15},
    };
    for (const auto& c : cases) {
        PrinterConfig config;
        config.SetPaperSource(c.code);
        config.SetOutputFile(File("bins.pdf").c_str());
        ApplyPrinterConfig(config);
        EXPECT_EQ(SharedPrinter()->paperSource(), c.source) << c.code;
        EXPECT_EQ(ReadBack("bin"), c.readBack) << c.code;
    }
}

TEST_F(PrinterSelection, OrientationAndMargins)
{
    // Only 1 gives portrait. The values 0 and 3 are applied as landscape and read back as 2, so
    // reading the printer also normalizes an odd stored value.
    struct {
        int stored;
        QPageLayout::Orientation orientation;
        int readBack;
    } cases[] = {{1, QPageLayout::Portrait, 1}, {2, QPageLayout::Landscape, 2},
                 {0, QPageLayout::Landscape, 2}, {3, QPageLayout::Landscape, 2}};
    for (const auto& c : cases) {
        PrinterConfig config;
        config.SetOrientation(c.stored);
        config.SetOutputFile(File("o.pdf").c_str());
        // The order here is left, right, top, bottom, while QMarginsF counts left, top, right,
        // bottom. Four different values make a swapped pair visible, which equal margins would
        // hide.
        config.SetMargins(VMarginData(0.25, 0.5, 0.75, 1.0));
        ApplyPrinterConfig(config);
        EXPECT_EQ(SharedPrinter()->pageLayout().orientation(), c.orientation) << c.stored;
        QMarginsF margins = SharedPrinter()->pageLayout().margins(QPageLayout::Inch);
        EXPECT_NEAR(margins.left(), 0.25, 0.001);
        EXPECT_NEAR(margins.top(), 0.75, 0.001);
        EXPECT_NEAR(margins.right(), 0.5, 0.001);
        EXPECT_NEAR(margins.bottom(), 1.0, 0.001);
        // A second config is used because the first already holds these margins and would pass
        // even if nothing were read.
        PrinterConfig back;
        ReadPrinterConfig(back);
        EXPECT_EQ(back.GetOrientation(), c.readBack);
        VMarginData read = back.GetMargins();
        EXPECT_NEAR(read.left, 0.25, 0.001);
        EXPECT_NEAR(read.right, 0.5, 0.001);
        EXPECT_NEAR(read.top, 0.75, 0.001);
        EXPECT_NEAR(read.bottom, 1.0, 0.001);
    }
}

TEST_F(PrinterSelection, SelectionPathsAlwaysLeaveOnePrinter)
{
    // Must hold after each path, successful or not: a shared printer exists, and no override
    // cursor is left on the application's stack.
    auto check = [](const char* step) {
        EXPECT_TRUE(HasSharedPrinter()) << step;
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << step;
    };
    // Holding the old printer keeps its address in use, so the comparison below cannot be fooled
    // by a new object placed at the same spot.
    std::shared_ptr<QPrinter> before = SharedPrinter();
    // 1. Nothing named: a new default printer.
    EXPECT_FALSE(SelectPrinter("", "", 1, 9, 7));
    check("empty");
    EXPECT_NE(SharedPrinter(), before);
    // 2. A file printer.
    std::string first = File("first.pdf");
    // The three numbers are orientation, paper size code and paper source code: portrait, A4 and
    // Auto here, and 2, 8, 4 for landscape, A3 and Manual in the next step.
    EXPECT_TRUE(SelectPrinter("", first.c_str(), 1, 9, 7));
    check("file");
    std::shared_ptr<QPrinter> filePrinter = SharedPrinter();
    EXPECT_EQ(filePrinter->outputFileName().toStdString(), first);
    EXPECT_EQ(filePrinter->outputFormat(), QPrinter::PdfFormat);
    // 3. Again with other settings and another file: the same object.
    std::string second = File("second.pdf");
    EXPECT_TRUE(SelectPrinter("", second.c_str(), 2, 8, 4));
    check("again");
    EXPECT_EQ(SharedPrinter(), filePrinter);
    EXPECT_EQ(filePrinter->outputFileName().toStdString(), second) << "a second file must not overwrite the first";
    EXPECT_EQ(filePrinter->pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_EQ(filePrinter->pageLayout().pageSize().id(), QPageSize::A3);
    EXPECT_EQ(filePrinter->paperSource(), QPrinter::Manual);
    VValidateMargins validator;
    // A3 on its side is about 16.5 by 11.7 inches, so one inch on each edge leaves about 14.5 by
    // 9.7 to print on.
    ASSERT_TRUE(validator.SetMargins(VMarginData(1, 1, 1, 1), 1));
    EXPECT_TRUE(validator.ValidateAll()) << "A3 landscape leaves room for inch margins";
    // 4. A printer the system does not have.
    ASSERT_TRUE(QPrinterInfo::printerInfo("no-such-printer").isNull());
    // A name the system does not know returns false but still replaces the file printer. A caller
    // therefore cannot take false to mean that the earlier selection is still in force.
    EXPECT_FALSE(SelectPrinter("no-such-printer", "", 1, 9, 7));
    check("unknown");
    EXPECT_NE(SharedPrinter(), filePrinter);
    EXPECT_TRUE(SharedPrinter()->outputFileName().isEmpty()) << "no quiet file printer without a file";
    PrinterConfig config;
    config.SetPrinterName("no-such-printer");
    config.SetMargins(VMarginData(0.25, 0.5, 0.75, 1.0));
    ApplyPrinterConfig(config);
    EXPECT_NEAR(SharedPrinter()->pageLayout().margins(QPageLayout::Inch).left(), 0.25, 0.001)
        << "the margins still land on the default printer";
    check("apply unknown");
    // Letter is the default printer's page; a margin past its width is refused.
    SharedPrinter()->setPageSize(QPageSize(QPageSize::Letter));
    // Left and right add up to 10 inches against Letter's width of 8.5. The page size is set by
    // hand just before, so the result does not hang on the system's default paper.
    ASSERT_TRUE(validator.SetMargins(VMarginData(5, 5, 1, 1), 1));
    EXPECT_FALSE(validator.ValidateAll()) << "the validator reads the printer just selected";
}

TEST_F(PrinterSelection, PrintsA3LandscapeIntoThePdfFile)
{
    std::string file = File("page.pdf");
    PrinterConfig config;
    config.SetPaperSize(8);
    config.SetOrientation(2);
    config.SetOutputFile(file.c_str());
    ApplyPrinterConfig(config);
    {
        // The document is finished when painting ends, so the painter is ended before the file is
        // read.
        QPainter painter;
        ASSERT_TRUE(painter.begin(SharedPrinter().get()));
        painter.drawText(100, 100, "page");
        painter.end();
    }
    std::string pdf = twtest::ReadFileContents(file);
    ASSERT_EQ(pdf.substr(0, 5), "%PDF-");
    // MediaBox lists two opposite corners of the page as x, y, x, y in points, and the pattern
    // captures all four numbers.
    QRegularExpression box("/MediaBox \\[\\s*([0-9.]+)\\s+([0-9.]+)\\s+([0-9.]+)\\s+([0-9.]+)\\s*\\]");
    // Latin-1 maps each byte to one character, so binary data in the PDF cannot upset the
    // conversion.
    QRegularExpressionMatch match = box.match(QString::fromLatin1(pdf.data(), int(pdf.size())));
    ASSERT_TRUE(match.hasMatch());
    // Width and height are differences between the corners, so the check does not assume that the
    // box starts at zero.
    double width = match.captured(3).toDouble() - match.captured(1).toDouble();
    double height = match.captured(4).toDouble() - match.captured(2).toDouble();
    // A point is 1/72 inch: 420 / 25.4 * 72 = 1190.55. The longer side must be the width, which
    // shows that landscape reached the page box itself.
    EXPECT_NEAR(width, 1190.55, 1.0);   // 420 mm
    EXPECT_NEAR(height, 841.89, 1.0);   // 297 mm
}

TEST_F(PrinterSelection, HeldPrinterOutlivesANewSelection)
{
    std::string file = File("held.pdf");
    ASSERT_TRUE(SelectPrinter("", file.c_str(), 1, 9, 7));
    // This copy of the shared pointer is what keeps the printer alive. The painter holds only a
    // plain pointer to its device and would be left dangling once the selection below replaces the
    // shared printer.
    std::shared_ptr<QPrinter> held = SharedPrinter();
    QPainter painter;
    ASSERT_TRUE(painter.begin(held.get()));
    painter.drawText(100, 100, "first");
    // Selecting in the middle of a painting swaps the shared printer but must not disturb the
    // running job: the held one still takes text and a new page afterwards.
    EXPECT_FALSE(SelectPrinter("", "", 1, 9, 7));
    EXPECT_NE(SharedPrinter(), held);
    painter.drawText(100, 200, "still here");
    EXPECT_TRUE(held->newPage());
    painter.end();
    EXPECT_EQ(twtest::ReadFileContents(file).substr(0, 5), "%PDF-");
}

TEST_F(PrinterSelection, StoredAfterReadingBack)
{
    PrinterConfig config;
    // Code 10 is chosen because it differs from what A4 reads back as, so the stored 9 below
    // proves that the printer's answer was saved and not the number set here.
    config.SetPaperSize(10);
    config.SetPaperSource(7);
    config.SetOrientation(2);
    config.SetMargins(VMarginData(0.25, 0.5, 0.75, 1.0));
    std::string file = File("stored.pdf");
    config.SetOutputFile(file.c_str());
    ApplyPrinterConfig(config);
    // Reads into the same config that was applied. The output file has to survive this, as the
    // next check shows.
    ReadPrinterConfig(config);
    EXPECT_EQ(config.GetOutputFile(), file.c_str());
    twtest::ConfigFolder folder;
    folder.Put("Global.ini", "");
    {
        // The block ends the key's life before the folder is opened again and the file is read.
        VProfileKey key(folder.Open(), "Global", 0);
        config.Save(&key, true);
    }
    folder.Open();
    std::string ini = twtest::ReadFileContents(folder.Path() + "/Global.ini");
    EXPECT_NE(ini.find("D:\"Paper Size\"=00000009"), std::string::npos) << ini;
    EXPECT_NE(ini.find("D:\"Paper Source\"=00000007"), std::string::npos) << ini;
    EXPECT_NE(ini.find("D:\"Page Orientation\"=00000002"), std::string::npos) << ini;
    // The line break in the searched text makes sure that nothing follows the equals sign: a file
    // printer leaves the printer name empty.
    EXPECT_NE(ini.find("S:\"Printer Name\"=\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("\"Page Margins\""), std::string::npos) << ini;
    EXPECT_EQ(ini.find("stored.pdf"), std::string::npos) << "the output file is never stored";
}

// The dialogs, answered by the watch: OK reads back, Cancel leaves alone.
TEST_F(PrinterSelection, DialogsReadBackOnOkAndChangeNothingOnCancel)
{
    // Both dialogs share one signature and must behave alike, so each runs through the same
    // checks, once accepted and once rejected.
    struct {
        const char* name;
        bool (*run)(QWidget*, PrinterConfig&);
    } dialogs[] = {{"page setup", RunPageSetupDialog}, {"print", RunPrintDialog}};
    for (const auto& d : dialogs)
        for (bool accept : {true, false}) {
            std::string file = File("dialog.pdf");
            PrinterConfig config;
            // Code 10 tells the two answers apart: OK reads the printer back and turns it into 9,
            // while Cancel leaves 10 as it was. The other settings look the same either way.
            config.SetPaperSize(10);
            config.SetOrientation(2);
            config.SetOutputFile(file.c_str());
            config.SetMargins(VMarginData(0.25, 0.5, 0.75, 1.0));
            // The watch has to exist before the dialog runs, because the call below does not
            // return until the dialog has been answered.
            twtest::ModalWatch watch([accept](QDialog* dialog) {
                if (accept)
                    dialog->accept();
                else
                    dialog->reject();
            });
            EXPECT_EQ(d.run(nullptr, config), accept) << d.name;
            EXPECT_EQ(config.GetPaperSize(), accept ? 9 : 10) << d.name;
            EXPECT_EQ(config.GetOrientation(), 2) << d.name;
            EXPECT_EQ(config.GetOutputFile(), file.c_str()) << d.name;
            EXPECT_NEAR(config.GetMargins().bottom, 1.0, 0.01) << d.name;
        }
}

TEST_F(PrinterSelection, DialogScreenshots)
{
    // Starts the test below by its full name and expects its two pictures. The test name and the
    // shot names are repeated there, so a change in one place needs the same change in the other.
    twtest::RunScreenshotsUnderXvfb("PrinterSelection.DISABLED_ShowDialogs", {"page_setup_dialog", "print_dialog"});
}

// The DISABLED_ prefix keeps GoogleTest from running this in an ordinary pass; it runs only when
// disabled tests are asked for.
TEST_F(PrinterSelection, DISABLED_ShowDialogs)
{
    struct {
        const char* shot;
        bool (*run)(QWidget*, PrinterConfig&);
    } dialogs[] = {{"page_setup_dialog", RunPageSetupDialog}, {"print_dialog", RunPrintDialog}};
    for (const auto& d : dialogs) {
        PrinterConfig config;
        config.SetPaperSize(8);
        config.SetOrientation(2);
        config.SetMargins(VMarginData(0.25, 0.5, 0.75, 1.0));
        config.SetOutputFile(File("shot.pdf").c_str());
        twtest::ModalWatch watch([&d](QDialog* dialog) {
            // The print dialog shows its page settings under its options.
            for (QPushButton* button : dialog->findChildren<QPushButton*>())
                if (button->text().contains("Options") && button->isVisible())
                    button->click();
            // The delay lets the dialog lay itself out after its options have opened, so the
            // picture shows the final state. Rejecting it then ends the modal run, which is why
            // the call below returns false.
            twtest::Later([dialog, &d] {
                twtest::SaveScreenshot(dialog, d.shot);
                dialog->reject();
            }, 300);
        });
        EXPECT_FALSE(d.run(nullptr, config));
    }
}

TEST(SystemTextColors, ActiveGroupWithoutAlpha)
{
    twtest::App();
    // The palette belongs to the whole application, so it is kept here and restored on the last
    // line. The checks between are all EXPECT, so a failed one does not skip the restoring.
    QPalette saved = QApplication::palette();
    QPalette palette = saved;
    // The half-transparent alpha must not reach the result, and the inactive group gets other
    // colours so that reading the wrong group would show.
    palette.setColor(QPalette::Active, QPalette::Text, QColor(0x10, 0x20, 0x30, 0x80));
    palette.setColor(QPalette::Active, QPalette::Base, QColor(0x40, 0x50, 0x60));
    palette.setColor(QPalette::Inactive, QPalette::Text, QColor(0xAA, 0xBB, 0xCC));
    palette.setColor(QPalette::Inactive, QPalette::Base, QColor(0xDD, 0xEE, 0xFF));
    QApplication::setPalette(palette);
    uint32_t text = 0, base = 0;
    EXPECT_TRUE(ConfigLibrary::GetSystemTextColors(text, base));
    // Red sits in the lowest byte: 0x10, 0x20, 0x30 becomes 0x00302010, with the top byte zero in
    // place of the alpha.
    EXPECT_EQ(text, 0x00302010u);
    EXPECT_EQ(base, 0x00605040u);

    // With the callback set, the system scheme in the list must take its two colours from the
    // palette above.
    SetSystemTextColorsCallback(ConfigLibrary::GetSystemTextColors);
    ProfileColorSchemeList schemes;
    schemes.Load(nullptr);
    ColorScheme expected = SolidColorScheme(0x00302010u, 0x00605040u);
    ColorScheme scheme = schemes.Find(kSystemScheme).GetValue();
    EXPECT_EQ(0, memcmp(&scheme, &expected, sizeof scheme));
    // Cleared again so that later tests in this process do not pick up desktop colours.
    SetSystemTextColorsCallback(nullptr);
    QApplication::setPalette(saved);
}

}  // namespace
