// The global Printing page's settings reach a session's printout: margins
// and font set on the page in the global options dialog, as the terminal
// client runs it, place and shape a screen print of a session that uses the
// global settings; a session with its own settings prints with those. The
// printer writes PDF, read back with the poppler tools.
#include <gtest/gtest.h>

#include <QFontDialog>
#include <QLineEdit>
#include <QPushButton>

#include <regex>
#include <string>

#include "config/model/printer_config.h"
#include "config/model/terminal_config.h"
#include "halyard/printing/session_printing.h"
#include "session/session_bed.h"
#include "support/peer.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "widgets/helpers/shared_printer.h"
#include "options/global_options/global_options_support.h"

namespace {

using namespace twtest;

// The left edge, in points, of the printed text: where its leftmost word
// starts.
double TextLeft(const std::string& pdf)
{
    std::string boxes = RunProcess({"pdftotext", "-bbox", pdf, "-"}).output;
    static const std::regex word("<word xMin=\"([0-9.]+)\"");
    double left = -1;
    for (std::sregex_iterator it(boxes.begin(), boxes.end(), word), end; it != end; ++it) {
        double x = std::stod((*it)[1]);
        left = left < 0 || x < left ? x : left;
    }
    return left;
}

TEST(PrintOptions, TheGlobalPageSettingsShapeTheSessionsPrintout)
{
    if (!HaveProgram("pdftotext") || !HaveProgram("pdffonts"))
        TW_SKIP_WITHOUT_PEER("poppler-utils is not installed (scripts/setup)");
    GlobalOptionsBed bed(kHalyardAlone);
    // The session's printing reads the process's configuration.
    ReleaseGlobalConfig();
    GlobalConfig& global = *GetGlobalConfig();
    TempDir home("print-options");
    const std::string pdf = home.File("job.pdf");
    PrinterConfig& printer = global.GetPrinterConfig();
    printer.SetPrinterName("");
    printer.SetOutputFile(pdf.c_str());
    // The toolkit's Page Setup refuses a PDF printer; it would store this.
    printer.SetOrientation(kLandscape);
    printer.SetPaperSize(1);
    int result = RunGlobalDialog(global, ClientArgs(kProductTerminalClient), [&](GlobalOptionsDialog& d) {
        Select(d, {"Terminal", "Printing"});
        Type(Widget<QLineEdit>(d, "peditLeft"), "2");
        ModalWatch watch([](QDialog* modal) {
            // The options dialog itself is modal too.
            auto* chooser = qobject_cast<QFontDialog*>(modal);
            if (!chooser)
                return;
            QFont chosen("DejaVu Serif");
            chosen.setPointSize(12);
            chooser->setCurrentFont(chosen);
            chooser->accept();
        });
        Widget<QPushButton>(d, "pbtnChoose")->click();
        PressOk(d);
    });
    ASSERT_EQ(result, 1);
    ASSERT_DOUBLE_EQ(printer.GetMargins().left, 2.0);

    ShellHome shell(home.path());
    VUnknownPointer<SessionConfig> config(NewSessionConfig("Local Shell"));
    TerminalConfig& terminal = config->GetTerminalConfig();
    terminal.m_disablePassThrough.SetValue(false);
    VLogFont own("DejaVu Sans Mono");
    own.size = 100;
    terminal.m_printerFont.SetValue(own);
    terminal.m_pageMargins.SetValue(VMarginData(1.0, 0.5, 0.5, 0.5));
    auto* session = new BedSession(config.Get());
    ASSERT_TRUE(ConnectAndWait(session));
    TypeText(session, "echo MARK-$((6*7))\r");
    ASSERT_TRUE(session->WaitScreen("MARK-42"));
    struct {
        const char* name;
        bool useGlobal;
        double left;   // inches
        const char* font;
    } cases[] = {
        {"global settings", true, 2.0, "DejaVuSerif"},
        {"the session's own", false, 1.0, "DejaVuSansMono"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        unlink(pdf.c_str());
        terminal.m_useGlobalPrint.SetValue(c.useGlobal);
        session->Printing().PrintScreen(false);
        ASSERT_TRUE(PumpUntil([&] { return !ReadFileContents(pdf).empty(); }, 5000)) << "nothing printed";
        EXPECT_TRUE(session->reports.empty()) << session->reports.front();
        std::string info = RunProcess({"pdfinfo", pdf}).output;
        EXPECT_NE(info.find("792 x 612"), std::string::npos) << "Letter, landscape: " << info;
        double left = TextLeft(pdf);
        EXPECT_NEAR(left, c.left * 72, 3.0) << "the left margin in points";
        std::string fonts = RunProcess({"pdffonts", pdf}).output;
        EXPECT_NE(fonts.find(c.font), std::string::npos) << fonts;
    }
    EndSession(session);
}

}  // namespace
