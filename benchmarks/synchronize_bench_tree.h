// What the synchronize benches share: the generated tree (`files` small
// files spread over `folders` folders, and its copy for the server's side),
// its size from the command line, and the configuration folder that holds
// the server's saved session.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "config/model/config_folder.h"
#include "config/model/session_database.h"
#include "sshd_bench_site.h"

namespace bench {

// "[files] [folders]", 20,000 and 200 when not given; false after the usage
// line.
inline bool ReadTreeSize(int argc, char** argv, int& files, int& folders)
{
    files = argc > 1 ? atoi(argv[1]) : 20000;
    folders = argc > 2 ? atoi(argv[2]) : 200;
    if (files > 0 && folders > 0)
        return true;
    fprintf(stderr, "usage: %s [files] [folders]\n", argv[0]);
    return false;
}

// A configuration folder that is the store while it lives, with the
// server's session saved as "Bench/sshd" once the site is made on it.
class BenchSessionStore {
public:
    BenchSessionStore() : m_previous(SetIniFileStoreFactory(&m_config.Factory())) {}
    ~BenchSessionStore() { SetIniFileStoreFactory(m_previous); }
    BenchSessionStore(const BenchSessionStore&) = delete;
    BenchSessionStore& operator=(const BenchSessionStore&) = delete;

    std::string Path() const { return m_config.Path(); }
    void SaveSession(const SshdBenchSite& site)
    {
        VUnknownPointer<SessionConfig> session = site.NewSession("Bench/sshd");
        SessionDatabase database(m_config.Open());
        database.SaveSession(*session);
        m_config.Open();
    }

private:
    twtest::ConfigFolder m_config;
    VIniFileStoreFactory* m_previous;
};

inline std::string TreeFilePath(const std::string& root, int index, int folders)
{
    return root + "/d" + std::to_string(index % folders) + "/file" + std::to_string(index) + ".txt";
}

// The tree at `source` and its copy at `target`, writable by every account.
inline bool WriteSynchronizeTree(const std::string& source, const std::string& target, int files, int folders)
{
    mkdir(source.c_str(), 0755);
    for (int f = 0; f < folders; ++f)
        mkdir((source + "/d" + std::to_string(f)).c_str(), 0755);
    for (int i = 0; i < files; ++i) {
        FILE* out = fopen(TreeFilePath(source, i, folders).c_str(), "wb");
        if (!out)
            return false;
        fprintf(out, "%d\n", i);
        fclose(out);
    }
    return system(("cp -a '" + source + "' '" + target + "' && chmod -R a+rwX '" + target + "'").c_str()) == 0;
}

}  // namespace bench
