// The main window's Print commands on a local shell tab, chosen from the
// menus with the mouse: the shared printer writes PDF to a temporary file,
// read back with pdftotext; the printer dialog is the real one.
#include <gtest/gtest.h>

#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRadioButton>
#include <QToolBar>
#include <QtTest/QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "halyard/session/term_session.h"
#include "halyard/view/term_view.h"
#include "halyard/view/term_view_tab.h"
#include "mainframe/modal_answers.h"
#include "mainframe/window_bed.h"
#include "support/peer.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "tests/halyard/screen_dump.h"
#include "tests/halyard/view/click_guard.h"
#include "config/model/printer_config.h"
#include "widgets/helpers/shared_printer.h"

namespace {

const char* const kPrintActions[] = {"actionPrintScreenWithDialog", "actionPrintAutoWithDialog",
                                     "actionPrintEjectPage", "actionPrintCancel", "actionPrintSelectionWithDialog"};

struct PrintWindow : WindowBed {
    PrintWindow()
    {
        SharedPrinter()->setOutputFormat(QPrinter::PdfFormat);
        SharedPrinter()->setOutputFileName(QString::fromStdString(pdf));
    }
    // "name=enabled[+checked]" for each Print action, in the menu's order.
    std::string States()
    {
        std::string out;
        for (const char* name : kPrintActions) {
            QAction* action = Action(name);
            out += std::string(name + 11) + "=" + (action->isEnabled() ? "1" : "0");
            if (action->isCheckable() && action->isChecked())
                out += "+";
            out += " ";
        }
        return out;
    }
    bool Printed() const
    {
        struct stat st;
        return stat(pdf.c_str(), &st) == 0 && st.st_size > 0;
    }
    // The printed text; the file goes, so that a later job shows.
    std::string TakeText()
    {
        std::string text = twtest::RunProcess({"pdftotext", "-layout", pdf, "-"}).output;
        unlink(pdf.c_str());
        return text;
    }

