// A walk over every key of the configuration below one key.
#pragma once

#include <functional>

#include "foundation/text/vstring.h"

class VProfileKey;

// Children before their parent; `path` is relative to the starting key. The
// number of keys visited.
int WalkConfigurationKeys(VProfileKey& key, const VString& path,
                          const std::function<void(VProfileKey& key, const VString& path)>& visit);
