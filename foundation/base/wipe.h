// Zero-filling of memory that held a secret (keys, passwords, DH private
// values), in a way the compiler may not drop as a dead store.
#pragma once

#include <cstddef>
#include <vector>

void WipeBytes(void* p, size_t n);
inline void WipeBytes(std::vector<unsigned char>& bytes) { WipeBytes(bytes.data(), bytes.size()); }
