// Packets: the wire form against Python's struct, random segmentations,
// all-or-nothing reads, and the segment operations.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "foundation/containers/buffer.h"
#include "foundation/containers/packet.h"
#include "foundation/text/vstring.h"
#include "foundation/text/vunicode_string.h"
#include "support/peer.h"
#include "support/process.h"

namespace {

// Releases a reference-counted object at the end of a scope.
template <class T>
struct Ref {
    // Takes over the caller's reference without adding one, so a fresh object can be passed in
    // directly.
    explicit Ref(T* p = nullptr) : p(p) {}
    ~Ref()
    {
        p.Reset();
    }
    Ref(const Ref&) = delete;
    T* operator->() const { return p; }
    // Lends the raw pointer for calls that take one. The reference stays with this object, so the
    // result must not be released or used after the scope.
    operator T*() const { return p; }
    VUnknownPointer<T> p;
};

std::string Hex(const std::string& s)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // The bytes are taken as unsigned. A signed char of 0x80 or more would be negative and index
    // before the digit table.
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string Unhex(const std::string& hex)
{
    std::string out;
    // Works in pairs of digits, and i + 1 < size leaves out a single digit at the end.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// Everything readable, through the segments, without moving the cursor.
std::string Bytes(IPacket* p)
{
    // The loop below uses up the packet's read position, so it is saved first and restored at the
    // end. Tests can thus look at the bytes in the middle of a read.
    VUnknownPointer<IPacketState> state(p->SaveState());
    std::string out;
    VUnknownPointer<IBuffer> seg;
    uint32_t offset;
    // Each call stores a new reference to a segment together with the offset of its first unread
    // byte. The offset matters when the cursor stands inside a segment, as after reading one byte
    // of "abcX".
    while (p->ReadSegment(seg.Receive(), &offset)) {
        out.append(reinterpret_cast<const char*>(seg->GetData()) + offset, seg->GetDataLength() - offset);
        seg.Reset();
    }
    p->RestoreState(state);
    state.Reset();
    return out;
}

VPacket* FromBytes(const std::string& s)
{
    // The new packet carries one reference, which the caller must take over, for example with Ref.
    return new VPacket(VByteRange{uint32_t(s.size()), s.data()});
}

// The data split into segments of random sizes, empty ones included.
VPacket* Segmented(const std::string& data, std::mt19937& gen)
{
    VPacket* p = new VPacket(0u);
    size_t off = 0;
    while (off < data.size()) {
        // About one segment in four is empty and the others hold 1 to 17 bytes. The draw below
        // turns about one in sixteen into 1 to 700 bytes. The generator's output is used directly,
        // so a seed gives the same cuts again.
        size_t n = gen() % 4 == 0 ? 0 : 1 + gen() % 17;
        if (gen() % 16 == 0)
            n = 1 + gen() % 700;
        // Keeps the last piece inside the data. An empty piece does not advance off, so the loop
        // simply draws again.
        n = std::min(n, data.size() - off);
        VUnknownPointer<VBasicBuffer> b(new VBasicBuffer(data.data() + off, uint32_t(n)));
        p->AppendSegment(b);
        // The packet holds its own reference to the segment, so dropping this one leaves the data
        // alive.
        b.Reset();
        off += n;
    }
    return p;
}

const std::string kBlob = [] {
    std::string s(3000, '\0');
    // 7 and 256 have no common factor, so 256 different values pass before the pattern repeats,
    // and a lost or doubled byte shifts what follows. The Python script uses the same formula.
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = char((i * 7) & 255);
    return s;
}();

// The emoji is stored as a surrogate pair even though wchar_t has room for it whole. The writer
// has to join the two units into one 4-byte UTF-8 sequence to match Python.
const wchar_t kWideText[] = {0x00E9, 0x20AC, 0xD83D, 0xDE00, L'z', 0};   // é € U+1F600 z

// The record both sides build, field by field.
const char* kPythonRecord = R"(
import struct, sys
E = sys.argv[1]
blob = bytes((i * 7) & 255 for i in range(3000))
def u32(b): return struct.pack(E + 'I', len(b)) + b
utf8 = '\u00e9\u20ac\U0001F600z'.encode('utf-8')
out = b''.join([
    struct.pack(E + 'B', 0xAB), struct.pack(E + 'b', -5), struct.pack(E + '?', True),
    struct.pack(E + 'H', 0xBEEF), struct.pack(E + 'h', -2),
    struct.pack(E + 'I', 0xDEADBEEF), struct.pack(E + 'i', -123456),
    struct.pack(E + 'Q', 0x0102030405060708), struct.pack(E + 'q', -9),
    u32(b'hello'), struct.pack(E + 'H', 6) + b'world!', struct.pack(E + 'B', 200) + b'x' * 200,
    b'nul-terminated\0', b'line\r\n', b'given',
    u32(utf8), struct.pack(E + 'H', 0), b'\0', u32(blob),
])
print(out.hex())
)";

// Fields, values and length kinds must stay in step with kPythonRecord and ParseRecord. A change
// to one of the three needs the same change in the others.
void WriteRecord(IPacket* p)
{
    p->WriteUInt8(0xAB);
    p->WriteInt8(-5);
    p->WriteBool(true);
    p->WriteUInt16(0xBEEF);
    p->WriteInt16(-2);
    p->WriteUInt32(0xDEADBEEFu);
    p->WriteInt32(-123456);
    p->WriteUInt64(0x0102030405060708ull);
    p->WriteInt64(-9);
    p->WriteString("hello", LengthUInt32);
    p->WriteData("world!", 6, LengthUInt16);
    // 200 is above 127 and still fits the one-byte prefix, so a prefix read as a signed number
    // would show up.
    p->WriteDataForward(std::string(200, 'x').c_str(), 200, LengthUInt8);
    p->WriteString("nul-terminated", NulTerminated);
    p->WriteString("line", CrLfTerminated);
    p->WriteDataDesc(VByteRange{5, "given"}, LengthGiven);
    p->WriteUtf8String(kWideText, LengthUInt32);
    p->WriteData("", 0, LengthUInt16);
    // Empty data with a terminator still takes one byte, the zero itself.
    p->WriteData("", 0, NulTerminated);
    p->WriteData(kBlob.data(), uint32_t(kBlob.size()), LengthUInt32);
}

// A failed read must leave the cursor where it was.
#define READ(expr)                                                   \
    do {                                                             \
        uint32_t before_ = p->GetReadableLength();                   \
        if (!(expr))                                                 \
            return p->GetReadableLength() == before_                 \
                       ? "short at " #expr                           \
                       : "failed read moved the cursor: " #expr;     \
    } while (0)
// Returns from the enclosing function, so it works only where a string is returned. Handing the
// text back lets the caller add the seed or the cut position to the message.
#define EXPECT_FIELD(cond)                                           \
    do {                                                             \
        if (!(cond))                                                 \
            return "wrong value: " #cond;                            \
    } while (0)

// "" when the whole record parses; otherwise what went wrong.
std::string ParseRecord(IPacket* p)
{
    unsigned char u8;
    char i8;
    bool flag;
    uint16_t u16;
    int16_t i16;
    uint32_t u32;
    int32_t i32;
    uint64_t u64;
    int64_t i64;
    VString s;
    std::string std;
    VUnicodeString wide;
    char given[5];

    // Reads in the order of WriteRecord. The first failure ends the parse with a text beginning
    // "short at", which TruncatedRecordFailsCleanly looks for.
    READ(p->ReadUInt8(&u8));
    EXPECT_FIELD(u8 == 0xAB);
    READ(p->ReadInt8(&i8));
    EXPECT_FIELD(i8 == -5);
    READ(p->ReadBool(&flag));
    EXPECT_FIELD(flag);
    READ(p->ReadUInt16(&u16));
    EXPECT_FIELD(u16 == 0xBEEF);
    READ(p->ReadInt16(&i16));
    EXPECT_FIELD(i16 == -2);
    READ(p->ReadUInt32(&u32));
    EXPECT_FIELD(u32 == 0xDEADBEEFu);
    READ(p->ReadInt32(&i32));
    EXPECT_FIELD(i32 == -123456);
    READ(p->ReadUInt64(&u64));
    EXPECT_FIELD(u64 == 0x0102030405060708ull);
    READ(p->ReadInt64(&i64));
    EXPECT_FIELD(i64 == -9);
    READ(p->ReadString(s, LengthUInt32));
    EXPECT_FIELD(s == "hello");
    READ(p->ReadStdString(std, LengthUInt16));
    EXPECT_FIELD(std == "world!");
    READ(p->ReadString(s, LengthUInt8));
    EXPECT_FIELD(s.GetLength() == 200 && s == VString(std::string(200, 'x').c_str()));
    READ(p->ReadString(s, NulTerminated));
    EXPECT_FIELD(s == "nul-terminated");
    READ(p->ReadStdString(std, CrLfTerminated));
    EXPECT_FIELD(std == "line");
    READ(p->ReadDataInto(given, 5, LengthGiven));
    EXPECT_FIELD(memcmp(given, "given", 5) == 0);
    READ(p->ReadUtf8StringWide(wide, LengthUInt32));
    // The four-byte UTF-8 sequence comes back as two surrogate units, so the length is 5 although
    // there are only 4 characters.
    EXPECT_FIELD(wide.GetLength() == 5 && memcmp(wide.GetString(), kWideText, 5 * sizeof(wchar_t)) == 0);
    READ(p->ReadString(s, LengthUInt16));
    // The string still held "nul-terminated", so this also shows that reading an empty field
    // clears the old contents.
    EXPECT_FIELD(s.IsEmpty());
    READ(p->ReadString(s, NulTerminated));
    EXPECT_FIELD(s.IsEmpty());
    VUnknownPointer<VBasicBuffer> blob(new VBasicBuffer(0u));
    bool ok = p->ReadDataToBuffer(blob, LengthUInt32);
    // The contents are compared only if the read succeeded. The results are kept in locals so that
    // the buffer can be released before any of the returns below.
    bool same = ok && blob->GetDataLength() == kBlob.size() && memcmp(blob->GetData(), kBlob.data(), kBlob.size()) == 0;
    uint32_t capacity = blob->GetCapacity();
    blob.Reset();
    if (!ok)
        return "short at the blob";
    EXPECT_FIELD(same);
    EXPECT_FIELD(capacity == kBlob.size());     // grown once, exactly
    // Nothing may be left over, which catches a read that consumed too little near the end.
    EXPECT_FIELD(p->GetReadableLength() == 0);
    return "";
}

// The parameter is the byte order, true for big-endian. It picks the prefix for Python's struct
// formats and, through SetOrder, the order of the packet.
class PacketWireForm : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        // The expected bytes come from a separate Python process, so without an interpreter there
        // is nothing to compare with.
        if (!twtest::HaveProgram("/usr/bin/python3"))
            TW_SKIP_WITHOUT_PEER("no python3");
        twtest::ProcessResult r =
            twtest::RunProcess({"/usr/bin/python3", "-c", kPythonRecord, GetParam() ? ">" : "<"});
        ASSERT_EQ(r.exitCode, 0) << r.errors;
        // The script prints one line of hex digits. The newline is cut off before decoding.
        wire = Unhex(r.output.substr(0, r.output.find('\n')));
    }
    void SetOrder(IPacket* p) const
    {
        // Big-endian is what a new packet starts with, so only the other order has to be set.
        if (!GetParam())
            p->SetLittleEndian();
    }
    std::string wire;
};

