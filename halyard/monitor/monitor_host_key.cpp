#include "halyard/monitor/monitor_host_key.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "config/path_variables.h"
#include "foundation/base/platform_utils.h"
#include "foundation/text/istring.h"
#include "foundation/files/paths.h"
#include "foundation/files/vfile.h"
#include "ssh/keyfiles/key_file.h"
#include "ssh/keyfiles/own_ssh2_private_key.h"
#include "ssh/keyfiles/rfc4716_file.h"
#include "ssh/kex/kex_negotiation.h"
#include "ssh/keys/key_model.h"
#include "ssh/library_startup.h"
#include "ssh/settings/ssh2_global_config.h"

namespace Halyard {

namespace {

const uint32_t kMsgUnsupportedAlgorithm = 0xE1060012;  // "%1 is not a supported public key algorithm."
const uint32_t kMsgHostKeyFailed = 0xE1060013;         // "An error occurred while creating the host key ..."
const uint32_t kMsgFolderFailed = 0xE1060014;          // "Failed to create public key directory: %1."
const uint32_t kMsgSavePublicFailed = 0xE110006A;
const uint32_t kMsgSavePrivateFailed = 0xE110006B;

// Set once the key is in the cache; used on the user-interface thread only.
struct HostKeyState {
    bool ready = false;
    VString path;
    MonitorHostKeyWizard wizard = nullptr;
};

HostKeyState& State()
{
    static HostKeyState state;
    return state;
}

int BitsForType(const char* type)
{
    if (!strcmp(type, "ssh-dss"))
        return 1024;
    if (!strcmp(type, "ssh-rsa"))
        return 3072;
    if (!strncmp(type, "ecdsa-sha2-nistp", 16))
        return atoi(type + 16);
    return 256;
}

VString ErrorText(VReportMessageParams* error)
{
    return error && error->GetCode() ? VString(error->GetTextNoNewline()) : VString(strerror(errno));
}

}  // namespace

void SetMonitorHostKeyWizard(MonitorHostKeyWizard wizard)
{
    State().wizard = wizard;
}

VString DefaultMonitorHostKeyPath()
{
    // The configuration folder's, which `/F` and a copied folder carry along.
    VStringI folder;
    GetConfigPathVariable(&folder);
    VString path(folder.GetString());
    if (path.IsEmpty())
        GetUserConfigFolder(path);
    return CombinePath(path, VString("MonitorServerHostKey"));
}

bool CreateMonitorHostKeyFiles(const VString& path, const char* type, VReportMessageParams& report)
{
    VString folder = GetParentFolder(path);
    // 0700: the private key beneath has no passphrase.
    VFilePermissions owner(0700);
    if (!folder.IsEmpty() && !CreateDirectoryTree(folder, &owner)) {
        report.Reset(kMsgFolderFailed);
        report.AddArgument(folder.GetString());
        return false;
    }
    std::unique_ptr<SSH2::PrivateKey> key(SSH2::CreatePrivateKey(type));
    if (!key) {
        report.Reset(kMsgUnsupportedAlgorithm);
        report.AddArgument(!strcmp(type, "ssh-dss") ? "dsa" : type);
        return false;
    }
    SSH2::PublicKey* publicKey = key->Generate(BitsForType(type), nullptr);
    if (!publicKey) {
        report = *key->GetLastError();
        return false;
    }
    VUnknownPointer<SSH2::TarnwickPrivateKeyFile> privateFile(new SSH2::TarnwickPrivateKeyFile);
    privateFile->SetPath(path.GetString());
    if (!privateFile->SavePrivateKey(key.get(), L"", "none")) {
        report.Reset(kMsgSavePrivateFailed);
        report.AddArgument(path.GetString());
        report.AddArgument(ErrorText(privateFile->GetError()).GetString());
        return false;
    }
    VString publicPath = path + ".pub";
    VUnknownPointer<SSH2::KeyStore> publicFile(SSH2::NewStandardKeyFile(publicPath.GetString()));
    if (!publicFile || !publicFile->SavePublicKey(publicKey)) {
        report.Reset(kMsgSavePublicFailed);
        report.AddArgument(publicPath.GetString());
        report.AddArgument(ErrorText(publicFile ? publicFile->GetError() : nullptr).GetString());
        return false;
    }
    return true;
}

bool PrepareMonitorHostKey(bool quiet, QWidget* parent, VReportMessageParams& report)
{
    HostKeyState& state = State();
    if (state.ready)
        return true;
    SSH2GlobalConfig* global = GetSSH2GlobalConfig();
    VString path = global->GetMonitorHostKeyPath();
    // A key that loads is kept: a new one at every start would make each
    // watcher's known-hosts entry wrong. A DSA or RSA key is not: the server
    // signs with neither (DSA, and RSA's SHA-1 form the server's key type
    // names, are weak), so a new key is made.
    bool strong = !path.IsEmpty() && !SSH2::IsWeakAlgorithm(1, SSH2::GetKeyFileType(path.GetString()).GetString());
    if (!strong || !SSH2::CacheKey(path.GetString())) {
        VReportMessageParams first;
        if (quiet) {
            path = DefaultMonitorHostKeyPath();
            VString type = global->GetMonitorHostKeyType();
            if (type.IsEmpty() || SSH2::IsWeakAlgorithm(1, type.GetString()))
                type = "ssh-ed25519";
            if (!CreateMonitorHostKeyFiles(path, type.GetString(), first)) {
                report.Reset(kMsgHostKeyFailed);
                report.AddArgument(first.GetTextNoNewline());
                return false;
            }
        } else if (!state.wizard || !state.wizard(parent, &path) || path.IsEmpty()) {
            return false;
        }
        global->SetMonitorHostKeyPath(path.GetString());
        SaveSSH2GlobalMonitorHostKey();
        if (!SSH2::CacheKey(path.GetString()))
            return false;
    }
    state.path = path;
    state.ready = true;
    return true;
}

VString GetMonitorHostKeyPath()
{
    return State().path;
}

void ResetMonitorHostKey()
{
    State().ready = false;
    State().path = VString();
}

}  // namespace Halyard
