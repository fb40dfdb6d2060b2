/*
 * Opens shared libraries with dlopen and writes the address of each named symbol into a variable
 * the caller's table points at. A table runs until an entry whose variable is null; a null table
 * counts as empty. Failures come back as a message record with the path and the dlerror text,
 * success as an empty record. Variables are filled while the table is walked, so after an error
 * the entries before the failing one may already be written and must not be relied on.
 */
#include "config/library_loader.h"

#include <dlfcn.h>

namespace {

VReportMessageParams LoaderError(uint32_t code, const char* path)
{
    VReportMessageParams error(code);
    error.AddArgument(path);
    // dlerror hands out its text once and then forgets it, so it is read a single time into a
    // local.
    const char* reason = dlerror();
    error.AddArgument(reason ? reason : "");
    return error;
}

}  // namespace

VReportMessageParams LoadLibrarySymbols(const char* path, const LibrarySymbol* table)
{
    // The handle is dropped here on purpose of keeping the library: its reference is never
    // released, so the bound addresses stay valid.
    void* library = nullptr;
    return LoadLibrarySymbols(path, table, &library);
}

VReportMessageParams LoadLibrarySymbols(const char* path, const LibrarySymbol* table, void** handle)
{
    *handle = nullptr;
    void* library = dlopen(path, RTLD_LAZY);
    if (!library)
        return LoaderError(kErrorLoadLibrary, path);
    for (const LibrarySymbol* entry = table; entry && entry->variable; ++entry) {
        // Clears any earlier error. A symbol's address may be null, so the dlerror text after
        // dlsym, not the address, tells whether the lookup failed.
        dlerror();
        void* address = dlsym(library, entry->name);
        if (const char* reason = dlerror()) {
            VReportMessageParams error(kErrorLoadSymbol);
            error.AddArgument(path);
            error.AddArgument(reason);
            // Comes after the message is built, since dlclose can replace the dlerror text.
            dlclose(library);
            return error;
        }
        *entry->variable = address;
    }
    *handle = library;
    return VReportMessageParams();
}

void UnloadLibrary(void* handle)
{
    if (handle)
        dlclose(handle);
}

bool KeepLoadedLibrary(const char* path)
{
    // RTLD_NOLOAD loads nothing but still adds a reference to a library already present; not
    // releasing it is what keeps the library in.
    return dlopen(path, RTLD_LAZY | RTLD_NOLOAD) != nullptr;
}

VReportMessageParams LoadLibrarySymbolsOptional(const char* path, const OptionalLibrarySymbol* table)
{
    void* library = dlopen(path, RTLD_LAZY);
    if (!library) {
        // One required entry is enough to turn a missing library into an error.
        for (const OptionalLibrarySymbol* entry = table; entry && entry->variable; ++entry)
            if (!entry->optional)
                return LoaderError(kErrorLoadLibrary, path);
        return VReportMessageParams();
    }
    for (const OptionalLibrarySymbol* entry = table; entry && entry->variable; ++entry) {
        if (entry->keep && *entry->variable)
            continue;
        void* address = nullptr;
        dlerror();
        address = dlsym(library, entry->name);
        if (const char* reason = dlerror()) {
            if (entry->optional)
                continue;
            VReportMessageParams error(kErrorLoadSymbol);
            error.AddArgument(path);
            error.AddArgument(reason);
            return error;
        }
        *entry->variable = address;
    }
    return VReportMessageParams();
}
