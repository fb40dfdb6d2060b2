#include "config/model/sibling_programs.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "config/model/product_identity.h"

namespace {

struct Siblings {
    bool terminalInstalled = false;
    bool fileInstalled = false;
    bool blrd = false;
    VString terminalPath;
    VString filePath;
    VString blrdPath;
};

Siblings& State()
{
    static Siblings* state = new Siblings();
    return *state;
}

const char kTerminalClient[] = "Halyard";
const char kFileClient[] = "Portage";

}  // namespace

bool GetOwnExecutablePath(VString& path)
{
    char buffer[4096];
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) {
        path.Empty();
        return false;
    }
    path = VString(buffer, int(length), kStringNormal);
    return true;
}

void ReplaceApplicationNameInFileName(VString& path, const char* applicationName, const char* newName)
{
    std::string text = path.GetString();
    size_t slash = text.rfind('/');
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    std::string name = text.substr(start);
    size_t from = strlen(applicationName);
    if (from != 0) {
        for (size_t at = name.find(applicationName); at != std::string::npos;
             at = name.find(applicationName, at + strlen(newName)))
            name.replace(at, from, newName);
    }
    path = (text.substr(0, start) + name).c_str();
}

bool FindSiblingExecutable(const char* ownPath, const char* partner, VString& path)
{
    path = ownPath != nullptr ? ownPath : "";
    if (path.IsEmpty())
        return false;
    // Installed executables are lower-case; the application name is not.
    std::string own = kFileClient, other = partner;
    if (strcmp(partner, kFileClient) == 0)
        own = kTerminalClient;
    ReplaceApplicationNameInFileName(path, own.c_str(), other.c_str());
    std::string lowerOwn = own, lowerOther = other;
    for (char& c : lowerOwn)
        c = char(tolower(c));
    for (char& c : lowerOther)
        c = char(tolower(c));
    ReplaceApplicationNameInFileName(path, lowerOwn.c_str(), lowerOther.c_str());
    struct stat info;
    return path != VString(ownPath) && stat(path.GetString(), &info) == 0;
}

void DetectSiblingPrograms(const char* applicationName, const char* ownPath)
{
    Siblings& state = State();
    state = Siblings();
    VString own;
    if (ownPath != nullptr)
        own = ownPath;
    else
        GetOwnExecutablePath(own);
    const char* name = applicationName != nullptr ? applicationName : "";
    if (strcmp(name, kTerminalClient) == 0) {
        state.terminalInstalled = true;
        state.terminalPath = own;
        state.fileInstalled = !own.IsEmpty() && FindSiblingExecutable(own.GetString(), kFileClient, state.filePath);
    } else if (strcmp(name, kFileClient) == 0) {
        state.fileInstalled = true;
        state.filePath = own;
        state.terminalInstalled =
            !own.IsEmpty() && FindSiblingExecutable(own.GetString(), kTerminalClient, state.terminalPath);
    } else if (strcasecmp(name, "BLRD") == 0) {
        state.blrd = true;
        state.blrdPath = own;
    }
}

bool IsTerminalClientInstalled() { return State().terminalInstalled; }
bool IsFileClientInstalled() { return State().fileInstalled; }

bool AreBothClientsInstalled()
{
    int product = GetStoredProductId();
    if (product < 0)
        product = GetProductId();
    return (product == kProductTerminalClient || product == kProductFileClient) && State().terminalInstalled &&
           State().fileInstalled;
}

void SetTerminalClientInstalled(bool installed) { State().terminalInstalled = installed; }
void SetFileClientInstalled(bool installed) { State().fileInstalled = installed; }

VString GetTerminalClientPath()
{
    return State().terminalInstalled ? State().terminalPath : VString();
}

VString GetFileClientPath()
{
    return State().fileInstalled ? State().filePath : VString();
}
