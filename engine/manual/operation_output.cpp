#include "engine/manual/operation_output.h"

#include "engine/base/engine_status.h"

VString FormatSessionLine(uint32_t sessionId, const char* text, uint32_t length)
{
    VString line = VString("Session(") + FormatSessionIdText(sessionId) + "): ";
    if (text != nullptr)
        line += VString(text, int(length), kStringNormal);
    return line;
}
