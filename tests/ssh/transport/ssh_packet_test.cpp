/*
 * Checks the packet buffer that SSH messages are built in and parsed from: its writers, readers,
 * stream assembly, reuse, sharing and debug dumps. Writers append at the end while readers move a
 * separate read position, so a test can fill a packet and read it back without rewinding. Expected
 * contents are mostly hex strings compared with the whole buffer. Failing reads run in both error
 * modes: an exception by default, false while a no-throw guard is held. The locale belongs to the
 * whole process, so tests that change it save the old one and put it back.
 */
#include "ssh/transport/ssh_packet.h"

#include <gtest/gtest.h>

#include <crypto++/integer.h>

#include <clocale>
#include <functional>

#include "foundation/containers/buffer.h"
#include "config/crypto/random_source.h"
#include "ssh/transport/remote_capabilities.h"
#include "ssh_debug_capture.h"
#include "ssh_test_helpers.h"

using namespace sshtest;
using SSH2::SSHPacket;
using SSH2::SSHPacketError;

namespace {

// Copies the whole content from byte 0, whatever the read position is; the copy test compares
// packets already advanced by 4 and relies on that.
std::string Held(const SSHPacket& p)
{
    SSHPacket::Span span = p.GetSpan();
    // The explicit length keeps embedded zero bytes, which nearly every wire form here contains.
    return std::string(reinterpret_cast<const char*>(span.data), span.length);
}

// Writers against hand-written wire forms (RFC 4251 section 5 gives the
// mpint examples).
TEST(SSHPacket, WritersProduceTheWireForms)
{
    struct Row {
        const char* what;
        std::function<void(SSHPacket&)> write;
        const char* hex;
    };
    // An mpint is the shortest big-endian form whose top bit is clear: 0x80 gets a zero byte in
    // front and becomes length 2, 00 80, while 00 00 7f shrinks to length 1, 7f. Zero has no bytes
    // at all, only the length. BeginMessage puts five zero bytes before the type, and SetHeader
    // later overwrites them in place, so length 12 and padding 10 give 0000000c 0a ahead of type
    // 0x15.
    const Row rows[] = {
        {"byte", [](SSHPacket& p) { p.PutByte(0xAB); }, "ab"},
        {"boolean", [](SSHPacket& p) { p.PutBoolean(true); p.PutBoolean(false); }, "0100"},
        {"uint16", [](SSHPacket& p) { p.PutUInt16(0x1234); }, "1234"},
        {"uint16 little-endian", [](SSHPacket& p) { p.SetBigEndian(false); p.PutUInt16(0x1234); }, "3412"},
        {"uint32", [](SSHPacket& p) { p.PutUInt32(0x29b7f4aa); }, "29b7f4aa"},
        {"uint64", [](SSHPacket& p) { p.PutUInt64(0x0102030405060708ull); }, "0102030405060708"},
        {"string", [](SSHPacket& p) { p.PutCString("testing"); }, "0000000774657374696e67"},
        {"empty string", [](SSHPacket& p) { p.PutString(VString()); }, "00000000"},
        {"mpint 0", [](SSHPacket& p) { p.PutMpint(CryptoPP::Integer::Zero()); }, "00000000"},
        {"mpint 9a378f9b2e332a7",
         [](SSHPacket& p) { p.PutMpint(CryptoPP::Integer("0x9a378f9b2e332a7")); }, "0000000809a378f9b2e332a7"},
        {"mpint 80", [](SSHPacket& p) { p.PutMpint(CryptoPP::Integer(0x80)); }, "000000020080"},
        {"mpint bytes all zero", [](SSHPacket& p) { p.PutMpintBytes("\0\0\0", 3); }, "00000000"},
        {"mpint bytes 80", [](SSHPacket& p) { p.PutMpintBytes("\x80", 1); }, "000000020080"},
        {"mpint bytes 00 00 7f", [](SSHPacket& p) { p.PutMpintBytes("\0\0\x7f", 3); }, "000000017f"},
        {"zero bytes", [](SSHPacket& p) { p.PutZeroBytes(3); }, "000000"},
        {"message type", [](SSHPacket& p) { p.PutMessageType(21); }, "15"},
        {"begin message", [](SSHPacket& p) { p.BeginMessage(5); p.PutCString("ssh-userauth"); },
         "0000000000050000000c7373682d7573657261757468"},
        {"header", [](SSHPacket& p) { p.BeginMessage(21); p.SetHeader(12, 10); }, "0000000c0a15"},
        {"packet as string",
         [](SSHPacket& p) {
             // Four content bytes are wrapped behind their own length: 00000004, then 00000007.
             SSHPacket inner(16, false);
             inner.PutUInt32(7);
             p.PutPacketAsString(inner);
         },
         "0000000400000007"},
        {"utf-8", [](SSHPacket& p) { p.PutUtf8String(L"\u00e9t\u00e9", nullptr); }, "00000005c3a974c3a9"},
    };
    for (const Row& row : rows) {
        SSHPacket packet;  // starts without a block: every writer grows it
        row.write(packet);
        EXPECT_EQ(Hex(Held(packet)), row.hex) << row.what;
    }
}

TEST(SSHPacket, ReadersRoundTrip)
{
    // Copied into a string because a later setlocale call may overwrite the storage behind the
    // returned pointer.
    std::string saved = setlocale(LC_CTYPE, nullptr);
    setlocale(LC_CTYPE, "C.UTF-8");  // what the programs run with
    SSHPacket p(128, false);
    p.PutByte(7);
    p.PutBoolean(true);
    p.PutUInt16(0xBEEF);
    p.PutUInt32(0xDEADBEEF);
    p.PutUInt64(0x1122334455667788ull);
    p.PutCString("name");
    // The top bit of 0x80ff is set, so this goes out as three bytes, 00 80 ff, and the reader must
    // still give back a positive number.
    p.PutMpint(CryptoPP::Integer("0x80ff"));
    p.PutStringBytes("\0\x01\x02", 3);
    p.PutUtf8String(L"caf\u00e9\u0007", nullptr);
    p.PutRawBytes("xyz", 3);

    unsigned char b;
    bool flag;
    uint16_t u16;
    uint32_t u32;
    uint64_t u64;
    VString s;
    CryptoPP::Integer mpint;
    unsigned char into[8];
    uint32_t n;
    VUnicodeString text;
    const char* raw;
    // The fields carry no type tags, so they must be read in exactly the order they were written.
    // A failure stops the chain and the test, since the remaining variables would be
    // uninitialized. GetStringInto allows 2 bytes although 3 were stored: the leading zero is
    // dropped before the limit is applied.
    ASSERT_TRUE(p.GetByte(b) && p.GetBoolean(flag) && p.GetUInt16(u16) && p.GetUInt32(u32) &&
                p.GetUInt64(u64) && p.GetString(s) && p.GetMpint(mpint) && p.GetStringInto(into, n, 2) &&
                p.GetUtf8String(text, true) && p.GetBytesPointer(raw, 3));
    EXPECT_EQ(b, 7);
    EXPECT_TRUE(flag);
    EXPECT_EQ(u16, 0xBEEF);
    EXPECT_EQ(u32, 0xDEADBEEFu);
    EXPECT_EQ(u64, 0x1122334455667788ull);
    EXPECT_STREQ(s.GetString(), "name");
    EXPECT_EQ(mpint, CryptoPP::Integer("0x80ff"));
    EXPECT_EQ(n, 2u);  // the leading 0x00 is dropped
    EXPECT_EQ(std::string((char*)into, 2), "\x01\x02");
    EXPECT_TRUE(text == VUnicodeString(L"caf\u00e9 "));  // BEL sanitized to a blank
    // The pointer leads to raw bytes without a terminator, so the length has to be given.
    EXPECT_EQ(std::string(raw, 3), "xyz");
    // Nothing left over means that each reader consumed exactly what its writer produced.
    EXPECT_EQ(p.GetRemaining(), 0);
    setlocale(LC_CTYPE, saved.c_str());
}

// Every short read raises, or answers false inside a guard; compound reads
// that fail after the length leave the position behind it, except the
// bounded read.
TEST(SSHPacket, ShortReadsFail)
{
    struct Row {
        const char* what;
        const char* hex;
        std::function<bool(SSHPacket&)> read;
        // Position after the failure: 0 when nothing was consumed, 4 behind a 32-bit length, 2
        // behind the 16-bit length of a short string.
        int32_t positionAfter;
    };
    unsigned char out[64];
    uint32_t n;
    // In "string" the length says 5 and one byte follows. The length ffffffff would be -1 as a
    // signed number, so it must be refused and not slip past a signed comparison. A uint64 with
    // only 4 bytes leaves the position at 0, so no half of it is consumed. The two "over max" rows
    // use the same bytes and limit and differ only in the position: the bounded read goes back in
    // front of the length.
    const Row rows[] = {
        {"byte", "", [](SSHPacket& p) { unsigned char b; return p.GetByte(b); }, 0},
        {"uint16", "01", [](SSHPacket& p) { uint16_t v; return p.GetUInt16(v); }, 0},
        {"uint32", "010203", [](SSHPacket& p) { uint32_t v; return p.GetUInt32(v); }, 0},
        {"uint64 with 4", "01020304", [](SSHPacket& p) { uint64_t v; return p.GetUInt64(v); }, 0},
        {"uint64 with 7", "01020304050607", [](SSHPacket& p) { uint64_t v; return p.GetUInt64(v); }, 0},
        {"raw", "0102", [&](SSHPacket& p) { return p.GetRawBytes(out, 3); }, 0},
        {"negative raw", "0102", [&](SSHPacket& p) { return p.GetRawBytes(out, -1); }, 0},
        {"string", "0000000561", [](SSHPacket& p) { VString s; return p.GetString(s); }, 4},
        {"huge string", "ffffffff61", [](SSHPacket& p) { VString s; return p.GetString(s); }, 4},
        {"short string", "000561", [](SSHPacket& p) { VString s; return p.GetShortString(s); }, 2},
        {"mpint", "00000002ff", [](SSHPacket& p) { CryptoPP::Integer i; return p.GetMpint(i); }, 4},
        {"utf-8", "00000009", [](SSHPacket& p) { VUnicodeString s; return p.GetUtf8String(s, false); }, 4},
        {"string over max", "00000003616263", [&](SSHPacket& p) { return p.GetStringInto(out, n, 2); }, 4},
        {"bounded over max", "00000003616263", [&](SSHPacket& p) { return p.GetStringBounded(out, n, 2); }, 0},
        {"unget past start", "0102", [](SSHPacket& p) { return p.Unget(1); }, 0},
    };
    for (const Row& row : rows) {
        const std::string bytes = Unhex(row.hex);
        // Each mode gets a packet of its own, so the position moved by the first failure cannot
        // influence the second.
        SSHPacket throwing(bytes.data(), (int32_t)bytes.size());
        EXPECT_THROW(row.read(throwing), SSHPacketError) << row.what;
        EXPECT_EQ(throwing.GetReadPosition(), row.positionAfter) << row.what;

        SSHPacket quiet(bytes.data(), (int32_t)bytes.size());
        SSH2::SSHPacketNoThrowGuard guard(quiet);
        EXPECT_FALSE(row.read(quiet)) << row.what;
        EXPECT_EQ(quiet.GetReadPosition(), row.positionAfter) << row.what;
        // Ends the guard before its scope does, so that the depth can be seen back at 0.
        guard.Release();
        EXPECT_EQ(quiet.GetNoThrowDepth(), 0);
    }
}

TEST(SSHPacket, InPlacePacketsDoNotGrow)
{
    const char bytes[4] = {1, 2, 3, 4};
    SSHPacket p(bytes, 4);
    EXPECT_FALSE(p.IsGrowable());
    EXPECT_THROW(p.PutByte(1), SSHPacketError);
    SSH2::SSHPacketNoThrowGuard guard(p);
    EXPECT_FALSE(p.PutUInt32(1));
    // The refused write left nothing behind, not even some of its four bytes.
    EXPECT_EQ(p.GetLength(), 4);
}

TEST(SSHPacket, InvalidUtf8GivesEmptyTextAndFalse)
{
    // The bytes ff and fe occur nowhere in valid UTF-8; the length itself is correct.
    SSHPacket p(32, false);
    p.PutStringBytes("ok\xff\xfe", 4);
    // Starts non-empty so that text left over from before the call would be noticed.
    VUnicodeString text(L"previous");
    // No guard is held here: bad encoding answers false by itself, unlike a short read, which
    // throws.
    EXPECT_FALSE(p.GetUtf8String(text, false));
    EXPECT_TRUE(text.IsEmpty());
    // The bad string is consumed whole, so a caller could go on with the next field.
    EXPECT_EQ(p.GetRemaining(), 0);
}

TEST(SSHPacket, FeedAssemblesLengthPrefixedMessages)
{
    // Bytes before the zero that starts a length are dropped.
    SSHPacket p(4, false);
    // Two stray bytes, a message of length 2, then the start of another message. Looking for a
    // zero byte works for lengths below 0x01000000, whose top byte is zero.
    const std::string stream = Unhex("414200000002010200000001ff");
    // The count includes dropped bytes, 2 + 4 + 2 = 8, so a caller can advance its input by it.
    EXPECT_EQ(p.Feed(stream.data(), 8), 8);
    EXPECT_TRUE(p.IsComplete());
    uint32_t length;
    EXPECT_TRUE(p.GetPacketLength(length));
    // The length does not count its own four bytes.
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(Hex(Held(p)), "000000020102");

    // One byte at a time, and a complete message takes no more.
    SSHPacket q(4, false);
    const std::string two = Unhex("00000003616263000000017a");
    int32_t taken = 0;
    for (size_t i = 0; i < two.size(); i++)
        taken += q.Feed(two.data() + i, 1);
    // The first message is 4 + 3 = 7 bytes; the five calls after it each take 0.
    EXPECT_EQ(taken, 7);
    EXPECT_TRUE(q.IsComplete());
    EXPECT_EQ(q.GetMissingBytes(), 0);
    EXPECT_EQ(Hex(Held(q)), "00000003616263");

    SSHPacket partial(4, false);
    EXPECT_EQ(partial.Feed(two.data(), 5), 5);
    EXPECT_FALSE(partial.IsComplete());
    // Five bytes are the length and one of three body bytes, which leaves 2 to come.
    EXPECT_EQ(partial.GetMissingBytes(), 2);

    SSHPacket junk(4, false);
    // Without a zero byte everything is consumed and nothing is stored.
    EXPECT_EQ(junk.Feed("\x41\x42\x43", 3), 3);
    EXPECT_EQ(junk.GetLength(), 0);
}

// A packet is reused only when nobody else can see it and it holds only bytes.
TEST(SSHPacket, RecycleKeepsTheBlockOfAnUnsharedPlainPacketOnly)
{
    // Does nothing when called; its presence on the packet is what must prevent reuse.
    class Sink : public VUnknown<SSH2::IPacketSentSink> {
    public:
        void OnPacketSent(SSH2::ISSHPacket*, uint32_t) override {}
    };
    struct Case {
        const char* name;
        std::function<void(SSHPacket*, VUnknownPointer<SSHPacket>&)> prepare;
        int32_t limit;
        bool recycled;
    } cases[] = {
        {"unshared", [](SSHPacket*, VUnknownPointer<SSHPacket>&) {}, 4096, true},
        {"held elsewhere", [](SSHPacket* p, VUnknownPointer<SSHPacket>& other) { other = AddRefPointer(p); },
         4096, false},
        {"larger than the limit", [](SSHPacket*, VUnknownPointer<SSHPacket>&) {}, 100, false},
        {"secure", [](SSHPacket* p, VUnknownPointer<SSHPacket>&) { p->SetSecure(true); }, 4096, false},
        {"with a sent sink",
         [](SSHPacket* p, VUnknownPointer<SSHPacket>&) {
             VUnknownPointer<Sink> sink(new Sink);
             p->SetCompletionSink(sink, 1);
         },
         4096, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A capacity of 1000 lies between the two limits used, 100 and 4096, so the limit alone
        // decides the "larger" case.
        VUnknownPointer<SSHPacket> p(new SSHPacket(1000, false));
        const std::string stream = Unhex("00000003616263");
        p->Feed(stream.data(), int32_t(stream.size()));
        // Moves the byte order away from its default, so that a recycle which forgot to reset it
        // would show.
        p->SetBigEndian(false);
        // Lives past the Recycle call, so the second reference is still held when sharing is
        // checked.
        VUnknownPointer<SSHPacket> other;
        c.prepare(p, other);
        EXPECT_EQ(p->Recycle(c.limit), c.recycled);
        if (c.recycled) {
            // Empty, in its first state, with the same block: a new message assembles in it.
            EXPECT_EQ(p->GetLength(), 0);
            EXPECT_EQ(p->FreeSpace(), 1000);
            EXPECT_TRUE(p->IsBigEndian());
            const std::string next = Unhex("000000017a");
            // A complete message takes no more bytes, so taking all 5 proves that the assembly
            // state was reset too.
            EXPECT_EQ(p->Feed(next.data(), int32_t(next.size())), 5);
            EXPECT_TRUE(p->IsComplete());
            EXPECT_EQ(Hex(Held(*p)), "000000017a");
        } else {
            // A refusal leaves the content untouched.
            EXPECT_EQ(Hex(Held(*p)), "00000003616263");
        }
    }
}

TEST(SSHPacket, HeaderAndCachedType)
{
    SSHPacket p(128, false);
    p.BeginMessage(50);
    // The byte at position 0 is a header zero, so a fresh read would give 0 and not 50.
    p.SetReadPosition(0);
    unsigned char type = 0;
    EXPECT_TRUE(p.GetMessageType(type));
    EXPECT_EQ(type, 50);
    EXPECT_EQ(p.GetReadPosition(), 0);  // cached, nothing read

    SSHPacket empty;
    empty.SetHeader(1, 4);
    EXPECT_EQ(empty.GetLength(), 5);
    EXPECT_EQ(empty.GetPaddingLength(), 4);
    // Payload is length minus padding minus the padding-length byte. Here that is -4: the result
    // is signed and not clamped at zero.
    EXPECT_EQ(empty.GetPayloadLength(), 1 - 4 - 1);

    // A received packet: length and padding read once, then cached.
    const std::string wire = Unhex("0000000c0a15" "00000000000000000000" "00");
    // Length 12 covers the padding-length byte, one payload byte and 10 of padding. The buffer has
    // 17 bytes, one more than the 4 + 12 the packet needs, and still counts as complete.
    SSHPacket received(wire.data(), (int32_t)wire.size());
    uint32_t length;
    unsigned char padding;
    EXPECT_TRUE(received.GetPacketHeader(length, padding));
    EXPECT_EQ(length, 12u);
    EXPECT_EQ(padding, 10);
    EXPECT_EQ(received.GetPayloadLength(), 1);
    EXPECT_TRUE(received.MessageType(type));
    EXPECT_EQ(type, 21);
    EXPECT_TRUE(received.IsComplete());
}

// A peer's message numbered 0 is read once like any other: asking again
// must not take the next byte (here 90, a channel open) as the number.
TEST(SSHPacket, TypeZeroIsCachedLikeAnyOther)
{
    const std::string payload = Unhex("00" "00000000" "5a");
    SSHPacket p(payload.data(), (int32_t)payload.size());
    // Preset to a value other than 0, so a call that returns true without storing the type is
    // caught; the same is done before the second call.
    unsigned char type = 0xff;
    ASSERT_TRUE(p.GetMessageType(type));
    EXPECT_EQ(type, 0);
    uint32_t channel = 7;
    ASSERT_TRUE(p.GetUInt32(channel));
    EXPECT_EQ(channel, 0u);
    type = 0xff;
    ASSERT_TRUE(p.GetMessageType(type));
    EXPECT_EQ(type, 0);
    // One type byte and four channel bytes; the 5a behind them is still unread.
    EXPECT_EQ(p.GetReadPosition(), 5);

    // A string read as a packet of its own reads its own number.
    const std::string outer = Unhex("00000002" "005a");
    SSHPacket holder(outer.data(), (int32_t)outer.size());
    SSHPacket inner;
    ASSERT_TRUE(holder.GetStringAsPacket(inner));
    ASSERT_TRUE(inner.GetMessageType(type));
    EXPECT_EQ(type, 0);
    // If 0 were taken to mean "not read yet", this second call would return 0x5a.
    ASSERT_TRUE(inner.GetMessageType(type));
    EXPECT_EQ(type, 0);
}

TEST(SSHPacket, StringAsPacketSharesBytesAndSecrecy)
{
    SSHPacket outer(64, true);
    outer.PutCString("\x01\x02\x03");
    SSHPacket inner;
    ASSERT_TRUE(outer.GetStringAsPacket(inner));
    EXPECT_TRUE(inner.IsSecure());
    EXPECT_FALSE(inner.IsGrowable());
    EXPECT_EQ(inner.GetLength(), 3);
    // The same address, just behind the four length bytes: the inner packet is a view, not a copy.
    // It cannot grow, since the bytes belong to the outer packet's block.
    EXPECT_EQ(inner.GetPointerAt(0), outer.GetPointerAt(4));
}

TEST(SSHPacket, CopyAndAssignAndBuffers)
{
    SSHPacket a(16, true);
    a.PutCString("secret");
    // Moves past the length, so the copy has a non-zero read position to carry over.
    a.Advance(4);
    SSHPacket b(a);
    EXPECT_EQ(Held(b), Held(a));
    EXPECT_EQ(b.GetReadPosition(), 4);
    EXPECT_TRUE(b.IsSecure());
    // Growing keeps the bytes.
    for (int i = 0; i < 3000; i++)
        b.PutByte((unsigned char)i);
    // The first ten bytes are the length and "secret"; 3000 more do not fit in the initial 16, so
    // the block had to be replaced.
    EXPECT_EQ(Held(b).substr(0, 10), Held(a));

    SSHPacket c;
    c.Assign(a);
    EXPECT_EQ(Held(c), Held(a));

    // The size is passed because the literal starts with zero bytes.
    VUnknownPointer<VBasicBuffer> buffer(new VBasicBuffer("\x00\x00\x00\x02hi", 6));
    SSHPacket view;
    ASSERT_TRUE(view.AttachBuffer(buffer));
    buffer.Reset();  // the packet holds its own reference
    VString s;
    EXPECT_TRUE(view.GetString(s));
    EXPECT_STREQ(s.GetString(), "hi");

    VUnknownPointer<VBasicBuffer> target(new VBasicBuffer(4));
    SSHPacket mp(16, false);
    // Stored as 00 80 01 because the top bit is set; the buffer gets the number back without that
    // sign byte.
    mp.PutMpintBytes("\x80\x01", 2);
    EXPECT_TRUE(mp.GetMpintToBuffer(target));
    EXPECT_EQ(Hex(std::string((char*)target->GetData(), target->GetDataLength())), "8001");
}

TEST(SSHPacket, RandomBytesFillTheFreeCapacity)
{
    SSHPacket p(40, false);
    p.PutUInt32(1);
    // A count of -1 means all the free capacity: 40 - 4 = 36 bytes.
    EXPECT_TRUE(p.PutRandomBytes(-1));
    EXPECT_EQ(p.GetLength(), 40);
    // The packet is full now, so an explicit count has to make it grow.
    EXPECT_TRUE(p.PutRandomBytes(8));
    EXPECT_EQ(p.GetLength(), 48);
    ReleaseSharedRandomSource();
}

// Answers with a fixed set of flags, standing in for what is known about a server.
struct NarrowCaps : SSH2::IRemoteCapabilities {
    uint32_t flags;
    explicit NarrowCaps(uint32_t f) : flags(f) {}
    uint32_t GetFlags() override { return flags; }
};

// A server that does not send valid UTF-8 gets the local narrow encoding.
TEST(SSHPacket, Utf8FollowsTheServersCapability)
{
    std::string saved = setlocale(LC_CTYPE, nullptr);
    ASSERT_TRUE(setlocale(LC_CTYPE, "C"));
    // The two sets differ only in bit 0x1000, so that bit alone must account for the different
    // encodings.
    NarrowCaps off(0x97FBFF & ~0x1000u), on(0x97FBFF);
    SSHPacket a, b;
    a.PutUtf8String(L"\u00e9a", &off);
    b.PutUtf8String(L"\u00e9a", &on);
    // The text was converted when it was put, so the locale can go back before the results are
    // compared.
    setlocale(LC_CTYPE, saved.c_str());
    EXPECT_EQ(Hex(Held(a)), "000000023f61");  // "?a": no é in the C locale
    EXPECT_EQ(Hex(Held(b)), "00000003c3a961");
}

// Returns the first line the dump produced, or an empty string when the level kept it from being
// written.
std::string DumpOf(SSHPacket& p, int outputLevel, int level = 1)
{
    CapturedDebugOutput out(outputLevel);
    // The template is nothing but the placeholder, so the line equals the plain dump text and can
    // be compared with Dump's result.
    p.LogDump(level, "%1", &out);
    return out.lines.empty() ? std::string() : out.lines[0];
}

TEST(SSHPacket, DumpsMaskSecretsAtEveryLevel)
{
    SSH2::SSHPasswordPacket change(128);
    change.BeginMessage(50);
    change.PutUtf8String(L"alice", nullptr);
    change.PutCString("ssh-connection");
    change.PutCString("password");
    // True announces a password change, so two secrets follow and both must be masked.
    change.PutBoolean(true);
    change.PutCString("old-hunter2");
    change.PutCString("new-hunter3");
    for (int level : {1, 5, 100}) {
        std::string text = DumpOf(change, 100, level);
        // The user name must stay readable, which also proves that something was dumped at this
        // level.
        EXPECT_NE(text.find("alice"), std::string::npos);
        EXPECT_EQ(text.find("hunter"), std::string::npos) << text;
    }
    // An ordinary packet with eight X in place of each secret. The real ones have 11 characters,
    // so equal dumps show that the mask hides their length as well.
    SSHPacket masked;
    masked.BeginMessage(50);
    masked.PutCString("alice");
    masked.PutCString("ssh-connection");
    masked.PutCString("password");
    masked.PutBoolean(true);
    masked.PutCString("XXXXXXXX");
    masked.PutCString("XXXXXXXX");
    VString expected;
    masked.Dump(expected);
    EXPECT_EQ(DumpOf(change, 100), expected.GetString());

    // Cut inside the password: a shorter dump, no exception, no secret.
    SSH2::SSHPasswordPacket truncated(128);
    // The two secrets take the last 30 bytes, 4 + 11 each. Without the final 20, the first one
    // still announces 11 bytes but only 6 follow.
    truncated.PutRawBytes(Held(change).data(), Held(change).size() - 20);
    std::string text;
    EXPECT_NO_THROW(text = DumpOf(truncated, 100));
    EXPECT_EQ(text.find("hunter"), std::string::npos);
    EXPECT_NE(text.find("alice"), std::string::npos);

    SSH2::SSHKeyboardInteractivePacket answers(128);
    answers.BeginMessage(61);
    // The number of answers that follow; each of them must be masked.
    answers.PutUInt32(2);
    answers.PutCString("first-answer");
    answers.PutCString("second-answer");
    text = DumpOf(answers, 100);
    EXPECT_EQ(text.find("answer"), std::string::npos);
    // 58 is the hex code of X.
    EXPECT_NE(text.find("58 58 58 58"), std::string::npos);

    SSH2::SSH1PasswordPacket ssh1(64);
    // The type is put as the very first byte, without the five header bytes BeginMessage would
    // add, so the dump must begin with 09 at offset 0.
    ssh1.PutMessageType(9);
    ssh1.PutCString("legacy-secret");
    text = DumpOf(ssh1, 100);
    EXPECT_EQ(text.find("secret"), std::string::npos);
    EXPECT_EQ(text.substr(0, 14), "00000000 | 09 ");
}

TEST(SSHPacket, DumpLevelIsHonoured)
{
    SSHPacket p(16, false);
    p.PutCString("abc");
    EXPECT_TRUE(DumpOf(p, 0, 1).empty());
    // A level equal to the output's own level is still written; only a higher one is dropped.
    EXPECT_FALSE(DumpOf(p, 1, 1).empty());
    p.LogDump(1, "%1", nullptr);  // no output: nothing happens
}

}  // namespace
