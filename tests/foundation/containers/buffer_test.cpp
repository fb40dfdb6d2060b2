// Buffers, the buffer sequencer and line-end conversion.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/containers/buffer.h"
#include "foundation/containers/buffer_sequencer.h"
#include "foundation/text/line_ends.h"
#include "foundation/text/string_array.h"

// Array deallocations are watched so that a test can see what a block held
// at the moment it was freed.
namespace {
// Address of the block to inspect. Inspect clears it on a match, so a later block that reuses the
// address cannot replace the snapshot.
const void* g_watched = nullptr;
size_t g_watchedSize = 0;
std::vector<uint8_t> g_freedContents;

// Has to run before free, while the bytes may still be read. The vector gets its storage from the
// non-array operator new, so filling it does not lead back into these operators.
void Inspect(void* p)
{
    if (p && p == g_watched) {
        g_freedContents.assign(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + g_watchedSize);
        g_watched = nullptr;
    }
}
}  // namespace

// Replaces array new for the whole test program, to pair malloc with the free calls below. A
// request for 0 bytes becomes 1, because malloc(0) may return null, which would pass for a failure
// here.
void* operator new[](size_t n)
{
    void* p = malloc(n ? n : 1);
    if (!p)
        throw std::bad_alloc();
    return p;
}
void operator delete[](void* p) noexcept
{
    Inspect(p);
    free(p);
}
// A delete expression may use either the sized or the unsized form, so both look at the block
// before freeing it.
void operator delete[](void* p, size_t) noexcept
{
    Inspect(p);
    free(p);
}

