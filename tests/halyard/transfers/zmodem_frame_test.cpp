// Zmodem framing: byte-exact headers and subpackets, and the reader on
// what real peers and damaged lines send.
#include "halyard/transfers/zmodem_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "halyard/streams/term_data_buffer.h"

using namespace Halyard;
using namespace Halyard::Zmodem;

namespace {

// Taking ints lets a case list bytes above 0x7F, such as 0x90, which a list of signed chars would
// reject as narrowing. Adding them one at a time also keeps a zero byte, where a C string would
// end.
std::string Bytes(std::initializer_list<int> bytes)
{
    std::string s;
    for (int b : bytes)
        s.push_back(static_cast<char>(b));
    return s;
}

// The wire form is 21 bytes: two stars, ZDLE and B, then 14 hex digits, then CR, LF and XON. The
// digits are type, value and CRC, with the value's low byte first: 0x23000000 is written 00000023.
struct HexCase {
    const char* name;
    uint8_t type;
    uint32_t value;
    std::string wire;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of its
// type. A failure then prints the case's name instead of a dump of the struct.
void PrintTo(const HexCase& c, std::ostream* os) { *os << c.name; }

class HexHeaderTest : public testing::TestWithParam<HexCase> {};

// Wire forms as lrzsz writes them (its LF carries the parity bit).
TEST_P(HexHeaderTest, MatchesThePeersBytes)
{
    const HexCase& c = GetParam();
    std::string ours = HexHeader(c.type, c.value);
    EXPECT_EQ(ours.size(), 21u);
    std::string peer = c.wire;
    // The digits end at index 17 and CR is at 18, so index 19 is the line feed. We write it as
    // plain 0x0A where the peer has 0x8A; every other byte must match.
    peer[19] = '\n';
    EXPECT_EQ(ours, peer);

    TermDataBuffer buffer;
    buffer.Append(c.wire.data(), static_cast<int>(c.wire.size()));
    Reader reader;
    Header h;
    // The peer's own bytes are read here, not ours, so the reader has to accept 0x8A as the line
    // end.
    ASSERT_EQ(reader.ReadHeader(buffer, &h), ReadResult::Complete);
    EXPECT_EQ(h.type, c.type);
    EXPECT_EQ(h.value, c.value);
    // Its line end and XON are read with it: left over, they reached the
    // shell's screen after a transfer.
    EXPECT_EQ(buffer.Unread(), 0);
}

// The literals are split after \x18 because a hex escape takes in every hex digit that follows,
// and B is one.
INSTANTIATE_TEST_SUITE_P(
    Frames, HexHeaderTest,
    testing::Values(HexCase{"rz_zrinit", ZRINIT, 0x23000000, "**\x18" "B0100000023be50\r\x8a\x11"},
                    HexCase{"sz_zrqinit", ZRQINIT, 0, "**\x18" "B00000000000000\r\x8a\x11"}),
    [](const testing::TestParamInfo<HexCase>& i) { return std::string(i.param.name); });

struct EscapeCase {
    const char* name;
    uint8_t byte;
    Escaping escaping;
    std::string wire;
};
void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }

class EscapeTest : public testing::TestWithParam<EscapeCase> {};

// Escape appends to its output, so starting from an empty string lets one comparison check both
// the bytes and their count.
TEST_P(EscapeTest, Escapes)
{
    std::string out;
    Escape(GetParam().byte, GetParam().escaping, &out);
    EXPECT_EQ(out, GetParam().wire);
}

// An escaped control byte is sent as ZDLE and the byte with bit 0x40 flipped: 0x11 becomes 0x51
// and 0x81 becomes 0xC1. DEL and 0xFF don't follow that and get the letters l and m. DLE and XOFF
// are escaped with the high bit set too, but 0x98, the high twin of ZDLE, goes plain.
INSTANTIATE_TEST_SUITE_P(
    Bytes, EscapeTest,
    testing::Values(EscapeCase{"zdle", 0x18, {}, Bytes({0x18, 0x58})},
                    EscapeCase{"dle_high", 0x90, {}, Bytes({0x18, 0xD0})},
                    EscapeCase{"can_high_plain", 0x98, {}, Bytes({0x98})},
                    EscapeCase{"xon", 0x11, {}, Bytes({0x18, 0x51})},
                    EscapeCase{"xoff_high", 0x93, {}, Bytes({0x18, 0xD3})},
                    EscapeCase{"del", 0x7F, {}, Bytes({0x18, 'l'})},
                    EscapeCase{"del_high", 0xFF, {}, Bytes({0x18, 'm'})},
                    EscapeCase{"del_plain", 0x7F, {false, false}, Bytes({0x7F})},
                    EscapeCase{"del_high_plain", 0xFF, {false, false}, Bytes({0xFF})},
                    EscapeCase{"cr_plain", 0x0D, {}, Bytes({0x0D})},
                    EscapeCase{"cr_escctl", 0x0D, {true, true}, Bytes({0x18, 0x4D})},
                    EscapeCase{"high_control_escctl", 0x81, {true, true}, Bytes({0x18, 0xC1})},
                    EscapeCase{"letter", 'a', {true, true}, Bytes({'a'})}),
    [](const testing::TestParamInfo<EscapeCase>& i) { return std::string(i.param.name); });

TEST(ZmodemCrc, KnownCheckValues)
{
    // These nine digits are the customary input for published CRC check values. As an array they
    // carry no terminating zero that could slip into the sum.
    const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(Crc16(check, 9), 0x31C3);  // XMODEM
    EXPECT_EQ(Crc32(check, 9), 0xCBF43926u);
}

TEST(ZmodemFrame, CancelSequenceIs19Bytes)
{
    // The closing NUL is built with an explicit count, since a plain literal would lose it and
    // compare as 18 bytes.
    EXPECT_EQ(CancelSequence(), std::string(8, '\x18') + std::string(10, '\b') + std::string(1, '\0'));
}

// Every byte value through a subpacket and back, each CRC width and escaping.
TEST(ZmodemFrame, SubpacketRoundTripsEveryByte)
{
    std::string all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<char>(i));
    for (bool crc32 : {false, true}) {
        for (Escaping e : {Escaping{true, false}, Escaping{false, false}, Escaping{true, true}}) {
            std::string wire = DataSubpacket(reinterpret_cast<const uint8_t*>(all.data()), all.size(), ZCRCG, crc32, e);
            // An XON a modem slipped in changes nothing.
            wire.insert(100, 1, '\x11');
            TermDataBuffer buffer;
            buffer.Append(wire.data(), static_cast<int>(wire.size()));
            Reader reader;
            std::string data;
            uint8_t end = 0;
            // A subpacket doesn't say how wide its CRC is, so the reader is told; in a session the
            // header before it decides.
            ASSERT_EQ(reader.ReadSubpacket(buffer, crc32, &data, &end), ReadResult::Complete);
            // Equality holds despite the extra XON because a 0x11 that is data travels escaped, so
            // a bare one can be dropped.
            EXPECT_EQ(data, all);
            EXPECT_EQ(end, ZCRCG);
            // The CRC follows the end mark, so an empty buffer shows that its bytes were consumed
            // as well.
            EXPECT_EQ(buffer.Unread(), 0);
        }
    }
}

