#include "config/ini_value_line.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/files/text_file.h"
#include "support/temp_dir.h"

using twtest::ReadFileContents;
using twtest::TempDir;

namespace {

// Everything one value line (or several) parses into.
struct Parsed {
    bool ok = false;
    std::string name;
    int kind = -1;
    uint32_t number = 0;
    std::string text;               // string, or binary bytes
    std::vector<std::string> list;
};

Parsed Describe(bool ok, const VString& name, VIniFileData* value)
{
    Parsed p;
    p.ok = ok;
    if (!ok)
        return p;
    std::unique_ptr<VIniFileData> owned(value);
    p.name = name.GetString();
    p.kind = value->GetType();
    VString s;
    VStringArray a;
    uint32_t size = 0;
    if (value->GetDword(p.number)) {
    } else if (value->GetString(s)) {
        p.text = std::string(s.GetString(), s.GetLength());
    } else if (value->GetBinary(nullptr, size)) {
        std::string bytes(size, '\0');
        value->GetBinary(&bytes[0], size);
        p.text = bytes;
    } else if (value->GetMultiString(a)) {
        for (const VString& item : a)
            p.list.push_back(item.GetString());
    }
    return p;
}

// Parses every value of the contents until the reader stops.
std::vector<Parsed> ParseAll(const std::string& contents, bool* cleanEnd = nullptr)
{
    TempDir dir("ini-line");
    std::string path = dir.Write("v.ini", contents);
    VTextFile file;
    EXPECT_TRUE(file.Open(path.c_str(), kAccessRead, kOpenExisting));
    VIniValueReader reader(file);
    std::vector<Parsed> values;
    VString name;
    VIniFileData* value = nullptr;
    while (reader.Next(name, value))
        values.push_back(Describe(true, name, value));
    if (cleanEnd)
        *cleanEnd = reader.AtEnd();
    return values;
}

std::string Written(const VIniFileData& value, const char* name)
{
    TempDir dir("ini-write");
    std::string path = dir.File("w.ini");
    VTextFile file;
    file.SetEncoding(kTextEncodingLocale);
    EXPECT_TRUE(file.Open(path.c_str(), kAccessRead | kAccessWrite, kCreateAlways));
    EXPECT_TRUE(value.WriteLines(file, VString(name)));
    file.Close();
    return ReadFileContents(path);
}

std::string Bytes(int n)
{
    std::string s;
    for (int i = 0; i < n; i++)
        s += (char)(i * 7 + 1);
    return s;
}

TEST(IniValueLine, EachKindWritesItsTemplate)
{
    VStringArray list;
    list.Add("a");
    list.Add(" b c ");
    const unsigned char key[] = {0x01, 0xAB, 0xFF};
    struct Case {
        const char* what;
        std::unique_ptr<VIniFileData> value;
        const char* expected;
    };
    Case cases[] = {
        {"dword", std::make_unique<VIniFileDataDword>(22u), "D:\"Port\"=00000016\n"},
        {"dword max", std::make_unique<VIniFileDataDword>(0xDEADBEEFu), "D:\"Port\"=deadbeef\n"},
        {"string", std::make_unique<VIniFileDataString>(VString("server one")),
         "S:\"Port\"=server one\n"},
        {"empty string", std::make_unique<VIniFileDataString>(VString("")), "S:\"Port\"=\n"},
        {"binary", std::make_unique<VIniFileDataBinary>(key, 3u), "B:\"Port\"=00000003\n 01 ab ff\n"},
        {"empty binary", std::make_unique<VIniFileDataBinary>(nullptr, 0u), "B:\"Port\"=00000000\n"},
        {"list", std::make_unique<VIniFileDataStringSz>(list), "Z:\"Port\"=00000002\n a\n  b c \n"},
        {"empty list", std::make_unique<VIniFileDataStringSz>(), "Z:\"Port\"=00000000\n"},
    };
    for (Case& c : cases)
        EXPECT_EQ(c.expected, Written(*c.value, "Port")) << c.what;
}

TEST(IniValueLine, BinaryHasThirtyTwoBytesToALine)
{
    for (int n : {31, 32, 33, 64, 65}) {
        std::string data = Bytes(n);
        VIniFileDataBinary value(data.data(), (uint32_t)n);
        std::string text = Written(value, "K");
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t at; (at = text.find('\n', start)) != std::string::npos; start = at + 1)
            lines.push_back(text.substr(start, at - start));
        ASSERT_EQ(1u + (n + 31) / 32, lines.size()) << n;
        for (size_t i = 1; i < lines.size(); i++) {
            size_t expected = i < lines.size() - 1 ? 32 : (size_t)(n - 32 * (int)(lines.size() - 2));
            EXPECT_EQ(expected * 3, lines[i].size()) << n << " line " << i;
        }
        std::vector<Parsed> back = ParseAll(text);
        ASSERT_EQ(1u, back.size()) << n;
        EXPECT_EQ(data, back[0].text) << n;
    }
}

