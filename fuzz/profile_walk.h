// Reads a configuration key the way the programs do: every value in every
// kind, then, to a depth, every sub-key. Shared by the store's targets.
#pragma once

#include <memory>

#include "config/profile_key.h"
#include "config/profile_key_iterator.h"
#include "foundation/text/string_array.h"

namespace fuzz {

inline void WalkProfileKey(VProfileKey& key, int depth)
{
    {
        VProfileKeyIterator values(key, true);
        VString name;
        int kind = 0;
        while (values.Next(name, kind)) {
            const char* n = name.GetString();
            DWORD number = 0;
            VString text;
            VStringArray list;
            uint32_t size = 0;
            key.QueryDword(n, number);
            key.QueryString(n, text);
            key.QueryMultiString(n, list);
            if (key.QueryBinary(n, nullptr, size)) {
                std::unique_ptr<unsigned char[]> bytes(new unsigned char[size ? size : 1]);
                key.QueryBinary(n, bytes.get(), size);
            }
        }
    }
    if (depth <= 0)
        return;
    VProfileKeyIterator keys(key, false);
    VString name;
    while (keys.NextName(name)) {
        VProfileKey sub(key, name.GetString(), 0);
        WalkProfileKey(sub, depth - 1);
    }
}

}  // namespace fuzz
