#include "config/model/entry_rename.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "config/model/firewall_config.h"
#include "config/profile_key.h"
#include "support/case_names.h"
#include "config_folder.h"

namespace {

const char kProxy[] = "S:\"Firewall Type\"=HTTP\nS:\"Firewall Address\"=proxy.example\n";
const char kReadOnlyWeb[] = "S:\"Firewall Type\"=SOCKSv4\n";
const char kAddress[] = "S:\"Firewall Address\"=proxy.example\n";

struct RenameCase {
    const char* name;
    const char* newName;
    bool isNew;
    bool webReadOnly;   // a read-only "Web" entry is there before
    bool saved;
    bool proxyKept;     // "Proxy.ini" still holds the entry
    bool webHoldsEntry; // "Web.ini" holds every value of the entry
};

void PrintTo(const RenameCase& c, std::ostream* os) { *os << c.name; }

class EntryRename : public ::testing::TestWithParam<RenameCase> {};

// The stored "Proxy" entry edited and saved under `newName`, with the
// firewall store's own save and delete.
TEST_P(EntryRename, NewNameStoredOldKeyGoneOnlyAfterTheSave)
{
    const RenameCase& c = GetParam();
    twtest::ConfigFolder folder;
    folder.Put("Firewalls/Proxy.ini", kProxy);
    if (c.webReadOnly) {
        folder.Put("Firewalls/Web.ini", kReadOnlyWeb);
        ASSERT_EQ(0, chmod((folder.Path() + "/Firewalls/Web.ini").c_str(), 0444));
    }
    {
        VProfileKey& root = folder.Open();
        VUnknownPointer<FirewallConfig> entry(LoadFirewall(root, "Proxy"));
        ASSERT_TRUE(entry);
        entry->SetName(c.newName);
        std::string removed;
        EXPECT_EQ(c.saved, SaveRenamedEntry(
                               "Proxy", c.newName, c.isNew,
                               [&](bool force) { return SaveFirewall(root, *entry, force); },
                               [&](const char* name) {
                                   removed += name;
                                   DeleteFirewall(root, name);
                               }));
        EXPECT_EQ(c.proxyKept ? "" : "Proxy", removed);
    }
    const std::string proxy = folder.Path() + "/Firewalls/Proxy.ini";
    const std::string web = folder.Path() + "/Firewalls/Web.ini";
    if (c.proxyKept)
        EXPECT_TRUE(twtest::Holds(folder.Read("Firewalls/Proxy.ini"), kAddress));
    else
        EXPECT_NE(0, access(proxy.c_str(), F_OK)) << "the old key is gone";
    if (c.webHoldsEntry)
        EXPECT_TRUE(twtest::Holds(folder.Read("Firewalls/Web.ini"), kAddress)) << folder.Read("Firewalls/Web.ini");
    else if (c.webReadOnly)
        EXPECT_EQ(kReadOnlyWeb, folder.Read("Firewalls/Web.ini"));
    else
        EXPECT_NE(0, access(web.c_str(), F_OK));
}

INSTANTIATE_TEST_SUITE_P(
    Entries, EntryRename,
    ::testing::Values(
        // Unchanged values are written too, else the new key would lack them.
        RenameCase{"RenamedMovesWhole", "Web", false, false, true, false, true},
        RenameCase{"FailedSaveKeepsTheOldKey", "Web", false, true, false, true, false},
        // A new entry started from a stored one's values never deletes it.
        RenameCase{"NewEntryLeavesItsStartingName", "Web", true, false, true, true, true},
        RenameCase{"SameNameKeepsItsKey", "Proxy", false, false, true, true, false}),
    twtest::NameOfCase());

}  // namespace
