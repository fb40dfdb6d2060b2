// Finding the other graphical client beside the running one.
#include "config/model/sibling_programs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/case_names.h"
#include "support/temp_dir.h"

namespace {

struct RenameCase {
    const char* name;
    const char* path;
    const char* from;
    const char* to;
    const char* expected;
};

void PrintTo(const RenameCase& c, std::ostream* os) { *os << c.name; }

class ApplicationNameInFileName : public ::testing::TestWithParam<RenameCase> {};

TEST_P(ApplicationNameInFileName, ChangesOnlyTheFileName)
{
    VString path = GetParam().path;
    ReplaceApplicationNameInFileName(path, GetParam().from, GetParam().to);
    EXPECT_STREQ(path.GetString(), GetParam().expected);
}

const RenameCase kRenameCases[] = {
    {"file_name_only", "/opt/Portage/bin/Portage", "Portage", "Halyard", "/opt/Portage/bin/Halyard"},
    {"no_folder", "Portage.bin", "Portage", "Halyard", "Halyard.bin"},
    {"every_occurrence", "/x/PortagePortage", "Portage", "Halyard", "/x/HalyardHalyard"},
    {"case_sensitive", "/x/portage", "Portage", "Halyard", "/x/portage"},
    {"nothing_to_replace", "/x/prtgcl", "Portage", "Halyard", "/x/prtgcl"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ApplicationNameInFileName, ::testing::ValuesIn(kRenameCases),
                         twtest::NameOfCase());

TEST(SiblingPrograms, TheTerminalClientCountsOnlyWhenItsExecutableIsBeside)
{
    twtest::TempDir dir;
    std::string own = dir.File("portage");
    std::ofstream(own) << "x";
    DetectSiblingPrograms("Portage", own.c_str());
    EXPECT_TRUE(IsFileClientInstalled());
    EXPECT_FALSE(IsTerminalClientInstalled());
    EXPECT_STREQ(GetTerminalClientPath().GetString(), "");
    EXPECT_STREQ(GetFileClientPath().GetString(), own.c_str());

    std::ofstream(dir.File("halyard")) << "x";
    DetectSiblingPrograms("Portage", own.c_str());
    EXPECT_TRUE(IsTerminalClientInstalled());
    EXPECT_EQ(std::string(GetTerminalClientPath().GetString()), dir.File("halyard"));

    // The console tool carries the file client's name; nothing lies beside
    // it under a name of its own.
    DetectSiblingPrograms("Portage", dir.File("prtgcl").c_str());
    EXPECT_TRUE(IsFileClientInstalled());
    EXPECT_FALSE(IsTerminalClientInstalled());

    DetectSiblingPrograms("Unknown", own.c_str());
    EXPECT_FALSE(IsFileClientInstalled());
    EXPECT_FALSE(IsTerminalClientInstalled());
}

}  // namespace
