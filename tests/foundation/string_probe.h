// Looks at the representation behind a VString or VUnicodeString, and records
// the string blocks freed while a probe is installed.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/text/string_rep.h"
#include "foundation/text/vstring.h"
#include "foundation/text/vunicode_string.h"

inline const VStringRep* RepOf(const VString& s) { return VStringRep::Of(s.GetString()); }
inline const VUnicodeStringRep* RepOf(const VUnicodeString& s) { return VUnicodeStringRep::Of(s.GetString()); }

template <class S>
int32_t CountOf(const S& s)
{
    return __atomic_load_n(&RepOf(s)->refCount, __ATOMIC_SEQ_CST);
}

struct FreedBlock {
    int kind;
    std::vector<uint8_t> bytes;
};

// Installs the free hook for its lifetime; one at a time.
class FreeProbe {
public:
    FreeProbe() { SetStringFreeHook(&FreeProbe::Record); }
    ~FreeProbe() { SetStringFreeHook(nullptr); }
    static std::vector<FreedBlock>& Blocks()
    {
        static std::vector<FreedBlock> blocks;
        return blocks;
    }

private:
    static void Record(const void* block, size_t size, int kind)
    {
        const uint8_t* p = static_cast<const uint8_t*>(block);
        Blocks().push_back({kind, std::vector<uint8_t>(p, p + size)});
    }
};