TEST(IniValueLine, ReadsWhatTheGrammarAllows)
{
    struct Case {
        const char* what;
        const char* text;
        int kind;
        const char* name;
        uint32_t number;
        std::string value;
    };
    const Case cases[] = {
        {"dword", "D:\"Port\"=00000016\n", kProfileDword, "Port", 22, ""},
        {"dword upper case", "D:\"P\"=DEADBEEF\n", kProfileDword, "P", 0xDEADBEEF, ""},
        {"empty string", "S:\"Host\"=\n", kProfileString, "Host", 0, ""},
        {"blanks kept", "S:\"Host\"=  two  \n", kProfileString, "Host", 0, "  two  "},
        {"quote in value", "S:\"Host\"=a\"=b\n", kProfileString, "Host", 0, "a\"=b"},
        {"empty name", "D:\"\"=00000001\n", kProfileDword, "", 1, ""},
        {"crlf", "S:\"Host\"=x\r\n", kProfileString, "Host", 0, "x"},
        {"cr only", "S:\"Host\"=x\rS:\"Other\"=y\r", kProfileString, "Host", 0, "x"},
        {"binary pairs without blanks", "B:\"K\"=00000003\n01ABff\n", kProfileBinary, "K", 0,
         "\x01\xab\xff"},
        {"binary over lines, tabs", "B:\"K\"=00000003\n\t01 \n AB\tFF \n", kProfileBinary, "K", 0,
         "\x01\xab\xff"},
        {"binary upper-case count", "B:\"K\"=0000000A\n 00 01 02 03 04 05 06 07 08 09\n",
         kProfileBinary, "K", 0, std::string("\0\1\2\3\4\5\6\7\10\11", 10)},
        {"empty binary", "B:\"K\"=00000000\n", kProfileBinary, "K", 0, ""},
    };
    for (const Case& c : cases) {
        std::vector<Parsed> values = ParseAll(c.text);
        ASSERT_FALSE(values.empty()) << c.what;
        EXPECT_EQ(c.kind, values[0].kind) << c.what;
        EXPECT_EQ(c.name, values[0].name) << c.what;
        if (c.kind == kProfileDword) {
            EXPECT_EQ(c.number, values[0].number) << c.what;
        } else {
            EXPECT_EQ(c.value, values[0].text) << c.what;
        }
    }
    std::vector<Parsed> cr = ParseAll("S:\"Host\"=x\rS:\"Other\"=y\r");
    ASSERT_EQ(2u, cr.size());
    EXPECT_EQ("y", cr[1].text);
}

TEST(IniValueLine, ListsKeepTheirBlanks)
{
    std::vector<Parsed> values = ParseAll("Z:\"L\"=00000003\n a\n  b \n \nD:\"N\"=00000001\n");
    ASSERT_EQ(2u, values.size());
    EXPECT_EQ(kProfileMultiString, values[0].kind);
    EXPECT_EQ((std::vector<std::string>{"a", " b ", ""}), values[0].list);
    EXPECT_EQ(1u, values[1].number);
    std::vector<Parsed> empty = ParseAll("Z:\"L\"=00000000\nS:\"s\"=t\n");
    ASSERT_EQ(2u, empty.size());
    EXPECT_TRUE(empty[0].list.empty());
}

// Each text holds one good value, then the bad value, then another good one
// that must not be reached.
TEST(IniValueLine, ABadLineEndsReading)
{
    const struct {
        const char* what;
        const char* bad;
    } cases[] = {
        {"blank line", "\n"},
        {"comment", "; comment\n"},
        {"leading blank", " D:\"N\"=00000001\n"},
        {"four characters", "D:\"\"\n"},
        {"lower-case letter", "d:\"N\"=00000001\n"},
        {"unknown letter", "X:\"N\"=00000001\n"},
        {"no closing quote", "S:\"Name=value\n"},
        {"no equals sign", "S:\"Name\" value\n"},
        {"dword of 7", "D:\"N\"=0000001\n"},
        {"dword of 9", "D:\"N\"=000000001\n"},
        {"dword trailing blank", "D:\"N\"=00000001 \n"},
        {"dword not hex", "D:\"N\"=0000000g\n"},
        {"binary count not hex", "B:\"K\"=0000000x\n 01\n"},
        {"binary odd digits", "B:\"K\"=00000002\n 01a\n"},
        {"binary split pair", "B:\"K\"=00000002\n 01 a b\n"},
        {"binary too many bytes", "B:\"K\"=00000001\n 01 02\n"},
        {"binary empty line", "B:\"K\"=00000001\n\n 01\n"},
        {"binary blank line", "B:\"K\"=00000001\n   \n 01\n"},
        {"binary not hex", "B:\"K\"=00000001\n zz\n"},
        {"list without blank", "Z:\"L\"=00000002\n a\nb\n"},
        {"list empty line", "Z:\"L\"=00000001\n\n"},
    };
    for (const auto& c : cases) {
        std::string text = std::string("S:\"first\"=1\n") + c.bad + "S:\"after\"=2\n S:\"x\"=1\n";
        bool clean = true;
        std::vector<Parsed> values = ParseAll(text, &clean);
        ASSERT_EQ(1u, values.size()) << c.what;
        EXPECT_EQ("first", values[0].name) << c.what;
        EXPECT_FALSE(clean) << c.what;
    }
}

