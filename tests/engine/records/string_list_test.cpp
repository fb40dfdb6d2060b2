// The double-NUL string list, including blocks from outside that lack
// their closing empty string.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/records/string_list.h"

namespace {

std::string Bytes(const StringZZ& list)
{
    return std::string(list.GetBuffer(), list.GetLength() + 2);
}

TEST(StringList, AppendBuildsTheDoubleNulForm)
{
    StringZZ list;
    EXPECT_EQ(Bytes(list), std::string("\0\0", 2));
    uint32_t index = 9;
    ASSERT_TRUE(list.Append("a", 1, &index));
    EXPECT_EQ(index, 0u);
    ASSERT_TRUE(list.Append("bc"));
    EXPECT_EQ(Bytes(list), std::string("a\0bc\0\0", 6));
    EXPECT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(list.GetLength(), 4u);
    EXPECT_STREQ(list.GetString(1), "bc");
    EXPECT_EQ(list.GetStringLength(1), 2u);
    EXPECT_EQ(list.GetString(2), nullptr);
    EXPECT_EQ(list.GetStringLength(2), 0u);
    EXPECT_FALSE(list.Append("x", 0, nullptr));
    EXPECT_FALSE(list.Append(nullptr));
    EXPECT_FALSE(list.Append("\0x", 2, nullptr));   // would be an empty string
    EXPECT_EQ(list.GetCount(), 2u);
    // Many appends move the buffer; the index follows.
    for (int i = 0; i < 200; i++)
        ASSERT_TRUE(list.Append("path/to/something"));
    EXPECT_STREQ(list.GetString(0), "a");
    EXPECT_STREQ(list.GetString(201), "path/to/something");
}

TEST(StringList, RemoveAtClosesTheGap)
{
    StringZZ list;
    list.Append("one");
    list.Append("two");
    list.Append("three");
    list.RemoveAt(1);
    EXPECT_EQ(Bytes(list), std::string("one\0three\0\0", 11));
    list.RemoveAt(1);
    EXPECT_EQ(Bytes(list), std::string("one\0\0", 5));
    list.RemoveAt(5);
    EXPECT_EQ(list.GetCount(), 1u);
    list.RemoveAt(0);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(Bytes(list), std::string("\0\0", 2));
}

TEST(StringList, BuiltFromABlock)
{
    StringZZ empty(std::string("\0\0", 2).c_str());
    EXPECT_EQ(empty.GetCount(), 0u);
    EXPECT_EQ(empty.GetLength(), 0u);
    const char block[] = "/a\0/b c\0";
    StringZZ list(block);
    EXPECT_EQ(list.GetCount(), 2u);
    EXPECT_STREQ(list.GetString(1), "/b c");
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0u);
}

TEST(StringList, OutsideBlocksWithoutTheirEndAreRefused)
{
    struct Case {
        const char* name;
        std::string bytes;
        bool ok;
        uint32_t count;
    } cases[] = {
        {"complete", std::string("ab\0c\0\0", 6), true, 2},
        {"empty", std::string("\0", 1), true, 0},
        {"no_bytes", std::string(), false, 0},
        {"no_final_nul", std::string("ab\0c\0", 5), false, 0},
        {"unterminated", std::string("abc", 3), false, 0},
        {"cut_after_string", std::string("ab\0", 3), false, 0},
    };
    for (const Case& c : cases) {
        // Exactly the block's bytes on the heap, so a read past them shows.
        std::unique_ptr<char[]> heap(new char[c.bytes.size()]);
        memcpy(heap.get(), c.bytes.data(), c.bytes.size());
        StringZZ list;
        list.Append("old");
        EXPECT_EQ(list.Assign(heap.get(), c.bytes.size()), c.ok) << c.name;
        EXPECT_EQ(list.GetCount(), c.count) << c.name;
    }
}

}  // namespace
