// Binding a shared library's functions by name at run time.
#pragma once

#include <cstdint>

#include "foundation/reports/report_message.h"

struct LibrarySymbol {
    void** variable;   // receives the address; null ends the table
    const char* name;
};

struct OptionalLibrarySymbol {
    void** variable;   // null ends the table
    const char* name;
    uint8_t optional;  // a missing symbol leaves the variable as it was
    uint8_t keep;      // an address already in the variable is kept
};

const uint32_t kErrorLoadLibrary = 0xE104003Eu;   // "Could not load library '%1': %2\n"
const uint32_t kErrorLoadSymbol = 0xE104003Fu;    // "Could not load symbol from library '%1': %2\n"

// An empty record (code 0) on success. The library stays loaded for the
// life of the process; after an error it is given up.
VReportMessageParams LoadLibrarySymbols(const char* path, const LibrarySymbol* table);
// The same, handing back the library for UnloadLibrary; after an error
// nothing of it stays loaded and *handle is null.
VReportMessageParams LoadLibrarySymbols(const char* path, const LibrarySymbol* table, void** handle);
// Gives up a handle from the call above; the table's addresses end with it.
void UnloadLibrary(void* handle);
// A library already in the process (one another pulled in) stays for the
// process's life; false when it is not loaded.
bool KeepLoadedLibrary(const char* path);
// A missing library is no error when every entry is optional.
VReportMessageParams LoadLibrarySymbolsOptional(const char* path, const OptionalLibrarySymbol* table);
