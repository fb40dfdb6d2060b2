/*
 * Builds the text in a local buffer, then copies it into a volatile array that the returned
 * pointer refers to.
 */
#include "portage/core/process_marker.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

const char kFileClientMarkerId[] = "{de1c5f2a-e844-40ce-872a-4a50cdb7f098}";
const char kTerminalClientMarkerId[] = "{f333175f-a893-4fa4-b7b6-6e3a4830f71f}";
const char kConsoleToolMarkerId[] = "{30d1b896-d05d-4554-8f42-08954f4e4549}";

namespace {

// Volatile, so the optimiser keeps the text in memory though nothing reads it.
volatile char g_marker[126];

}  // namespace

const char* StampProcessMarker(const char* programId)
{
    char text[sizeof g_marker];
    // Ten characters for the process id and three GUIDs of 38 make 124, so text and terminator
    // fit.
    snprintf(text, sizeof text, "{%08x}%s%s%s", unsigned(getpid()), "{4622e240-9f08-4b79-8d99-1a88be94570e}",
             programId, "{bc34c3a4-2558-487d-bf16-0eb5c2f35d2f}");
    for (size_t i = 0; i < sizeof text; ++i)
        g_marker[i] = text[i];
    return const_cast<const char*>(g_marker);
}
