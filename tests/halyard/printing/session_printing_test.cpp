// Printing from a session over a local shell: the shared printer writes
// PDF to a temporary file, read back with pdftotext; the printer dialog is
// the real one, answered by the test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPrinter>
#include <QTimer>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "config/model/global_config.h"
#include "config/model/printer_config.h"
#include "halyard/printing/session_printing.h"
#include "session/session_bed.h"
#include "support/peer.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "widgets/helpers/shared_printer.h"

namespace {

// Fonts and the printer dialog need a widget application, made before anything else.
void GuiApp()
{
    // QApplication holds argc by reference and argv by pointer for its whole life, so these must
    // outlive the call. Qt allows one application object in a process, hence the check before
    // making it.
    static int argc = 1;
    static char name[] = "tw_print_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QApplication(argc, argv);
}

// Gives each test a connected local-shell session with its own home directory and its own output
// file. Tests type into the shell, wait for the screen, then ask Printed and TakeText about the
// file the job left.
class SessionPrintingTest : public testing::Test {
protected:
    void SetUp() override
    {
        GuiApp();
        if (!twtest::HaveProgram("pdftotext"))
            TW_SKIP_WITHOUT_PEER("pdftotext is not installed");
        config = twtest::NewSessionConfig("Local Shell");
        TerminalConfig& terminal = config->GetTerminalConfig();
        terminal.m_useGlobalPrint.SetValue(false);
        terminal.m_disablePassThrough.SetValue(false);
        // The shared printer keeps its settings from one test to the next, so every SetUp points
        // it at this test's file before the session connects.
        SharedPrinter()->setOutputFormat(QPrinter::PdfFormat);
        SharedPrinter()->setOutputFileName(QString::fromStdString(pdf));
        session = new twtest::BedSession(config.Get());
        ASSERT_TRUE(twtest::ConnectAndWait(session));
    }
    void TearDown() override
    {
        // The session is still null when SetUp skipped or failed before making it, and TearDown
        // runs even then.
        if (session)
            twtest::EndSession(session);
    }
    void Type(const std::string& text) { twtest::TypeText(session, text); }
    bool Printed() const
    {
        // An empty file does not count, so a job that has only created its output is not taken for
        // a printed one.
        struct stat st;
        return stat(pdf.c_str(), &st) == 0 && st.st_size > 0;
    }
    // The printed text; the file is taken away so that a later job shows.
    std::string TakeText()
    {
        std::string out = twtest::RunProcess({"pdftotext", "-layout", pdf, "-"}).output;
        unlink(pdf.c_str());
        return out;
    }

    // The order of these members matters: shell and pdf are initialised from home, so home comes
    // first. Destruction runs backwards, so the directory is the last of the three to go.
    twtest::TempDir home{"tw-print-home"};
    twtest::ShellHome shell{home.path()};
    std::string pdf = home.File("job.pdf");
    VUnknownPointer<SessionConfig> config;
    twtest::BedSession* session = nullptr;
};

TEST_F(SessionPrintingTest, ScreenPrintHoldsTheScreenText)
{
    Type("echo SCREEN-$((6*7))\r");
    // The shell turns $((6*7)) into 42, so the echoed command cannot satisfy this wait. The other
    // tests build their markers the same way, with arithmetic or a printf argument.
    ASSERT_TRUE(session->WaitScreen("SCREEN-42"));
    session->Printing().PrintScreen(false);
    // There is no waiting here: PrintScreen has finished the file by the time it returns. Jobs
    // started by host output are polled for instead.
    ASSERT_TRUE(Printed());
    EXPECT_NE(TakeText().find("SCREEN-42"), std::string::npos);
}

// The printer comes from the global settings or the session's own name as
// "Use Global Print Settings" says; orientation, paper and output file are
// always the global ones. A named printer the system lacks prints nothing
// and says so, naming it.
TEST_F(SessionPrintingTest, ThePrinterFollowsTheUseGlobalRule)
{
    Type("echo RULE-$((6*7))\r");
    ASSERT_TRUE(session->WaitScreen("RULE-42"));
    PrinterConfig& printer = GetGlobalConfig()->GetPrinterConfig();
    // The global settings are shared with the other tests in the process, so this copy is written
    // back after the loop.
    const PrinterConfig saved = printer;
    // In each row the setting that must be ignored would give the opposite result. In the first,
    // the global name is empty and prints, while the session's "No Such Printer" would be refused;
    // reading the wrong one therefore flips the printed column.
    struct {
        const char* name;
        bool useGlobal;
        const char* globalPrinter;
        const char* sessionPrinter;
        bool printed;
    } cases[] = {
        {"global output file", true, "", "No Such Printer", true},
        {"global unknown printer", true, "No Such Printer", "", false},
        {"session unknown printer", false, "", "No Such Printer", false},
        {"session without a name: the global output file", false, "No Such Printer", "", true},
    };
    const std::string refused = "Unable to select printer: No Such Printer";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        session->reports.clear();
        // SetUp's file name is cleared so that a PDF can appear only if the global output file set
        // below was applied to the printer.
        SharedPrinter()->setOutputFileName(QString());
        printer.SetPrinterName(c.globalPrinter);
        printer.SetOutputFile(pdf.c_str());
        printer.SetOrientation(kLandscape);
        printer.SetPaperSize(1);
        session->Terminal().m_useGlobalPrint.SetValue(c.useGlobal);
        session->Terminal().m_printerName.SetValue(c.sessionPrinter);
        session->Printing().PrintScreen(false);
        ASSERT_EQ(Printed(), c.printed);
        EXPECT_EQ(session->reports, c.printed ? std::vector<std::string>() : std::vector<std::string>{refused});
        // Only a printed row leaves a file, and TakeText removes it, so the next row's Printed()
        // starts from nothing.
        if (c.printed) {
            // PDF page sizes are in points, 72 to the inch: 11 x 72 = 792 and 8.5 x 72 = 612. The
            // wide side comes first because the page is landscape.
            std::string info = twtest::RunProcess({"pdfinfo", pdf}).output;
            EXPECT_NE(info.find("792 x 612"), std::string::npos) << info;   // Letter, landscape
            EXPECT_NE(TakeText().find("RULE-42"), std::string::npos);
        }
    }
    printer = saved;
}

