/*
 * Checks name filters in two parts: whether a filter lets a file or folder name through, and how
 * filters are kept in a configuration folder. The matching part is one test run over a table,
 * where each row sets up a fresh filter and states the verdict expected from both query methods.
 * The storage part saves two filters, opens the folder again and reads one back, so its steps
 * depend on the order in which they run.
 */
#include "config/model/filter_config.h"

#include <gtest/gtest.h>

#include <vector>

#include "config/profile_key.h"
#include "support/case_names.h"
#include "config_folder.h"

using twtest::ConfigFolder;
using twtest::Strings;

namespace {

// One row of the matching table. The folders field says whether the filter applies to folders,
// while isFolder says whether the name under test is a folder.
struct MatchCase {
    const char* name;
    int type;
    std::vector<const char*> criteria;
    bool matchCase;
    bool folders;
    const char* fileName;
    bool isFolder;
    bool accepted;
};

// GoogleTest picks this overload up by argument lookup, so a failure shows the row's name instead
// of the raw bytes of the struct.
void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }

class FilterMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(FilterMatch, Accepts)
{
    const MatchCase& c = GetParam();
    VUnknownPointer<FilterConfig> filter(new FilterConfig("f"));
    filter->SetType(c.type);
    filter->SetCriteria(Strings(c.criteria));
    filter->SetMatchCase(c.matchCase);
    filter->SetApplyToFolders(c.folders);
    // Both calls are held to the same verdict, so IsMatch already takes the filter type into
    // account: an exclude filter on *.tmp gives false for x.TMP, although the pattern fits.
    EXPECT_EQ(filter->IsMatch(c.fileName, c.isFolder), c.accepted);
    EXPECT_EQ(filter->Accepts(c.fileName, c.isFolder), c.accepted);
}

// With folders off, a folder passes even an exclude filter on "*". With folders on it is judged
// like a file, so excluding "build" rejects the folder build. An include filter with no criteria
// accepts nothing.
INSTANTIATE_TEST_SUITE_P(
    Names, FilterMatch,
    ::testing::Values(
        MatchCase{"IncludeExtension", kFilterInclude, {"*.txt"}, false, false, "notes.txt", false, true},
        MatchCase{"ExtensionAgainstNameWithout", kFilterInclude, {"*.txt"}, false, false, "Makefile", false, false},
        MatchCase{"CaseIgnored", kFilterInclude, {"*.txt"}, false, false, "NOTES.TXT", false, true},
        MatchCase{"CaseHeeded", kFilterInclude, {"*.txt"}, true, false, "NOTES.TXT", false, false},
        MatchCase{"LaterCriterion", kFilterInclude, {"*.c", "Make*"}, false, false, "Makefile", false, true},
        MatchCase{"WholeNameCriterion", kFilterInclude, {"make*"}, false, false, "Makefile.am", false, true},
        MatchCase{"QuestionMark", kFilterInclude, {"?.c"}, false, false, "ab.c", false, false},
        MatchCase{"NoCriteriaInclude", kFilterInclude, {}, false, false, "a.c", false, false},
        MatchCase{"ExcludeMatched", kFilterExclude, {"*.o", "*.tmp"}, false, false, "x.TMP", false, false},
        MatchCase{"ExcludeUnmatched", kFilterExclude, {"*.txt"}, false, false, "Makefile", false, true},
        MatchCase{"FolderPassesExclude", kFilterExclude, {"*"}, false, false, "build", true, true},
        MatchCase{"FolderPassesInclude", kFilterInclude, {"*.txt"}, false, false, "src", true, true},
        MatchCase{"FolderMatched", kFilterExclude, {"build"}, false, true, "build", true, false},
        MatchCase{"FolderUnmatched", kFilterInclude, {"*.txt"}, false, true, "src", true, false}),
    twtest::NameOfCase());

TEST(FilterConfig, StoredUnderItsName)
{
    // An empty or null name gives the key that holds the filters, with no trailing slash.
    EXPECT_STREQ(GetFilterKeyPath("").GetString(), "Filters");
    EXPECT_STREQ(GetFilterKeyPath(nullptr).GetString(), "Filters");
    EXPECT_STREQ(GetFilterKeyPath("Sources").GetString(), "Filters/Sources");

    ConfigFolder folder;
    {
        VProfileKey& root = folder.Open();
        // Before anything is saved, loading, the existence check and deletion must each report the
        // absence rather than create an entry.
        EXPECT_EQ(LoadFilterConfig(root, "Sources"), nullptr);
        EXPECT_FALSE(FilterExists(root, "Sources"));
        EXPECT_FALSE(DeleteFilterConfig(root, "Sources"));

        // A new filter at its defaults is written whole.
        VUnknownPointer<FilterConfig> blank(new FilterConfig("Blank"));
        EXPECT_STREQ(blank->GetTypeText().GetString(), "Include");
        EXPECT_STREQ(blank->GetCriteriaText().GetString(), "");
        EXPECT_TRUE(blank->Save(root, false));

        VUnknownPointer<FilterConfig> sources(new FilterConfig("Sources"));
        sources->SetType(kFilterExclude);
        sources->SetCriteria(Strings({"*.o", "*.tmp"}));
        sources->SetMatchCase(true);
        EXPECT_TRUE(sources->Save(root, false));
    }
    std::string blankText = folder.Read("Filters/Blank.ini");
    for (const char* value : {"\"Filter Type\"", "\"Filter Criteria\"", "\"Match Filter Case\"",
                              "\"Apply Filter to Folders\""})
        EXPECT_NE(blankText.find(value), std::string::npos) << value << " in\n" << blankText;

    VProfileKey& root = folder.Open();
    VUnknownPointer<FilterConfig> loaded(LoadFilterConfig(root, "Sources"));
    ASSERT_TRUE(loaded);
    EXPECT_STREQ(loaded->GetName().GetString(), "Sources");
    EXPECT_EQ(loaded->GetType(), kFilterExclude);
    EXPECT_STREQ(loaded->GetTypeText().GetString(), "Exclude");
    // The two criteria come back as one text, joined by a semicolon and a space, in the order they
    // were set.
    EXPECT_STREQ(loaded->GetCriteriaText().GetString(), "*.o; *.tmp");
    EXPECT_TRUE(loaded->GetMatchCase());
    EXPECT_FALSE(loaded->GetApplyToFolders());
    EXPECT_TRUE(FilterExists(root, "Blank"));

    // The first delete succeeds and the second reports false, because the entry is gone by then.
    EXPECT_TRUE(DeleteFilterConfig(root, "Sources"));
    EXPECT_FALSE(FilterExists(root, "Sources"));
    EXPECT_FALSE(DeleteFilterConfig(root, "Sources"));
}

}  // namespace
