// Which protocol modules a program registers for itself and for the other
// client installed beside it, and what a partner that fails to load leaves.
#include <gtest/gtest.h>

#include <string>

#include "config/model/model_messages.h"
#include "config/model/product_identity.h"
#include "config/model/protocol_registry.h"
#include "config/model/sibling_programs.h"
#include "protocols/modules/module_table.h"
#include "protocols/modules/product_modules.h"

namespace {

// Loads the modules of a program and its partner with a fake resolver and a fake reporter, then
// checks the result, the error code, the registry's entries and the partner's installed flag.
// g_failingProduct steers FakeResolver; RecordingReporter notes the reported code and answers with
// g_reporterAnswer, which decides whether the load goes on. These globals and the installed flags
// outlive a test, so they are set before a load and put back afterwards. The last test swaps in a
// recording message box to see which errors reach the user.
int g_failingProduct = -1;
uint32_t g_reporterAnswer = 0;
uint32_t g_reported = 0;

// Fills nothing; the registry only needs to know that the module loaded.
uint32_t FakeResolver(ProtocolModuleEntry& entry, VReportMessageParams& error)
{
    // The failure goes by product, so one setting fails a whole program's modules; -1 lets both
    // programs' modules through.
    if (entry.productId == g_failingProduct) {
        error.Reset(kMsgModuleRegisterException);
        return kMsgModuleRegisterException;
    }
    return 0;
}

uint32_t RecordingReporter(VReportMessageParams& report)
{
    g_reported = report.GetCode();
    return g_reporterAnswer;
}

struct Counts {
    int own = 0;
    int partner = 0;
    int none = 0;
};

Counts CountEntries(const ProtocolModuleRegistry& registry, int own)
{
    Counts counts;
    for (unsigned i = 0; i < registry.Count(); ++i) {
        const ProtocolModuleEntry& entry = registry.At(i);
        // Tested before the product, so that a "None" entry is not counted as an own or partner
        // module whatever its productId.
        if (std::string(entry.protocolName.GetString()) == "None")
            counts.none++;
        else if (entry.productId == own)
            counts.own++;
        else
            counts.partner++;
    }
    return counts;
}

struct LoadCase {
    const char* name;
    int product;
    bool partnerInstalled;
    int failingProduct;
    uint32_t reporterAnswer;
    bool result;
    uint32_t errorCode;
    bool partnerStillInstalled;
    bool partnerModules;
    int noneEntries;
};
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class ProductModules : public ::testing::TestWithParam<LoadCase> {
protected:
    void TearDown() override
    {
        SetFileClientInstalled(false);
        SetTerminalClientInstalled(false);
        g_failingProduct = -1;
    }
};

TEST_P(ProductModules, PartnerRule)
{
    const LoadCase& c = GetParam();
    int partner = c.product == kProductTerminalClient ? kProductFileClient : kProductTerminalClient;
    // The program under test counts as installed in every case; the case decides only about the
    // partner.
    SetTerminalClientInstalled(c.product == kProductTerminalClient || c.partnerInstalled);
    SetFileClientInstalled(c.product == kProductFileClient || c.partnerInstalled);
    g_failingProduct = c.failingProduct;
    g_reporterAnswer = c.reporterAnswer;
    g_reported = 0;

    ProtocolModuleRegistry registry;
    VReportMessageParams error;
    EXPECT_EQ(c.result, LoadProtocolModulesForProduct(registry, c.product, "/usr/lib/tarnwick", FakeResolver,
                                                      RecordingReporter, error));
    EXPECT_EQ(c.errorCode, error.GetCode());
    // Read after the load, because the load itself can clear the flag: with product 3, failing
    // product 6 and reporter answer 1, the file client ends up as not installed.
    bool partnerInstalled = partner == kProductFileClient ? IsFileClientInstalled() : IsTerminalClientInstalled();
    EXPECT_EQ(c.partnerStillInstalled, partnerInstalled);
    Counts counts = CountEntries(registry, c.product);
    EXPECT_GT(counts.own, 0);
    EXPECT_EQ(c.partnerModules, counts.partner > 0);
    EXPECT_EQ(c.noneEntries, counts.none);
    // With -1 nothing fails, so there is no report to check.
    if (c.failingProduct >= 0) {
        EXPECT_EQ(kMsgProtocolModuleFailed, g_reported);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProductModules,
    ::testing::Values(
        LoadCase{"TerminalClientAlone", 3, false, -1, 0, true, 0, false, false, 0},
        LoadCase{"TerminalClientWithFileClient", 3, true, -1, 0, true, 0, true, true, 2},
        LoadCase{"FileClientWithTerminalClient", 6, true, -1, 0, true, 0, true, true, 2},
        LoadCase{"FailingPartnerCountsAsNotInstalled", 3, true, 6, 1, true, 0, false, false, 0},
        LoadCase{"EndingTheProgramAtThePartnersFailure", 6, true, 3, kMsgExitApplication, false,
                 kMsgExitApplication, true, false, 0}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

// The reporter's answer 1 lets a load go on when the partner fails, but not here: without own
// modules the load ends with an empty registry and leaves the partner's flag alone.
TEST(ProductModulesOwn, OwnModulesFailingEndTheLoadBeforeThePartner)
{
    SetTerminalClientInstalled(true);
    SetFileClientInstalled(true);
    g_failingProduct = kProductFileClient;
    g_reporterAnswer = 1;
    ProtocolModuleRegistry registry;
    VReportMessageParams error;
    EXPECT_FALSE(LoadProtocolModulesForProduct(registry, kProductFileClient, "/usr/lib/tarnwick", FakeResolver,
                                               RecordingReporter, error));
    EXPECT_EQ(kMsgNoProtocolModules, error.GetCode());
    EXPECT_EQ(0u, registry.Count());
    EXPECT_TRUE(IsTerminalClientInstalled());
    // This test has no fixture, so it puts the shared state back itself.
    g_failingProduct = -1;
    SetTerminalClientInstalled(false);
    SetFileClientInstalled(false);
}

unsigned g_boxType = 0;
int g_boxes = 0;

int RecordingBox(VReportMessageParams&, unsigned type)
{
    g_boxType = type;
    g_boxes++;
    // An answer that differs from the reported code, so the test can tell the box's answer from
    // the code handed through.
    return kMsgExitApplication;
}

TEST(ReportProtocolModuleError, OnlyAModuleThatCouldNotLoadIsShown)
{
    ModuleErrorBox old = SetModuleErrorBox(RecordingBox);
    VReportMessageParams failed(kMsgProtocolModuleFailed);
    EXPECT_EQ(kMsgExitApplication, ReportProtocolModuleError(failed));
    EXPECT_EQ(1, g_boxes);
    EXPECT_EQ(0x30u, g_boxType);
    VReportMessageParams other(kMsgModuleNotFound);
    // Another code comes back unchanged, and the box count staying at 1 shows that no box was
    // opened for it.
    EXPECT_EQ(kMsgModuleNotFound, ReportProtocolModuleError(other));
    EXPECT_EQ(1, g_boxes);
    SetModuleErrorBox(old);
}

}  // namespace