// The host's printer-controller output is one job holding only the text.
TEST_F(SessionPrintingTest, HostControlledPrintingPrintsBetweenTheSequences)
{
    // The typed line shows "HEL""LO": only the host's output spells it whole.
    Type("printf '\\033[5i%s\\033[4i' HEL\"\"LO; echo; echo AFTER-$((1+1))\r");
    ASSERT_TRUE(session->WaitScreen("AFTER-2"));
    // The screen can show AFTER-2 before the job's file is complete, so the file is polled for up
    // to five seconds.
    ASSERT_TRUE(twtest::PumpUntil([&] { return Printed(); }, 5000));
    std::string text = TakeText();
    EXPECT_NE(text.find("HELLO"), std::string::npos) << text;
    // A leftover "4i" would mean that the closing sequence was printed as text instead of ending
    // the job.
    EXPECT_EQ(text.find("4i"), std::string::npos) << text;
    EXPECT_EQ(text.find("AFTER"), std::string::npos) << text;
    // What stands between the two sequences goes to the printer instead of the screen, not to
    // both.
    EXPECT_EQ(session->ScreenText().find("HELLO"), std::string::npos) << session->ScreenText();
    // TakeText has removed the first file, so a file found after the queued work has run would be
    // a second job.
    twtest::UntilQueuedRan();
    EXPECT_FALSE(Printed());
}

TEST_F(SessionPrintingTest, DisabledPassThroughPrintsNothing)
{
    session->Terminal().m_disablePassThrough.SetValue(true);
    Type("printf '\\033[5iHELLO\\033[4i'; echo; echo AFTER-$((1+1))\r");
    ASSERT_TRUE(session->WaitScreen("AFTER-2"));
    // Proving that nothing printed needs the queued work to run first, or a late job would be
    // missed.
    twtest::UntilQueuedRan();
    EXPECT_FALSE(Printed());
}

