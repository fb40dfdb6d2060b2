#include "protocols/modules/product_modules.h"

#include "config/model/model_messages.h"
#include "config/model/product_identity.h"
#include "config/model/sibling_programs.h"
#include "widgets/dialogs/message_box.h"

namespace {

const unsigned kExclamationBox = 0x30;

int ShowModuleErrorBox(VReportMessageParams& report, unsigned type)
{
    return VReportMessageBoxNoParent(report, type, nullptr);
}

ModuleErrorBox g_box = ShowModuleErrorBox;

int PartnerProduct(int productId)
{
    if (productId == kProductTerminalClient && IsFileClientInstalled())
        return kProductFileClient;
    if (productId == kProductFileClient && IsTerminalClientInstalled())
        return kProductTerminalClient;
    return -1;
}

void MarkNotInstalled(int productId)
{
    if (productId == kProductFileClient)
        SetFileClientInstalled(false);
    else
        SetTerminalClientInstalled(false);
}

}  // namespace

bool LoadProtocolModulesForProduct(ProtocolModuleRegistry& registry, int productId, const char* moduleFolder,
                                   ProtocolModuleResolver resolver, ProtocolModuleReporter reporter,
                                   VReportMessageParams& error)
{
    if (LoadProtocolModules(registry, productId, -1, moduleFolder, resolver, reporter, error) == 0)
        return false;
    int partner = PartnerProduct(productId);
    if (partner < 0)
        return true;
    VReportMessageParams partnerError;
    if (LoadProtocolModules(registry, partner, -1, moduleFolder, resolver, reporter, partnerError) == 0) {
        if (partnerError.GetCode() == kMsgExitApplication) {
            error.Reset(kMsgExitApplication);
            return false;
        }
        MarkNotInstalled(partner);
        return true;
    }
    RegisterNoneEntries(registry, productId, partner);
    return true;
}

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
