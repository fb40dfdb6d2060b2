// The start-up test for the processor features the program was built for.
#pragma once

#include <cstdint>

namespace Halyard {

// True when every bit of `mask` is set in the feature flags (EDX) of
// processor identification leaf 1; false on processors without that leaf.
bool IsProcessorFeaturePresent(uint32_t mask);

// MMX, SSE and SSE2.
const uint32_t kRequiredProcessorFeatures = 0x6800000;

}  // namespace Halyard
