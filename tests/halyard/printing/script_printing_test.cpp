// A Python script prints the screen of its local-shell session; the shared
// printer writes PDF to a temporary file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPrinter>

#include <sys/stat.h>

#include "scripting/script_bed.h"
#include "support/peer.h"
#include "support/process.h"
#include "widgets/helpers/shared_printer.h"

namespace {

// The expected text reaches the PDF only by running: the shell works out $((3*3)), so the echoed
// command never contains PRINTED-9 and the script's wait can match only the shell's answer.
TEST(ScriptPrinting, ScreenPrintPrintsTheScreenWithoutADialog)
{
    // QApplication keeps a reference to argc and uses argv as long as it lives, so all three are
    // static; an application made by an earlier test is reused.
    static int argc = 1;
    static char name[] = "tw_script_print_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QApplication(argc, argv);
    if (!twtest::HaveProgram("pdftotext"))
        TW_SKIP_WITHOUT_PEER("pdftotext is not installed");
    twtest::TempDir out("tw-script-print");
    std::string pdf = out.File("screen.pdf");
    SharedPrinter()->setOutputFormat(QPrinter::PdfFormat);
    SharedPrinter()->setOutputFileName(QString::fromStdString(pdf));
    twtest::ScriptBed bed;
    ASSERT_TRUE(bed.Connect());
    ASSERT_TRUE(bed.Run(R"(
# The shell's answer may come before the wait is asked for: a
# synchronous script keeps it for the wait.
hly.Synchronous = True
hly.Screen.Send("echo PRINTED-$((3*3))\r")
hly.Screen.WaitForString("PRINTED-9", 10)
hly.Screen.Print()
)"));
    EXPECT_EQ(bed.report, "");
    struct stat st;
    // A failing stat means no file was written at all, which is told apart here from a job with
    // the wrong text.
    ASSERT_EQ(stat(pdf.c_str(), &st), 0);
    std::string text = twtest::RunProcess({"pdftotext", "-layout", pdf, "-"}).output;
    EXPECT_NE(text.find("PRINTED-9"), std::string::npos) << text;
}

}  // namespace
