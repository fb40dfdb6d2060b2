// Transfer restart records as read from their files, and the nested item
// tree and entry records as raw bytes, then walked as a resumed transfer
// walks them: each level to its end with the entries' states kept, each
// entry looked at as the file lists do, a level stepped back and the
// deepest removed. A record that parses must write itself back as a text
// that parses again.
#include "engine/records/directory_list.h"
#include "engine/records/restart_parameters.h"
#include "fuzz_support.h"
#include "listed_entry.h"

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

    for (int level = 0; level < tree.GetLevelCount() && level < 8; level++) {
        VUnknownPointer<FileAttributes> folder(tree.GetLevelItem(level));
        tree.GetLevelPath(level);
        tree.GetCursor(level);
        tree.GetEntryCount(level);
        VUnknownPointer<FileAttributes> entry, before;
        bool taken = false;
        int index = 0;
        tree.GetCurrentEntry(level, &entry, &index);
        for (int n = 0; n < 64 && tree.NextEntry(level, &entry, &taken, &index) == 0; n++) {
            uint8_t state = 0;
            if (tree.GetEntryState(level, index, &state))
                tree.SetEntryState(level, index, uint8_t(state | 1));
            fuzz::UseListedEntry(entry, before);
            before = entry;
        }
        tree.StepBack(level);
    }
    tree.GetTotalEntryCount();
    tree.GetRemainingEntryCount();
    std::vector<VUnknownPointer<FileAttributes>> selection;
    tree.GetSelectionItems(selection);
    if (tree.GetLevelCount() > 0) {
        int added = 0;
        VUnknownPointer<FileAttributes> top(tree.GetLevelItem(0));
        if (tree.AddLevel(top, "/resumed", &added) == 0 && !selection.empty())
            tree.AddEntry(added, selection.front(), &added);
        tree.RemoveLevel(tree.GetLevelCount() - 1);
    }
    return 0;
}