TEST_P(PacketWireForm, WriterMatchesPython)
{
    // A small first segment makes every kind of write cross segments.
    Ref<VPacket> p(new VPacket(3));
    // The order applies to each write as it happens, so it has to be set before the first field.
    SetOrder(p);
    WriteRecord(p);
    // Compared as hex so that a mismatch prints readably.
    EXPECT_EQ(Hex(Bytes(p)), Hex(wire));
    EXPECT_EQ(p->GetTotalLength(), wire.size());
    EXPECT_EQ(p->GetWrittenLength(), wire.size());
    EXPECT_EQ(ParseRecord(p), "");
}

TEST_P(PacketWireForm, ParsesAtRandomSegmentBoundaries)
{
    for (unsigned seed = 1; seed <= 300; ++seed) {
        std::mt19937 gen(seed);
        Ref<VPacket> p(Segmented(wire, gen));
        // Segments carry no byte order of their own. The packet must be told before the first
        // number is read.
        SetOrder(p);
        ASSERT_EQ(ParseRecord(p), "") << "seed " << seed << ", " << p->GetSegmentCount() << " segments";
    }
    // One byte per segment.
    Ref<VPacket> p(new VPacket(0u));
    SetOrder(p);
    // With one byte per segment, each number, prefix and CR LF pair is spread over several
    // segments.
    for (char c : wire) {
        VUnknownPointer<VBasicBuffer> b(new VBasicBuffer(&c, 1));
        p->AppendSegment(b);
    }
    EXPECT_EQ(ParseRecord(p), "");
}

