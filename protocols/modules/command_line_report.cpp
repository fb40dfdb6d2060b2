#include "protocols/modules/command_line_report.h"

#include <atomic>

#include "foundation/reports/report_message.h"
#include "widgets/dialogs/message_box.h"

namespace {

std::atomic<CommandLineReportSink> g_sink{nullptr};

}  // namespace

void SetCommandLineReportSink(CommandLineReportSink sink) { g_sink = sink; }

void ReportCommandLineProblem(uint32_t code, const char* insert)
{
    if (CommandLineReportSink sink = g_sink.load()) {
        sink(code, insert);
        return;
    }
    VReportMessageParams report(code);
    report.AddArgument(insert ? insert : "");
    VReportMessageBoxNoParent(report, 0, nullptr);
}