// Subpackets written one after another for one write, as the sender does:
// each is cut once its escaped form reaches the limit, and each carries the
// CRC of its own bytes only.
struct BatchCase {
    const char* name;
    std::string data;
    bool crc32;
    Escaping escaping;
    // Counted in escaped bytes on the wire, not in source bytes. SIZE_MAX takes this limit away
    // and leaves only the 1024 source bytes the test offers at a time.
    size_t limit;
    std::vector<size_t> sizes;  // the bytes each subpacket carries
};

void PrintTo(const BatchCase& c, std::ostream* os) { *os << c.name; }

// The braces make a two-character string; with parentheses, a would be taken as a repeat count.
std::string Pairs(char a, char b, size_t count)
{
    std::string s;
    for (size_t i = 0; i < count; ++i)
        s += std::string{a, b};
    return s;
}

class SubpacketBatchTest : public testing::TestWithParam<BatchCase> {};

TEST_P(SubpacketBatchTest, EachSubpacketIsCutAtTheLimitAndReadsBack)
{
    const BatchCase& c = GetParam();
    const uint8_t* data = reinterpret_cast<const uint8_t*>(c.data.data());
    // One writer serves the whole batch, so its CRC has to start afresh after each End. If it
    // carried over, the first subpacket would still read back and the second would fail.
    SubpacketWriter writer(c.crc32, c.escaping);
    std::string wire;
    std::vector<size_t> sizes;
    size_t at = 0;
    while (at < c.data.size()) {
        // The result is the number of source bytes taken, which can be far below the bytes added
        // to the wire.
        size_t n = writer.Append(data + at, std::min<size_t>(c.data.size() - at, 1024), c.limit, &wire);
        // A writer that took nothing would keep this loop running forever.
        ASSERT_GT(n, 0u);
        sizes.push_back(n);
        at += n;
        writer.End(at == c.data.size() ? ZCRCE : ZCRCG, &wire);
    }
    EXPECT_EQ(sizes, c.sizes);
    TermDataBuffer buffer;
    buffer.Append(wire.data(), static_cast<int>(wire.size()));
    Reader reader;
    at = 0;
    for (size_t i = 0; i < sizes.size(); ++i) {
        std::string got;
        uint8_t end = 0;
        ASSERT_EQ(reader.ReadSubpacket(buffer, c.crc32, &got, &end), ReadResult::Complete) << "subpacket " << i;
        // Compared inside EXPECT_TRUE so that a mismatch doesn't print a kilobyte of raw bytes.
        EXPECT_TRUE(got == c.data.substr(at, sizes[i])) << "subpacket " << i;
        EXPECT_EQ(end, i + 1 == sizes.size() ? ZCRCE : ZCRCG);
        at += sizes[i];
    }
    EXPECT_EQ(buffer.Unread(), 0);
}

