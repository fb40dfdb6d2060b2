// A site named on the programs' command lines (a saved session's name, a
// host with its port, or a URL with user, password and path) made into the
// session they connect with. The input is the text up to its first NUL; the
// bytes after it are the saved session "Lab/box".
#include <string>

#include "config/ini_backend.h"
#include "config/model/session_database.h"
#include "config/model/session_from_command_line.h"
#include "config/profile_store.h"
#include "engine/os/operating_system_types.h"
#include "foundation/files/paths.h"
#include "fuzz_support.h"
#include "protocol_modules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::StartSshLibrary();
    fuzz::RegisterEveryProtocol();
    const std::string text = fuzz::Text(data, size);
    const size_t saved = text.size() < size ? text.size() + 1 : size;
    const std::string folder = fuzz::ScratchFolder() + "/site";
    if (!CreateDirectoryTree(VString((folder + "/Sessions/Lab").c_str())))
        abort();
    fuzz::WriteScratchFile("site/Sessions/Lab/box.ini", data + saved, size - saved);

    VIniFileStoreFactory factory(VString(folder.c_str()), VString(""));
    VProfileStore store(&factory);
    VProfileKey root(store);
    VReportMessageParams error;
    VUnknownPointer<SessionConfig> session(LoadSessionFromCommandLine(root, text.c_str(), error));
    if (!session)
        return 0;
    session->GetActiveProtocolName();
    session->GetActiveConnectConfig();
    session->GetInitialRemoteDirectory();
    session->GetDetailsText();
    session->BuildCommandLine();
    for (int type = -1; type <= kOsTypeCount; type++) {
        GetOperatingSystemTypeName(type);
        GetOperatingSystemLineEnd(type);
    }
    return 0;
}
