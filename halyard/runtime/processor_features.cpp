#include "halyard/runtime/processor_features.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace Halyard {

bool IsProcessorFeaturePresent(uint32_t mask)
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return false;
    return (edx & mask) == mask;
#else
    (void)mask;
    return false;
#endif
}

}  // namespace Halyard
