// A settings file handed to the import, into an empty configuration folder
// two below the scratch folder, cleared before each run. Anything the
// import leaves above the configuration folder is a fault.
#include <dirent.h>
#include <stdio.h>

#include <set>

#include "config/folder_utils.h"
#include "config/import_export_client_settings.h"
#include "config/ini_backend.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string folder = fuzz::ScratchFolder();
    const std::string configuration = folder + "/a/b/config";
    RemoveDirectoryTree(VString((folder + "/a").c_str()));
    if (!CreateDirectoryTree(VString(configuration.c_str())))
        abort();
    std::string path = fuzz::WriteScratchFile("import.xml", data, size);
    VIniFileStoreFactory target(VString(configuration.c_str()), VString(""));
    ImportExportClientSettings settings(&target, target.GetMainFolder(), false, nullptr, 0);
    VReportMessageParams error;
    settings.Import(VString(path.c_str()), VImportExportSettings::Selection(), nullptr, false, error);
    ExpectOnly(folder, {"a", "import.xml", "import.xml.log"});
    ExpectOnly(folder + "/a", {"b"});
    ExpectOnly(folder + "/a/b", {"config"});
    return 0;
}
