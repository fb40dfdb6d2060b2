// Transfer restart records as read from their files, and the nested item
// tree and entry records as raw bytes. A record that parses must write
// itself back as a text that parses again.
#include "engine/records/directory_list.h"
#include "engine/records/restart_parameters.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text = fuzz::Text(data, size);
    TransferRestartParameters record;
    if (record.Parse(text.c_str())) {
        record.GetSourceText();
        record.GetDestinationText();
        VString written;
        record.Serialize(&written);
        TransferRestartParameters again;
        if (!again.Parse(written.GetString()))
            abort();
    }

    SerialBuffer bytes;
    bytes.Assign(data, int32_t(size < 0x7FFFFFFF ? size : 0x7FFFFFFF));
    FileOperationDirectoryList tree;
    tree.Load(bytes, &FileAttributes::Deserialize);
    SerialBuffer saved;
    tree.Save(saved, nullptr);
    return 0;
}
