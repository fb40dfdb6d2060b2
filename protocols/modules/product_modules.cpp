#include "protocols/modules/product_modules.h"

#include "config/model/model_messages.h"
#include "config/model/product_identity.h"
#include "config/model/sibling_programs.h"

namespace {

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