// Cut anywhere, the record fails at the field that is cut, and that read
// leaves the cursor where it was.
TEST_P(PacketWireForm, TruncatedRecordFailsCleanly)
{
    std::mt19937 gen(99);
    // Moves on by 1 to 37 bytes, so the cuts are a sample with a fixed seed. The cut stays below
    // the full size, so at least one byte is missing each time, and 0 gives an empty packet.
    for (size_t cut = 0; cut < wire.size(); cut += 1 + gen() % 37) {
        Ref<VPacket> p(Segmented(wire.substr(0, cut), gen));
        SetOrder(p);
        const std::string result = ParseRecord(p);
        // rfind from position 0 tests for the beginning of the text. A wrong value or a moved
        // cursor gives a different text and fails here as well.
        ASSERT_EQ(result.rfind("short at", 0), 0u) << "cut at " << cut << ": " << result;
    }
}

INSTANTIATE_TEST_SUITE_P(ByteOrder, PacketWireForm, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "BigEndian" : "LittleEndian"; });

TEST(Packet, ByteOrder)
{
    Ref<VPacket> p(new VPacket(16));
    p->WriteUInt32(0x01020304);
    p->SetLittleEndian();
    p->WriteUInt32(0x01020304);
    // The first number was written big-endian and the second little-endian, so the same value
    // leaves mirrored bytes.
    EXPECT_EQ(Hex(Bytes(p)), "0102030404030201");
    uint32_t v;
    // The packet is still little-endian here, so the bytes 01 02 03 04 read as 0x04030201. After
    // the switch the bytes 04 03 02 01 give the same value in big-endian order.
    ASSERT_TRUE(p->ReadUInt32(&v));
    EXPECT_EQ(v, 0x04030201u);
    p->SetBigEndian();
    ASSERT_TRUE(p->ReadUInt32(&v));
    EXPECT_EQ(v, 0x04030201u);
}

