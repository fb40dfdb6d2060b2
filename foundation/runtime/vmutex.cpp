/*
 * Hands out the recursive mutex behind the plain ISynchObject interface.
 */
#include "foundation/runtime/vmutex.h"

ISynchObject* NewMutex()
{
    return new VMutex();
}
