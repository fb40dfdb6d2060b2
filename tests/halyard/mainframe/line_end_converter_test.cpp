/*
 * Feeds text to LineEndConverter block by block, handing the character Convert returns to the next
 * Init, and compares each block's output with a table. A CR LF pair becomes LF unless another CR
 * precedes it. A CR that ends a block is held back until the next block shows what follows.
 */
#include "halyard/mainframe/line_end_converter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Halyard::LineEndConverter;

struct BlocksCase {
    const char* name;
    std::vector<std::string> blocks;
    std::vector<std::string> outputs;  // per block
    char last;                         // returned after the final block
};
// Lets a failing case print its name instead of the raw bytes of the struct.
void PrintTo(const BlocksCase& c, std::ostream* os) { *os << c.name; }

class LineEnds : public ::testing::TestWithParam<BlocksCase> {};

TEST_P(LineEnds, EachBlockGivesItsShareOfTheText)
{
    const BlocksCase& c = GetParam();
    LineEndConverter converter;
    uint8_t last = 0;
    for (size_t i = 0; i < c.blocks.size(); ++i) {
        const std::string& block = c.blocks[i];
        converter.Init(reinterpret_cast<const uint8_t*>(block.data()), uint32_t(block.size()), last);
        // The returned character is the only link between blocks here. For "a\r", "", "\n" the
        // first call gives "a" and returns CR, the empty block returns that CR again, and the
        // third turns the pair into one "\n".
        last = converter.Convert();
        IBuffer* out = converter.GetOutput();
        std::string text(reinterpret_cast<const char*>(out->GetData()), out->GetDataLength());
        EXPECT_EQ(text, c.outputs[i]) << "block " << i;
    }
    EXPECT_EQ(char(last), c.last);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, LineEnds,
    ::testing::Values(BlocksCase{"CrLfInsideABlock", {"a\r\nb"}, {"a\nb"}, 'b'},
                      BlocksCase{"CrLfSplitAcrossBlocks", {"a\r", "\nb"}, {"a", "\nb"}, 'b'},
                      BlocksCase{"LoneCrAtABlockEnd", {"a\r", "x"}, {"a", "\rx"}, 'x'},
                      BlocksCase{"CrCrLfKeepsTheFirstCr", {"\r\r\n"}, {"\r\r\n"}, '\n'},
                      BlocksCase{"LoneCrInsideABlock", {"a\rb"}, {"a\rb"}, 'b'},
                      BlocksCase{"EmptyBlockKeepsTheHeldCr", {"a\r", "", "\n"}, {"a", "", "\n"}, '\n'},
                      BlocksCase{"CrAloneInEachBlock", {"\r", "\r", "\n"}, {"", "\r", "\n"}, '\n'},
                      BlocksCase{"LfAloneStays", {"a\nb\n"}, {"a\nb\n"}, '\n'}),
    [](const ::testing::TestParamInfo<BlocksCase>& info) { return std::string(info.param.name); });

TEST(LineEnds, AnEmptyFirstBlockReturnsThePreviousCharacter)
{
    LineEndConverter converter;
    // With length 0 the data pointer may be null.
    converter.Init(nullptr, 0, 'q');
    EXPECT_EQ(converter.Convert(), 'q');
    EXPECT_EQ(converter.GetOutput()->GetDataLength(), 0u);
}

}  // namespace