// Output meant for the printer port reaches the configured device.
TEST_F(SessionPrintingTest, PassThroughGoesToThePrinterPort)
{
    std::string port = home.File("lp");
    { std::ofstream(port) << ""; }
    // An ordinary file plays the device; it is created above, before the port is set to it.
    session->Terminal().m_usePrinterPort.SetValue(true);
    session->Terminal().m_printerPort.SetPort(port.c_str());
    Type("printf '\\033[5iRAW\\033[1mBYTES\\033[4i'; echo; echo AFTER-$((1+1))\r");
    ASSERT_TRUE(session->WaitScreen("AFTER-2"));
    twtest::UntilQueuedRan();
    std::ifstream in(port, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    // The bytes arrive unchanged: the bold sequence ESC[1m inside the text is passed on, and only
    // the opening and closing printer sequences are taken out.
    EXPECT_EQ(all.str(), "RAW\x1b[1mBYTES");
    // Output sent to the port does not go through the shared printer as well, so no PDF appears.
    EXPECT_FALSE(Printed());

    // The directory "missing" does not exist, so this port cannot be opened. The new setting is
    // picked up by the next job without reconnecting, and the failure gives exactly one report,
    // which names the path.
    session->Terminal().m_printerPort.SetPort(home.File("missing/lp").c_str());
    session->reports.clear();
    Type("printf '\\033[5iLOST\\033[4i'; echo; echo SECOND-$((1+1))\r");
    ASSERT_TRUE(session->WaitScreen("SECOND-2"));
    ASSERT_EQ(session->reports.size(), 1u);
    EXPECT_NE(session->reports[0].find("missing/lp"), std::string::npos) << session->reports[0];
}

TEST_F(SessionPrintingTest, AutomaticPrintingRunsUntilStoppedAndRefusesASecondStart)
{
    VReportMessageParams error;
    ASSERT_TRUE(session->Printing().SetAutoPrint(true, error));
    EXPECT_TRUE(session->Printing().IsAutoPrinting());
    // A second start fails and gives its reason in error, but the running job is left alone: it
    // still collects the output typed below.
    EXPECT_FALSE(session->Printing().SetAutoPrint(true, error));
    EXPECT_STREQ(error.GetTextNoNewline(), "Printing already enabled.");
    Type("echo AUTO-$((2+3))\r");
    ASSERT_TRUE(session->WaitScreen("AUTO-5"));
    twtest::UntilQueuedRan();
    // While automatic printing is on, the text is only gathered. The file appears when
    // SetAutoPrint(false) ends the job, and it is complete when that call returns.
    EXPECT_FALSE(Printed());
    ASSERT_TRUE(session->Printing().SetAutoPrint(false, error));
    EXPECT_FALSE(session->Printing().IsAutoPrinting());
    ASSERT_TRUE(Printed());
    EXPECT_NE(TakeText().find("AUTO-5"), std::string::npos);
}

// With "Buffer Pass Through Printing" the toggle does not switch it off;
// an eject does, and the end of the connection does.
TEST_F(SessionPrintingTest, BufferedPassThroughKeepsAutomaticPrintingOn)
{
    session->Terminal().m_bufferPassThrough.SetValue(true);
    VReportMessageParams error;
    session->Printing().AutoPrintOn();
    session->Printing().ToggleAutoPrint(false);
    // The call succeeds even though printing stays on, so its result does not tell whether
    // printing stopped; IsAutoPrinting does.
    ASSERT_TRUE(session->Printing().SetAutoPrint(false, error));
    EXPECT_TRUE(session->Printing().IsAutoPrinting());
    session->Printing().EjectPage();
    EXPECT_FALSE(session->Printing().IsAutoPrinting());
    session->Printing().AutoPrintOn();
    session->Disconnect();
    // Disconnect only begins the closing. The stream becomes null later, from the event loop, and
    // the state is checked after that.
    ASSERT_TRUE(twtest::PumpUntil([&] { return !session->GetStream(); }, 5000));
    EXPECT_FALSE(session->Printing().IsAutoPrinting());
}

TEST_F(SessionPrintingTest, IdleOutputEjectsThePage)
{
    // The interval has to run out within the five-second wait below, so a small one is used.
    session->Terminal().m_ejectPageInterval.SetValue(1);
    session->Printing().AutoPrintOn();
    Type("printf 'IDLE-%s\\n' OUT\r");
    ASSERT_TRUE(session->WaitScreen("IDLE-OUT"));
    ASSERT_TRUE(twtest::PumpUntil([&] { return Printed(); }, 5000));
    // An eject caused by idle output prints what was gathered and leaves automatic printing on,
    // unlike EjectPage with buffered pass-through, which ends it.
    EXPECT_TRUE(session->Printing().IsAutoPrinting());
    EXPECT_NE(TakeText().find("IDLE-OUT"), std::string::npos);
}

TEST_F(SessionPrintingTest, CancelledPrinterDialogPrintsNothing)
{
    Type("echo SEEN\r");
    ASSERT_TRUE(session->WaitScreen("SEEN"));
    QString shown;
    // PrintScreen(true) does not return until the dialog is closed, so the answer is arranged
    // beforehand; the timer fires inside the dialog's own event loop. If no dialog were up by
    // then, shown would stay empty and the name check would fail.
    QTimer::singleShot(200, [&] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            shown = dialog->objectName();
            static_cast<QDialog*>(dialog)->reject();
        }
    });
    session->Printing().PrintScreen(true);
    EXPECT_EQ(shown, "PrintDialog");
    EXPECT_FALSE(Printed());
    QTimer::singleShot(200, [&] {
        if (QWidget* dialog = QApplication::activeModalWidget())
            static_cast<QDialog*>(dialog)->reject();
    });
    // Here true asks for the dialog as well, and cancelling it leaves automatic printing off.
    session->Printing().ToggleAutoPrint(true);
    EXPECT_FALSE(session->Printing().IsAutoPrinting());
}

