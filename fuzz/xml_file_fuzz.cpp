// A configuration file of the XML back end: every key walked, every value
// read in its kind.
#include "config/profile_store.h"
#include "config/xml_backend.h"
#include "fuzz_support.h"
#include "profile_walk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string folder = fuzz::ScratchFolder();
    fuzz::WriteScratchFile("settings.xml", data, size);
    VXmlFileStoreFactory factory(VString(folder.c_str()), 0);
    VProfileStore store(1, &factory);   // read-only: the file stays as given
    VProfileKey file(*store.GetRootKey(), "settings.xml", 0);
    fuzz::WalkProfileKey(file, 64);
    return 0;
}
