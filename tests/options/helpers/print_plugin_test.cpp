// The print settings panel over a printer configuration: margins in the
// user's locale, the font, the printer list through its seam, the page
// set-up, the checks of its update step, and the session's print settings
// carried into the shared printer.
#include "options/helpers/print_plugin.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "config/model/global_config.h"
#include "config/model/printer_config.h"
#include "config/model/terminal_config.h"
#include "config_test_support.h"
#include "support/temp_dir.h"
#include "widgets/helpers/shared_printer.h"
#include "widgets/widget_test_support.h"
#include "options/helpers/print_settings.h"

namespace {

std::string S(const QString& text) { return text.toStdString(); }

// A global because the printer list is supplied by a plain function, which cannot carry state of
// its own. Tests set it before they build a panel.
QStringList g_names;
QStringList InventedPrinters() { return g_names; }

// A letter page whose printer cannot print closer than 0.3" to an edge.
void UseLetterPrinter()
{
    // A new printer on each call, so changes made to the earlier shared one are not carried over.
    // With PDF as its output format it needs no real printer on the machine.
    auto printer = MakeDefaultPrinter();
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setPageSize(QPageSize(QPageSize::Letter));
    printer->setPageMargins(QMarginsF(0.3, 0.3, 0.3, 0.3), QPageLayout::Inch);
    ReplaceSharedPrinter(printer);
}

// Swaps in the invented printer list and a letter page for the length of one test. The destructor
// puts back what outlives the test, namely the names source and the default locale.
class PrintPanel : public ::testing::Test {
protected:
    PrintPanel()
    {
        twtest::App();
        old = SetPrinterNamesSource(InventedPrinters);
        // Filled again for every test, because the printer list test leaves its last value, an
        // empty list, behind.
        g_names = QStringList{"Alpha", "Beta"};
        UseLetterPrinter();
    }
    ~PrintPanel() override
    {
        SetPrinterNamesSource(old);
        // The default locale belongs to the whole process. It goes back to C, so a test that chose
        // fr_CA does not leave decimal commas to the next one.
        QLocale::setDefault(QLocale::c());
    }
    // The panel is given the address of the fixture's config, so it must not outlive the fixture.
    // Tests put their settings into config before they call this, and the panel is shown so that
    // focus can be checked.
    std::unique_ptr<PrintPlugin> Panel(bool enabled = true)
    {
        auto panel = std::make_unique<PrintPlugin>(&config, enabled);
        panel->show();
        return panel;
    }
    static QLineEdit* Edit(QWidget& p, const char* name) { return p.findChild<QLineEdit*>(name); }
    // The order is left, right, top, bottom, and the text must use the decimal sign of the current
    // locale. setText does not pass through a validator, so numbers that typing might not allow
    // can be placed here.
    static void SetMargins(QWidget& p, const char* left, const char* right, const char* top, const char* bottom)
    {
        Edit(p, "peditLeft")->setText(left);
        Edit(p, "peditRight")->setText(right);
        Edit(p, "peditTop")->setText(top);
        Edit(p, "peditBottom")->setText(bottom);
    }

