// Reproducible random file contents for transfer tests.
#pragma once

#include <random>
#include <string>

namespace twtest {

inline std::string RandomBytes(size_t size, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(rng());
    return bytes;
}

}  // namespace twtest
