// Small helpers shared by the SSH library's tests.
#pragma once

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/hex_text.h"
#include "support/process.h"

namespace sshtest {

using twtest::Hex;
using twtest::Unhex;

// Deterministic pseudo-random bytes, so failures can be reproduced.
inline std::string Bytes(size_t n, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string bytes(n, '\0');
    for (auto& c : bytes)
        c = (char)(generator() & 0xFF);
    return bytes;
}

inline const unsigned char* U(const std::string& s)
{
    return reinterpret_cast<const unsigned char*>(s.data());
}

// Runs the openssl command line on `input`; the legacy provider brings DES,
// Blowfish and RC4.
inline std::string Openssl(std::vector<std::string> args, const std::string& input,
                           bool legacy = false)
{
    args.insert(args.begin(), "openssl");
    if (legacy) {
        args.push_back("-provider");
        args.push_back("legacy");
        args.push_back("-provider");
        args.push_back("default");
    }
    twtest::ProcessResult result = twtest::RunProcess(args, input);
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    return result.output;
}

}  // namespace sshtest