    PrinterNamesSource old;
    PrinterConfig config;
};

TEST_F(PrintPanel, MarginsShownAndTypedInTheLocale)
{
    struct {
        const char* locale;
        double stored;
        const char* shown;
        const char* typed;
        // A key that the field refuses is dropped and typing goes on. "12.3456" loses its fourth
        // decimal, "-1" loses the sign, and "0.75" under fr_CA loses the point and becomes "075".
        const char* kept;   // what the field holds after typing
        // "101" can be typed but is not acceptable, while "100" is: the upper bound itself is
        // allowed.
        bool acceptable;
    } cases[] = {
        {"en_US", 0.4999, "0.5", "12.3456", "12.345", true}, {"fr_CA", 0.4999, "0,5", "12,3456", "12,345", true},
        {"C", 0.25, "0.25", "101", "101", false},           {"fr_CA", 0.25, "0,25", "0.75", "075", true},
        {"en_US", 100, "100", "-1", "1", true},             {"en_US", 0.5, "0.5", "100", "100", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.typed);
        // Set before the panel is built, so the stored margin is already shown with this locale's
        // decimal sign: 0.4999 appears as "0.5" or as "0,5".
        QLocale::setDefault(QLocale(c.locale));
        config.SetMargins(VMarginData(c.stored, 0.5, 0.5, 0.5));
        auto panel = Panel();
        QLineEdit* left = Edit(*panel, "peditLeft");
        EXPECT_EQ(S(left->text()), c.shown);
        left->clear();
        // Typed key by key, unlike the setText of SetMargins, so that each character has to get
        // past the field.
        QTest::keyClicks(left, c.typed);
        EXPECT_EQ(S(left->text()), c.kept);
        EXPECT_EQ(left->hasAcceptableInput(), c.acceptable);
    }
}

TEST_F(PrintPanel, FontLabelAndChooserRoundUp)
{
    struct {
        // The size in tenths of a point. The label shows whole points rounded up: 95 gives (95 +
        // 9) / 10 = 10, and 101 gives 110 / 10 = 11.
        int tenths;
        const char* label;
    } cases[] = {{100, "Courier New 10pt"}, {95, "Courier New 10pt"}, {101, "Courier New 11pt"}};
    for (const auto& c : cases) {
        VLogFont font("Courier New");
        font.size = c.tenths;
        config.SetFont(font);
        EXPECT_EQ(S(Panel()->findChild<QLabel*>("plblFont")->text()), c.label) << c.tenths;
    }

    auto panel = Panel();
    // The watch has to exist before the click, because the chooser is modal and the click returns
    // only after it has been closed.
    twtest::ModalWatch watch([](QDialog* d) {
        auto* chooser = qobject_cast<QFontDialog*>(d);
        ASSERT_NE(chooser, nullptr);
        QFont chosen("DejaVu Sans");
        // 11.96 points are 119.6 tenths. Cutting that off would store 119; the expected size is at
        // least 120, which the label shows as 12pt.
        chosen.setPointSizeF(11.96);
        chooser->setCurrentFont(chosen);
        chooser->accept();
    });
    QTest::mouseClick(panel->findChild<QPushButton*>("pbtnChoose"), Qt::LeftButton);
    VLogFont stored = config.GetFont();
    EXPECT_STREQ(stored.lfFaceName, "DejaVu Sans");
    EXPECT_GE(stored.size, 120);   // never rounded down
    EXPECT_EQ(S(panel->findChild<QLabel*>("plblFont")->text()),
              "DejaVu Sans " + std::to_string((stored.size + 9) / 10) + "pt");
}

TEST_F(PrintPanel, PrinterListSelectsTheConfiguredOrTheFirst)
{
    struct {
        const char* name;
        QStringList printers;
        // The name is matched with its case, so "beta" does not find "Beta" and the first printer
        // is selected instead.
        const char* configured;
        const char* selected;
    } cases[] = {
        {"configured", {"Alpha", "Beta"}, "Beta", "Beta"},
        {"unknown", {"Alpha", "Beta"}, "Gamma", "Alpha"},
        {"case differs", {"Alpha", "Beta"}, "beta", "Alpha"},
        {"no printers", {}, "Beta", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_names = c.printers;
        config.SetPrinterName(c.configured);
        auto panel = Panel();
        EXPECT_EQ(S(panel->findChild<QComboBox*>("pcomboPrinters")->currentText()), c.selected);
        // The update stores what the list shows, not what was configured: "Gamma" is replaced by
        // "Alpha", and with no printers "Beta" becomes an empty name.
        EXPECT_TRUE(panel->UpdateData());
        EXPECT_EQ(std::string(config.GetPrinterName().GetString()), c.selected);
    }
}

// A letter page is 8.5 by 11 inches, so left 5 and right 5 overlap, and a top of 12 lies off the
// page. In the third row left 0.1 and bottom 0.2 are both under 0.3, and a single message names
// the two of them.
TEST_F(PrintPanel, UpdateChecksTheMarginsAgainstThePage)
{
    struct {
        const char* name;
        const char* left;
        const char* right;
        const char* top;
        const char* bottom;
        std::vector<std::string> messages;
        // The first field that is too small, or null where neither the focus nor the message code
        // is checked.
        const char* focus;
    } cases[] = {
        {"overlapping", "5", "5", "1", "1", {"Margins are either off the page or overlap"}, nullptr},
        {"off the page", "1", "1", "12", "0.5", {"Margins are either off the page or overlap"}, nullptr},
        {"below the minimum",
         "0.1",
         "0.5",
         "0.5",
         "0.2",
         {"Please modify the print margin value(s) to adhere to the following:\n\nThe minimum left margin is "
          "0.3\nThe minimum bottom margin is 0.3"},
         "peditLeft"},
        {"top below the minimum", "0.5", "0.5", "0", "0.5",
         {"Please modify the print margin value(s) to adhere to the following:\n\nThe minimum top margin is 0.3"},
         "peditTop"},
    };
    const VMarginData before(0.5, 0.5, 0.5, 0.5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        config.SetMargins(before);
        config.SetPrinterName("Beta");
        auto panel = Panel();
        SetMargins(*panel, c.left, c.right, c.top, c.bottom);
        // Selects "Alpha" while the configuration says "Beta", so a refused update that still
        // wrote the printer would be noticed below.
        panel->findChild<QComboBox*>("pcomboPrinters")->setCurrentIndex(0);
        UseLetterPrinter();   // the choice of an invented printer reset it
        // One more answer than the single box expected; a second box would be answered too and
        // then show up in the comparison of the messages.
        twtest::MessageBoxWatch watch({QMessageBox::Ok, QMessageBox::Ok});
        EXPECT_FALSE(panel->UpdateData());
        std::vector<std::string> seen;
        for (const auto& box : watch.all())
            seen.push_back(S(box.text.trimmed()));
        EXPECT_EQ(seen, c.messages);
        if (!watch.all().empty() && c.focus) {
            EXPECT_EQ(watch.all().front().code, kMessageModifyMargins);
        }
        if (c.focus) {
            EXPECT_EQ(panel->focusWidget(), Edit(*panel, c.focus));
        }
        // A refused update must leave the configuration as it was, the printer name included,
        // although that name had nothing to do with the refusal.
        EXPECT_EQ(config.GetMargins().left, 0.5);
        EXPECT_EQ(config.GetMargins().top, 0.5);
        EXPECT_EQ(std::string(config.GetPrinterName().GetString()), "Beta");
    }
}

TEST_F(PrintPanel, ValidUpdateWritesEverythingDisabledWritesNothing)
{
    twtest::ConfigFolder folder;
    folder.Open();
    QLocale::setDefault(QLocale("fr_CA"));
    {
        auto panel = Panel();
        // Four different numbers, so two sides swapped on the way would show. Under fr_CA "0,75"
        // must arrive as 0.75.
        SetMargins(*panel, "0,75", "1", "0,5", "1,25");
        panel->findChild<QComboBox*>("pcomboPrinters")->setCurrentIndex(1);
        UseLetterPrinter();
        panel->findChild<QCheckBox*>("pchkDisablePassThrough")->setChecked(true);
        panel->findChild<QCheckBox*>("pchkBufferPassThrough")->setChecked(true);
        panel->findChild<QCheckBox*>("pchkForceBlackOnWhite")->setChecked(true);
        twtest::MessageBoxWatch watch;
        // Stops the test on a refusal, since all the checks below rely on the values having been
        // written.
        ASSERT_TRUE(panel->UpdateData());
        EXPECT_FALSE(watch.seen().shown);
    }
    VMarginData margins = config.GetMargins();
    EXPECT_EQ(margins.left, 0.75);
    EXPECT_EQ(margins.right, 1.0);
    EXPECT_EQ(margins.top, 0.5);
    EXPECT_EQ(margins.bottom, 1.25);
    EXPECT_EQ(std::string(config.GetPrinterName().GetString()), "Beta");
    EXPECT_TRUE(config.IsPassThroughDisabled());
    EXPECT_TRUE(config.IsPassThroughBuffered());
    EXPECT_TRUE(config.IsBlackOnWhiteForced());
    {
        // The key lives only in this block, so it is gone before the folder is opened again and
        // the file is read.
        VProfileKey key(folder.Root(), "Global", kProfileKeyCreate);
        config.Save(&key, true);
    }
    folder.Open();
    std::string ini = twtest::ReadFileContents(folder.Path() + "/Global.ini");
    // The margins and the font are binary values, so only their type mark and name are looked for,
    // not their content.
    for (const char* line : {"S:\"Printer Name\"=Beta", "D:\"Disable Pass Through Printing\"=00000001",
                             "D:\"Buffer Pass Through Printing\"=00000001", "D:\"Force Black On White\"=00000001",
                             "B:\"Page Margins\"", "B:\"Printer Font v2\""})
        EXPECT_NE(ini.find(line), std::string::npos) << line << "\n" << ini;

    // The session page using the global settings: nothing written.
    PrinterConfig session;
    session.SetPrinterName("Alpha");
    auto disabled = std::make_unique<PrintPlugin>(&session, false);
    EXPECT_FALSE(disabled->findChild<QLineEdit*>("peditLeft")->isEnabled());
    EXPECT_FALSE(disabled->findChild<QPushButton*>("pbtnPageSetup")->isEnabled());
    // 99 inches is wider than the page and would be refused by an enabled panel. The true result
    // without a box shows that a disabled one skips the checks along with the writing.
    disabled->findChild<QLineEdit*>("peditLeft")->setText("99");
    twtest::MessageBoxWatch watch;
    EXPECT_TRUE(disabled->UpdateData());
    EXPECT_FALSE(watch.seen().shown);
    EXPECT_EQ(std::string(session.GetPrinterName().GetString()), "Alpha");
    // Compared with a newly made configuration, so the test does not depend on what the default
    // margin is.
    EXPECT_EQ(session.GetMargins().left, PrinterConfig().GetMargins().left);
}

// The page set-up's answers in turn: cancel, or OK with a paper code and the
// margins it read back.
struct SetupAnswer {
    bool ok;
    int paper;
    double left;
};
std::vector<SetupAnswer> g_answers;
int g_setupRuns = 0;
// Takes the place of the page set-up dialog. It is installed as a plain function and therefore
// finds its answers in the globals above, one for each run.
bool AnswerPageSetup(QWidget*, PrinterConfig& config)
{
    // at() throws when the panel asks more often than the row has answers, instead of reading past
    // the end.
    const SetupAnswer answer = g_answers.at(g_setupRuns++);
    if (!answer.ok)
        return false;
    config.SetPaperSize(answer.paper);
    config.SetMargins(VMarginData(answer.left, 0.5, 0.5, 0.5));
    return true;
}

TEST_F(PrintPanel, PageSetupCancelKeepsCustomSizeAsksAgainOkShowsMargins)
{
    // The runner is shared by the whole process, so the previous one is kept and put back at the
    // end of the test.
    PageSetupRunner toolkit = SetPageSetupRunner(AnswerPageSetup);
    QLocale::setDefault(QLocale("fr_CA"));
    auto panel = Panel();
    QLineEdit* left = Edit(*panel, "peditLeft");
    QPushButton* setup = panel->findChild<QPushButton*>("pbtnPageSetup");
    struct {
        const char* name;
        std::vector<SetupAnswer> answers;
        // How often the set-up is expected to run; a custom size adds a second run and one
        // message.
        int runs;
        int messages;
        const char* left;
    } cases[] = {
        {"cancel", {{false, 0, 0}}, 1, 0, "0,9"},
        {"custom then cancel", {{true, 0, 0.25}, {false, 0, 0}}, 2, 1, "0,9"},
        {"custom then letter", {{true, 0, 0.25}, {true, 1, 0.3333}}, 2, 1, "0,333"},
        {"letter", {{true, 1, 0.75}}, 1, 0, "0,75"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Typed into the field only, not stored. A cancel must leave it there, while an accepted
        // 0.3333 replaces it with "0,333".
        left->setText("0,9");
        g_answers = c.answers;
        // The counter is also the index into the answers, so it has to go back to zero with every
        // new list.
        g_setupRuns = 0;
        twtest::MessageBoxWatch box({QMessageBox::Ok, QMessageBox::Ok});
        QTest::mouseClick(setup, Qt::LeftButton);
        EXPECT_EQ(g_setupRuns, c.runs);
        EXPECT_EQ(int(box.all().size()), c.messages);
        if (c.messages) {
            EXPECT_EQ(S(box.seen().text.trimmed()), "Custom paper size is currently unsupported.");
        }
        EXPECT_EQ(S(left->text()), c.left);
    }
    SetPageSetupRunner(toolkit);
}

// Uses no fixture, so it calls App() itself. The output file and the landscape orientation are set
// on the global configuration alone, and they still reach the printer when the session uses its
// own name.
TEST(PrintSettings, SessionOrGlobalNameReachesTheSharedPrinter)
{
    twtest::App();
    twtest::TempDir dir("print");
    const std::string pdf = dir.File("out.pdf");
    GlobalConfig global(nullptr);
    global.GetPrinterConfig().SetPrinterName("No Such Printer");
    global.GetPrinterConfig().SetOutputFile(pdf.c_str());
    global.GetPrinterConfig().SetOrientation(kLandscape);
    TerminalConfig session;
    // An empty name stands for no particular printer, and the job then goes to the output file. It
    // plays no part while the session uses the global settings, whose unknown printer makes the
    // first call fail.
    session.m_printerName.SetValue("");

    session.m_useGlobalPrint.SetValue(true);
    EXPECT_FALSE(ApplyPrintSettings(session, global));   // the global, unknown printer

    session.m_useGlobalPrint.SetValue(false);
    ASSERT_TRUE(ApplyPrintSettings(session, global));   // the session's empty name: the file
    std::shared_ptr<QPrinter> printer = SharedPrinter();
    EXPECT_EQ(S(printer->outputFileName()), pdf);
    EXPECT_EQ(printer->pageLayout().orientation(), QPageLayout::Landscape);
    {
        // The painter ends the print job when it is destroyed, so it is confined to this block;
        // read any earlier, the PDF might not be complete.
        QPainter painter(printer.get());
        painter.drawText(100, 100, "page");
    }
    // A PDF file begins with these five characters, so this tells real output from an empty or
    // missing file.
    EXPECT_EQ(twtest::ReadFileContents(pdf).substr(0, 5), "%PDF-");
}

}  // namespace
