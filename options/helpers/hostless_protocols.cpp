/*
 * Recognises protocols without a remote host by a case-sensitive comparison with fixed names; null
 * matches none.
 */
#include "options/helpers/hostless_protocols.h"

#include <cstring>
#include <initializer_list>

bool IsHostlessProtocol(const char* protocol)
{
    if (protocol == nullptr)
        return false;
    for (const char* name : {"TAPI", "Serial", "Local Shell"})
        if (strcmp(protocol, name) == 0)
            return true;
    return false;
}