TEST(IniValueLine, MissingContinuationAtTheEndDropsTheValue)
{
    for (const char* text : {"B:\"K\"=00000004\n 01 02\n", "Z:\"L\"=00000003\n a\n b\n"}) {
        bool clean = true;
        EXPECT_TRUE(ParseAll(text, &clean).empty()) << text;
        EXPECT_FALSE(clean) << text;
    }
    bool clean = false;
    EXPECT_EQ(1u, ParseAll("S:\"a\"=b", &clean).size());
    EXPECT_TRUE(clean);
}

// A count the rest of the file cannot hold is refused before the buffer is
// made; ASan would report an allocation of this size.
TEST(IniValueLine, CountsAreBoundedByTheFile)
{
    for (const char* text : {"B:\"K\"=ffffffff\n 01\n", "Z:\"L\"=7fffffff\n a\n",
                             "B:\"K\"=00000005\n 0102\n"}) {
        bool clean = true;
        EXPECT_TRUE(ParseAll(text, &clean).empty()) << text;
        EXPECT_FALSE(clean) << text;
    }
    // Exactly enough bytes: pairs without blanks, no final line end.
    std::vector<Parsed> tight = ParseAll("B:\"K\"=00000004\n01020304");
    ASSERT_EQ(1u, tight.size());
    EXPECT_EQ("\x01\x02\x03\x04", tight[0].text);
    std::vector<Parsed> list = ParseAll("Z:\"L\"=00000002\n \n ");
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ((std::vector<std::string>{"", ""}), list[0].list);
}

TEST(IniValueLine, GettersAnswerOnlyForTheirKind)
{
    VIniFileDataDword dword(5);
    VIniFileDataString text(VString("t"));
    const unsigned char bytes[] = {1, 2, 3};
    VIniFileDataBinary binary(bytes, 3);
    VIniFileDataStringSz list;
    const VIniFileData* all[] = {&dword, &text, &binary, &list};
    for (const VIniFileData* value : all) {
        uint32_t number = 77;
        VString s("keep");
        VStringArray a;
        a.Add("keep");
        uint32_t size = 99;
        EXPECT_EQ(value == &dword, value->GetDword(number));
        EXPECT_EQ(value == &text, value->GetString(s));
        EXPECT_EQ(value == &binary, value->GetBinary(nullptr, size));
        EXPECT_EQ(value == &list, value->GetMultiString(a));
        if (value != &dword) {
            EXPECT_EQ(77u, number);
        }
        if (value != &text) {
            EXPECT_STREQ("keep", s.GetString());
        }
        if (value != &binary) {
            EXPECT_EQ(99u, size);
        }
        if (value != &list) {
            EXPECT_EQ(1u, a.GetCount());
        }
    }
    unsigned char small[2] = {9, 9};
    uint32_t size = 2;
    EXPECT_FALSE(binary.GetBinary(small, size));
    EXPECT_EQ(2u, size);
    EXPECT_EQ(9, small[0]);
    unsigned char room[8] = {};
    size = 8;
    EXPECT_TRUE(binary.GetBinary(room, size));
    EXPECT_EQ(3u, size);
    EXPECT_EQ(3, room[2]);
}

TEST(IniValueLine, NamesAndTextsAValueLineCannotHold)
{
    EXPECT_TRUE(CheckIniName("Normal Font v2"));
    EXPECT_TRUE(CheckIniName(""));
    for (const char* name : {"a\"b", "a\nb", "a\rb"})
        EXPECT_FALSE(CheckIniName(name)) << name;
    EXPECT_TRUE(CheckIniText(VString("quotes \" and = are fine")));
    EXPECT_FALSE(CheckIniText(VString("two\nlines")));
    EXPECT_FALSE(CheckIniText(VString("cr\r")));
    VStringArray list;
    list.Add("ok");
    EXPECT_TRUE(CheckIniList(list));
    list.Add("not\nok");
    EXPECT_FALSE(CheckIniList(list));
}

}  // namespace
