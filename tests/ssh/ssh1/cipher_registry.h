// The library's ciphers registered for the whole test program.
#pragma once

#include <gtest/gtest.h>

#include "ssh/crypto/ciphers.h"

namespace ssh1test {

class CipherRegistry : public ::testing::Environment {
public:
    void SetUp() override { SSH2::RegisterBuiltinCiphers(); }
    void TearDown() override { SSH2::ClearCipherRegistry(); }
};

}  // namespace ssh1test