TEST(Packet, ShortReadsLeaveEverything)
{
    Ref<VPacket> p(FromBytes("\x07\x08\x09"));
    uint32_t v32 = 0;
    uint64_t v64 = 0;
    VString s("kept");
    EXPECT_FALSE(p->ReadUInt32(&v32));
    EXPECT_FALSE(p->ReadUInt64(&v64));
    // Asks for 4 bytes where 3 remain. The string must keep its old text, which is checked after
    // the failed reads.
    EXPECT_FALSE(p->ReadString(s, LengthGiven, 4));
    EXPECT_FALSE(p->ReadString(s, NulTerminated)) << "no terminator";
    EXPECT_FALSE(p->ReadString(s, 9)) << "unknown length kind";
    EXPECT_TRUE(s == "kept");
    unsigned char b;
    ASSERT_TRUE(p->ReadUInt8(&b));
    EXPECT_EQ(b, 7);

    // A prefix read before the failure is given back too.
    Ref<VPacket> q(FromBytes(std::string("\x00\x00\x00\x05" "abc", 7)));
    // The prefix says 5 but only 3 bytes follow. The 4 bytes of the prefix are handed back, so 7
    // remain readable and the prefix can be read again below.
    EXPECT_FALSE(q->ReadString(s, LengthUInt32));
    EXPECT_EQ(q->GetReadableLength(), 7u);
    ASSERT_TRUE(q->ReadUInt32(&v32));
    EXPECT_EQ(v32, 5u);

    // ReadUInt32At past the data.
    EXPECT_FALSE(q->ReadUInt32At(&v32, 7));
    EXPECT_FALSE(q->ReadUInt32At(&v32, 5)) << "only 2 bytes there";
    EXPECT_EQ(q->GetReadableLength(), 3u);
    // The offset counts from the start of the packet, not from the cursor at 4. Bytes 1 to 4 are
    // 00 00 05 61, and 61 is the 'a'.
    ASSERT_TRUE(q->ReadUInt32At(&v32, 1));
    EXPECT_EQ(v32, 0x00000561u);
    EXPECT_EQ(q->GetReadableLength(), 3u) << "the cursor does not move";
}

