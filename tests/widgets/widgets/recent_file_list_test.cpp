// The recent-file list on a menu and in its configuration key.
#include "widgets/widgets/recent_file_list.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <map>
#include <memory>
#include <string>

#include "support/case_names.h"
#include "widget_test_support.h"

namespace {

// Keeps the configuration in memory. A missing name makes Read return false and leaves `value`
// untouched; tests look into `values` to see what the list wrote.
class MapStorage : public RecentFileStorage {
public:
    std::map<std::string, std::string> values;
    bool Read(const char* name, VString& value) override
    {
        auto found = values.find(name);
        if (found == values.end())
            return false;
        value = found->second.c_str();
        return true;
    }
    void Write(const char* name, const VString& value) override { values[name] = value.GetString(); }
};

class RecentFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        twtest::App();
        owned = std::make_unique<QMenu>();
        placeholder = owned->addAction("Recent File");
    }
    // The menu owns the placeholder action. Each test's list is a local variable, so it is gone
    // before the fixture destroys the menu it was given.
    std::unique_ptr<QMenu> owned;
    QAction* placeholder = nullptr;
    MapStorage storage;

    // Skips hidden actions, because the list hides entries rather than showing all it stores. The
    // order is that of GetActions.
    std::vector<std::string> Shown(VRecentFileList& list)
    {
        std::vector<std::string> shown;
        for (QAction* action : list.GetActions()) {
            if (action->isVisible())
                shown.push_back(action->text().toStdString());
        }
        return shown;
    }
};

TEST_F(RecentFiles, ShowsTheMenuCountAndStoresAtLeastTen)
{
    // Four entries are shown and labels are limited to 30 characters. The pattern yields the keys
    // "File1", "File2" and so on.
    VRecentFileList list(owned.get(), placeholder, &storage, "File%1!d!", 4, 30);
    EXPECT_TRUE(placeholder->isVisible());
    EXPECT_FALSE(placeholder->isEnabled());
    // Eleven entries go in, newest first, and ten are kept: "/s11" becomes File1, "/s2" becomes
    // File10 and "/s1" drops out.
    for (int i = 1; i <= 11; ++i)
        list.AddEntry(("/s" + std::to_string(i)).c_str());
    EXPECT_EQ(Shown(list), (std::vector<std::string>{"&1 /s11", "&2 /s10", "&3 /s9", "&4 /s8"}));
    EXPECT_FALSE(placeholder->isVisible());
    EXPECT_EQ(storage.values.size(), 10u);
    EXPECT_EQ(storage.values["File1"], "/s11");
    EXPECT_EQ(storage.values["File10"], "/s2");

    // Listed again: moved to the top, not doubled.
    list.AddEntry("/s5");
    EXPECT_EQ(storage.values["File1"], "/s5");
    EXPECT_EQ(list.GetEntries().size(), 10u);

    // Grown to ten: the tenth carries its mnemonic on the last digit.
    list.SetMaxCount(10);
    EXPECT_EQ(Shown(list).size(), 10u);
    // Moving "/s5" to the top only shifted the entries above its old place, so "/s2" is still the
    // tenth.
    EXPECT_EQ(Shown(list).back(), "1&0 /s2");
}

TEST_F(RecentFiles, AmpersandsAreShownAsTheyAreAndChosenEntriesArriveWithTheirText)
{
    VRecentFileList list(owned.get(), placeholder, &storage, "File%1!d!", 4, 30);
    list.AddEntry("/R&D/site");
    // A single ampersand in a menu text marks a mnemonic, so the entry is kept with it doubled.
    EXPECT_EQ(storage.values["File1"], "/R&&D/site");
    QObject* chosen = nullptr;
    QObject::connect(&list, &VRecentFileList::EntryTriggered, [&](QObject* action) { chosen = action; });
    // The signal has to arrive during this call, since `chosen` is checked right after it without
    // running the event loop.
    list.TriggerEntry(0);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(static_cast<QAction*>(chosen)->data().toString().toStdString(), "/R&&D/site");
    // Removal is given the stored spelling with the doubled ampersand, not the path that was
    // passed to AddEntry.
    list.RemoveEntry("/R&&D/site");
    EXPECT_TRUE(list.GetEntries().empty());
    EXPECT_EQ(storage.values["File1"], "");
}

struct LabelCase {
    std::string name;
    int position;   // 1-based place in the menu
    const char* path;
    const char* label;
};

// GoogleTest finds this overload by argument type and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const LabelCase& c, std::ostream* out)
{
    *out << c.name;
}

// Uses WithParamInterface because RecentFiles already derives from Test; TestWithParam would bring
// in a second Test base.
class RecentFileLabels : public RecentFiles, public ::testing::WithParamInterface<LabelCase> {};

// Fills the menu so that the case's path lands at its position.
TEST_P(RecentFileLabels, FollowTheNumberingAndTheLengthLimit)
{
    const LabelCase& c = GetParam();
    VRecentFileList list(owned.get(), placeholder, &storage, "File%1!d!", 12, 30);
    // The path goes in first and every later entry pushes it down by one. For position 10, "/f1"
    // to "/f9" follow it.
    list.AddEntry(c.path);
    for (int i = 1; i < c.position; ++i)
        list.AddEntry(("/f" + std::to_string(i)).c_str());
    EXPECT_EQ(Shown(list)[size_t(c.position - 1)], c.label);
}

// The limit covers the path without its number. "/home/alice/project/site/a.txt" has 30 characters
// and stays whole; with "projects" it has 31, and replacing "alice" by dots brings it to 29. For
// the longer path, keeping "website" as well would give 33, so it goes too and 25 remain.
INSTANTIATE_TEST_SUITE_P(
    RecentFiles, RecentFileLabels,
    ::testing::Values(
        LabelCase{"FirstEntry", 1, "/a.txt", "&1 /a.txt"},
        LabelCase{"NinthEntry", 9, "/a.txt", "&9 /a.txt"},
        LabelCase{"TenthEntryMnemonicOnTheLastDigit", 10, "/a.txt", "1&0 /a.txt"},
        LabelCase{"TwelfthEntry", 12, "/a.txt", "1&2 /a.txt"},
        LabelCase{"LiteralAmpersand", 1, "/R&D/a.txt", "&1 /R&&D/a.txt"},
        LabelCase{"LongPathLosesMiddleFolders", 1, "/home/alice/projects/website/docs/index.html",
                  "&1 /home/.../docs/index.html"},
        LabelCase{"ExactlyTheLimitShownWhole", 1, "/home/alice/project/site/a.txt",
                  "&1 /home/alice/project/site/a.txt"},
        LabelCase{"OneOverTheLimitAbbreviated", 1, "/home/alice/projects/site/a.txt",
                  "&1 /home/.../projects/site/a.txt"},
        LabelCase{"BackslashesKeepTheirSeparator", 1, "C:\\Users\\alice\\projects\\website\\index.html",
                  "&1 C:\\...\\website\\index.html"}),
    twtest::NameOfCase());

}  // namespace
