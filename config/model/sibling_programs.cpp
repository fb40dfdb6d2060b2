/*
 * Keeps one process-wide record of which of the two clients, or BLRD, is present and where its
 * executable lies. DetectSiblingPrograms fills the record from the application name and the
 * running program's own path, which it turns into the partner's path and checks on disk. The query
 * functions read that record, some of them together with the running product's id, so they answer
 * false or empty until detection or one of the setters has run. The own path comes from a
 * replaceable reader, which lets a caller supply a path without /proc.
 */
#include "config/model/sibling_programs.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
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
    // Allocated once and never deleted, so the record can still be read while other static objects
    // are being destroyed.
    static Siblings* state = new Siblings();
    return *state;
}

const char kTerminalClient[] = "Halyard";
const char kFileClient[] = "Portage";

OwnPathReader g_ownPathReader = nullptr;

std::string Lower(std::string text)
{
    for (char& c : text)
        c = char(tolower((unsigned char)c));
    return text;
}

int RunningProduct()
{
    // A negative stored id means none is set; the built-in product id then decides.
    int product = GetStoredProductId();
    return product >= 0 ? product : GetProductId();
}

}  // namespace

bool GetOwnExecutablePath(VString& path)
{
    if (g_ownPathReader != nullptr)
        return g_ownPathReader(path);
    char buffer[4096];
    // readlink adds no terminator, so the string below is built from the returned length.
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) {
        path.Empty();
        return false;
    }
    path = VString(buffer, int(length), kStringNormal);
    return true;
}

OwnPathReader SetOwnPathReader(OwnPathReader reader)
{
    OwnPathReader old = g_ownPathReader;
    g_ownPathReader = reader;
    return old;
}

void ReplaceApplicationNameInFileName(VString& path, const char* applicationName, const char* newName)
{
    std::string text = path.GetString();
    size_t slash = text.rfind('/');
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    std::string name = text.substr(start);
    size_t from = strlen(applicationName);
    // An empty search text would match at every position and the loop would never end.
    if (from != 0) {
        // The search goes on after the inserted text, so a new name that contains the old one is
        // not replaced again.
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
    // The own name is taken to be whichever client the partner is not: for partner "Portage",
    // "/opt/Halyard" becomes "/opt/Portage".
    std::string own = strcmp(partner, kFileClient) == 0 ? kTerminalClient : kFileClient;
    ReplaceApplicationNameInFileName(path, own.c_str(), partner);
    // Installed executables may carry the names in lower case.
    if (path == VString(ownPath))
        ReplaceApplicationNameInFileName(path, Lower(own).c_str(), Lower(partner).c_str());
    struct stat self, other;
    if (stat(path.GetString(), &other) != 0 || !S_ISREG(other.st_mode) || access(path.GetString(), X_OK) != 0)
        return false;
    // When neither spelling occurs in the file name, the path is still the program's own and this
    // comparison turns it down. If the own file cannot be examined, the candidate counts as found.
    return stat(ownPath, &self) != 0 || self.st_dev != other.st_dev || self.st_ino != other.st_ino;
}

void DetectSiblingPrograms(const char* applicationName)
{
    Siblings& state = State();
    // Starting from an empty record keeps flags and paths of an earlier detection from surviving.
    state = Siblings();
    VString own;
    GetOwnExecutablePath(own);
    const char* name = applicationName != nullptr ? applicationName : "";
    if (strcmp(name, kTerminalClient) == 0) {
        state.terminalInstalled = true;
        state.terminalPath = own;
        // The candidate path stays in the record even when nothing was found there; the path
        // getters hide it behind the flag.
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
    int product = RunningProduct();
    return (product == kProductTerminalClient || product == kProductFileClient) && State().terminalInstalled &&
           State().fileInstalled;
}

bool IsTerminalClientAvailable() { return State().terminalInstalled; }
bool IsFileClientAvailable() { return State().fileInstalled || State().blrd; }
bool AreBothClientsAvailable() { return IsTerminalClientAvailable() && IsFileClientAvailable(); }
bool IsBlrdPresent() { return State().blrd; }

bool GetPartnerProductName(VString& name)
{
    if (!AreBothClientsInstalled())
        return false;
    name = RunningProduct() == kProductFileClient ? kTerminalClient : kFileClient;
    return true;
}

int GetTransferProductId()
{
    // BLRD is known by its name in any letter case, its identity only exactly.
    return RunningProduct() == kProductBlrd || State().blrd ? kProductBlrd : kProductFileClient;
}

// Changes the flag alone: the path getter then returns whatever path detection left.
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

VString GetBlrdPath() { return State().blrd ? State().blrdPath : VString(); }
