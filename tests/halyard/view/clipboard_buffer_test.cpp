/*
 * Puts text on the application clipboard, builds a ClipboardBuffer with the plain or the replacing
 * treatment, and checks the converted text, its terminator and its UTF-8 bytes. The clipboard
 * belongs to the whole process, so each test that reads it calls twtest::TabTestApp() and sets the
 * text first. The last two tests need no clipboard: they check the names a format may have and how
 * a script's choice is kept or refused.
 */
#include "halyard/view/clipboard_buffer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/halyard/session/tab_bed.h"
#include "tests/support/temp_dir.h"

namespace {

using Halyard::ClipboardBuffer;
using Halyard::ClipboardFormat;

std::string Utf8(const std::u32string& text) { return QString::fromStdU32String(text).toStdString(); }

struct ConversionCase {
    const char* name;
    std::u32string clipboard;
    int treatment;
    std::u32string expected;
};
// GoogleTest finds this by the argument's namespace, so it has to stay beside ConversionCase. It
// makes a failure show the case's name.
void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.name; }

class ClipboardConversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(ClipboardConversion, TheBufferHoldsTheTreatedTextZeroTerminated)
{
    twtest::TabTestApp();
    const ConversionCase& c = GetParam();
    QApplication::clipboard()->setText(QString::fromStdU32String(c.clipboard));
    VUnknownPointer<ClipboardBuffer> buffer(new ClipboardBuffer(c.treatment, false));
    ASSERT_TRUE(buffer->IsValid());
    EXPECT_EQ(Utf8(buffer->ToU32String()), Utf8(c.expected));
    // The index counts code points. It is also the index of the terminator because the expected
    // texts stay below U+10000, one unit each: "a\r\nb\r\n" has six, so the zero is at 6.
    EXPECT_EQ(buffer->GetData()[c.expected.size()], L'\0');
    EXPECT_TRUE(buffer->IsWideText());
}

const int kPlain = Halyard::kClipboardPlain;
const int kTwk = Halyard::kClipboardReplacing;

INSTANTIATE_TEST_SUITE_P(
    Texts, ClipboardConversion,
    ::testing::Values(
        ConversionCase{"LfBecomesCrLf", U"a\nb\n", kPlain, U"a\r\nb\r\n"},
        ConversionCase{"CrLfStaysCrLf", U"a\r\nb\r\n", kPlain, U"a\r\nb\r\n"},
        ConversionCase{"LoneCrAtTheEndStays", U"a\r", kPlain, U"a\r"},
        ConversionCase{"CrCrLfKeepsTheFirstCr", U"\r\r\n", kPlain, U"\r\r\n"},
        ConversionCase{"TwkTextReplacesDashesAndDoubleQuotes", U"a\u2014b\u2013c \u201Cq\u201D\n", kTwk,
                       U"a-b-c \"q\"\r\n"},
        ConversionCase{"TwkTextKeepsCurvedSingleQuotes", U"\u2018it\u2019s", kTwk, U"\u2018it\u2019s"},
        ConversionCase{"PlainKeepsTypographicCharacters", U"a\u2014\u201Cb\u201D", kPlain, U"a\u2014\u201Cb\u201D"},
        ConversionCase{"EmptyClipboardGivesAnEmptyValidBuffer", U"", kTwk, U""}),
    [](const ::testing::TestParamInfo<ConversionCase>& info) { return std::string(info.param.name); });

// The bytes a paste sends, as the system's own dump shows them.
TEST(ClipboardBytes, TwkTextArrivesAsAsciiWithCrLfInOd)
{
    twtest::TabTestApp();
    QApplication::clipboard()->setText(QString::fromStdU32String(U"a\u2014\u201Cb\u201D\nc"));
    VUnknownPointer<ClipboardBuffer> buffer(new ClipboardBuffer(kTwk, false));
    twtest::TempDir dir("clipboardbytes");
    std::string path = dir.path() + "/paste.bin";
    {
        // The inner scope closes the stream, which flushes it, before od opens the file.
        std::ofstream out(path, std::ios::binary);
        out << Utf8(buffer->ToU32String());
    }
    std::string dump;
    // -An leaves out the offsets and -c shows a line end as a visible escape, so CR and LF can be
    // told apart in the dump.
    FILE* od = popen(("od -An -c " + path).c_str(), "r");
    ASSERT_NE(od, nullptr);
    char chunk[256];
    while (size_t n = fread(chunk, 1, sizeof chunk, od))
        dump.append(chunk, n);
    ASSERT_EQ(pclose(od), 0);
    // od pads its columns with blanks and ends its lines with real newlines. Dropping both loses
    // nothing, as the pasted text has no blank and its own newline is already the two characters
    // \n.
    std::string squeezed;
    for (char ch : dump)
        if (ch != ' ' && ch != '\n')
            squeezed += ch;
    EXPECT_EQ(squeezed, "a-\"b\"\\r\\nc") << dump;
}

TEST(ClipboardFormats, TheTreatmentOfEachNameIsExact)
{
    struct {
        const char* name;
        bool known;
        int treatment;
    } cases[] = {{"", true, kPlain},          {"CF_UNICODETEXT", true, kPlain}, {"TWK_TEXT", true, kTwk},
                 {"cf_unicodetext", false, 0}, {"TEXT", false, 0}};
    for (const auto& c : cases) {
        // For a refused name the treatment is not compared, so the 0 in those table rows is only a
        // filler.
        int treatment = -1;
        EXPECT_EQ(Halyard::ClipboardTreatmentOf(VString(c.name), &treatment), c.known) << c.name;
        if (c.known) {
            EXPECT_EQ(treatment, c.treatment) << c.name;
        }
    }
}

TEST(ClipboardFormats, AScriptFormatIsStoredOrRefusedWithTheValidNames)
{
    ClipboardFormat format;
    EXPECT_EQ(format.Get(), U"");
    EXPECT_STREQ(ClipboardFormat::DefaultFormat(), "");
    VReportMessageParams error;
    ASSERT_TRUE(format.Set(U"TWK_TEXT", error));
    EXPECT_EQ(format.Get(), U"TWK_TEXT");
    // A second valid name goes in first, so that the check after the refusal can tell the last
    // accepted name from both the default and the earlier one.
    ASSERT_TRUE(format.Set(U"CF_UNICODETEXT", error));
    EXPECT_FALSE(format.Set(U"cf_unicodetext", error));
    EXPECT_EQ(format.Get(), U"CF_UNICODETEXT") << "a refused name changes nothing";
    EXPECT_EQ(error.GetCode(), 0xE11D002Bu);
    EXPECT_STREQ(error.GetTextNoNewline(),
                 "The clipboard format \"cf_unicodetext\" is not valid. Valid Formats are: \"TWK_TEXT\", and "
                 "\"CF_UNICODETEXT\"");
    format.Reset();
    EXPECT_EQ(format.Get(), U"");
}

}  // namespace