// A subpacket ends with the byte that reaches the limit, so it may pass it by one. With every byte
// escaped, 511 bytes make 1022, still under 1023, and the 512th makes 1024; 2000 bytes therefore
// split into three times 512 and a rest of 464.
INSTANTIATE_TEST_SUITE_P(
    Limits, SubpacketBatchTest,
    testing::Values(
        BatchCase{"plain", std::string(3000, 'x'), false, Escaping{}, 1023, {1023, 1023, 954}},
        BatchCase{"all_escaped_crc32", std::string(2000, '\x18'), true, Escaping{}, 1023, {512, 512, 512, 464}},
        // Three escaped bytes a pair: the 341st pair's second byte reaches 1023.
        BatchCase{"every_other_escaped", Pairs('a', '\x11', 1000), true, Escaping{}, 1023, {682, 682, 636}},
        BatchCase{"controls_escaped_on_request", std::string(1500, '\r'), false, Escaping{true, true}, 1023,
                  {512, 512, 476}},
        BatchCase{"force_1024", std::string(2500, 'x'), false, Escaping{}, SIZE_MAX, {1024, 1024, 452}},
        BatchCase{"force_1024_escaped", std::string(1100, '\x18'), true, Escaping{}, SIZE_MAX, {1024, 76}}),
    [](const testing::TestParamInfo<BatchCase>& i) { return std::string(i.param.name); });

