#include "foundation/containers/vmap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/text/vstring.h"
#include "foundation/text/vunicode_string.h"

namespace {

std::vector<std::string> Keys(const VMap<VString, VString>& map)
{
    std::vector<std::string> out;
    for (const auto& e : map)
        out.push_back(e.key.GetString());
    return out;
}

template <class M>
std::vector<int> IntKeys(const M& map)
{
    std::vector<int> out;
    for (const auto& e : map)
        out.push_back((int)e.key);
    return out;
}

TEST(VMap, HashesAreSignedByteAndWideCharacterSums)
{
    const struct {
        const char* text;
        int hash;
    } narrow[] = {
        {"", 0}, {"a", 97}, {"ab", 195}, {"ba", 195}, {"\xff", -1}, {"\x80\x01", -127},
        {"\xff\xff", -2},
    };
    for (const auto& c : narrow)
        EXPECT_EQ(c.hash, HashString(c.text)) << c.text;
    EXPECT_EQ(0, HashString(nullptr));
    EXPECT_EQ(195, HashWideString(L"ab"));
    EXPECT_EQ(0x1F600 + 0x41, HashWideString(L"\U0001F600A"));
    // Wraps in 32 bits rather than overflowing.
    std::string many(20000000, '\x7f');
    EXPECT_EQ((int)(uint32_t)(20000000ull * 0x7f), HashString(many.c_str()));
}

TEST(VMap, BucketsAreMadeOnFirstInsertionOnly)
{
    VMap<VString, VString> map;
    EXPECT_EQ(nullptr, map.Find("absent"));
    map.Remove("absent");
    EXPECT_EQ(0u, map.GetBucketCount()) << "Find and Remove must not create buckets";
    EXPECT_EQ(0u, map.GetBucketCapacity());

    VMap<VString, VString>::Entry* e = map.FindOrAdd("key");
    EXPECT_TRUE(e->value.IsEmpty()) << "a new value starts empty";
    e->value = "value";
    EXPECT_EQ(25u, map.GetBucketCount());
    EXPECT_EQ(25u, map.GetBucketCapacity());
    EXPECT_EQ(1, map.GetCount());
    EXPECT_EQ(e, map.FindOrAdd("key"));
    EXPECT_EQ(1, map.GetCount());
    EXPECT_STREQ("value", map.Find("key")->value.GetString());

    // No rehashing however many entries arrive.
    for (int i = 0; i < 200; i++)
        map.FindOrAdd(VString(std::to_string(i).c_str()));
    EXPECT_EQ(25u, map.GetBucketCount());
    EXPECT_EQ(201, map.GetCount());

    map.RemoveAll();
    EXPECT_EQ(0, map.GetCount());
    EXPECT_EQ(0u, map.GetBucketCount());
    EXPECT_EQ(0u, map.GetBucketCapacity());
    EXPECT_EQ(nullptr, map.Find("key"));
    map.FindOrAdd("again");
    EXPECT_EQ(25u, map.GetBucketCount());
}

TEST(VMap, CollidingAndHighByteKeys)
{
    VMap<VString, VString> map;
    map.FindOrAdd("ab")->value = "1";
    map.FindOrAdd("ba")->value = "2";
    EXPECT_EQ(map.GetBucketIndex("ab"), map.GetBucketIndex("ba"));
    EXPECT_STREQ("1", map.Find("ab")->value.GetString());
    EXPECT_STREQ("2", map.Find("ba")->value.GetString());
    // The most recent entry heads its chain.
    EXPECT_EQ((std::vector<std::string>{"ba", "ab"}), Keys(map));

    // A negative sum is placed by its unsigned value: -1 -> 4294967295 % 25.
    const struct {
        const char* key;
        unsigned int bucket;
    } high[] = {{"\xff", 20}, {"\x80", 18}, {"\xff\xff", 19}, {"\x14", 20}};
    for (const auto& c : high) {
        map.FindOrAdd(c.key)->value = c.key;
        EXPECT_EQ(c.bucket, map.GetBucketIndex(c.key));
    }
    for (const auto& c : high)
        EXPECT_STREQ(c.key, map.Find(c.key)->value.GetString());

    // Equality is the string's; a prefix is another key.
    EXPECT_EQ(nullptr, map.Find("a"));
    EXPECT_EQ(nullptr, map.Find("abc"));
}

TEST(VMap, IterationIsByBucketThenFromTheChainHead)
{
    VMap<int, int> map;
    for (int key : {26, 1, 24, 0, 51})
        map.FindOrAdd(key)->value = key * 10;
    EXPECT_EQ((std::vector<int>{0, 51, 1, 26, 24}), IntKeys(map));

    VArray<int> keys(3);
    keys.Add(99);  // replaced, not appended to
    map.GetKeys(keys);
    ASSERT_EQ(5u, keys.GetCount());
    EXPECT_EQ(51, keys[1]);

    // Negative integer keys also go by their unsigned value.
    VMap<int, int> negative;
    negative.FindOrAdd(-1);
    EXPECT_EQ(20u, negative.GetBucketIndex(-1));
    EXPECT_NE(nullptr, negative.Find(-1));

    VMap<unsigned int, bool> empty;
    EXPECT_TRUE(IntKeys(empty).empty());
}

TEST(VMap, RemoveUnlinksFromAnyPlaceInTheChain)
{
    VMap<int, int> map;
    for (int key : {1, 26, 51, 76})  // one chain: 76, 51, 26, 1
        map.FindOrAdd(key);
    map.Remove(51);  // middle
    EXPECT_EQ((std::vector<int>{76, 26, 1}), IntKeys(map));
    map.Remove(76);  // head
    map.Remove(1);   // tail
    map.Remove(1000);
    EXPECT_EQ((std::vector<int>{26}), IntKeys(map));
    EXPECT_EQ(1, map.GetCount());
    EXPECT_EQ(nullptr, map.Find(51));
}

TEST(VMap, WideKeysAndCopies)
{
    VMap<VUnicodeString, VString> map;
    map.FindOrAdd(L"\u00e9t\u00e9")->value = "summer";
    map.FindOrAdd(L"ab")->value = "x";
    map.FindOrAdd(L"ba")->value = "y";
    EXPECT_STREQ("summer", map.Find(L"\u00e9t\u00e9")->value.GetString());
    EXPECT_EQ(map.GetBucketIndex(L"ab"), map.GetBucketIndex(L"ba"));

    VMap<VUnicodeString, VString> copy(map);
    copy.Find(L"ab")->value = "changed";
    EXPECT_STREQ("x", map.Find(L"ab")->value.GetString());
    EXPECT_EQ(3, copy.GetCount());
    std::vector<std::wstring> a, b;
    for (const auto& e : map)
        a.push_back(e.key.GetString());
    for (const auto& e : copy)
        b.push_back(e.key.GetString());
    EXPECT_EQ(a, b) << "a copied map keeps its chain order";

    copy = copy;
    EXPECT_EQ(3, copy.GetCount());
}

TEST(VSet, AddAssignAndCopy)
{
    VSet<VString> set;
    EXPECT_TRUE(set.Add("ab"));
    EXPECT_TRUE(set.Add("ba"));
    EXPECT_FALSE(set.Add("ab"));
    EXPECT_EQ(2, set.GetCount());
    EXPECT_TRUE(set.Find("ab")->value);
    EXPECT_EQ(nullptr, set.Find("c"));

    // Copying goes through the keys, so a shared chain comes out reversed.
    VSet<VString> copy;
    copy.Add("zz");
    copy = set;
    EXPECT_EQ(2, copy.GetCount());
    EXPECT_EQ(nullptr, copy.Find("zz"));
    std::vector<std::string> original, copied;
    for (const auto& e : set)
        original.push_back(e.key.GetString());
    for (const auto& e : copy)
        copied.push_back(e.key.GetString());
    EXPECT_EQ((std::vector<std::string>{"ba", "ab"}), original);
    EXPECT_EQ((std::vector<std::string>{"ab", "ba"}), copied);

    VArray<VString> keys(3);
    keys.Add("x");
    keys.Add("x");
    keys.Add("y");
    copy.Assign(keys);
    EXPECT_EQ(2, copy.GetCount());
    EXPECT_NE(nullptr, copy.Find("y"));
    EXPECT_EQ(nullptr, copy.Find("ab"));

    VSet<VString> constructed(set);
    EXPECT_EQ(2, constructed.GetCount());

    // Maps of sets, as the configuration keeps them.
    VMap<VString, VSet<VString>> groups;
    groups.FindOrAdd("g")->value.Add("member");
    VMap<VString, VSet<VString>> groupsCopy(groups);
    EXPECT_NE(nullptr, groupsCopy.Find("g")->value.Find("member"));
}

}  // namespace