// A hostile length costs nothing: the check comes before any memory.
TEST(Packet, HugeDeclaredLengthFailsWithoutAllocating)
{
    // The prefix declares 0xFFFFFFF0 bytes and 5 follow, 9 in total.
    const std::string bytes("\xff\xff\xff\xf0" "short", 9);
    Ref<VPacket> p(FromBytes(bytes));
    Ref<VBasicBuffer> sink(new VBasicBuffer(0u));
    VString s;
    std::string std;
    VUnicodeString wide;
    Ref<VPacket> other(new VPacket(0u));
    VPacket* sub = nullptr;
    char small[8];
    uint32_t skipped = 0;
    EXPECT_FALSE(p->ReadDataToBuffer(sink, LengthUInt32));
    // A capacity still at 0 proves that no room was made for the declared length.
    EXPECT_EQ(sink->GetCapacity(), 0u);
    EXPECT_FALSE(p->ReadString(s, LengthUInt32));
    EXPECT_FALSE(p->ReadStdString(std, LengthUInt32));
    EXPECT_FALSE(p->ReadUtf8StringWide(wide, LengthUInt32));
    EXPECT_FALSE(p->ReadDataToPacket(other, LengthUInt32));
    EXPECT_EQ(other->GetSegmentCount(), 0u);
    EXPECT_FALSE(p->ReadPacket(&sub, LengthUInt32));
    EXPECT_EQ(sub, nullptr);
    EXPECT_FALSE(p->ReadDataInto(small, sizeof small, LengthUInt32));
    EXPECT_FALSE(p->SkipData(&skipped, LengthUInt32));
    // The same check for a length that comes from the caller instead of from a prefix.
    EXPECT_FALSE(p->ReadDataToBuffer(sink, LengthGiven, 0xFFFFFFFFu));
    // After the whole run of failed reads the cursor still stands before the prefix, 4 + 5 = 9.
    EXPECT_EQ(p->GetReadableLength(), 9u);
}

TEST(Packet, ReadLimit)
{
    Ref<VPacket> p(FromBytes("abcdef"));
    // The limit caps what counts as readable: 2 of the 6 bytes, so a 4-byte read fails although
    // the data is there.
    p->SetReadLimit(2);
    uint32_t v32;
    uint16_t v16;
    EXPECT_FALSE(p->ReadUInt32(&v32));
    EXPECT_EQ(p->GetReadableLength(), 2u);
    ASSERT_TRUE(p->ReadUInt16(&v16));
    EXPECT_EQ(p->GetReadableLength(), 0u);
    unsigned char b;
    EXPECT_FALSE(p->ReadUInt8(&b));
    // Going back 2 bytes returns to the start and makes both readable again under the same limit.
    ASSERT_TRUE(p->Unread(2));
    EXPECT_EQ(p->GetReadableLength(), 2u);
    EXPECT_FALSE(p->Unread(3)) << "before the start";
    // The largest value lifts the limit in effect, since the data itself then sets the bound.
    p->SetReadLimit(0xFFFFFFFFu);
    EXPECT_EQ(p->GetReadableLength(), 6u);
}

TEST(Packet, Terminators)
{
    Ref<VPacket> p(FromBytes(std::string("ab\0cd", 5)));
    uint32_t len = 0;
    ASSERT_TRUE(p->SkipData(&len, NulTerminated));
    EXPECT_EQ(len, 2u);
    unsigned char b;
    ASSERT_TRUE(p->ReadUInt8(&b));
    EXPECT_EQ(b, 0) << "SkipData leaves the terminator";
    // Starts over so that ReadString meets the same bytes as SkipData did.
    p->ResetRead();
    VString s;
    ASSERT_TRUE(p->ReadString(s, NulTerminated));
    ASSERT_TRUE(p->ReadUInt8(&b));
    EXPECT_EQ(b, 'c') << "ReadString consumes it";

    Ref<VPacket> q(FromBytes("a\r\r\nb"));
    // The first CR is followed by another CR, not by LF. The search has to start again at the
    // second one, so the first stays in the text and only "b" is left.
    ASSERT_TRUE(q->ReadString(s, CrLfTerminated));
    EXPECT_TRUE(s == "a\r");
    EXPECT_EQ(q->GetReadableLength(), 1u);
}

