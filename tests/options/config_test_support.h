// What the configuration-dialog tests share: a configuration folder with
// sessions written through the store, and a record of its files.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <map>
#include <string>

#include "config/model/config_folder.h"
#include "config/model/session_database.h"
#include "protocols/protocol_test_support.h"

namespace twtest {

// A session of the protocol; no host when `host` is null.
inline void StoreSession(VProfileKey& root, const char* path, const char* protocol, const char* host)
{
    RegisterFileTransferModules();
    VUnknownPointer<SessionConfig> session(new SessionConfig());
    session->SetSessionPath(path);
    session->SetTransferProtocolName(protocol);
    if (host && session->GetTransferConnectConfig())
        session->GetTransferConnectConfig()->SetHostName(host);
    ASSERT_TRUE(SessionDatabase(root).SaveSession(*session)) << path;
}

// Every file below the folder with its contents.
inline void ListFiles(const std::string& folder, const std::string& prefix, std::map<std::string, std::string>& out)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        std::string path = folder + "/" + name;
        struct stat info;
        if (stat(path.c_str(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode))
            ListFiles(path, prefix + name + "/", out);
        else
            out[prefix + name] = ReadFileContents(path);
    }
    closedir(dir);
}

inline std::map<std::string, std::string> FilesOf(const std::string& folder)
{
    std::map<std::string, std::string> files;
    ListFiles(folder, "", files);
    return files;
}

}  // namespace twtest
