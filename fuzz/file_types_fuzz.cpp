// A stored file type, one string a line after its name: read into the
// file-type set, looked up, written and read back to the same strings; the
// set then saved under a configuration root, loaded from it as the programs
// load theirs, changed as the options page changes an entry, and saved
// again.
#include <cstdlib>

#include "config/folder_utils.h"
#include "config/ini_backend.h"
#include "config/model/file_types.h"
#include "config/profile_store.h"
#include "foundation/files/paths.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text = fuzz::Text(data, size);
    std::string name = text.substr(0, text.find('\n'));
    VStringArray strings;
    for (size_t at = name.size(); at < text.size();) {
        size_t end = text.find('\n', at + 1);
        strings.Add(VString(text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1).c_str()));
        at = end == std::string::npos ? text.size() : end;
    }
    VFileTypeDefinition definition;
    ParseFileTypeValue(name.c_str(), strings, definition);

    VStringArray written = FormatFileTypeValue(definition);
    VFileTypeDefinition again;
    ParseFileTypeValue(name.c_str(), written, again);
    if (FormatFileTypeValue(again) != written)
        abort();

    VFileTypeManager manager;
    VReportMessageParams report;
    int index = manager.Add(definition, report);
    // An extension without a dot is found again by a name that ends in it.
    for (const VString& extension : definition.m_extensions)
        if (index >= 0 && extension.Find('.') < 0 && !manager.FindForFileName((VString("f.") + extension).GetString()))
            abort();
    for (const VUnicodeString& fileName : definition.m_fileNames)
        manager.FindForFileName(fileName.GetString());
    manager.AddForFileName(VUnicodeString(name.c_str()).GetString(), true, nullptr, nullptr, report);
    manager.AddForFileName(VUnicodeString(name.c_str()).GetString(), false, nullptr, nullptr, report);

    const std::string folder = fuzz::ScratchFolder() + "/types";
    RemoveDirectoryTree(VString(folder.c_str()));
    if (!CreateDirectoryTree(VString(folder.c_str())))
        abort();
    VIniFileStoreFactory factory(VString(folder.c_str()), VString(""));
    VProfileStore store(&factory);
    VProfileKey root(store);
    manager.Save(root);
    VFileTypeManager loaded;
    loaded.Load(root);
    for (int i = 0; i < loaded.GetCount(); i++)
        if (loaded.IndexOf(loaded.GetDefinition(i)) < 0)
            abort();
    if (loaded.GetCount() > 0) {
        loaded.SetName(0, name.c_str());
        loaded.SetIcon(0, "icon.png", 1);
        loaded.SetIconIndex(0, 2);
        loaded.SetTransferType(0, 1);
        loaded.SetOpenCommand(0, "xdg-open");
        loaded.SetRemoteOpenAction(0, 2);
        loaded.Save(root);
        loaded.Remove(loaded.GetCount() - 1);
        loaded.Save(root);
    }
    loaded.Reset();
    return 0;
}
