// String arrays: comparison, search, the byte form; the linked queue.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/containers/buffer.h"
#include "foundation/text/string_array.h"
#include "support/peer.h"
#include "support/process.h"

namespace {

// Writes the high half of a byte first, so big-endian lengths read naturally in the expected
// strings.
std::string Hex(const uint8_t* p, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

// Takes digits in pairs; an odd last digit is dropped.
std::string Unhex(const std::string& hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// The length is passed explicitly so that elements with a zero byte inside keep their full size.
VStringArray Make(const std::vector<std::string>& items)
{
    VStringArray a;
    for (const auto& s : items)
        a.Add(VString(s.data(), int(s.size()), kStringNormal));
    return a;
}

std::vector<std::string> Items(const VStringArray& a)
{
    std::vector<std::string> out;
    for (const VString& s : a)
        out.push_back(std::string(s.GetString(), size_t(s.GetLength())));
    return out;
}

// The form is a four-byte big-endian total, then for each element a four-byte big-endian length
// and its bytes. The total leaves itself out: "ab" and "" take 4 + 2 + 4 + 0 = 10, hence 0000000a.
// The "pre" in front shows that Serialize appends.
TEST(StringArray, SerializesToTheDocumentedBytes)
{
    VStringArray a = Make({"ab", ""});
    VUnknownPointer<VBasicBuffer> b(new VBasicBuffer(0u));
    b->AppendString("pre");
    ASSERT_TRUE(a.Serialize(b));
    EXPECT_EQ(Hex(b->GetData(), b->GetDataLength()), Hex((const uint8_t*)"pre", 3) + "0000000a000000026162" "00000000");
    b.Reset();

    // A buffer already near 4 GiB refuses the append, as buffers do.
    struct FullBuffer : VUnknown<IBuffer> {
        uint8_t* GetData() override { return nullptr; }
        const uint8_t* GetData() const override { return nullptr; }
        // Only 7 more bytes would fit in a 32-bit length, while this array needs 4 + 10 = 14.
        uint32_t GetCapacity() const override { return 0xFFFFFFF8u; }
        uint32_t GetDataLength() const override { return 0xFFFFFFF8u; }
        void SetDataLength(uint32_t) override {}
        // The exception must not leave Serialize, which the test expects to return false.
        uint8_t* Append(const void*, uint32_t, uint32_t) override { throw std::overflow_error("Append"); }
    };
    VUnknownPointer<FullBuffer> full(new FullBuffer);
    EXPECT_FALSE(a.Serialize(full));
    full.Reset();

    VStringArray empty;
    VUnknownPointer<VBasicBuffer> e(new VBasicBuffer(0u));
    ASSERT_TRUE(empty.Serialize(e));
    // An empty array still writes its total, so the reader finds four zero bytes and not an empty
    // buffer.
    EXPECT_EQ(Hex(e->GetData(), e->GetDataLength()), "00000000");
    e.Reset();
    EXPECT_FALSE(a.Serialize(nullptr));
}

// The byte form of an array packed independently with Python's struct.
TEST(StringArray, MatchesAnIndependentPacker)
{
    if (!twtest::HaveProgram("/usr/bin/python3"))
        TW_SKIP_WITHOUT_PEER("no python3");
    // The 300-byte element has the length 0x012c, which fills two bytes and so shows their order.
    // The explicit 10 keeps the text after the embedded zero.
    const std::vector<std::string> items = {"", "x", std::string("nul\0inside", 10), std::string(300, 'z'),
                                            "\xc3\xa9t\xc3\xa9"};
    std::string input;
    // One hex line per item carries zero bytes safely. Each line ends in a newline, so the script
    // drops just the piece after the last one, and the empty first item survives as an empty line.
    for (const auto& s : items)
        input += Hex((const uint8_t*)s.data(), s.size()) + "\n";
    const char* script =
        "import struct, sys\n"
        "items = [bytes.fromhex(l.strip()) for l in sys.stdin.read().split('\\n')[:-1]]\n"
        "body = b''.join(struct.pack('>I', len(s)) + s for s in items)\n"
        "print((struct.pack('>I', len(body)) + body).hex())\n";
    twtest::ProcessResult r = twtest::RunProcess({"/usr/bin/python3", "-c", script}, input);
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    const std::string expected = r.output.substr(0, r.output.find('\n'));

    VStringArray a = Make(items);
    VUnknownPointer<VBasicBuffer> b(new VBasicBuffer(0u));
    ASSERT_TRUE(a.Serialize(b));
    EXPECT_EQ(Hex(b->GetData(), b->GetDataLength()), expected);
    b.Reset();

    // Reads back the bytes Python packed, not those of Serialize, so a mistake made alike in both
    // directions cannot cancel out.
    const std::string bytes = Unhex(expected);
    VUnknownPointer<VBasicBuffer> in(new VBasicBuffer(bytes.data(), uint32_t(bytes.size())));
    VStringArray back;
    ASSERT_TRUE(back.Deserialize(in));
    EXPECT_EQ(Items(back), items);
}

TEST(StringArray, DeserializeRefusesMalformedForms)
{
    struct Case {
        const char* name;
        std::string hex;
        bool ok;
        std::vector<std::string> items;
    };
    // Element lengths must use up the total exactly. In the fifth row they take 4 + 2 + 4 + 1 = 11
    // against a total of 10; in the ninth, one byte of 5 remains after an empty element. In the
    // last row, adding the 4 header bytes to the total in 32 bits would wrap to 3 and look small
    // enough.
    const Case cases[] = {
        {"two elements", "0000000a000000026162" "00000000", true, {"ab", ""}},
        {"bytes after the total are ignored", "00000005000000017a" "ffff", true, {"z"}},
        {"empty", "00000000", true, {}},
        {"too short", "000000", false, {}},
        {"total says 10, elements use 11", "0000000a000000026162" "00000001" "63", false, {}},
        {"total beyond the data", "7fffffff00000002", false, {}},
        {"total below one length", "0000000200000000", false, {}},
        {"element runs past the total", "00000008ffffffff00000000", false, {}},
        {"leftover shorter than a length", "000000050000000000", false, {}},
        {"4 GiB total in a short buffer", "ffffffff00000001", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = Unhex(c.hex);
        VUnknownPointer<VBasicBuffer> in(new VBasicBuffer(bytes.data(), uint32_t(bytes.size())));
        // Starts filled, because a refused form must leave the array empty, not with its old
        // contents.
        VStringArray a = Make({"old", "contents"});
        EXPECT_EQ(a.Deserialize(in), c.ok);
        EXPECT_EQ(Items(a), c.items);
    }
    VStringArray a = Make({"x"});
    EXPECT_FALSE(a.Deserialize(nullptr));
    EXPECT_EQ(a.GetCount(), 0u);
}

TEST(StringArray, ComparesAndFinds)
{
    const char* raw[] = {"Alpha", "beta", "alpha"};
    VStringArray a(raw, 3);
    VStringArray same(a);
    VStringArray other = Make({"Alpha", "beta", "alphA"});
    VStringArray shorter = Make({"Alpha", "beta"});

    EXPECT_FALSE(a != a);
    EXPECT_FALSE(a != same);
    EXPECT_TRUE(a != other) << "case-sensitive";
    EXPECT_TRUE(a != shorter);
    // The strings differ only after a zero byte, where a comparison that stops at the terminator
    // would call them equal.
    EXPECT_TRUE(Make({std::string("a\0b", 3)}) != Make({std::string("a\0c", 3)})) << "byte-wise";

    EXPECT_EQ(a.Find("alpha"), 2);
    EXPECT_EQ(a.Find("ALPHA"), -1);
    // Both "Alpha" and "alpha" match here; the lower index is returned.
    EXPECT_EQ(a.FindNoCase("ALPHA"), 0);
    EXPECT_EQ(a.FindNoCase("gamma"), -1);

    shorter = a;
    EXPECT_EQ(Items(shorter), Items(a));
    // Self-assignment must keep the elements; clearing the target before copying would lose them.
    shorter = shorter;
    EXPECT_EQ(shorter.GetCount(), 3u);
    // Valid indexes end at count - 1, so index 3 of three elements throws.
    EXPECT_THROW(a[3], VArray<VString>::OutOfRange);
}

TEST(List, QueueOrder)
{
    VList<VString> list;
    EXPECT_TRUE(list.IsEmpty());
    for (const char* s : {"a", "b", "c"})
        list.AddTail(VString(s));
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_TRUE(list.GetHead()->previous->value == "c") << "the head's previous node is the tail";
    for (const char* s : {"a", "b"})
        EXPECT_TRUE(list.RemoveHead() == s);
    // Appends while "c" is still queued: the new node must link behind it, or the order below
    // breaks.
    list.AddTail(VString("d"));
    EXPECT_TRUE(list.RemoveHead() == "c");
    EXPECT_TRUE(list.RemoveHead() == "d");
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetCount(), 0);
    // The list was emptied just before, so this append has to set up both ends again; the node is
    // then left for the destructor to free.
    list.AddTail(VString("left for the destructor"));
}

}  // namespace
