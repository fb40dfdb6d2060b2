// Character map files: entries, comments, and what makes a file unusable.
#include "config/model/character_map.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

namespace {

// The from and to fields matter just for texts that parse; size picks the table length and with it
// the highest character an entry may name.
struct ParseCase {
    const char* label;
    std::string text;
    size_t size;
    int badLine;   // 0: parses
    uint32_t from, to;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.label; }

class CharacterMapParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CharacterMapParse, GivesTheTableOrTheBadLine)
{
    const ParseCase& c = GetParam();
    CharacterMap table;
    int badLine = 0;
    bool ok = ParseCharacterMap(c.text, c.size, table, badLine);
    ASSERT_EQ(ok, c.badLine == 0);
    if (!ok) {
        EXPECT_EQ(badLine, c.badLine);
        // A refused text leaves no half-filled table, even when good entries came before the bad
        // line.
        EXPECT_TRUE(table.empty());
        return;
    }
    // Has to hold before the table is indexed below, hence ASSERT and not EXPECT.
    ASSERT_EQ(table.size(), c.size);
    EXPECT_EQ(table[c.from], c.to);
    // Characters no entry names map to themselves.
    size_t other = c.from == 0 ? 1 : 0;
    EXPECT_EQ(table[other], other);
}

const ParseCase kParseCases[] = {
    {"Empty", "", kFontMapSize, 0, 65, 65},
    {"Hexadecimal", "0x6a=0x2518\n", kLineDrawingMapSize, 0, 0x6a, 0x2518},
    {"DecimalWithBlanks", "  108 =\t9484  \n", kLineDrawingMapSize, 0, 108, 9484},
    {"CommentsAndBlankLines", "# corners\n\n0x71 = 0x2500 # horizontal\n", kLineDrawingMapSize, 0, 0x71, 0x2500},
    {"CrlfLines", "1=2\r\n3=4\r\n", kFontMapSize, 0, 3, 4},
    {"LaterEntryWins", "7=8\n7=9\n", kFontMapSize, 0, 7, 9},
    {"LastFontCharacter", "255=0x10FFFF", kFontMapSize, 0, 255, 0x10FFFF},
    {"UpperCaseHex", "0XFF=0XAB", kFontMapSize, 0, 255, 0xAB},
    {"SourceBeyondLineDrawingTable", "1=1\n128=65\n", kLineDrawingMapSize, 2, 0, 0},
    {"SourceBeyondFontTable", "256=65", kFontMapSize, 1, 0, 0},
    {"TargetBeyondUnicode", "65=0x110000", kFontMapSize, 1, 0, 0},
    {"TargetSurrogate", "65=0xD800", kFontMapSize, 1, 0, 0},
    {"NumberBeyond32Bits", "65=0x100000000", kFontMapSize, 1, 0, 0},
    {"MissingEquals", "65 66", kFontMapSize, 1, 0, 0},
    {"MissingTarget", "65=", kFontMapSize, 1, 0, 0},
    {"TrailingText", "# ok\n65=66 x\n", kFontMapSize, 2, 0, 0},
    {"NegativeNumber", "-1=65", kFontMapSize, 1, 0, 0},
    {"BareHexPrefix", "0x=65", kFontMapSize, 1, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Entries, CharacterMapParse, ::testing::ValuesIn(kParseCases),
                         [](const ::testing::TestParamInfo<ParseCase>& info) { return info.param.label; });

TEST(CharacterMapFile, ReadsAFileAndRefusesWhatItCannotUse)
{
    twtest::TempDir dir("maps");
    dir.Write("good.map", "0x60 = 0x2666\n");
    dir.Write("bad.map", "0x60 = 0x2666\nnot a line\n");
    // Nothing but newlines, so the length alone decides: one byte over the limit is refused, and a
    // file of exactly the limit is read.
    dir.Write("large.map", std::string(kMaxCharacterMapFile + 1, '\n'));
    dir.Write("limit.map", std::string(kMaxCharacterMapFile, '\n'));
    CharacterMap table;
    VString error;
    ASSERT_TRUE(ReadCharacterMapFile(dir.File("good.map").c_str(), kLineDrawingMapSize, table, error));
    EXPECT_EQ(table.size(), kLineDrawingMapSize);
    EXPECT_EQ(table[0x60], 0x2666u);
    EXPECT_TRUE(ReadCharacterMapFile(dir.File("limit.map").c_str(), kFontMapSize, table, error));

    const struct {
        const char* file;
        const char* reason;
    } refused[] = {{"bad.map", "line 2"}, {"large.map", "larger"}, {"missing.map", "No such file"}};
    // The table comes in full from limit.map, so the first round shows that a failed read empties
    // it. The error text is cleared each time so that no reason is left over from the round
    // before.
    for (const auto& r : refused) {
        error.Empty();
        EXPECT_FALSE(ReadCharacterMapFile(dir.File(r.file).c_str(), kFontMapSize, table, error)) << r.file;
        EXPECT_TRUE(table.empty()) << r.file;
        EXPECT_NE(std::string(error.GetString()).find(r.reason), std::string::npos) << error.GetString();
    }
}

}  // namespace
