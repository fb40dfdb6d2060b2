// Drag or clipboard data under "FilePropertyList2", as any program may put
// it there: the header, then records read back into entries and written
// again the same.
#include <string>
#include <vector>

#include "portage/dragdrop/file_property_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FilePropertyListHeader header;
    std::vector<VUnknownPointer<FileAttributes>> items;
    if (!DecodeFilePropertyList(reinterpret_cast<const char*>(data), size, header, &items))
        return 0;
    if (items.size() != header.count)
        __builtin_trap();
    std::string again = EncodeFilePropertyList(header, items);
    FilePropertyListHeader reread;
    std::vector<VUnknownPointer<FileAttributes>> second;
    if (!DecodeFilePropertyList(again.data(), again.size(), reread, &second) || second.size() != items.size())
        __builtin_trap();
    return 0;
}
