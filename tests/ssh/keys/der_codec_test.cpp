// The DER reader and writer, against openssl's asn1parse where it helps.
#include <gtest/gtest.h>

#include <crypto++/integer.h>

#include <string>

#include "ssh/keys/der_codec.h"
#include "support/process.h"

namespace {

// Copies by length, not as a C string, because DER holds zero bytes: 04 00 would otherwise compare
// as a single byte.
std::string Written(const SSH2::DerStream& der)
{
    return std::string(reinterpret_cast<const char*>(der.GetData()), der.GetDataLength());
}

// Pins a choice of the writer: a length of 127 goes out in the long form, 81 7F, although one byte
// 7F could hold it. Lengths of 255, 256 and 70000 take one, two and three bytes after the count
// byte, so 70000 (0x011170) becomes 83 01 11 70.
TEST(DerCodecTest, LengthsUseTheShortFormUpTo126)
{
    const struct {
        uint32_t length;
        // Tag byte and length bytes together. Entries with a zero byte in them are built with an
        // explicit size, since the plain constructor stops at the first zero.
        std::string header;
    } cases[] = {
        {0, std::string("\x04\x00", 2)},
        {126, "\x04\x7E"},
        {127, "\x04\x81\x7F"},
        {255, "\x04\x81\xFF"},
        {256, std::string("\x04\x82\x01\x00", 4)},
        {70000, std::string("\x04\x83\x01\x11\x70", 5)},
    };
    for (const auto& c : cases) {
        SSH2::DerStream der(16, false);
        std::string content(c.length, 'a');
        ASSERT_TRUE(der.WriteOctetString(content.data(), c.length));
        EXPECT_EQ(Written(der), c.header + content) << c.length;
        // HeaderSize leaves out the tag byte: for 256 the header is 04 82 01 00, four bytes, and
        // the expected answer is 3.
        EXPECT_EQ(SSH2::DerStream::HeaderSize(c.length), c.header.size() - 1);

        // Reading back the writer's own bytes shows that both sides agree on the length: the
        // content stream holds all of it and nothing is left behind in the outer stream.
        SSH2::DerStream reader(der.GetData(), der.GetDataLength());
        SSH2::DerStream octets;
        ASSERT_TRUE(reader.ReadOctetString(octets));
        EXPECT_EQ(octets.GetRemaining(), c.length);
        EXPECT_EQ(reader.GetRemaining(), 0u);
    }
    // The reader takes the short form of 127 too.
    std::string shortForm = "\x04\x7F" + std::string(127, 'b');
    SSH2::DerStream reader(shortForm.data(), (uint32_t)shortForm.size());
    SSH2::DerStream octets;
    ASSERT_TRUE(reader.ReadOctetString(octets));
    EXPECT_EQ(octets.GetRemaining(), 127u);
}

TEST(DerCodecTest, ReadElementRefusesWhatDoesNotFit)
{
    // The literal "\x04\x05" "abc" is split on purpose. A hex escape takes every hex digit that
    // follows, so in one piece the letters a, b and c would become part of the second escape.
    const std::string cases[] = {
        std::string("\x02", 1),                 // one byte left
        std::string("\x1F\x01\x00", 3),         // high tag number
        std::string("\x04\x05" "abc", 5),       // content beyond the stream
        std::string("\x04\x82\x01", 3),         // length bytes missing
    };
    for (const std::string& bytes : cases) {
        SSH2::DerStream der(bytes.data(), (uint32_t)bytes.size());
        SSH2::DerStream content;
        int tag;
        bool constructed;
        unsigned char tagClass;
        EXPECT_FALSE(der.ReadElement(content, tag, constructed, tagClass)) << bytes.size();
    }
    // A1 is binary 101 00001: class bits 10 (context), the constructed bit, and tag number 1. The
    // length 3 covers 04 01 07, which stays unread in the content stream, hence the three
    // remaining bytes.
    std::string context("\xA1\x03\x04\x01\x07", 5);
    SSH2::DerStream der(context.data(), (uint32_t)context.size());
    SSH2::DerStream content;
    int tag;
    bool constructed;
    unsigned char tagClass;
    ASSERT_TRUE(der.ReadElement(content, tag, constructed, tagClass));
    EXPECT_EQ(tag, 1);
    EXPECT_TRUE(constructed);
    EXPECT_EQ(tagClass, SSH2::DerStream::kClassContext);
    EXPECT_EQ(content.GetRemaining(), 3u);
}

TEST(DerCodecTest, SmallIntegersHoldOneToFourBytes)
{
    // 00 FF reads as 255, its leading zero being only a sign byte, and four FF bytes read as an
    // unsigned 0xFFFFFFFF, not as -1. Refused are five significant bytes, an empty INTEGER and a
    // tag other than 02.
    const struct {
        std::string bytes;
        bool ok;
        uint32_t value;
    } cases[] = {
        {std::string("\x02\x02\x00\xFF", 4), true, 255},
        {std::string("\x02\x04\xFF\xFF\xFF\xFF", 6), true, 0xFFFFFFFF},
        {std::string("\x02\x05\x01\x00\x00\x00\x00", 7), false, 0},
        {std::string("\x02\x00", 2), false, 0},
        {std::string("\x04\x01\x01", 3), false, 0},
    };
    for (const auto& c : cases) {
        SSH2::DerStream der(c.bytes.data(), (uint32_t)c.bytes.size());
        uint32_t value = 0;
        EXPECT_EQ(der.ReadSmallInteger(value), c.ok) << c.bytes.size();
        // The value is compared only after a successful read; what a refused read leaves in it is
        // not fixed here.
        if (c.ok) {
            EXPECT_EQ(value, c.value);
        }
    }
}

// Fixed-width magnitudes (a DSA signature's 20-byte r and s) may begin with
// zero bytes; the written INTEGER must still be the shortest form, which
// OpenSSL 3 insists on when it checks a signature.
TEST(DerCodecTest, UnsignedIntegersAreWrittenInTheirShortestForm)
{
    // 00 00 12 34 loses both zeros. 00 80 keeps one and a lone 80 gains one, because a first byte
    // with its top bit set would make the number negative. Zero in two bytes and an empty
    // magnitude both end as 02 01 00, since an INTEGER needs at least one content byte.
    const struct {
        std::string magnitude;
        std::string written;
    } cases[] = {
        {std::string("\x00\x00\x12\x34", 4), std::string("\x02\x02\x12\x34", 4)},
        {std::string("\x00\x80", 2), std::string("\x02\x02\x00\x80", 4)},
        {std::string("\x80", 1), std::string("\x02\x02\x00\x80", 4)},
        {std::string("\x00\x00", 2), std::string("\x02\x01\x00", 3)},
        {std::string(), std::string("\x02\x01\x00", 3)},
        {std::string("\x7F", 1), std::string("\x02\x01\x7F", 3)},
    };
    for (const auto& c : cases) {
        SSH2::DerStream der(16, false);
        ASSERT_TRUE(der.WriteUnsignedInteger(c.magnitude.data(), (uint32_t)c.magnitude.size()));
        EXPECT_EQ(Written(der), c.written) << c.magnitude.size() << " bytes";
    }
}

TEST(DerCodecTest, ObjectIdentifiersRoundTripAndMatchOpenssl)
{
    // 2.999.3 needs two bytes for its first subidentifier.
    for (const char* oid : {"1.2.840.10045.3.1.7", "1.3.132.0.34", "1.3.132.0.35", "1.2.840.113549.1.1.1",
                            "2.5.4.3", "2.999.3", "0.39.123456789"}) {
        SSH2::DerStream der(16, false);
        ASSERT_TRUE(der.WriteObjectIdText(oid));
        SSH2::DerStream reader(der.GetData(), der.GetDataLength());
        VString text;
        ASSERT_TRUE(reader.ReadObjectIdText(text));
        EXPECT_STREQ(text.GetString(), oid);
        // openssl serves only to confirm that the bytes parse as an OBJECT; the identifier itself
        // is compared through the reader, and byte for byte for two of them below.
        twtest::ProcessResult reference = twtest::RunProcess(
            {"openssl", "asn1parse", "-inform", "DER", "-oid", "/dev/null"}, Written(der));
        EXPECT_NE(reference.output.find("OBJECT"), std::string::npos) << reference.errors;
    }
    // The first two arcs share one value, 40 * 1 + 2 = 42 = 2A. Larger arcs are split into groups
    // of seven bits, with the top bit set on all but the last: 840 = 6 * 128 + 72 gives 86 48.
    SSH2::DerStream p256(16, false);
    p256.WriteObjectIdText("1.2.840.10045.3.1.7");
    EXPECT_EQ(Written(p256), std::string("\x06\x08\x2A\x86\x48\xCE\x3D\x03\x01\x07", 10));
    // 40 * 2 + 999 = 1079 = 8 * 128 + 55, which gives 88 37; the last arc is the single byte 03.
    SSH2::DerStream large(16, false);
    large.WriteObjectIdText("2.999.3");
    EXPECT_EQ(Written(large), std::string("\x06\x03\x88\x37\x03", 5));
    // The first arc may be 0, 1 or 2, and under 0 and 1 the second must stay below 40: 3.0 would
    // give 120, the same value as 2.40. A refused text must also leave the stream empty, not half
    // written.
    for (const char* bad : {"1..2", "1", "", "1.2.x", "3.1", "1.40", "3.0", "1.2x.3", "1.-1.2"}) {
        SSH2::DerStream der(16, false);
        EXPECT_FALSE(der.WriteObjectIdText(bad)) << bad;
        EXPECT_EQ(der.GetDataLength(), 0u) << bad;
    }
    // Cut off, or not in the shortest form: refused, not read as another.
    for (const std::string& bad : {std::string("\x06\x02\x2A\x86", 4), std::string("\x06\x02\x27\x81", 4),
                                   std::string("\x06\x03\x2B\x80\x01", 5)}) {
        // In the first two inputs the last byte still has its continuation bit set, so the number
        // never ends. In the third, 80 01 is a padded form of 1, and accepting it would give 1.3.1
        // a second encoding.
        SSH2::DerStream reader(bad.data(), (uint32_t)bad.size());
        VString text = "unchanged";
        EXPECT_FALSE(reader.ReadObjectIdText(text));
        EXPECT_STREQ(text.GetString(), "unchanged");
    }
}

TEST(DerCodecTest, DeclarativeSequencesAndIntegers)
{
    CryptoPP::Integer top("0x80000000000000000000000000000001");
    const unsigned char zero = 0;
    SSH2::DerStream der(8, false);
    // Each name in the format takes its own arguments: "uint" a pointer and a byte count,
    // "cryptopp:uint" a pointer to an Integer, "sz:oid" a text. The cast on the count matters,
    // since nothing converts a variadic argument to the type that is read.
    ASSERT_TRUE(der.WriteSequence("uint,cryptopp:uint,sz:oid", &zero, (uint32_t)1, &top, "1.3.132.0.34"));
    twtest::ProcessResult parsed =
        twtest::RunProcess({"openssl", "asn1parse", "-inform", "DER"}, Written(der));
    EXPECT_EQ(parsed.exitCode, 0) << parsed.errors;
    EXPECT_NE(parsed.output.find(":80000000000000000000000000000001"), std::string::npos) << parsed.output;
    EXPECT_NE(parsed.output.find("secp384r1"), std::string::npos) << parsed.output;
    // The top bit set: a 0x00 byte first, 17 content bytes.
    EXPECT_NE(Written(der).find(std::string("\x02\x11\x00\x80", 4)), std::string::npos);

    // The leading uint is valid, yet one unknown name in the format refuses the whole sequence and
    // leaves nothing in the stream.
    SSH2::DerStream refused(8, false);
    EXPECT_FALSE(refused.WriteSequence("uint,bool", &zero, (uint32_t)1, 1));
    EXPECT_EQ(refused.GetDataLength(), 0u);

    // Python supplies the expected two's complement bytes. Its size formula leaves room for the
    // sign bit: 127 needs (7+8)//8 = 1 byte, 128 needs (8+8)//8 = 2 bytes (00 80), and 65535 needs
    // 3 (00 ff ff).
    for (int32_t value : {0, 127, 128, -1, -129, 65535}) {
        SSH2::DerStream small(8, false);
        ASSERT_TRUE(small.WriteInteger(value));
        twtest::ProcessResult reference =
            twtest::RunProcess({"openssl", "asn1parse", "-inform", "DER"}, Written(small));
        std::string hex;
        twtest::ProcessResult python = twtest::RunProcess(
            {"/usr/bin/python3", "-c",
             "import sys; v=int(sys.argv[1]); n=(v.bit_length()+8)//8 or 1; "
             "print(v.to_bytes(n,'big',signed=True).hex())", std::to_string(value)});
        // Dropping two bytes removes the tag and a one-byte length, which is enough because these
        // contents are one to three bytes long.
        std::string content = Written(small).substr(2);
        static const char kDigits[] = "0123456789abcdef";
        // The loop variable is unsigned so that a byte such as FF gives the index 15 after the
        // shift and not a negative one.
        for (unsigned char c : content)
            hex += std::string(1, kDigits[c >> 4]) + kDigits[c & 15];
        EXPECT_EQ(hex + "\n", python.output) << value;
        EXPECT_EQ(reference.exitCode, 0);
    }
}

TEST(DerCodecTest, TimesReadBothFormsAsUtc)
{
    // Two-digit years turn at 50: 49 is read as 2049 and 50 as 1950, which gives a negative time.
    // Tag 18 carries a four-digit year. The fourth input has the right length but a digit where
    // the Z belongs, and the fifth a good text under the wrong tag. The literals are split so that
    // the digits do not join the hex escape.
    const struct {
        std::string bytes;
        bool ok;
        time_t value;
    } cases[] = {
        {"\x17\x0D" "491231235959Z", true, 2524607999},
        {"\x17\x0D" "500101000000Z", true, -631152000},
        {"\x18\x0F" "20240229120000Z", true, 1709208000},
        {"\x17\x0D" "4912312359591", false, 0},
        {"\x04\x0D" "491231235959Z", false, 0},
    };
    for (const auto& c : cases) {
        SSH2::DerStream der(c.bytes.data(), (uint32_t)c.bytes.size());
        time_t value = 0;
        EXPECT_EQ(der.ReadTime(value), c.ok) << c.bytes;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.bytes;
        }
    }
}

}  // namespace
