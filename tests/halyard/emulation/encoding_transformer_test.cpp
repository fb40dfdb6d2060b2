// Decoding received bytes one at a time and encoding typed text, for the
// codecs a session can name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "halyard/emulation/encoding_transformer.h"
#include "support/case_names.h"

using namespace Halyard;

namespace {

struct Holder {
    explicit Holder(IEncodingTransformer* t) : t(t) {}
    ~Holder() { t->Release(); }
    IEncodingTransformer* t;
};

// Feeds bytes as the emulator does (a refused byte restarts the input) and
// collects the decoded characters.
std::vector<uint32_t> Feed(IEncodingTransformer* t, const std::string& bytes)
{
    std::vector<uint32_t> out;
    for (unsigned char b : bytes) {
        if (!t->AddByte(b)) {
            t->ClearInput();
            t->AddByte(b);
        }
        uint32_t c = 0;
        if (t->Decode(&c)) {
            out.push_back(c);
            t->ClearInput();
        }
    }
    return out;
}

struct DecodeCase {
    const char* name;
    const char* codec;
    std::string bytes;
    std::vector<uint32_t> chars;
};
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class TransformerDecode : public ::testing::TestWithParam<DecodeCase> {};

}  // namespace

TEST_P(TransformerDecode, GivesTheCharacters)
{
    const DecodeCase& c = GetParam();
    uint32_t warning = 0;
    Holder h(CreateTransformer(c.codec, &warning));
    EXPECT_EQ(warning, 0u);
    EXPECT_EQ(Feed(h.t, c.bytes), c.chars);
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, TransformerDecode,
    ::testing::Values(
        DecodeCase{"utf8 euro", "UTF-8", "\xE2\x82\xAC", {0x20AC}},
        DecodeCase{"utf8 four bytes kept whole", "UTF-8", "a\xF0\x9F\x98\x80z", {'a', 0x1F600, 'z'}},
        DecodeCase{"utf8 invalid lead", "UTF-8", "\xFFx", {0xFFFD, 'x'}},
        DecodeCase{"utf8 cut by ascii", "UTF-8", "\xE2\x82q", {'q'}},
        DecodeCase{"latin9 euro", "ISO-8859-15", "\xA4", {0x20AC}},
        DecodeCase{"cp1252 euro", "windows-1252", "\x80", {0x20AC}},
        DecodeCase{"cp437 box", "CP437", "\xC4\xB3", {0x2500, 0x2502}},
        DecodeCase{"oem is cp437", "OEM", "\x81", {0xFC}}),
    twtest::NameOfCase());

TEST(TextTransformer, Utf8AnswersOnlyOnTheLastByte)
{
    Holder h(new TextTransformer("UTF-8"));
    uint32_t c = 0;
    ASSERT_TRUE(h.t->AddByte(0xE2));
    EXPECT_FALSE(h.t->Decode(&c));
    ASSERT_TRUE(h.t->AddByte(0x82));
    EXPECT_FALSE(h.t->Decode(&c));
    ASSERT_TRUE(h.t->AddByte(0xAC));
    ASSERT_TRUE(h.t->Decode(&c));
    EXPECT_EQ(c, 0x20ACu);
    // The pending input holds at most one character's bytes.
    EXPECT_TRUE(h.t->AddByte('a'));
    EXPECT_FALSE(h.t->AddByte('b'));
}

TEST(TextTransformer, EncodesAndClones)
{
    Holder h(new TextTransformer("UTF-8"));
    std::string out;
    ASSERT_TRUE(h.t->Encode(L"\u20ac!", 2));
    h.t->GetEncoded(&out);
    EXPECT_EQ(out, "\xE2\x82\xAC!");
    EXPECT_TRUE(h.t->Encode(L"", 0));
    Holder single(new TextTransformer("ISO-8859-15"));
    single.t->Encode(L"\u20ac", 1);
    single.t->GetEncoded(&out);
    EXPECT_EQ(out, "\xA4");
    Holder copy(single.t->Clone());
    copy.t->GetEncoded(&out);
    EXPECT_EQ(out, "\xA4");
    EXPECT_EQ(Feed(copy.t, "\xA4"), std::vector<uint32_t>{0x20AC});
}

TEST(CreateTransformer, NamesNoneDefaultAndUnknown)
{
    uint32_t warning = 1;
    Holder none(CreateTransformer("None", &warning));
    EXPECT_EQ(warning, 0u);
    EXPECT_TRUE(none.t->HasCodec());
    // One byte per character: a pending byte refuses the next.
    EXPECT_TRUE(none.t->AddByte('a'));
    EXPECT_FALSE(none.t->AddByte('b'));
    EXPECT_EQ(Feed(none.t, "xy"), (std::vector<uint32_t>{'x', 'y'}));

    Holder unknown(CreateTransformer("no-such-codec", &warning));
    EXPECT_EQ(warning, 0xa1000059u);
    EXPECT_TRUE(unknown.t->HasCodec());
}
