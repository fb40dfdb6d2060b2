#include "protocols/modules/product_modules.h"

#include "config/model/model_messages.h"
#include "widgets/dialogs/message_box.h"

// Apart from the module loading, so the console tool, which reports
// nothing here, links no message box.
namespace {

const unsigned kExclamationBox = 0x30;

int ShowModuleErrorBox(VReportMessageParams& report, unsigned type)
{
    return VReportMessageBoxNoParent(report, type, nullptr);
}

ModuleErrorBox g_box = ShowModuleErrorBox;

}  // namespace

uint32_t ReportProtocolModuleError(VReportMessageParams& report)
{
    if (report.GetCode() != kMsgProtocolModuleFailed)
        return report.GetCode();
    return uint32_t(g_box(report, kExclamationBox));
}

ModuleErrorBox SetModuleErrorBox(ModuleErrorBox box)
{
    ModuleErrorBox old = g_box;
    g_box = box ? box : ShowModuleErrorBox;
    return old;
}
