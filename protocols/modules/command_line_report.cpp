#include "protocols/modules/command_line_report.h"

#include <atomic>

#include "foundation/reports/report_message.h"
#include "foundation/runtime/console_prompt.h"

namespace {

std::atomic<CommandLineReportSink> g_sink{nullptr};
std::atomic<CommandLineReportSink> g_box{nullptr};

}  // namespace

void SetCommandLineReportSink(CommandLineReportSink sink) { g_sink = sink; }

void SetCommandLineReportBox(CommandLineReportSink box) { g_box = box; }

void ReportCommandLineProblem(uint32_t code, const char* insert)
{
    if (CommandLineReportSink sink = g_sink.load()) {
        sink(code, insert);
        return;
    }
    if (CommandLineReportSink box = g_box.load()) {
        box(code, insert);
        return;
    }
    VReportMessageParams report(code);
    report.AddArgument(insert ? insert : "");
    ConsoleErrorPrintf("%1!s!\n", report.GetText());
}
