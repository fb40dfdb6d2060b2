#include "foundation/text/base64.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/process.h"

namespace {

std::string Encode(const std::string& bytes)
{
    VString out;
    EXPECT_TRUE(Base64Encode(out, reinterpret_cast<const unsigned char*>(bytes.data()),
                             unsigned(bytes.size())));
    return std::string(out.GetString(), size_t(out.GetLength()));
}

struct Decoded {
    std::string bytes;
    bool consumedAll;
};

Decoded Decode(const std::string& text, unsigned room = 4096)
{
    std::vector<unsigned char> buffer(room + 1);
    unsigned length = room;
    bool all = Base64Decode(buffer.data(), &length, VString(text.data(), int(text.size()), 0));
    return {std::string(reinterpret_cast<char*>(buffer.data()), length), all};
}

std::string RandomBytes(std::mt19937& rng, size_t n)
{
    std::string s(n, '\0');
    for (char& c : s)
        c = char(rng() & 0xFF);
    return s;
}

// Every length up to a few groups, and some long ones, against coreutils.
TEST(Base64Reference, AgreesWithCoreutils)
{
    std::mt19937 rng(1234);
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 20; ++n)
        lengths.push_back(n);
    lengths.insert(lengths.end(), {56, 57, 58, 999, 4000});
    for (size_t n : lengths) {
        std::string data = RandomBytes(rng, n);
        twtest::ProcessResult plain = twtest::RunProcess({"base64", "-w0"}, data);
        ASSERT_EQ(0, plain.exitCode);
        EXPECT_EQ(plain.output, Encode(data)) << n << " bytes";

        // The wrapped form: line breaks between groups are skipped, the final
        // one stays unconsumed.
        twtest::ProcessResult wrapped = twtest::RunProcess({"base64"}, data);
        ASSERT_EQ(0, wrapped.exitCode);
        Decoded d = Decode(wrapped.output);
        EXPECT_EQ(data, d.bytes) << n << " bytes";
        EXPECT_EQ(wrapped.output.empty(), d.consumedAll) << n << " bytes";

        Decoded exact = Decode(plain.output);
        EXPECT_EQ(data, exact.bytes) << n << " bytes";
        EXPECT_TRUE(exact.consumedAll) << n << " bytes";

        // And coreutils reads what we write.
        twtest::ProcessResult back = twtest::RunProcess({"base64", "-d"}, Encode(data));
        EXPECT_EQ(data, back.output) << n << " bytes";
    }
}

TEST(Base64, DecodeCases)
{
    struct Case {
        const char* text;
        const char* bytes;
        bool consumedAll;
    };
    const Case cases[] = {
        {"QUJD", "ABC", true},
        {"QU JD", "ABC", true},          // a space inside a group is skipped
        {"QU\r\nJD", "ABC", true},
        {"QUJD\n", "ABC", false},        // the trailing line break stays
        {"QQ==", "A", true},             // two characters and "==": one byte
        {"QUI=", "AB", true},            // three and "=": two bytes
        {"QUJDRA==", "ABCD", true},
        {"QUJ", "", false},              // three characters are a tail, not a group
        {"", "", true},
        {"Q\xc3\xa9Q==", "A", true},     // bytes above 0x7F are skipped
        {"QUJD!!!!", "ABC", true},       // so are characters outside the alphabet
    };
    for (const Case& c : cases) {
        Decoded d = Decode(c.text);
        EXPECT_EQ(std::string(c.bytes), d.bytes) << c.text;
        EXPECT_EQ(c.consumedAll, d.consumedAll) << c.text;
    }
}

TEST(Base64, SmallBuffers)
{
    Base64Codec codec;
    // Encoding: room for one group out of two leaves three bytes unencoded.
    const unsigned char data[] = "ABCDEF";
    const unsigned char* cursor = data;
    unsigned remaining = 6;
    char out[8] = {};
    unsigned length = 4;
    EXPECT_FALSE(codec.Encode(out, &length, &cursor, &remaining));
    EXPECT_EQ(4u, length);
    EXPECT_EQ(3u, remaining);
    EXPECT_EQ(data + 3, cursor);
    EXPECT_EQ(std::string("QUJD"), std::string(out, 4));

    // A buffer smaller than one group gets nothing written, not an overrun.
    char tiny[2] = {'x', 'x'};
    cursor = data;
    remaining = 3;
    length = 2;
    EXPECT_FALSE(codec.Encode(tiny, &length, &cursor, &remaining));
    EXPECT_EQ(0u, length);
    EXPECT_EQ(3u, remaining);
    EXPECT_EQ('x', tiny[0]);

    // Room for whole groups but not for the padded tail.
    cursor = data;
    remaining = 4;
    length = 7;
    EXPECT_FALSE(codec.Encode(out, &length, &cursor, &remaining));
    EXPECT_EQ(4u, length);
    EXPECT_EQ(1u, remaining);

    // Decoding: a group that does not fit stays in the input.
    Decoded d = Decode("QUJDREVG", 4);
    EXPECT_EQ("ABC", d.bytes);
    EXPECT_FALSE(d.consumedAll);
    unsigned char bytes[4];
    const char* text = "QUJDREVG";
    cursor = reinterpret_cast<const unsigned char*>(text);
    remaining = 8;
    length = 4;
    codec.Decode(bytes, &length, &cursor, &remaining);
    EXPECT_EQ(3u, length);
    EXPECT_EQ(4u, remaining);
    EXPECT_STREQ("REVG", reinterpret_cast<const char*>(cursor));
}

}  // namespace
