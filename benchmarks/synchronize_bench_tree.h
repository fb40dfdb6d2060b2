// The generated tree of the synchronize benches: `files` small files spread
// over `folders` folders, and its copy for the server's side.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace bench {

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
