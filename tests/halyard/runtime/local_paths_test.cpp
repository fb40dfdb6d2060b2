#include "halyard/runtime/local_paths.h"

#include <gtest/gtest.h>


namespace {

using namespace Halyard;

std::string Narrow(const VUnicodeString& text) { return VString(text).GetString(); }

struct JoinCase {
    const char* name;
    const wchar_t* first;
    const wchar_t* second;
    const char* joined;
};
void PrintTo(const JoinCase& c, std::ostream* os) { *os << c.name; }

class JoinPathCases : public testing::TestWithParam<JoinCase> {};

TEST_P(JoinPathCases, Joins)
{
    EXPECT_EQ(Narrow(JoinPath(GetParam().first, GetParam().second)), GetParam().joined);
}

INSTANTIATE_TEST_SUITE_P(Cases, JoinPathCases,
                         testing::Values(JoinCase{"TrailingSlash", L"/a/", L"b", "/a/b"},
                                         JoinCase{"NoSlash", L"/a", L"b", "/a/b"},
                                         JoinCase{"AbsoluteSecond", L"/a", L"/b", "/b"},
                                         JoinCase{"EmptyFirst", L"", L"b", "b"},
                                         JoinCase{"EmptySecond", L"/a", L"", "/a/"}),
                         [](const testing::TestParamInfo<JoinCase>& info) { return info.param.name; });

struct ResolveCase {
    const char* name;
    const wchar_t* base;
    const wchar_t* path;
    const char* resolved;
};
void PrintTo(const ResolveCase& c, std::ostream* os) { *os << c.name; }

class ResolveScriptPathCases : public testing::TestWithParam<ResolveCase> {
protected:
    void TearDown() override { SetScriptBaseFolder(L""); }
};

TEST_P(ResolveScriptPathCases, ResolvesOneLeadingLevel)
{
    SetScriptBaseFolder(GetParam().base);
    EXPECT_EQ(Narrow(ResolveScriptPath(GetParam().path)), GetParam().resolved);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResolveScriptPathCases,
    testing::Values(ResolveCase{"NoBaseLeavesPath", L"", L"./s.py", "./s.py"},
                    ResolveCase{"Dot", L"/home/u/scripts", L".", "/home/u/scripts"},
                    ResolveCase{"DotSlash", L"/home/u/scripts", L"./s.py", "/home/u/scripts/s.py"},
                    ResolveCase{"DotBackslash", L"/home/u/scripts", L".\\s.py", "/home/u/scripts\\s.py"},
                    ResolveCase{"DotDot", L"/home/u/scripts", L"..", "/home/u"},
                    ResolveCase{"DotDotSlash", L"/home/u/scripts", L"../s.py", "/home/u/s.py"},
                    ResolveCase{"OnlyOneLevel", L"/home/u/scripts", L"../../s.py", "/home/u/../s.py"},
                    ResolveCase{"BackslashBase", L"C:\\u\\scripts", L"..\\s.py", "C:\\u\\s.py"},
                    ResolveCase{"BaseWithoutSeparator", L"scripts", L"../s.py", "../s.py"},
                    ResolveCase{"DotFileUnchanged", L"/home/u", L".hidden", ".hidden"},
                    ResolveCase{"DotDotNameUnchanged", L"/home/u", L"..x", "..x"},
                    ResolveCase{"AbsoluteUnchanged", L"/home/u", L"/etc/s.py", "/etc/s.py"}),
    [](const testing::TestParamInfo<ResolveCase>& info) { return info.param.name; });

struct RelativeCase {
    const char* name;
    const char* base;
    const char* path;
    bool caseSensitive;
    bool found;
    const char* result;
};
void PrintTo(const RelativeCase& c, std::ostream* os) { *os << c.name; }

class RelativePathCases : public testing::TestWithParam<RelativeCase> {};

TEST_P(RelativePathCases, NarrowAndWideAgree)
{
    const RelativeCase& c = GetParam();
    VString narrow("unchanged");
    EXPECT_EQ(GetRelativePath(narrow, c.base, c.path, c.caseSensitive), c.found);
    VUnicodeString wide(L"unchanged");
    EXPECT_EQ(GetRelativePath(wide, VUnicodeString(c.base), VUnicodeString(c.path), c.caseSensitive), c.found);
    if (c.found) {
        EXPECT_STREQ(narrow.GetString(), c.result);
        EXPECT_EQ(Narrow(wide), c.result);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RelativePathCases,
    testing::Values(RelativeCase{"Below", "/home/u", "/home/u/x/y", true, true, "x/y"},
                    RelativeCase{"Sibling", "/home/u", "/home/v/x", true, false, ""},
                    RelativeCase{"CaseBlind", "/HOME/u", "/home/u/x", false, true, "x"},
                    RelativeCase{"CaseSensitive", "/HOME/u", "/home/u/x", true, false, ""},
                    RelativeCase{"EmptyBase", "", "/a/b", true, true, "/a/b"},
                    RelativeCase{"EmptyPath", "/a", "", true, false, ""},
                    RelativeCase{"FirstCharacterDiffers", "/a", "a/b", true, false, ""},
                    RelativeCase{"ShorterPath", "/a/b/c", "/a/b", true, false, ""},
                    RelativeCase{"SamePath", "/a/b", "/a/b/", true, true, ""},
                    RelativeCase{"MixedSeparatorsAndDoubles", "/a\\b", "/a//b\\c//d", true, true, "c/d"}),
    [](const testing::TestParamInfo<RelativeCase>& info) { return info.param.name; });

}  // namespace
