// Readable names for the cases of parameterised tests.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace twtest {

// A label made fit for a test name: every character other than a letter or
// digit becomes '_'.
inline std::string CaseName(const std::string& label)
{
    std::string name = label;
    for (char& ch : name)
        if (!isalnum((unsigned char)ch))
            ch = '_';
    return name;
}

// Name generator for case records with a `name` member.
struct NameOfCase {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const
    {
        return CaseName(info.param.name);
    }
};

}  // namespace twtest