namespace {

// The length is passed explicitly, so zero bytes inside the data are kept.
std::string Data(IBuffer* b)
{
    return std::string(reinterpret_cast<const char*>(b->GetData()), b->GetDataLength());
}

bool AllZero(const std::vector<uint8_t>& bytes)
{
    for (uint8_t b : bytes)
        if (b)
            return false;
    return true;
}

TEST(BasicBuffer, AppendGrowsExactlyAndOnlyWhenNeeded)
{
    VBasicBuffer* b = new VBasicBuffer(0u);
    EXPECT_EQ(b->GetData(), nullptr);

    // No data, only room for later.
    b->Append(nullptr, 0, 16);
    EXPECT_EQ(b->GetCapacity(), 16u);
    EXPECT_EQ(b->GetDataLength(), 0u);

    const uint8_t* block = b->GetData();
    // The 10 bytes fit into the capacity of 16. The extra 100 counts only when a new block is
    // needed, so the block stays where it is.
    uint8_t* at = b->Append("0123456789", 10, 100);
    EXPECT_EQ(b->GetData(), block) << "room for the bytes, not the extra: no new block";
    EXPECT_EQ(at, block);
    EXPECT_EQ(b->GetCapacity(), 16u);

    // 10 + 8 bytes exceed 16, so a block of exactly 22 replaces the old one. The result points at
    // offset 10 of the new block, and pointers into the old one are no longer valid.
    at = b->Append("abcdefgh", 8, 4);
    EXPECT_NE(b->GetData(), block);
    EXPECT_EQ(b->GetCapacity(), 10u + 8 + 4);
    EXPECT_EQ(at, b->GetData() + 10);
    EXPECT_EQ(Data(b), "0123456789abcdefgh");

    // Reserved bytes count as data at once and are filled through the result.
    at = b->Append(nullptr, 3, 0);
    // Length 18 plus 3 reserved bytes makes 21, which still fits into 22. The data is complete
    // only after this copy.
    memcpy(at, "xyz", 3);
    EXPECT_EQ(Data(b), "0123456789abcdefghxyz");
    EXPECT_EQ(b->Release(), 0);
}

TEST(BasicBuffer, WideTextIsFourByteUnits)
{
    VUnknownPointer<VBasicBuffer> b(new VBasicBuffer(0u));
    // Two units of 4 bytes give the 8 checked below, which presumes a platform with a 4-byte
    // wchar_t.
    const wchar_t text[] = {L'A', 0x20AC};
    b->AppendWide(text, 2, 0);
    ASSERT_EQ(b->GetDataLength(), 8u);
    EXPECT_EQ(memcmp(b->GetData(), text, 8), 0);
    // Adds the two characters without a terminator, 8 + 2 = 10.
    b->AppendString("hi");
    EXPECT_EQ(b->GetDataLength(), 10u);
}

TEST(BasicBuffer, SizesBeyondReachFailWithoutChange)
{
    VUnknownPointer<VBasicBuffer> b(new VBasicBuffer("abcd", 4));
    try {
        // SetDataLength does not grow this kind of buffer: 5 is more than the capacity of 4. The
        // try block is there because the exception's text is checked as well as its type.
        b->SetDataLength(5);
        ADD_FAILURE() << "no exception";
    } catch (const std::overflow_error& e) {
        EXPECT_STREQ(e.what(), "SetDataLength");
    }
    EXPECT_EQ(b->GetDataLength(), 4u);
    b->SetDataLength(2);
    EXPECT_EQ(b->GetCapacity(), 4u);
    b->SetDataLength(4);
    EXPECT_EQ(Data(b), "abcd") << "shrinking keeps the bytes";

    // A total beyond 32 bits must not wrap into a small block.
    const uint8_t* block = b->GetData();
    // In 32 bits 4 + 0xFFFFFFFF would wrap to 3, and in the next call 4 + 0xFFFFFFFE would wrap to
    // 2. Both sums would then seem to fit the present block.
    EXPECT_THROW(b->Append(nullptr, 0, 0xFFFFFFFFu), std::overflow_error);
    EXPECT_THROW(b->Append(nullptr, 0xFFFFFFFEu, 0), std::overflow_error);
    EXPECT_EQ(b->GetData(), block);
    EXPECT_EQ(Data(b), "abcd");
}

TEST(BasicBuffer, SecureBlocksAreWipedBeforeTheyAreFreed)
{
    struct Case {
        bool secure;
        bool viaAppend;
    };
    // A block is freed in two ways, when growth replaces it and when the buffer goes away. Each
    // way is tried with and without the secure flag.
    for (Case c : {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
        SCOPED_TRACE(std::string(c.secure ? "secure" : "normal") + (c.viaAppend ? ", append" : ", release"));
        VUnknownPointer<VBasicBuffer> b(new VBasicBuffer(8, c.secure));
        b->Append("secret!", 7, 0);   // one byte of the block stays unused
        // Writes past the data length but inside the capacity, so a wipe that covers only the 7
        // data bytes leaves the X behind and is noticed.
        b->GetData()[7] = 'X';
        // The watch is set only after the block has its final contents and address. In the append
        // cases 7 + 4 bytes exceed 8, so the append itself frees this block.
        g_watched = b->GetData();
        g_watchedSize = b->GetCapacity();
        g_freedContents.clear();
        if (c.viaAppend)
            b->Append("more", 4, 0);
        // After an append the snapshot has been taken and the watch cleared, so freeing the second
        // block here leaves it alone.
        b.Reset();
        ASSERT_EQ(g_freedContents.size(), 8u) << "block not freed";
        if (c.secure)
            EXPECT_TRUE(AllZero(g_freedContents)) << "the whole block, not only the data";
        else
            EXPECT_EQ(std::string(g_freedContents.begin(), g_freedContents.end()), "secret!X");
    }
}

TEST(StdVectorBuffer, GrowsWithZeros)
{
    VUnknownPointer<VStdVectorBuffer> b(new VStdVectorBuffer(4));
    EXPECT_EQ(b->GetCapacity(), 4u);
    EXPECT_EQ(b->GetDataLength(), 0u);
    b->Append("abcd", 4, 0);
    // 4 + 3 + 10 = 17 sets the new capacity, while the vector's size stays at the 7 bytes that
    // count as data.
    b->Append(nullptr, 3, 10);
    EXPECT_EQ(Data(b), std::string("abcd\0\0\0", 7));
    EXPECT_EQ(b->GetCapacity(), 4u + 3 + 10);
    EXPECT_EQ(b->GetVector().size(), 7u);

    // Here a length beyond the capacity grows the buffer instead of throwing: 17 + 1 = 18, and the
    // added byte at index 17 is zero.
    b->SetDataLength(b->GetCapacity() + 1);
    EXPECT_EQ(b->GetDataLength(), 18u);
    EXPECT_EQ(b->GetData()[17], 0);
    b->SetDataLength(2);
    EXPECT_EQ(Data(b), "ab");
}

struct CountedBuffer : VBasicBuffer {
    // The counter belongs to the caller and must outlive the buffer, whose destructor writes to
    // it.
    explicit CountedBuffer(int* deleted) : VBasicBuffer(4u), deleted(deleted) {}
    ~CountedBuffer() override { ++*deleted; }
    int* deleted;
};

TEST(BufferSequencer, HandsBuffersOutInIssueOrder)
{
    int deleted = 0;
    std::vector<VBufferSequencer::BufferDesc*> issued;
    {
        VBufferSequencer seq;
        for (int i = 0; i < 5; ++i) {
            VUnknownPointer<IBuffer> buffer(new CountedBuffer(&deleted));
            // The node takes a reference of its own, so the Reset below does not delete the
            // buffer.
            issued.push_back(new VBufferSequencer::BufferDesc(buffer));
            buffer.Reset();  // the node keeps it alive
            EXPECT_EQ(seq.AssignSequence(issued.back()), uint64_t(i));
        }
        EXPECT_EQ(deleted, 0);
        EXPECT_EQ(seq.PopNext(), nullptr);

        // Numbers 2 and 1 arrive early and have to wait inside the sequencer, because 0 has not
        // been inserted.
        seq.Insert(issued[2]);
        seq.Insert(issued[1]);
        EXPECT_FALSE(seq.IsNextReady()) << "number 0 is still outstanding";
        EXPECT_EQ(seq.PopNext(), nullptr);

        seq.Insert(issued[0]);
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(seq.IsNextReady());
            VBufferSequencer::BufferDesc* d = seq.PopNext();
            ASSERT_EQ(d, issued[i]);
            // PopNext passes the node to the caller. Deleting it drops the last reference to its
            // buffer, which is how deleted gets to 3.
            delete d;
        }
        EXPECT_EQ(deleted, 3);
        EXPECT_EQ(seq.PopNext(), nullptr);
        seq.Insert(issued[4]);      // 3 never completes; the sequencer still owns 4
    }
    // The sequencer deleted node 4 when it went out of scope, 3 + 1 = 4. Node 3 was numbered but
    // not inserted, so it still belongs to the test and is deleted by hand.
    EXPECT_EQ(deleted, 4);
    delete issued[3];
    EXPECT_EQ(deleted, 5);
}

TEST(BufferSequencer, EqualNumbersKeepArrivalOrder)
{
    VBufferSequencer seq;
    VBufferSequencer::BufferDesc* a = new VBufferSequencer::BufferDesc(nullptr);
    VBufferSequencer::BufferDesc* b = new VBufferSequencer::BufferDesc(nullptr);
    VBufferSequencer::BufferDesc* c = new VBufferSequencer::BufferDesc(nullptr);
    seq.AssignSequence(a);
    seq.AssignSequence(c);      // c is number 1
    seq.Insert(c);
    seq.Insert(a);
    // b carries number 0 as well and arrives after a.
    seq.Insert(b);
    // Popping a moves the expected number on to 1. Now b, with its 0, stands before c, so nothing
    // more comes out, and both nodes stay with the sequencer.
    EXPECT_EQ(seq.PopNext(), a);
    EXPECT_EQ(seq.PopNext(), nullptr) << "expecting 1, b holds 0";
    delete a;
}

// One transfer: the chunks in order, "" marking the end of the data.
struct LineCase {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::string> lines;   // split mode
    std::string crlf;                 // LF to CR LF
    std::string lf;                   // CR LF to LF
};

TEST(LineEnds, ThreeModes)
{
    // The LF to CR LF mode adds a CR before each LF, even when one is there already, so "a\r\n"
    // becomes "a\r\r\n". The opposite mode drops one CR per line end, so "a\r\r\n" becomes
    // "a\r\n".
    const LineCase cases[] = {
        {"mixed ends", {"a\r\nb\nc", ""}, {"a", "b", "c"}, "a\r\r\nb\r\nc", "a\nb\nc"},
        {"lone CR stays", {"a\rb\n"}, {"a\rb"}, "a\rb\r\n", "a\rb\n"},
        {"CR CR LF", {"a\r\r\n"}, {"a\r"}, "a\r\r\r\n", "a\r\n"},
        {"LF then CR LF", {"a\nb\r\n"}, {"a", "b"}, "a\r\nb\r\r\n", "a\nb\n"},
        {"CR LF across chunks", {"a\r", "\nb\n"}, {"a", "b"}, "a\r\r\nb\r\n", "a\nb\n"},
        {"lone CR across chunks", {"a\r", "b\n"}, {"a\rb"}, "a\rb\r\n", "a\rb\n"},
        {"CR at the end of the data", {"x\r", ""}, {"x\r"}, "x\r", "x\r"},
        {"unfinished line", {"abc", ""}, {"abc"}, "abc", "abc"},
        {"empty lines", {"\n\r\n\n"}, {"", "", ""}, "\r\n\r\r\n\r\n", "\n\n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VStringArray lines;
        std::vector<char> partial, crlf;
        std::string lf;
        // The last character carried from chunk to chunk. Each mode needs its own, since the three
        // run side by side over the same chunks.
        char lastSplit = 0, lastCrlf = 0, lastLf = 0;
        for (const std::string& chunk : c.chunks) {
            VUnknownPointer<VBasicBuffer> in(new VBasicBuffer(chunk.data(), uint32_t(chunk.size())));
            EXPECT_TRUE(SplitLines(in, lines, partial, lastSplit));
            EXPECT_TRUE(ConvertLfToCrLf(in, crlf, lastCrlf));
            // Converts the buffer in place, so it has to come after the two calls that read the
            // original bytes and before the result is collected.
            EXPECT_TRUE(ConvertCrLfToLf(in, lastLf));
            lf += Data(in);
        }
        std::vector<std::string> got;
        for (const VString& s : lines)
            got.push_back(std::string(s.GetString(), size_t(s.GetLength())));
        EXPECT_EQ(got, c.lines);
        EXPECT_EQ(std::string(crlf.begin(), crlf.end()), c.crlf);
        EXPECT_EQ(lf, c.lf);
    }
}

TEST(LineEnds, UnfinishedLineWaitsForTheEnd)
{
    VStringArray lines;
    std::vector<char> partial;
    char last = 0;
    VUnknownPointer<VBasicBuffer> in(new VBasicBuffer("a\r\nb\nc", 6));
    // Lines a and b are complete. The c has no line end yet and waits in partial.
    SplitLines(in, lines, partial, last);
    in.Reset();
    EXPECT_EQ(lines.GetCount(), 2u);
    EXPECT_EQ(std::string(partial.begin(), partial.end()), "c");

    VUnknownPointer<VBasicBuffer> done(new VBasicBuffer(0u));
    // An empty buffer ends the data: the waiting c becomes the third line, and partial and last
    // are cleared for the next transfer.
    SplitLines(done, lines, partial, last);
    done.Reset();
    ASSERT_EQ(lines.GetCount(), 3u);
    EXPECT_TRUE(lines[2] == "c");
    EXPECT_TRUE(partial.empty());
    EXPECT_EQ(last, 0);

    std::vector<char> out;
    // A null buffer is refused with false in each mode.
    EXPECT_FALSE(SplitLines(nullptr, lines, partial, last));
    EXPECT_FALSE(ConvertLfToCrLf(nullptr, out, last));
    EXPECT_FALSE(ConvertCrLfToLf(nullptr, last));
}

}  // namespace
