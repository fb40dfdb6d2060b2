// Start-up and shutdown of the SSH library, counted per caller: the first
// start fills every registry in a fixed order and creates the random
// source; the last shutdown empties them and clears the host services.
// Also the cache of private host keys that the server side of the key
// exchanges signs with.
#pragma once

#include "foundation/reports/report_message.h"
#include "foundation/text/vstring.h"

namespace SSH2 {

class PrivateKey;

bool Initialize(VReportMessageParams* result);
// The start-up count that remains.
int Uninitialize();

// The prime file of the group-exchange server side.
bool LoadGexPrimes(const char* path, VReportMessageParams* error);

// The GSSAPI key exchange registers its methods at start-up and gives up
// its provider library at shutdown through these.
typedef void (*LibraryHook)();
void SetGssapiHooks(LibraryHook registerKexMethods, LibraryHook releaseLibrary);

// Key cache. A key replaces a cached one of the same algorithm name.
bool CacheKey(const char* path);
// Takes ownership of the key.
bool CachePrivateKey(PrivateKey* key);
bool IsKeyCached(const char* path);
bool RemoveCachedKey(const char* path);
bool IsKeyFileUsable(const char* path);
// The algorithm name of the key in the file; empty when none is read.
VString GetKeyFileType(const char* path);
// Owned by the cache; null when none has that algorithm name.
PrivateKey* FindCachedKey(const char* algorithmName);
bool HasCachedKeys();
void ClearKeyCache();

}  // namespace SSH2