TEST_F(SessionPrintingTest, SelectionPrintsItsCells)
{
    Type("clear; echo ABCDEFGH; echo 12345678\r");
    // The echoed command holds the text too: wait for the output's own rows.
    int row = -1;
    // A row counts only if its whole text is ABCDEFGH, which rules out the row with the typed
    // command; the line breaks around 12345678 do the same for the second row. The result is not
    // checked here because the assertion below fails when row is still -1.
    twtest::PumpUntil([&] {
        for (int r = 0; r < session->GetScreen()->GetRows() && row < 0; ++r) {
            const Halyard::ITerminalRow* line = session->GetScreen()->GetRow(r);
            if (line && twtest::Utf8(line->GetText(line->GetUsedLength())) == "ABCDEFGH")
                row = r;
        }
        return row >= 0 && session->ScreenText().find("\n12345678\n") != std::string::npos;
    }, 20000);
    ASSERT_GE(row, 0) << session->ScreenText();
    // Columns count from 0 and the end column is included: 2 to 4 of ABCDEFGH is CDE, so CDEF must
    // not appear.
    Halyard::SessionPrinting::Selection one{row, 2, row, 4, false};
    session->Printing().PrintSelection(false, one);
    std::string text = TakeText();
    EXPECT_NE(text.find("CDE"), std::string::npos) << text;
    EXPECT_EQ(text.find("CDEF"), std::string::npos) << text;
    // As a block, columns 1 to 2 are cut from both rows, giving BC and 23. A stream selection with
    // the same corners would run to the end of the first row and print BCDEFGH, which the check
    // for BCD catches.
    Halyard::SessionPrinting::Selection block{row, 1, row + 1, 2, true};
    session->Printing().PrintSelection(false, block);
    text = TakeText();
    EXPECT_NE(text.find("BC"), std::string::npos) << text;
    EXPECT_NE(text.find("23"), std::string::npos) << text;
    EXPECT_EQ(text.find("BCD"), std::string::npos) << text;
    EXPECT_EQ(text.find("234"), std::string::npos) << text;
}

}  // namespace

namespace {

// The host switches automatic printing on and off, and asks for a screen print.
TEST_F(SessionPrintingTest, TheHostControlsAutomaticPrintingAndScreenPrints)
{
    // ESC[?5i turns automatic printing on and ESC[?4i turns it off, which ends the job. The line
    // between them is printed, and OFF-2, written afterwards, must not be.
    Type("printf '\\033[?5iON-%s\\r\\n\\033[?4i' PRINTED; echo; echo OFF-$((1+1))\r");
    ASSERT_TRUE(session->WaitScreen("OFF-2"));
    ASSERT_TRUE(twtest::PumpUntil([&] { return Printed(); }, 5000));
    EXPECT_FALSE(session->Printing().IsAutoPrinting());
    std::string text = TakeText();
    EXPECT_NE(text.find("ON-PRINTED"), std::string::npos) << text;
    EXPECT_EQ(text.find("OFF-2"), std::string::npos) << text;

    Type("clear; echo SHOWN-$((8*8)); printf '\\033[0i'\r");
    // The print request follows the echo in the same command, so SHOWN-64 is on the screen when it
    // is handled. The wait is for the file itself, which must be new because TakeText removed the
    // last one.
    ASSERT_TRUE(twtest::PumpUntil([&] { return Printed(); }, 5000)) << session->ScreenText();
    EXPECT_NE(TakeText().find("SHOWN-64"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(SessionPrintingTest, LineDrawingPrintsAsBoxDrawing)
{
    // ESC(0 selects the DEC line-drawing set, where l, q and k are the upper left corner, the
    // horizontal line and the upper right corner; ESC(B goes back to ASCII. The PDF must hold
    // those box characters, not the letters lqqk.
    Type("clear; printf '\\033(0lqqk\\033(B\\n'; echo BOX-$((2+2))\r");
    ASSERT_TRUE(session->WaitScreen("BOX-4"));
    session->Printing().PrintScreen(false);
    std::string text = TakeText();
    EXPECT_NE(text.find("\u250c\u2500\u2500\u2510"), std::string::npos) << text;
}

}  // namespace
