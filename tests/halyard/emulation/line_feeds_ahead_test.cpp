#include "halyard/emulation/line_feeds_ahead.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    const char* name;
    std::string bytes;
    // The line feeds counted: 0x9B a CSI; 0x9B a plain byte; the 8th bit stripped.
    int csi8, eightBit, stripped;
};

class LineFeedsAhead : public ::testing::TestWithParam<Case> {};

// Plain bytes before the text move it across the eight-byte words, so each
// of its bytes is met at each place in a word.
TEST_P(LineFeedsAhead, CountWhereverTheWordsFall)
{
    const Case& c = GetParam();
    for (size_t pad = 0; pad < 9; ++pad) {
        const std::string text = std::string(pad, 'a') + c.bytes;
        const uint8_t* data = reinterpret_cast<const uint8_t*>(text.data());
        EXPECT_EQ(Halyard::CountLineFeedsAhead(data, text.size(), 0xFF, true), c.csi8) << "pad " << pad;
        EXPECT_EQ(Halyard::CountLineFeedsAhead(data, text.size(), 0xFF, false), c.eightBit) << "pad " << pad;
        EXPECT_EQ(Halyard::CountLineFeedsAhead(data, text.size(), 0x7F, false), c.stripped) << "pad " << pad;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LineFeedsAhead,
    ::testing::Values(
        Case{"PlainLines", std::string(40, 'x') + "\n" + std::string(17, 'y') + "\n\n\n" + std::string(30, 'z') + "\n", 5, 5, 5},
        Case{"LineFeedsSideBySide", std::string(24, '\n'), 24, 24, 24},
        Case{"ColourChangesPassedOver", "a\033[1;31mb\n\033[0m\n\033[38;5;196mc\n\033[48;2;1;2;3m\n", 4, 4, 4},
        Case{"CursorMoveEnds", "one\ntwo\n\033[Hthree\nfour\n", 2, 2, 2},
        Case{"EscapeWithoutBracketEnds", "a\nb\n\033(0c\nd\n", 2, 2, 2},
        // Stripped, 0x9B is an escape and the '1' after it no bracket.
        Case{"EightBitCsi", "a\n\x9b" "1mb\nc\n\x9b" "2Jd\n", 3, 4, 1},
        // Stripped, 0x8A is a line feed.
        Case{"HighBytes", "\x8a\xc3\xa9\x8a\n\xe4\xb8\xad\xe2\x94\x80\n\x9b\xe2\x94\x80\n", 2, 3, 4},
        // The bytes one above a line feed, right after one, are none.
        Case{"NeighboursAboveLineFeeds", "ab\n\x0b\n\x0b" "cd\x0b\n\x0b\x0b\x0b\n\x0b" "efghijklmn\n\x0b", 5, 5, 5},
        Case{"SequenceCutAtTheEnd", "abcde\n\033[m\nfgh\n\x1b[4mij\n\033[7", 4, 4, 4},
        Case{"EscapeCutAtTheEnd", "abcdefgh\nijklmnop\n\033", 2, 2, 2}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
