/*
 * Checks reading and writing of text files in the locale's encoding, UTF-8 and both byte orders of
 * UTF-16. Input comes from printf and iconv and output is read back by Python, so a mistake shared
 * by the reader and the writer cannot hide. A byte order mark found on opening decides the
 * encoding; a file without one is read in the locale's. Further tests cover the edges of the read
 * buffer, illegal input, truncation, the position shared by reads and writes, and record locks.
 */
#include "foundation/files/text_file.h"

#include <gtest/gtest.h>

#include <ostream>

#include <clocale>
#include <string>
#include <vector>

#include "foundation/base/platform_utils.h"
#include "foundation/text/utf8_strings.h"
#include "lock_holder.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/case_names.h"

using twtest::ReadFileContents;
using twtest::RunProcess;
using twtest::TempDir;

namespace {

// The readers and writers below assume a UTF-8 locale.
const bool kUtf8Locale = setlocale(LC_ALL, "en_US.UTF-8") || setlocale(LC_ALL, "C.UTF-8");

// Lines with a two-byte character, a character beyond U+FFFF, all three line
// ends, and a last line without one.
const char* const kText = "h\303\251llo\r\nw\303\266rld\rlast \360\237\230\200 line";
// The text above cut at its line ends, without them; the two have to be changed together.
const std::vector<std::string> kLines = {"h\303\251llo", "w\303\266rld", "last \360\237\230\200 line"};

// Uses EXPECT because the fatal ASSERT macros return without a value, which a function returning a
// string does not allow. A failed command is recorded and the test goes on.
std::string Shell(const std::string& command)
{
    twtest::ProcessResult r = RunProcess({"/bin/sh", "-c", command});
    EXPECT_EQ(0, r.exitCode) << command << r.errors;
    return r.output;
}

struct ReadCase {
    const char* name;
    const char* mark;     // printf escapes written before the text
    const char* iconvTo;  // or null: the UTF-8 text as it is
    int presetEncoding;   // set before opening; a mark overrides it
    int detected;
};

// Each preset differs from the encoding that must be detected, so a pass proves that the file
// decided and not the setting. The doubled backslashes leave octal escapes for the shell's printf
// to turn into bytes.
const ReadCase kReadCases[] = {
    {"utf8_mark", "\\357\\273\\277", nullptr, kTextEncodingUtf16BE, kTextEncodingUtf8},
    {"no_mark_is_locale", "", nullptr, kTextEncodingUtf8, kTextEncodingLocale},
    {"utf16le_mark", "\\377\\376", "UTF-16LE", kTextEncodingLocale, kTextEncodingUtf16LE},
    {"utf16be_mark", "\\376\\377", "UTF-16BE", kTextEncodingUnknown, kTextEncodingUtf16BE},
};

// Lets GoogleTest show a case by its name instead of dumping its bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class TextFileRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(TextFileRead, MadeByPrintfAndIconv)
{
    ASSERT_TRUE(kUtf8Locale);
    const ReadCase& c = GetParam();
    TempDir dir("text");
    std::string path = dir.File("in");
    // iconv writes no mark when the byte order is part of the encoding's name, so the mark is
    // printed separately. The pipe applies to the second printf alone, and the braces send both
    // outputs to one file in order.
    std::string convert = c.iconvTo ? std::string(" | iconv -f UTF-8 -t ") + c.iconvTo : "";
    Shell(std::string("{ printf '") + c.mark + "'; printf '%s' '" + kText + "'" + convert + "; } > " + path);

    VTextFile narrow;
    narrow.SetEncoding(c.presetEncoding);
    ASSERT_TRUE(narrow.Open(path.c_str(), kAccessRead, kOpenExisting));
    EXPECT_EQ(c.detected, narrow.GetEncoding());
    VString line;
    for (const std::string& expected : kLines) {
        ASSERT_TRUE(narrow.ReadLine(line));
        EXPECT_EQ(expected, line.GetString());
    }
    EXPECT_FALSE(narrow.ReadLine(line));
    // The end of the file is told from a real read error by this code, since ReadLine returns
    // false for both.
    EXPECT_EQ(kErrorEndOfFile, GetErrno());

    // No encoding is set this time, so the wide reader depends entirely on what it finds in the
    // file.
    VTextFile wide;
    ASSERT_TRUE(wide.OpenWide(VUnicodeString(path.c_str()).GetString(), kAccessRead, kOpenExisting));
    VUnicodeString wline;
    for (const std::string& expected : kLines) {
        ASSERT_TRUE(wide.ReadLine(wline));
        // Compare as code points: UTF-16 files give pairs, the locale whole characters.
        std::string viaUtf8 = UnicodeToUtf8(wline.GetString(), wline.GetLength()).GetString();
        std::string viaLocale = VString(wline).GetString();
        EXPECT_TRUE(viaUtf8 == expected || viaLocale == expected) << viaUtf8 << " / " << viaLocale;
        // Every encoding gives the same units: characters beyond U+FFFF as pairs.
        VUnicodeString units = Utf8ToUnicode(expected.data(), expected.size());
        EXPECT_TRUE(units == wline) << "length " << wline.GetLength() << " for " << expected;
    }
    EXPECT_FALSE(wide.ReadLine(wline));
}

INSTANTIATE_TEST_SUITE_P(Encodings, TextFileRead, ::testing::ValuesIn(kReadCases),
                         twtest::NameOfCase());

TEST(TextFile, Utf16WithoutMarkReadsAsLocale)
{
    TempDir dir("text");
    std::string path = dir.File("in");
    Shell("printf 'ab' | iconv -f UTF-8 -t UTF-16LE > " + path);
    VTextFile file;
    // Without a mark this request is dropped on opening, and the file is read byte by byte in the
    // locale's encoding.
    file.SetEncoding(kTextEncodingUtf16LE);
    ASSERT_TRUE(file.Open(path.c_str(), kAccessRead, kOpenExisting));
    EXPECT_EQ(kTextEncodingLocale, file.GetEncoding());
    VString line;
    ASSERT_TRUE(file.ReadLine(line));
    // The zero bytes of the UTF-16 text stay in the line, so both sides are built with a length; a
    // plain C string would end after "a".
    EXPECT_EQ(std::string("a\0b\0", 4), std::string(line.GetString(), line.GetLength()));
}

// The last three fields are pasted into a Python script, so they hold Python source: the
// backslashes are for Python to interpret.
struct WriteCase {
    const char* name;
    int encoding;
    int lineEnding;
    const char* mark;      // Python bytes literal
    const char* codec;
    const char* newline;
};

// An unknown encoding writes like the locale, UTF-8 in this test, and neither puts a mark in the
// file. The three Unicode encodings each begin with theirs.
const WriteCase kWriteCases[] = {
    {"unknown_is_locale", kTextEncodingUnknown, kLineEndingLF, "b''", "utf-8", "\\n"},
    {"locale_cr", kTextEncodingLocale, kLineEndingCR, "b''", "utf-8", "\\r"},
    {"utf8_crlf", kTextEncodingUtf8, kLineEndingCRLF, "b'\\xef\\xbb\\xbf'", "utf-8", "\\r\\n"},
    {"utf16le", kTextEncodingUtf16LE, kLineEndingLF, "b'\\xff\\xfe'", "utf-16-le", "\\n"},
    {"utf16be_crlf", kTextEncodingUtf16BE, kLineEndingCRLF, "b'\\xfe\\xff'", "utf-16-be", "\\r\\n"},
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class TextFileWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(TextFileWrite, PythonReadsItBack)
{
    ASSERT_TRUE(kUtf8Locale);
    const WriteCase& c = GetParam();
    TempDir dir("text");
    std::string path = dir.File("out");
    {
        // The inner scope closes the file before Python opens it.
        VTextFile file;
        file.SetEncoding(c.encoding);
        file.SetLineEnding(c.lineEnding);
        ASSERT_TRUE(file.Open(path.c_str(), kAccessRead | kAccessWrite, kCreateAlways));
        ASSERT_TRUE(file.WriteLine(VString("h\303\251llo")));
        // U+1F600 once as a whole wide character (from the locale) and once
        // as a UTF-16 pair (from UTF-8).
        ASSERT_TRUE(file.WriteLine(VUnicodeString("a \360\237\230\200")));
        // Write adds no line end, so the next formatted line continues this one and the file holds
        // "b", the character and "42-x" in a single line. The 6 counts bytes: two of ASCII and
        // four for the character.
        ASSERT_TRUE(file.Write(Utf8ToUnicode("b \360\237\230\200", 6)));
        ASSERT_TRUE(file.WriteLineFormatted("%1!d!-%2", 42, "x"));
        ASSERT_TRUE(file.WriteLineFormatted(L"%1!ls!", L"w"));
    }
    // Checks the raw mark first, then decodes the rest strictly and compares it whole. The empty
    // last element of the list makes the join end with a newline.
    std::string script = std::string("import sys\n"
                                     "d = open(sys.argv[1], 'rb').read()\n"
                                     "m = ") + c.mark + "\n"
                         "assert d.startswith(m), d[:4]\n"
                         "t = d[len(m):].decode('" + c.codec + "')\n"
                         "nl = '" + c.newline + "'\n"
                         "want = nl.join(['h\\u00e9llo', 'a \\U0001F600', 'b \\U0001F60042-x', 'w', ''])\n"
                         "assert t == want, repr(t)\n"
                         "print('ok')\n";
    twtest::ProcessResult r = RunProcess({"/usr/bin/python3", "-c", script, path});
    EXPECT_EQ("ok\n", r.output) << r.errors;
}

INSTANTIATE_TEST_SUITE_P(Encodings, TextFileWrite, ::testing::ValuesIn(kWriteCases),
                         twtest::NameOfCase());

TEST(TextFile, LineEndsAndTheLastLine)
{
    TempDir dir("text");
    // CR and LF together end one line, while two LFs in a row give an empty line between them. The
    // last line is returned although nothing ends it.
    std::string path = dir.Write("in", "a\r\nb\rc\n\nd");
    VTextFile file;
    ASSERT_TRUE(file.Open(path.c_str(), kAccessRead, kOpenExisting));
    VString line;
    for (const char* expected : {"a", "b", "c", "", "d"}) {
        ASSERT_TRUE(file.ReadLine(line)) << expected;
        EXPECT_EQ(VString(expected), line);
    }
    EXPECT_FALSE(file.ReadLine(line));
    // After the end the output is emptied and does not keep the last line.
    EXPECT_TRUE(line.IsEmpty());
}

// Line ends and characters that straddle the 4096-byte buffer.
struct BoundaryCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;   // as UTF-8
};

// Takes ASCII only: each character becomes its own byte and a zero high byte.
std::string Utf16LE(const std::string& ascii)
{
    std::string out;
    for (char ch : ascii) {
        out += ch;
        out += '\0';
    }
    return out;
}

TEST(TextFile, BufferBoundaries)
{
    const std::string a4095(4095, 'a');
    const std::string a2046(2046, 'a');
    // Offsets count from the start of the file. In the first case CR is byte 4095 and LF byte
    // 4096, the first of the next buffer. In the second, 2 bytes of mark and 2 × 2046 of text put
    // CR at 4094 and LF at 4096. In the third, 3 + 4092 puts the character's first byte at 4095
    // and its second at 4096. In the last, a single byte that cannot form a UTF-16 unit is
    // dropped.
    const BoundaryCase cases[] = {
        {"crlf split, locale", a4095 + "\r\nb", {a4095, "b"}},
        {"crlf split, utf-16", "\xff\xfe" + Utf16LE(a2046 + "\r\nb"), {a2046, "b"}},
        {"two-byte character split, utf-8", "\xef\xbb\xbf" + std::string(4092, 'a') + "\xc3\xa9z\n",
         {std::string(4092, 'a') + "\xc3\xa9z"}},
        {"odd byte at the end, utf-16", "\xff\xfe" + Utf16LE("ab") + "x", {"ab"}},
    };
    for (const BoundaryCase& c : cases) {
        TempDir dir("text");
        std::string path = dir.Write("in", c.bytes);
        for (bool wide : {false, true}) {
            VTextFile file;
            ASSERT_TRUE(file.Open(path.c_str(), kAccessRead, kOpenExisting)) << c.name;
            for (const std::string& expected : c.lines) {
                if (wide) {
                    VUnicodeString line;
                    ASSERT_TRUE(file.ReadLine(line)) << c.name;
                    EXPECT_EQ(expected, UnicodeToUtf8(line.GetString(), line.GetLength()).GetString()) << c.name;
                } else {
                    VString line;
                    ASSERT_TRUE(file.ReadLine(line)) << c.name;
                    EXPECT_EQ(expected, line.GetString()) << c.name;
                }
            }
            VString rest;
            // Catches an LF that was taken for a second line end after its CR, which would show up
            // as an extra empty line.
            EXPECT_FALSE(file.ReadLine(rest)) << c.name << " wide=" << wide;
        }
    }
}

TEST(TextFile, IllegalUtf8StopsReading)
{
    TempDir dir("text");
    std::string path = dir.Write("in", "\xef\xbb\xbfok\nbad\xff\xfe rest\nmore\n");
    VTextFile file;
    ASSERT_TRUE(file.Open(path.c_str(), kAccessRead, kOpenExisting));
    VString line;
    ASSERT_TRUE(file.ReadLine(line));
    EXPECT_EQ(VString("ok"), line);
    // The line with the illegal bytes still counts as read, cut off before them. GetErrno is what
    // tells a caller that "bad" is incomplete.
    ASSERT_TRUE(file.ReadLine(line));
    EXPECT_EQ(VString("bad"), line);
    EXPECT_EQ(kErrorNoUnicodeMapping, GetErrno());
    // The error is final: neither the rest of that line nor "more" is returned, however often the
    // caller tries.
    EXPECT_FALSE(file.ReadLine(line));
    EXPECT_FALSE(file.ReadLine(line));
}

TEST(TextFile, MarksOfNewFilesAndTruncate)
{
    struct Case {
        int encoding;
        std::string mark;
    } cases[] = {
        {kTextEncodingUnknown, ""},
        {kTextEncodingLocale, ""},
        {kTextEncodingUtf8, "\xef\xbb\xbf"},
        {kTextEncodingUtf16LE, "\xff\xfe"},
        {kTextEncodingUtf16BE, "\xfe\xff"},
    };
    for (const Case& c : cases) {
        TempDir dir("text");
        std::string path = dir.File("new");
        VTextFile file;
        file.SetEncoding(c.encoding);
        ASSERT_TRUE(file.Open(path.c_str(), kAccessRead | kAccessWrite, kCreateNew));
        ASSERT_TRUE(file.Write(VString("x")));
        // The position is behind the "x" here, yet the file is cut back to its mark and not to
        // nothing, so it keeps its encoding.
        ASSERT_TRUE(file.Truncate());
        EXPECT_EQ(c.mark, ReadFileContents(path)) << c.encoding;
        file.Close();

        // Opening it again finds the mark, whatever encoding is asked for.
        VTextFile again;
        // Asks for an encoding other than the one the file was written in.
        again.SetEncoding(c.encoding == kTextEncodingUtf8 ? kTextEncodingUtf16LE : kTextEncodingUtf8);
        ASSERT_TRUE(again.Open(path.c_str(), kAccessRead | kAccessWrite, kOpenAlways));
        // Opening succeeds, and EEXIST is how the caller learns that the file was already there
        // and not created.
        EXPECT_EQ((uint32_t)EEXIST, GetErrno());
        int expected = c.mark.empty() ? kTextEncodingLocale : c.encoding;
        EXPECT_EQ(expected, again.GetEncoding());
    }
}

TEST(TextFile, ReadAndWriteShareOnePosition)
{
    TempDir dir("text");
    std::string path = dir.Write("f", "one\ntwo\n");
    VTextFile file;
    ASSERT_TRUE(file.Open(path.c_str(), kAccessRead | kAccessWrite, kOpenExisting));
    ASSERT_TRUE(file.Seek(0, SEEK_END));
    ASSERT_TRUE(file.WriteLine("three"));
    // Offset 4 is the start of "two", after the four bytes of "one\n". Reading on from there must
    // also deliver "three", just written through the same object.
    ASSERT_TRUE(file.Seek(4, SEEK_SET));
    VString line;
    ASSERT_TRUE(file.ReadLine(line));
    EXPECT_EQ(VString("two"), line);
    ASSERT_TRUE(file.ReadLine(line));
    EXPECT_EQ(VString("three"), line);
    // Read through a second handle while the file is still open, so the written line must already
    // have left the object.
    EXPECT_EQ("one\ntwo\nthree\n", ReadFileContents(path));
}

TEST(TextFile, FillWaitsForAnotherWritersRecordLock)
{
    TempDir dir("text");
    std::string path = dir.Write("shared.ini", "early\n");
    // The holder appends a line under its lock; a reader that respects the
    // lock sees it, one that does not reads the file before it is there.
    twtest::LockHolder holder(path, "fcntl-ex", 0.5, "late\n");
    ASSERT_TRUE(holder.Ready()) << holder.Log();
    VTextFile file;
    // Set before opening, because the very first filling of the buffer has to wait for the lock.
    file.SetLocking(true);
    ASSERT_TRUE(file.Open(path.c_str(), kAccessRead, kOpenExisting));
    VString line;
    ASSERT_TRUE(file.ReadLine(line));
    EXPECT_EQ(VString("early"), line);
    ASSERT_TRUE(file.ReadLine(line));
    EXPECT_EQ(VString("late"), line);
}

}  // namespace