    twtest::TempDir out{"tw-window-print"};
    std::string pdf = out.File("job.pdf");
};

class MainFramePrinting : public testing::Test {
protected:
    void SetUp() override
    {
        if (!twtest::HaveProgram("pdftotext"))
            TW_SKIP_WITHOUT_PEER("pdftotext is not installed");
        bed.reset(new PrintWindow);
        ASSERT_TRUE(bed->Open("print"));
        ASSERT_TRUE(PumpUntil([&] { return bed->Session()->IsConnected(); }, 10000));
        bed->window->GetFrame()->SetPrintingAvailable(true);
        bed->Session()->RefreshMenus();
    }
    void TearDown() override
    {
        if (bed)
            bed->window->GetFrame()->SetPrintingAvailable(false);
        bed.reset();
    }
    std::unique_ptr<PrintWindow> bed;
};

// The screen with the printer dialog: accepted it prints the screen,
// cancelled it prints nothing.
TEST_F(MainFramePrinting, TheScreenEntryAsksForThePrinterAndPrintsTheScreen)
{
    bed->Type("echo SCREEN-$((6*7))");
    ASSERT_TRUE(bed->Shows("SCREEN-42")) << bed->Screen();
    for (bool accept : {false, true}) {
        SCOPED_TRACE(accept ? "accepted" : "cancelled");
        twtest::ModalAnswers answers;
        std::string dialog;
        answers.Then([&](QWidget* shown) {
            dialog = shown->objectName().toStdString();
            if (accept)
                shown->grab().save(QString::fromStdString(ShotFolder() + "/main_frame_print_dialog.png"), "PNG");
            twtest::ModalAnswers::Press(shown, accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel);
        });
        bed->Choose({"menuFile", "menuPrint"}, "actionPrintScreenWithDialog",
                    accept ? "main_frame_print_menu" : nullptr);
        ASSERT_TRUE(PumpUntil([&] { return answers.Done(); }, 5000));
        EXPECT_EQ(dialog, "PrintDialog");
        if (accept)
            EXPECT_TRUE(PumpUntil([&] { return bed->Printed(); }, 10000)) << "the accepted dialog printed nothing";
        else
            twtest::UntilQueuedRan();
        EXPECT_EQ(bed->Printed(), accept);
        if (accept) {
            EXPECT_NE(bed->TakeText().find("SCREEN-42"), std::string::npos);
        }
    }
}

// The menu's states follow the session's printing: none without a printer;
// automatic printing checks its entry and offers Eject and Cancel; a job
// the host opened holds the screen and automatic printing back until it
// is ejected, which prints it.
TEST_F(MainFramePrinting, TheEntriesFollowAutomaticAndHostPrinting)
{
    bed->window->GetFrame()->SetPrintingAvailable(false);
    bed->Session()->RefreshMenus();
    EXPECT_EQ(bed->States(), "ScreenWithDialog=0 AutoWithDialog=0 EjectPage=0 Cancel=0 SelectionWithDialog=0 ");
    bed->window->GetFrame()->SetPrintingAvailable(true);
    bed->Session()->RefreshMenus();
    EXPECT_EQ(bed->States(), "ScreenWithDialog=1 AutoWithDialog=1 EjectPage=0 Cancel=0 SelectionWithDialog=0 ");

    // Automatic printing from the menu, after the printer dialog.
    twtest::ModalAnswers answers;
    answers.Then([](QWidget* shown) { twtest::ModalAnswers::Press(shown, QDialogButtonBox::Ok); });
    bed->Choose({"menuFile", "menuPrint"}, "actionPrintAutoWithDialog");
    ASSERT_TRUE(PumpUntil([&] { return answers.Done(); }, 5000));
    EXPECT_TRUE(bed->Session()->IsAutoPrinting());
    EXPECT_EQ(bed->States(), "ScreenWithDialog=1 AutoWithDialog=1+ EjectPage=1 Cancel=1 SelectionWithDialog=0 ");
    bed->Type("echo AUTO-$((6*7))");
    ASSERT_TRUE(bed->Shows("AUTO-42"));
    // The prompt after it: the whole line went through the job.
    ASSERT_TRUE(bed->AtPrompt()) << bed->Screen();
    // Eject ends the job, which holds the output.
    bed->Choose({"menuFile", "menuPrint"}, "actionPrintEjectPage");
    EXPECT_FALSE(bed->Session()->IsAutoPrinting());
    ASSERT_TRUE(PumpUntil([&] { return bed->Printed(); }, 5000));
    EXPECT_NE(bed->TakeText().find("AUTO-42"), std::string::npos);
    EXPECT_EQ(bed->States(), "ScreenWithDialog=1 AutoWithDialog=1 EjectPage=0 Cancel=0 SelectionWithDialog=0 ");

    // Cancel drops the job: nothing is printed.
    bed->Action("actionPrintAuto")->trigger();
    ASSERT_TRUE(bed->Session()->IsAutoPrinting());
    EXPECT_TRUE(bed->Action("actionPrintAuto")->isChecked());
    bed->Type("echo GONE-$((6*7))");
    ASSERT_TRUE(bed->Shows("GONE-42"));
    bed->Choose({"menuFile", "menuPrint"}, "actionPrintCancel");
    EXPECT_FALSE(bed->Session()->IsAutoPrinting());
    EXPECT_FALSE(bed->Action("actionPrintAuto")->isChecked());
    // What the cancel queued, which must print nothing.
    twtest::UntilQueuedRan();
    EXPECT_FALSE(bed->Printed()) << bed->TakeText();

    // The host's printer-controller output, left open: what follows goes
    // to the printer, not to the screen.
    bed->Type("clear; printf '\\033[5iHOST-JOB\\n'");
    ASSERT_TRUE(PumpUntil([&] { return bed->Session()->IsPrinterBusy(); }, 5000));
    bed->Session()->RefreshMenus();
    EXPECT_EQ(bed->States(), "ScreenWithDialog=0 AutoWithDialog=0 EjectPage=1 Cancel=0 SelectionWithDialog=0 ");
    bed->Shot("main_frame_print_host_job");
    bed->Choose({"menuFile", "menuPrint"}, "actionPrintEjectPage");
    EXPECT_FALSE(bed->Session()->IsPrinterBusy());
    ASSERT_TRUE(PumpUntil([&] { return bed->Printed(); }, 5000));
    EXPECT_NE(bed->TakeText().find("HOST-JOB"), std::string::npos);
    EXPECT_EQ(bed->States(), "ScreenWithDialog=1 AutoWithDialog=1 EjectPage=0 Cancel=0 SelectionWithDialog=0 ");
}

// A selection dragged with the mouse enables the selection entries, and
// the Edit menu's entry prints exactly the selected cells.
TEST_F(MainFramePrinting, TheEditMenuPrintsTheDraggedSelection)
{
    bed->Type("clear; printf 'ABCDEFGH\\n12345678\\n'");
    ASSERT_TRUE(bed->Shows("12345678"));
    ASSERT_TRUE(bed->AtPrompt()) << bed->Screen();
    Halyard::TermView* view = bed->View();
    int row = -1;
    for (int r = 0; r < bed->Session()->GetScreen()->GetRows() && row < 0; ++r)
        if (twtest::RowText(*bed->Session()->GetScreen(), r) == "ABCDEFGH")
            row = r;
    ASSERT_GE(row, 0) << bed->Screen();
    EXPECT_FALSE(bed->Action("actionEditPrintSelection")->isEnabled());
    auto at = [&](int r, int column) {
        return QPoint(int((column + 0.5) * view->GetCellWidth()), int((r + 0.5) * view->GetCellHeight()));
    };
    QPoint from = at(row, 2), to = at(row + 1, 3);
    // The view took the focus with its tab, perhaps only just.
    twtest::WaitOutClickGuard();
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, from);
    QMouseEvent move(QEvent::MouseMove, to, view->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, to);
    ASSERT_TRUE(PumpUntil([&] { return bed->Action("actionEditPrintSelection")->isEnabled(); }, 2000));
    EXPECT_TRUE(bed->Action("actionPrintSelectionWithDialog")->isEnabled());
    bed->Choose({"menuEdit"}, "actionEditPrintSelection", "main_frame_print_edit_menu");
    ASSERT_TRUE(PumpUntil([&] { return bed->Printed(); }, 5000));
    EXPECT_EQ(bed->TakeText(), "CDEFGH\n123\n\f");
}

