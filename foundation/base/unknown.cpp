/*
 * Steps a counter atomically, returning the new value, and defines the identifier that
 * QueryInterface callers pass to get IParentable.
 */
#include "foundation/base/unknown.h"

#include "foundation/base/parentable.h"

int32_t AtomicIncrement(int32_t* counter)
{
    return __atomic_add_fetch(counter, 1, __ATOMIC_SEQ_CST);
}

int32_t AtomicDecrement(int32_t* counter)
{
    return __atomic_sub_fetch(counter, 1, __ATOMIC_SEQ_CST);
}

const IID IID_IParentable = {0x3e7d5a20, 0x91c4, 0x4b6e, {0xa1, 0x5f, 0x2c, 0x88, 0x07, 0xd3, 0x6b, 0x41}};