TEST(Packet, Utf8AcrossSegments)
{
    // Three bytes of room in the first segment split the two-byte é.
    const wchar_t text[] = {L'a', L'b', 0x00E9, 0x20AC, 0xD83D, 0xDE00, 0};
    Ref<VPacket> p(new VPacket(3));
    // The 6 counts wchar_t units. They take 1 + 1 + 2 + 3 + 4 bytes in UTF-8, plus one for the
    // terminator.
    p->WriteUtf8StringN(text, 6, NulTerminated);
    EXPECT_GT(p->GetSegmentCount(), 1u);
    EXPECT_EQ(Hex(Bytes(p)), "6162c3a9e282acf09f988000");
    VUnicodeString back;
    ASSERT_TRUE(p->ReadUtf8StringWide(back, NulTerminated));
    EXPECT_EQ(back.GetLength(), 6);
    EXPECT_EQ(memcmp(back.GetString(), text, 6 * sizeof(wchar_t)), 0);

    // An unpaired lead surrogate writes nothing, not even the prefix.
    const wchar_t bad[] = {L'x', 0xD800, L'y', 0};
    Ref<VPacket> q(new VPacket(8));
    q->WriteUtf8StringN(bad, 3, LengthUInt32);
    // The faulty text has to be detected before the length prefix is written, or four stray bytes
    // would stay in the packet.
    EXPECT_EQ(q->GetTotalLength(), 0u);
    EXPECT_EQ(q->GetWrittenLength(), 0u);
}

TEST(Packet, PatchingLengths)
{
    // The placeholder straddles the first two segments.
    Ref<VPacket> p(new VPacket(6));
    p->WriteUInt16(0x1111);
    p->WriteUInt32(0);
    p->WriteString("payload", LengthGiven);
    // Replaces the 4 placeholder bytes at offset 2. The next call then covers offsets 0 to 3, so
    // only c3 and d4 remain of this value.
    p->WriteUInt32At(0xA1B2C3D4u, 2);
    p->WriteUInt32At(0x01020304u, 0);
    EXPECT_EQ(Hex(Bytes(p)), "01020304c3d4" + Hex("payload"));
    p->WriteUInt8(0xEE);
    // 2 + 4 + 7 bytes were there, and the new one went to the end, not behind the patched places.
    EXPECT_EQ(p->GetWrittenLength(), 14u) << "the write cursor did not move";

    // Past the end of the data: new room, zero bytes in the gap.
    Ref<VPacket> q(FromBytes("ab"));
    // The data ends at 2 and the value starts at 5, so 3 zero bytes fill the gap and the packet
    // grows to 9 bytes.
    q->WriteUInt32At(0xCAFEBABEu, 5);
    EXPECT_EQ(Hex(Bytes(q)), "6162000000cafebabe");
}

TEST(Packet, SegmentsByReference)
{
    Ref<VBasicBuffer> shared(new VBasicBuffer("SHARED", 6));
    Ref<VPacket> p(new VPacket(64));
    p->WriteUInt8(1);
    p->WriteBuffer(shared, LengthUInt16);
    p->WriteUInt8(2);
    EXPECT_EQ(Hex(Bytes(p)), "010006" + Hex("SHARED") + "02");
    // Changes the buffer after it was written. The packet shows the change at offset 3, behind one
    // byte and the two-byte prefix.
    shared->GetData()[0] = 's';
    EXPECT_EQ(Bytes(p).substr(3, 6), "sHARED") << "not copied";

    // Writing on after inserted segments never writes into them.
    const std::string inner = Bytes(p);
    Ref<VPacket> outer(new VPacket(0u));
    outer->WriteBufferFrom(p, LengthUInt32);
    outer->WritePacket(p, NulTerminated);
    outer->WriteUInt8(3);
    // The prefix 0x0a is the inner packet's 10 bytes, 1 + 2 + 6 + 1. The second copy has no prefix
    // but ends in a zero byte, before the final 3.
    EXPECT_EQ(Hex(Bytes(outer)), "0000000a" + Hex(inner) + Hex(inner) + "0003");
    EXPECT_EQ(Bytes(p), inner);
    // Later writes must go into a segment of the packet's own. Extending the shared buffer would
    // change the other holders' data.
    EXPECT_EQ(shared->GetDataLength(), 6u);
    EXPECT_EQ(p->GetReadableLength(), inner.size()) << "the source's cursor is kept";

    // A field handed on as a packet that shares the segments.
    Ref<VPacket> in(new VPacket(0u));
    // The prefix 00 00 00 05 is split over the first two segments and "hello" over the last two.
    // The '!' after the field lies in the same segment as "llo".
    for (const std::string& part : {std::string("\0\0", 2), std::string("\0\x05he", 4), std::string("llo!")}) {
        VUnknownPointer<VBasicBuffer> b(new VBasicBuffer(part.data(), uint32_t(part.size())));
        in->AppendSegment(b);
    }
    ASSERT_EQ(in->GetTotalLength(), 10u);
    VPacket* field = nullptr;
    ASSERT_TRUE(in->ReadPacket(&field, LengthUInt32));
    // ReadPacket hands over a new packet with a reference for the caller, which Ref takes over
    // here.
    Ref<VPacket> owned(field);
    // The last segment is shared whole, '!' included, so a limit has to keep the field at 5 bytes.
    EXPECT_EQ(field->GetReadableLength(), 5u);
    VString s;
    ASSERT_TRUE(field->ReadString(s, LengthGiven, 5));
    EXPECT_TRUE(s == "hello");
    unsigned char b;
    EXPECT_FALSE(field->ReadUInt8(&b)) << "limited to the field";
    ASSERT_TRUE(in->ReadUInt8(&b));
    EXPECT_EQ(b, '!');
}