TEST(ZmodemFrame, BinaryHeadersRoundTrip)
{
    for (bool crc32 : {false, true}) {
        // The value's four bytes, 0x93, 0x18, 0x11 and 0x7F, all need escaping under the default
        // settings, so the header is longer on the wire than its fields.
        std::string wire = BinaryHeader(ZDATA, 0x9318117F, crc32, Escaping{});
        EXPECT_EQ(wire.substr(0, 3), std::string("*\x18") + (crc32 ? "C" : "A"));
        TermDataBuffer buffer;
        buffer.Append(wire.data(), static_cast<int>(wire.size()));
        Reader reader;
        Header h;
        ASSERT_EQ(reader.ReadHeader(buffer, &h), ReadResult::Complete);
        EXPECT_EQ(h.type, ZDATA);
        EXPECT_EQ(h.value, 0x9318117Fu);
        // The reader isn't told the width here: it takes it from the third byte, C for 32 bits and
        // A for 16.
        EXPECT_EQ(h.crc32, crc32);
    }
}

struct ReadCase {
    const char* name;
    std::string input;
    ReadResult result;
};
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class HeaderReadTest : public testing::TestWithParam<ReadCase> {};

TEST_P(HeaderReadTest, Reads)
{
    TermDataBuffer buffer;
    buffer.Append(GetParam().input.data(), static_cast<int>(GetParam().input.size()));
    Reader reader;
    Header h;
    EXPECT_EQ(reader.ReadHeader(buffer, &h), GetParam().result);
}

// The cases below cut this at fixed offsets. Its first 12 bytes end among the hex digits, and from
// offset 2 it starts at ZDLE, without the stars.
const std::string kZrinit = HexHeader(ZRINIT, 0x23000000);

// Cancelling takes more than three CANs in a row: two put before the header's own ZDLE make three,
// and the header must still be read. The upper-case case differs from a valid header only in the
// letters of its CRC digits, yet counts as a bad CRC.
INSTANTIATE_TEST_SUITE_P(
    Input, HeaderReadTest,
    testing::Values(ReadCase{"upper_case_digits", "**\x18" "B0100000023BE50\r\n", ReadResult::BadCrc},
                    ReadCase{"truncated", kZrinit.substr(0, 12), ReadResult::Incomplete},
                    ReadCase{"four_can_then_x", "\x18\x18\x18\x18x", ReadResult::Cancelled},
                    ReadCase{"five_can", "\x18\x18\x18\x18\x18", ReadResult::Cancelled},
                    ReadCase{"three_can_then_hex", "\x18\x18" + kZrinit.substr(2), ReadResult::Complete},
                    ReadCase{"noise_before", "rz waiting\r\n" + kZrinit, ReadResult::Complete},
                    ReadCase{"illegal_escape", "*\x18" "A\x18\x7a", ReadResult::BadEscape}),
    [](const testing::TestParamInfo<ReadCase>& i) { return std::string(i.param.name); });

TEST(ZmodemFrame, DamagedSubpacketFailsItsCrc)
{
    const uint8_t data[] = {1, 2, 3, 4};
    std::string wire = DataSubpacket(data, 4, ZCRCW, false, Escaping{});
    // This replaces the data byte 2. Neither value is escaped, so the framing stays intact and
    // only the CRC can show the damage.
    wire[1] = 9;
    TermDataBuffer buffer;
    buffer.Append(wire.data(), static_cast<int>(wire.size()));
    Reader reader;
    std::string got;
    uint8_t end;
    EXPECT_EQ(reader.ReadSubpacket(buffer, false, &got, &end), ReadResult::BadCrc);
}

TEST(ZmodemFrame, OverlongSubpacketIsRefused)
{
    // There is no end mark, so a reader without a bound would go on waiting for more input instead
    // of refusing.
    std::string wire(kMaxSubpacket + 1, 'x');
    TermDataBuffer buffer;
    buffer.Append(wire.data(), static_cast<int>(wire.size()));
    Reader reader;
    std::string got;
    uint8_t end;
    EXPECT_EQ(reader.ReadSubpacket(buffer, false, &got, &end), ReadResult::TooLong);
    // Even on refusal the output stays within the bound, so a peer that never ends a subpacket
    // can't make it grow.
    EXPECT_LE(got.size(), static_cast<size_t>(kMaxSubpacket));
}

}  // namespace
