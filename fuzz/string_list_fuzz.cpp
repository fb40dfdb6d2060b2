// Blocks of NUL-separated strings as dropped by another program, read
// within their size, then changed.
#include <cstring>
#include <memory>

#include "engine/records/string_list.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy, so a read past the block's end is seen.
    std::unique_ptr<char[]> block(new char[size ? size : 1]);
    memcpy(block.get(), data, size);
    StringZZ list;
    if (!list.Assign(block.get(), size))
        return 0;
    uint32_t count = list.GetCount();
    for (uint32_t i = 0; i < count; i++)
        if (list.GetString(i) == nullptr || list.GetStringLength(i) == 0)
            abort();
    list.Append("appended");
    if (count > 0)
        list.RemoveAt(count / 2);
    StringZZ copy(list.GetBuffer());
    if (copy.GetCount() != list.GetCount())
        abort();
    return 0;
}
