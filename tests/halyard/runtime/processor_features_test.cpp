#include "halyard/runtime/processor_features.h"

#include <gtest/gtest.h>

namespace {

using Halyard::IsProcessorFeaturePresent;
using Halyard::kRequiredProcessorFeatures;

// Every x86-64 processor has MMX, SSE and SSE2.
#if defined(__x86_64__)
TEST(ProcessorFeatures, RequiredBitsSetReservedBitClear)
{
    EXPECT_TRUE(IsProcessorFeaturePresent(kRequiredProcessorFeatures));
    EXPECT_TRUE(IsProcessorFeaturePresent(1));             // FPU
    EXPECT_FALSE(IsProcessorFeaturePresent(1u << 10));      // reserved, always clear
    EXPECT_FALSE(IsProcessorFeaturePresent(kRequiredProcessorFeatures | 1u << 10));
}
#endif

}  // namespace
