// The folder cache: names under either case rule, re-listing that keeps the
// sub-trees the user opened, and the edges of detaching and removing.
#include "portage/documents/file_system_cache.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/case_names.h"

namespace {

// Builds small folder trees in a FileSystemCache and replays listings on them. Entry makes the
// attributes of one item, Tree puts a listed /top into a cache, and Relist walks through the order
// a listing needs: detach the old children into a holder, add the new ones, mark the folder
// listed, then merge the holder back. Names reads the children in their stored order, so the tests
// see position as well as presence. Entries passed in may be temporaries, because the cache copies
// them.
VUnknownPointer<FileAttributes> Entry(const char* name, bool folder, const char* parent = "/top")
{
    VUnknownPointer<FileAttributes> entry(new FileAttributes);
    entry->SetName(name);
    entry->SetParentPath(parent, -1);
    entry->SetAttributeBits(folder ? FileAttributes::kFolder : FileAttributes::kRegularFile);
    return entry;
}

std::vector<std::string> Names(const CacheNode* node)
{
    std::vector<std::string> names;
    for (int i = 0; i < node->GetCount(); i++)
        names.push_back(node->GetChild(i)->PeekAttributes()->GetName());
    return names;
}

// A cache with /top holding the given children, listed.
struct Tree {
    FileSystemCache cache;
    CacheNode* top = nullptr;
    explicit Tree(const std::vector<std::pair<const char*, bool>>& children)
    {
        // The cache owns this node; top is a borrowed pointer that is good while the cache lives
        // and the root is not removed.
        top = cache.AddItem(nullptr, Entry("top", true, "/").Get());
        for (const auto& child : children)
            top->AddChild(Entry(child.first, child.second).Get());
        top->SetListed(true);
    }
    // A listing of /top as the document runs it.
    void Relist(const std::vector<std::pair<const char*, bool>>& children)
    {
        // Keeps the old children, with whatever hangs below them, alive until the merge has taken
        // what it needs.
        CacheNode holder;
        cache.DetachChildren(top, &holder);
        EXPECT_EQ(top->GetCount(), 0);
        // Detaching also clears the listed mark, so it has to be set again once the new children
        // are in.
        EXPECT_FALSE(top->IsListed());
        for (const auto& child : children)
            top->AddChild(Entry(child.first, child.second).Get());
        top->SetListed(true);
        cache.MergeChildren(top, &holder);
        // The merge leaves nothing behind in the holder, neither matched nor vanished entries.
        EXPECT_EQ(holder.GetCount(), 0);
    }
};

struct CaseRule {
    const char* name;
    // 1 compares names with case, 0 without.
    int caseSensitive;
    bool otherCaseFound;
};
// GoogleTest prints a failing parameter through this overload, found by its name and argument
// type.
void PrintTo(const CaseRule& c, std::ostream* os) { *os << c.name; }

class CacheCaseRule : public ::testing::TestWithParam<CaseRule> {};

TEST_P(CacheCaseRule, NamesDifferingInCaseAreOneChildOnlyWithoutCase)
{
    Tree tree({{"Docs", true}, {"readme", false}});
    tree.cache.SetCaseSensitive(GetParam().caseSensitive);
    CacheNode* found = nullptr;
    EXPECT_EQ(tree.cache.FindChildByName(tree.top, "DOCS", &found), GetParam().otherCaseFound);
    EXPECT_TRUE(tree.cache.FindChildByName(tree.top, "Docs", &found));
    EXPECT_EQ(found, tree.top->GetChild(0));
    // Without a parent node the search goes through the roots.
    EXPECT_TRUE(tree.cache.FindChildByName(nullptr, "top", &found));
    EXPECT_EQ(found, tree.top);
}

const CaseRule kCaseRules[] = {{"with_case", 1, false}, {"without_case", 0, true}};
INSTANTIATE_TEST_SUITE_P(Rules, CacheCaseRule, ::testing::ValuesIn(kCaseRules), twtest::NameOfCase());

TEST(FileSystemCache, ReListingKeepsTheOpenedSubTreeBelowTheNewEntryAndDropsAVanishedOne)
{
    Tree tree({{"kept", true}, {"gone", true}, {"file", false}});
    CacheNode* kept = tree.top->GetChild(0);
    // AddChild returns the new node, which lets the chain hang deep below inner.
    kept->AddChild(Entry("inner", true, "/top/kept").Get())->AddChild(Entry("deep", false, "/top/kept/inner").Get());
    kept->SetListed(true);
    tree.top->GetChild(1)->AddChild(Entry("lost", false, "/top/gone").Get());

    // kept moves from the first place to the last, so the match has to go by name and not by
    // index.
    tree.Relist({{"file", false}, {"new", false}, {"kept", true}});

    EXPECT_EQ(Names(tree.top), (std::vector<std::string>{"file", "new", "kept"}));
    CacheNode* again = tree.top->GetChild(2);
    // Only the address is compared. The old node may be gone after the merge, so nothing may be
    // read through kept from here on.
    EXPECT_NE(again, kept);
    EXPECT_TRUE(again->IsListed());
    ASSERT_EQ(Names(again), (std::vector<std::string>{"inner"}));
    // The moved sub-tree must point to its new parent, or walking upwards would reach the old
    // node.
    EXPECT_EQ(again->GetChild(0)->GetParent(), again);
    EXPECT_EQ(Names(again->GetChild(0)), (std::vector<std::string>{"deep"}));
}

TEST(FileSystemCache, AFolderThatBecameAFileLosesItsSubTree)
{
    Tree tree({{"sub", true}});
    tree.top->GetChild(0)->AddChild(Entry("inner", false, "/top/sub").Get());
    // The name still matches but the folder bit is gone, so the match by name alone must not carry
    // inner over.
    tree.Relist({{"sub", false}});
    ASSERT_EQ(tree.top->GetCount(), 1);
    EXPECT_EQ(tree.top->GetChild(0)->GetCount(), 0);
}

TEST(FileSystemCache, AListingThatBroughtNothingKeepsThePreviousEntries)
{
    Tree tree({{"a", false}, {"b", true}});
    tree.top->GetChild(1)->AddChild(Entry("c", false, "/top/b").Get());
    CacheNode holder;
    tree.cache.DetachChildren(tree.top, &holder);
    // Nothing was added and the folder was not marked listed in between, as after a listing that
    // failed. The old children return with their sub-trees, yet the folder stays unlisted.
    tree.cache.MergeChildren(tree.top, &holder);
    EXPECT_FALSE(tree.top->IsListed());
    EXPECT_EQ(Names(tree.top), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(tree.top->GetChild(1)->GetParent(), tree.top);
    EXPECT_EQ(Names(tree.top->GetChild(1)), (std::vector<std::string>{"c"}));
}

TEST(FileSystemCache, DetachingIntoAHolderDeletesWhatItStillHeld)
{
    Tree tree({{"new", false}});
    CacheNode holder;
    holder.AddChild(Entry("stale", false).Get());
    tree.cache.DetachChildren(tree.top, &holder);
    // The holder's contents are replaced, not extended: stale is gone and new stands alone.
    EXPECT_EQ(Names(&holder), (std::vector<std::string>{"new"}));
    EXPECT_FALSE(tree.cache.DetachChildren(nullptr, &holder));
    // Without a holder the children are deleted.
    tree.top->AddChild(Entry("x", false).Get());
    tree.cache.DetachChildren(tree.top, nullptr);
    EXPECT_EQ(tree.top->GetCount(), 0);
}

TEST(FileSystemCache, RootsAndBadIndexes)
{
    FileSystemCache cache;
    cache.AddItem(nullptr, Entry("one", true, "").Get());
    cache.AddItem(nullptr, Entry("two", true, "").Get());
    // A bad root index gives null here, while removing a root or getting a child by a bad index
    // throws.
    EXPECT_EQ(cache.GetRoot(2), nullptr);
    EXPECT_EQ(cache.GetRoot(-1), nullptr);
    EXPECT_TRUE(cache.RemoveRoot(0));
    ASSERT_EQ(cache.GetRootCount(), 1);
    // Removing index 0 moves the second root down into its place.
    EXPECT_STREQ(cache.GetRoot(0)->PeekAttributes()->GetName(), "two");
    EXPECT_THROW(cache.RemoveRoot(5), std::out_of_range);
    EXPECT_THROW(cache.GetRoot(0)->GetChild(0), std::out_of_range);
    EXPECT_EQ(cache.GetRoot(0)->GetChildAttributes(0), nullptr);
}

TEST(FileSystemCache, TheCacheKeepsItsOwnCopies)
{
    FileSystemCache cache;
    VUnknownPointer<FileAttributes> entry = Entry("mine", false);
    CacheNode* node = cache.AddItem(nullptr, entry.Get());
    EXPECT_NE(node->PeekAttributes(), entry.Get());
    entry->SetName("changed");
    EXPECT_STREQ(node->PeekAttributes()->GetName(), "mine");
    // A borrowed pointer: the null call on the next line must leave this object alive, since it is
    // handed back right after.
    FileAttributes* before = node->PeekAttributes();
    node->SetAttributes(nullptr);
    node->SetAttributes(before);
    // Handing a node its own object keeps that object, whereas AddItem above made a copy.
    EXPECT_EQ(node->PeekAttributes(), before);
    EXPECT_TRUE(cache.IsSame(node->PeekAttributes(), Entry("mine", false).Get(), false));
    EXPECT_FALSE(cache.IsSame(nullptr, node->PeekAttributes(), false));
    // Name and parent are equal here; the folder bit alone makes the two differ.
    EXPECT_FALSE(cache.IsSame(node->PeekAttributes(), Entry("mine", true).Get(), true));
}

}  // namespace
