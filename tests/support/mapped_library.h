// Whether a shared library is in this process's address space now, read
// from /proc/self/maps: how a test sees a dlclose take effect.
#pragma once

#include <fstream>
#include <string>

namespace twtest {

// `file` is the start of the file name, e.g. "libkrb5.so".
inline bool LibraryMapped(const std::string& file)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("/" + file) != std::string::npos)
            return true;
    return false;
}

}  // namespace twtest
