#include "halyard/view/rtf_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Narrow(const std::u32string& text) { return std::string(text.begin(), text.end()); }

// Cells with explicit colours, so no session is asked.
std::string Render(const std::u32string& text, uint8_t attributes, uint32_t color)
{
    ColorScheme scheme{};
    Halyard::RtfWriter writer(nullptr, scheme, nullptr, false);
    for (char32_t c : text) {
        Halyard::Cell cell;
        cell.codePoint = c;
        cell.attributes = attributes;
        writer.AddCell(c, cell, color, true);
    }
    writer.EndOfLine(true);
    return Narrow(writer.Finish());
}

TEST(RtfWriter, EscapesBracesAndWritesCodePointsAsSigned16BitNumbers)
{
    EXPECT_EQ(Render(U"{a\\b}", 0, 0), R"({\rtf1\{a\\b\}\par })");
    std::string text = Render(U"\u00e9\ufffd", 0, 0);
    EXPECT_NE(text.find("\\u233?\\u-3?"), std::string::npos) << text;
    // Past U+FFFF a signed 16-bit number cannot hold the character: its surrogate pair does.
    text = Render(U"\U0001F600", 0, 0);
    EXPECT_NE(text.find("\\u-10179?\\u-8704?"), std::string::npos) << text;
}

TEST(RtfWriter, RunsCarryBoldUnderlineAndTheColourTable)
{
    std::string text = Render(U"ab", Halyard::kAttrBold | Halyard::kAttrUnderline, 0x0000FF);
    EXPECT_EQ(text, "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}{\\b \\ul \\cf1 ab\\par }}");
    // White is written with black's components.
    text = Render(U"w", 0, 0xFFFFFF);
    EXPECT_NE(text.find("{\\colortbl;\\red0\\green0\\blue0;}"), std::string::npos) << text;
}

}  // namespace