// Without a printer on the system: the Print entries are offered, and the
// printer dialog prints to a PDF file, from the menu's Screen entry and
// from the toolbar's button, which asks for the file as no printer is set.
TEST(MainFramePrintToFile, WithoutAPrinterTheScreenPrintsToAChosenPdfFile)
{
    if (!twtest::HaveProgram("pdftotext"))
        TW_SKIP_WITHOUT_PEER("pdftotext is not installed");
    if (!QPrinterInfo::availablePrinters().isEmpty())
        GTEST_SKIP() << "this system has a printer";
    twtest::TempDir out("tw-window-pdf");
    WindowBed bed;
    // A fresh printer as at start: none named, no file.
    ReplaceSharedPrinter(MakeDefaultPrinter());
    ASSERT_TRUE(bed.Open("pdf"));
    ASSERT_TRUE(PumpUntil([&] { return bed.Session()->IsConnected(); }, 10000));
    bed.Session()->RefreshMenus();
    bed.Type("echo PRINTED-$((6*7))");
    ASSERT_TRUE(bed.Shows("PRINTED-42"));
    struct Way {
        const char* name;
        std::vector<const char*> menus;   // empty: the toolbar's button
        const char* action;
    };
    const Way ways[] = {{"menu", {"menuFile", "menuPrint"}, "actionPrintScreenWithDialog"},
                        {"toolbar", {}, "actionToolbarPrint"}};
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        ReplaceSharedPrinter(MakeDefaultPrinter());
        std::string pdf = out.File(std::string(way.name) + ".pdf");
        twtest::ModalAnswers answers;
        answers.Then([&](QWidget* dialog) {
            auto* printers = dialog->findChild<QComboBox*>("printers");
            ASSERT_TRUE(printers);
            int toFile = printers->findText("Print to File (PDF)");
            ASSERT_GE(toFile, 0);
            printers->setCurrentIndex(toFile);
            auto* name = dialog->findChild<QLineEdit*>("filename");
            ASSERT_TRUE(name);
            name->setText(QString::fromStdString(pdf));
            if (way.menus.empty())
                dialog->grab().save(QString::fromStdString(ShotFolder() + "/main_frame_print_to_pdf.png"), "PNG");
            twtest::ModalAnswers::Press(dialog, QDialogButtonBox::Ok);
        });
        if (way.menus.empty()) {
            QAction* button = bed.Action(way.action);
            ASSERT_TRUE(button->isEnabled());
            QWidget* widget = bed.window->GetMainToolBar()->widgetForAction(button);
            ASSERT_TRUE(widget);
            QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(8, widget->height() / 2));
        } else {
            bed.Choose(way.menus, way.action, "main_frame_print_menu_without_printer");
        }
        ASSERT_TRUE(PumpUntil([&] { return answers.Done(); }, 5000));
        ASSERT_TRUE(PumpUntil([&] {
            struct stat st;
            return stat(pdf.c_str(), &st) == 0 && st.st_size > 0;
        }, 10000)) << "nothing printed to " << pdf;
        // The file may still be being written: read until its text is whole.
        std::string text;
        EXPECT_TRUE(PumpUntil([&] {
            text = twtest::RunProcess({"pdftotext", "-layout", pdf, "-"}).output;
            return text.find("PRINTED-42") != std::string::npos;
        }, 20000)) << text;
    }
}

// File > Page Setup runs the toolkit's page set-up on the print settings in
// force; the orientation chosen there is kept in the global print settings.
TEST(MainFramePrintToFile, PageSetupKeepsTheOrientationChosen)
{
    WindowBed bed;
    ReplaceSharedPrinter(MakeDefaultPrinter());
    PrinterConfig& printer = GetGlobalConfig()->GetPrinterConfig();
    printer.SetOrientation(kPortrait);
    twtest::ModalAnswers answers;
    answers.Then([](QWidget* dialog) {
        auto* landscape = dialog->findChild<QRadioButton*>("landscape");
        ASSERT_TRUE(landscape);
        landscape->click();
        dialog->grab().save(QString::fromStdString(ShotFolder() + "/main_frame_page_setup.png"), "PNG");
        twtest::ModalAnswers::Press(dialog, QDialogButtonBox::Ok);
    });
    bed.Choose({"menuFile"}, "actionFilePageSetup");
    ASSERT_TRUE(PumpUntil([&] { return answers.Done() && !QApplication::activeModalWidget(); }, 5000));
    EXPECT_EQ(printer.GetOrientation(), kLandscape);
    printer.SetOrientation(kPortrait);
}

}  // namespace
