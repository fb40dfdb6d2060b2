#include "foundation/reports/message_box.h"

#include <atomic>

#include "foundation/reports/report_router.h"

namespace {

std::atomic<MessageBoxHandler> g_handler{nullptr};

}  // namespace

int VMessageBoxHeadless(const char* text, unsigned type, const char*)
{
    // Code 0x61040095 carries its insert as its whole text.
    VReportMessageParams message(0x61040095);
    message.AddArgument(text);
    ReportMessage(100, message);
    return (type & 0xF) == kMessageBoxYesNo ? kMessageBoxAnswerNo : kMessageBoxAnswerOk;
}

int VMessageBoxNoParent(const char* text, unsigned type, const char* caption)
{
    MessageBoxHandler handler = g_handler.load();
    return handler ? handler(text, type, caption) : VMessageBoxHeadless(text, type, caption);
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler)
{
    return g_handler.exchange(handler);
}
