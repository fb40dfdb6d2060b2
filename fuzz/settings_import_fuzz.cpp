// A settings file handed to the import, into an empty configuration folder
// that is cleared after each run.
#include <stdlib.h>

#include "config/import_export_client_settings.h"
#include "config/ini_backend.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string folder = fuzz::ScratchFolder();
    const std::string configuration = folder + "/a/b/config";
    if (system(("rm -rf '" + folder + "/a' && mkdir -p '" + configuration + "'").c_str()) != 0)
        abort();
    std::string path = fuzz::WriteScratchFile("import.xml", data, size);
    VIniFileStoreFactory target(VString(configuration.c_str()), VString(""));
    ImportExportClientSettings settings(&target, target.GetMainFolder(), false, nullptr, 0);
    VReportMessageParams error;
    settings.Import(VString(path.c_str()), VImportExportSettings::Selection(), nullptr, false, error);
    return 0;
}
