// A settings file handed to the import (/IMPORT) into an empty
// configuration folder two below the scratch folder, cleared before each
// run, then what it imported exported again (/EXPORT) with some sections
// left out, the personal values kept apart. Anything the import leaves
// above the configuration folder is a fault.
#include <dirent.h>
#include <stdio.h>

#include <set>

#include "config/folder_utils.h"
#include "config/import_export_client_settings.h"
#include "config/ini_backend.h"
#include "config/model/config_passphrase.h"
#include "config/model/settings_transfer.h"
#include "foundation/files/paths.h"
#include "fuzz_support.h"

namespace {

void ExpectOnly(const std::string& folder, const std::set<std::string>& allowed)
{
    DIR* listing = opendir(folder.c_str());
    if (!listing)
        return;
    while (dirent* entry = readdir(listing)) {
        std::string name = entry->d_name;
        if (name != "." && name != ".." && !allowed.count(name)) {
            fprintf(stderr, "settings import wrote %s/%s, outside the configuration folder\n", folder.c_str(),
                    name.c_str());
            abort();
        }
    }
    closedir(listing);
}

// Answers the file's passphrase question with the corpus passphrase.
class Sink : public IImportExportSink {
public:
    void ReportMessage(int32_t, IReportMessageParams&) override {}
    bool PromptImportPassphrase(const VEncryptedString&, ConfigPassphraseHolder& holder) override
    {
        holder.SetPassphrase(L"fuzz");
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string folder = fuzz::ScratchFolder();
    const std::string configuration = folder + "/a/b/config";
    RemoveDirectoryTree(VString((folder + "/a").c_str()));
    for (const char* name : {"/export.xml", "/export.xml.log", "/export.xml.bak"})
        remove((folder + name).c_str());
    if (!CreateDirectoryTree(VString(configuration.c_str())))
        abort();
    std::string path = fuzz::WriteScratchFile("import.xml", data, size);
    Sink sink;
    ExecuteSettingsImportExport(VString(path.c_str()), kSettingsImport, SettingsFilter(),
                                VString(configuration.c_str()), false, &sink);
    ConfigPassphraseHolder::Instance().Reset();
    ExecuteSettingsImportExport(VString((folder + "/export.xml").c_str()), kSettingsExport,
                                BuildSettingsFilter(kSettingsExport, "", "Firewalls; Sync"),
                                VString(configuration.c_str()), true, &sink);
    ExpectOnly(folder, {"a", "import.xml", "import.xml.log", "import.xml.bak", "export.xml", "export.xml.log",
                        "export.xml.bak"});
    ExpectOnly(folder + "/a", {"b"});
    ExpectOnly(folder + "/a/b", {"config"});
    return 0;
}
