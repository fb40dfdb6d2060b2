// The serial buffer's byte layout, its text form and reads that stop at the
// end of the data.
#include <gtest/gtest.h>

#include <string>

#include "engine/records/serial_buffer.h"

namespace {

std::string Hex(const SerialBuffer& buffer)
{
    VString text;
    buffer.ToHexText(&text);
    return text.GetString();
}

TEST(SerialBuffer, LaysOutIntegersStringsAndBuffersLittleEndian)
{
    SerialBuffer b;
    b.PushInt32(7);
    b.PushInt64((1ull << 32) + 2);
    b.PushString(VString(""));
    SerialBuffer inner;
    inner.PushInt32(0xA1B2C3D4);
    b.PushBuffer(inner);
    EXPECT_EQ(Hex(b), "x07000000" "0200000001000000" "03000000EFBBBF" "04000000D4C3B2A1");
}

TEST(SerialBuffer, TextFormRoundTripsAndRejectsMalformedTexts)
{
    SerialBuffer b;
    EXPECT_EQ(Hex(b), "");
    EXPECT_TRUE(b.FromHexText(""));
    EXPECT_TRUE(b.FromHexText("x"));
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_FALSE(b.FromHexText("x0"));    // even length
    EXPECT_FALSE(b.FromHexText("00"));    // no leading x
    EXPECT_FALSE(b.FromHexText("x0G12")); // not a hex pair: nothing kept before it
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_FALSE(b.FromHexText("x12G0"));
    EXPECT_EQ(b.GetLength(), 1);
    ASSERT_TRUE(b.FromHexText("xabCD"));
    EXPECT_EQ(Hex(b), "xABCD");
}

TEST(SerialBuffer, StringsRoundTripAndOlderShortStringsHaveNoMarker)
{
    SerialBuffer b;
    b.PushString("name é", true);
    VString text;
    bool utf8 = false;
    ASSERT_EQ(b.ReadString(&text, &utf8), 0u);
    EXPECT_TRUE(utf8);
    EXPECT_STREQ(text.GetString(), "name é");

    // An older writer: length 2 and the bytes, no marker.
    ASSERT_TRUE(b.FromHexText("x020000006162"));
    ASSERT_EQ(b.ReadString(&text, &utf8), 0u);
    EXPECT_FALSE(utf8);
    EXPECT_STREQ(text.GetString(), "ab");

    // Length 0 leaves the text as it was.
    ASSERT_TRUE(b.FromHexText("x00000000"));
    ASSERT_EQ(b.ReadString(&text, &utf8), 0u);
    EXPECT_STREQ(text.GetString(), "ab");
}

TEST(SerialBuffer, ReadsFailAtTheEndAndCountsBeyondTheDataAreRefused)
{
    SerialBuffer empty;
    uint32_t value = 0;
    uint64_t wide = 0;
    EXPECT_EQ(empty.ReadInt32(&value), 0xE10C0005u);

    SerialBuffer b;
    ASSERT_TRUE(b.FromHexText("x010203"));
    EXPECT_EQ(b.ReadInt32(&value), 0xE10C0005u);
    ASSERT_TRUE(b.FromHexText("x01020304050607"));
    EXPECT_EQ(b.ReadInt64(&wide), 0xE10C0005u);

    // A string and a nested buffer claiming 16 bytes where 2 remain.
    VString text("kept");
    bool utf8 = false;
    ASSERT_TRUE(b.FromHexText("x10000000EFBB"));
    EXPECT_EQ(b.ReadString(&text, &utf8), 0xE10C0005u);
    EXPECT_STREQ(text.GetString(), "kept");
    SerialBuffer nested;
    ASSERT_TRUE(b.FromHexText("x100000000102"));
    EXPECT_EQ(b.ReadBuffer(&nested), 0xE10C0005u);
    ASSERT_TRUE(b.FromHexText("xFFFFFFFF0102"));
    EXPECT_EQ(b.ReadBuffer(&nested), 0xE10C0005u);
}

}  // namespace