TEST(Packet, ConsumedSegmentsAreRemoved)
{
    Ref<VPacket> p(new VPacket(0u));
    for (const char* part : {"abc", "de"}) {
        VUnknownPointer<VBasicBuffer> b(new VBasicBuffer(part, uint32_t(strlen(part))));
        p->AppendSegment(b);
    }
    // Nothing has been read yet, so the first segment is still needed and is not given out.
    EXPECT_EQ(p->RemoveFirstSegment(), nullptr);
    uint16_t v;
    ASSERT_TRUE(p->ReadUInt16(&v));
    EXPECT_EQ(p->RemoveFirstSegment(), nullptr) << "one byte of it is unread";
    unsigned char b;
    ASSERT_TRUE(p->ReadUInt8(&b));
    // The first segment has been read to its end, so it leaves the packet and its reference passes
    // to the caller.
    VUnknownPointer<IBuffer> first(p->RemoveFirstSegment());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetDataLength(), 3u);
    first.Reset();
    ASSERT_TRUE(p->ReadUInt8(&b));
    // Reading goes on at the next segment, so taking the old one out did not disturb the cursor.
    EXPECT_EQ(b, 'd');
    EXPECT_EQ(p->GetReadableLength(), 1u);
}

TEST(Packet, FindSequence)
{
    struct Case {
        std::string data;
        std::string seq;
        bool found;
        int position;
        int matched;
    };
    // In "aab" the first 'a' fails to match at the second, and the search restarts there. In
    // "ababac" the try at 0 matches "aba" and fails, and the match at 2 begins inside those bytes.
    // Found with matched below the sequence's length means the rest may still arrive.
    const Case cases[] = {
        {"abc\r\ndef", "\r\n", true, 3, 2},
        {"abc\r", "\r\n", true, 3, 1},      // the data ends with the start of the sequence
        {"aab", "ab", true, 1, 2},          // restart after a partial match
        {"ababac", "abac", true, 2, 4},
        {"xyz", "\r\n", false, -1, 0},
        {"", "a", false, -1, 0},
    };
    for (const auto& c : cases) {
        std::mt19937 gen(unsigned(c.data.size()));
        Ref<VPacket> p(Segmented(c.data, gen));
        // Both start at 7, a value none of the cases expects, so results left unwritten are
        // noticed.
        int position = 7, matched = 7;
        EXPECT_EQ(p->FindSequence(c.seq.data(), uint32_t(c.seq.size()), &position, &matched), c.found) << c.data;
        EXPECT_EQ(position, c.position) << c.data;
        EXPECT_EQ(matched, c.matched) << c.data;
        EXPECT_EQ(p->GetReadableLength(), c.data.size()) << "the cursor is restored";
    }
}

