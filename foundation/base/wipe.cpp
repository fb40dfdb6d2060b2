/*
 * Zeroes a range with explicit_bzero, skipping a null pointer or zero length.
 */
#include "foundation/base/wipe.h"

#include <cstring>

void WipeBytes(void* p, size_t n)
{
    if (p && n)
        explicit_bzero(p, n);
}
