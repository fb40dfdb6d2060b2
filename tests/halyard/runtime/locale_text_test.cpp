#include "halyard/runtime/locale_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "foundation/base/platform_utils.h"

namespace {

using namespace Halyard;

class LocaleText : public testing::Test {
protected:
    void SetUp() override
    {
        previous_ = setlocale(LC_CTYPE, nullptr);
        ASSERT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    }
    void TearDown() override { setlocale(LC_CTYPE, previous_.c_str()); }

private:
    std::string previous_;
};

TEST_F(LocaleText, MultiByteToWideSizesThenConverts)
{
    const char* text = "h\xC3\xA9llo \xE2\x82\xAC";  // "héllo €"
    EXPECT_EQ(MultiByteToWide(0, 0, text, -1, nullptr, 0), 8);  // with the NUL
    EXPECT_EQ(MultiByteToWide(0, 0, text, 3, nullptr, 0), 2);
    wchar_t wide[8];
    ASSERT_EQ(MultiByteToWide(0, 0, text, -1, wide, 8), 8);
    EXPECT_EQ(std::wstring(wide), L"h\u00e9llo \u20ac");

    SetErrno(0);
    EXPECT_EQ(MultiByteToWide(0, 0, text, -1, wide, 7), 0);
    EXPECT_EQ(GetErrno(), 0xE10C0007u);
}

TEST_F(LocaleText, BrokenSequencesNeedNoRoom)
{
    EXPECT_EQ(MultiByteToWide(0, 0, "a\xC3(", 3, nullptr, 0), 0);    // invalid
    EXPECT_EQ(MultiByteToWide(0, 0, "a\xE2\x82", 3, nullptr, 0), 0);  // cut off
    EXPECT_EQ(MultiByteToWide(0, 0, "", 0, nullptr, 0), 0);
}

TEST_F(LocaleText, WideToMultiByteSizesThenConverts)
{
    const wchar_t* text = L"\u20ac1";
    EXPECT_EQ(WideToMultiByte(0, 0, text, -1, nullptr, 0), 5);
    char bytes[5];
    ASSERT_EQ(WideToMultiByte(0, 0, text, -1, bytes, 5), 5);
    EXPECT_STREQ(bytes, "\xE2\x82\xAC" "1");
    SetErrno(0);
    EXPECT_EQ(WideToMultiByte(0, 0, text, 1, bytes, 2), 0);  // the euro sign needs 3
    EXPECT_EQ(GetErrno(), 0xE10C0007u);
}

TEST_F(LocaleText, LeadBytes)
{
    EXPECT_TRUE(IsLeadByte(-1, 0xC3));
    EXPECT_TRUE(IsLeadByte(-1, 0xE2));
    EXPECT_FALSE(IsLeadByte(-1, 'a'));
    EXPECT_FALSE(IsLeadByte(-1, 0x80));  // a continuation byte alone is invalid, not incomplete
    EXPECT_TRUE(IsLeadByte(932, 0x81));
    EXPECT_TRUE(IsLeadByte(932, 0x9F));
    EXPECT_FALSE(IsLeadByte(932, 0xA0));
    EXPECT_TRUE(IsLeadByte(932, 0xE0));
    EXPECT_TRUE(IsLeadByte(0, 0xFF));
    EXPECT_FALSE(IsLeadByte(0, 0x7F));
}

}  // namespace