TEST(Packet, WriteCursorMoves)
{
    Ref<VPacket> p(new VPacket(4));
    p->WriteString("abcdefgh", LengthGiven);
    // Goes back from 8 to 3. The following write replaces the 'd' at offset 3, and the truncation
    // then drops "efgh".
    ASSERT_TRUE(p->AdvanceWrite(-5));
    EXPECT_EQ(p->GetWrittenLength(), 3u);
    p->WriteUInt8('X');
    p->TruncateAtWrite();
    EXPECT_EQ(Bytes(p), "abcX");
    // Only 4 bytes lie before the cursor, so going back 5 fails and the cursor stays where it is.
    EXPECT_FALSE(p->AdvanceWrite(-5));
    EXPECT_EQ(p->GetWrittenLength(), 4u);

    p->RecomputeWriteCursor();
    EXPECT_EQ(p->GetWrittenLength(), 4u);
    // Moving forward past the end adds room that counts as data, 4 + 3 = 7.
    ASSERT_TRUE(p->AdvanceWrite(3));
    EXPECT_EQ(p->GetTotalLength(), 7u);

    unsigned char b;
    ASSERT_TRUE(p->ReadUInt8(&b));
    // Puts the write cursor at offset 1, behind the byte just read, so the next write replaces the
    // 'b' in place.
    p->SetWriteToRead();
    p->WriteUInt8('B');
    EXPECT_EQ(Bytes(p).substr(0, 3), "BcX") << "read cursor is past 'a'";
    p->ResetRead();
    EXPECT_EQ(Bytes(p).substr(0, 4), "aBcX");
}

TEST(Packet, StateAndEquality)
{
    Ref<VPacket> a(FromBytes("hello world"));
    std::mt19937 gen(5);
    Ref<VPacket> b(Segmented("hello world", gen));
    Ref<VPacket> c(FromBytes("hello worle"));
    Ref<VPacket> d(FromBytes("hello"));
    // The same bytes cut differently must compare equal, so the comparison cannot go segment by
    // segment.
    EXPECT_TRUE(a->EqualsPacket(b));
    EXPECT_TRUE(b->EqualsPacket(a));
    EXPECT_FALSE(a->EqualsPacket(c));
    // One packet is the beginning of the other. Both directions are tried, since a comparison that
    // stops at the shorter one would find them equal.
    EXPECT_FALSE(a->EqualsPacket(d));
    EXPECT_FALSE(d->EqualsPacket(a));
    EXPECT_EQ(a->GetReadableLength(), 11u);
    EXPECT_EQ(b->GetReadableLength(), 11u);

    VUnknownPointer<IPacketState> state(a->SaveState());
    ASSERT_TRUE(a->Skip(6));
    EXPECT_FALSE(a->EqualsPacket(b));
    ASSERT_TRUE(b->Skip(6));
    EXPECT_TRUE(a->EqualsPacket(b)) << "from the read cursors on";
    a->RestoreState(state);
    state.Reset();
    EXPECT_EQ(a->GetReadableLength(), 11u);

    // Bounded hand-out of segments.
    a->SetReadLimit(7);
    VUnknownPointer<IBuffer> seg;
    uint32_t offset, length;
    ASSERT_TRUE(a->ReadSegmentPart(seg.Receive(), &offset, &length));
    EXPECT_EQ(offset, 0u);
    // The single segment holds 11 bytes, but the limit allows 7. They are used up by this call, so
    // the next one returns false.
    EXPECT_EQ(length, 7u);
    EXPECT_FALSE(a->ReadSegmentPart(seg.Receive(), &offset, &length));
}

TEST(Packet, SecurePacketsMakeSecureSegments)
{
    Ref<VPacket> p(new VPacket(2, true));
    // 4 bytes of prefix and 10 of text do not fit into the first segment's 2. The packet has to
    // make further segments itself, and these must take over the secure flag.
    p->WriteString("a password", LengthUInt32);
    ASSERT_GT(p->GetSegmentCount(), 1u);
    VUnknownPointer<IBuffer> seg;
    uint32_t offset;
    while (p->ReadSegment(seg.Receive(), &offset)) {
        // IsSecure is asked on the concrete class, and the null check makes sure that each segment
        // really is of that class.
        VBasicBuffer* basic = dynamic_cast<VBasicBuffer*>(seg.Get());
        ASSERT_NE(basic, nullptr);
        EXPECT_TRUE(basic->IsSecure());
        seg.Reset();
    }
}

}  // namespace
