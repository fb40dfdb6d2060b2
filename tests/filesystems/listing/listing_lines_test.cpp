// Every listing parser over its fixture of listing lines
// (testdata/listings/<format>.txt): each line with the entry it must give,
// or none. Lines go through one flags word and one entry as a caller keeps
// them, so entries wrapped over two lines are read as a listing reads them.
// Times are read in America/New_York against a fixed "now".
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "filesystems/listing/base_parser.h"
#include "filesystems/listing/file_system_parser.h"
#include "foundation/text/utf8_strings.h"
#include "foundation/time/time_functions.h"
#include "foundation/time/time_zone.h"
#include "tests/support/case_names.h"

namespace {

using Attr = FileSystemObjectAttributes;

constexpr int64_t kNow = 1797638400;   // 2026-12-19 00:00:00 UTC

std::string Utf8(const wchar_t* text) { return UnicodeToUtf8(text, wcslen(text)).GetString(); }

std::string TimeText(uint64_t ticks)
{
    if (!ticks)
        return "";
    time_t t = time_t(FileTicksToUnix(ticks));
    struct tm utc;
    gmtime_r(&t, &utc);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
    return text;
}

std::string KindText(uint32_t attributes)
{
    switch (attributes) {
    case Attr::kDirectory: return "dir";
    case Attr::kOrdinaryFile: return "file";
    case Attr::kSymbolicLink: return "link";
    case Attr::kSpecialFile: return "special";
    default: return "bits " + std::to_string(attributes);
    }
}

// The entry as the fixture writes it, every field present so that a
// half-filled entry shows.
std::string Describe(const Attr& e)
{
    std::ostringstream out;
    out << KindText(e.attributes) << " | size=" << e.size << " | time=" << TimeText(e.lastWriteTime)
        << " | owner=" << Utf8(e.GetOwner()) << " | group=" << Utf8(e.GetGroup()) << " | name=" << Utf8(e.GetName())
        << " | path=" << Utf8(e.GetPath()) << " | version=" << e.version << " | mode=0" << std::oct << e.permissions;
    return out.str();
}

// The fixture's expectation in the same order, with the defaults filled.
std::string Normalise(const std::string& expected)
{
    std::vector<std::string> keys = {"size", "time", "owner", "group", "name", "path", "version", "mode"};
    std::vector<std::string> values = {"0", "", "", "", "", "", "-1", "00"};
    std::string kind = expected.substr(0, expected.find(" | "));
    size_t at = kind.size();
    while (at < expected.size()) {
        at += 3;
        size_t end = expected.find(" | ", at);
        if (end == std::string::npos)
            end = expected.size();
        std::string field = expected.substr(at, end - at);
        size_t eq = field.find('=');
        for (size_t k = 0; k < keys.size(); k++)
            if (field.substr(0, eq) == keys[k])
                values[k] = field.substr(eq + 1);
        at = end;
    }
    std::string out = kind;
    for (size_t k = 0; k < keys.size(); k++)
        out += " | " + keys[k] + "=" + values[k];
    return out;
}

struct Format {
    const char* name;   // the fixture's file name without ".txt"
    int kind;
    int flag;
    wchar_t separator;
    const char* sample;   // one line that is an entry
    const char* dateOnly;   // the date column alone
};

void PrintTo(const Format& f, std::ostream* os) { *os << f.name; }

const Format kFormats[] = {
    {"msdos", kParserMsdos, 0, L'\\', "01-02-24  10:15AM              1234 file", "01-02-24"},
    {"msdos_ufs", kParserMsdosOrUfs, 1, L'/', "-rw-r--r-- 1 a b 6 Dec 18 22:45 file", "Dec 18 22:45"},
    {"vms", kParserVms, 0, L'.', "FILE.TXT;3  12/14  2-JAN-2024 10:15:00", "2-JAN-2024"},
    {"mvs", kParserMvs, 0, L'.', "VOL001 3390   2024/01/02  1   15  FB      80 27920  PS  FILE", "2024/01/02"},
    {"os400", kParserOs400, 4, L'/', "QSYS  5120 01/02/24 10:15:00 *STMF  file", "01/02/24"},
    {"netware", kParserNetWare, 0, L'/', "- [R----F--] owner  1234 Jan 02  2023 file", "Jan 02  2023"},
    {"vm", kParserVm, 0, L'.', "FILE  EXEC  V  72  12  1 2024-01-02 10:15:00 A1", "2024-01-02"},
    {"vos", kParserVos, 0, L'>', "w        1  seq     24-01-02 10:15:00  file", "24-01-02"},
    {"macos", kParserMacOS, 0, L'/', "drwxrwxrwx               folder        2 Jan 02 10:15 file", "Jan 02"},
    {"psos", kParserPsos, 0, L'/', "-rw-rw-rw-   1 0        0            1234 Jan 02 10:15 file", "Jan 02"},
    {"sos", kParserSos, 0, L'/', "-rw-r--r--   1 sos      users         512 Jan 02  2024 file", "Jan 02  2024"},
};

VUnknownPointer<IFileSystemParser> Make(const Format& f)
{
    VUnknownPointer<IFileSystemParser> parser(CreateFileSystemParser(f.kind, f.flag, f.separator, nullptr));
    static_cast<FileSystemParserBase*>(parser.Get())->SetNow(kNow);
    return parser;
}

class ListingLines : public ::testing::TestWithParam<Format> {};

TEST_P(ListingLines, GiveTheEntriesOfTheFixture)
{
    const Format& f = GetParam();
    VUnknownPointer<VTimeZoneI> zone(new VTimeZoneI());
    ASSERT_TRUE(LoadZoneByName("America/New_York", *zone)) << "no zone data for America/New_York";
    VUnknownPointer<IFileSystemParser> parser(CreateFileSystemParser(f.kind, f.flag, f.separator, zone));
    ASSERT_TRUE(parser);
    static_cast<FileSystemParserBase*>(parser.Get())->SetNow(kNow);

    const char* source = getenv("TW_SOURCE_DIR");
    std::string path = std::string(source ? source : ".") + "/tests/filesystems/listing/testdata/listings/" +
                       f.name + ".txt";
    std::ifstream in(path);
    ASSERT_TRUE(in) << "missing fixture " << path;
    std::string text;
    int number = 0, entries = 0;
    Attr entry;
    uint32_t flags = 0;
    while (std::getline(in, text)) {
        number++;
        size_t arrow = text.find(" => ");
        if (text.empty() || text[0] == '#' || arrow == std::string::npos)
            continue;
        std::string line = text.substr(0, arrow), expected = text.substr(arrow + 4);
        SCOPED_TRACE(f.name + std::string(".txt:") + std::to_string(number) + ": " + line);
        bool parsed = parser->ParseLine(line.c_str(), true, &entry, &flags);
        if (expected == "none" || expected == "skip" || expected == "continues") {
            EXPECT_FALSE(parsed) << Describe(entry);
            EXPECT_EQ((flags & IFileSystemParser::kLineSkip) != 0, expected != "none");
            EXPECT_EQ((flags & IFileSystemParser::kLineContinues) != 0, expected == "continues");
            if (expected == "none") {
                EXPECT_EQ(Describe(entry), Describe(Attr())) << "a refused line left fields behind";
            }
            continue;
        }
        entries++;
        ASSERT_TRUE(parsed) << "expected " << expected;
        EXPECT_EQ(flags & (IFileSystemParser::kLineSkip | IFileSystemParser::kLineContinues), 0u);
        EXPECT_EQ(Describe(entry), Normalise(expected));
    }
    EXPECT_GT(entries, 0) << "fixture without entries";
}

// Lines of no format and broken forms of a good one: no entry, and the
// address sanitizer sees no read past the text.
TEST_P(ListingLines, RefuseBadInput)
{
    const Format& f = GetParam();
    VUnknownPointer<IFileSystemParser> parser = Make(f);
    Attr entry;
    uint32_t flags = 0;
    ASSERT_TRUE(parser->ParseLine(f.sample, true, &entry, &flags)) << f.sample;

    const std::string sample = f.sample;
    const std::string lines[] = {
        "",
        "x",
        " ",
        std::string(4096, 'x'),
        std::string(4096, ' '),
        std::string(2048, '1') + std::string(2048, ' '),
        f.dateOnly,
        sample + "\xff",                         // invalid UTF-8
        sample + "\xc3",                         // a sequence cut short
        sample.substr(0, sample.size() - 4) + "\xed\xa0\x80x",   // an encoded surrogate
        sample.substr(0, sample.size() - 5),    // the name cut off
    };
    for (const std::string& line : lines) {
        flags = 0;
        EXPECT_FALSE(parser->ParseLine(line.c_str(), true, &entry, &flags)) << line.substr(0, 80);
        EXPECT_EQ(Describe(entry), Describe(Attr())) << line.substr(0, 80);
    }
    // Every prefix of the good line is read without running past its end.
    for (size_t n = 0; n < sample.size(); n++) {
        std::string prefix = sample.substr(0, n);
        flags = 0;
        parser->ParseLine(prefix.c_str(), true, &entry, &flags);
    }
}

TEST_P(ListingLines, RecogniseEmptyListingPhrasesInAnyCase)
{
    VUnknownPointer<IFileSystemParser> parser = Make(GetParam());
    const char* const phrases[] = {"ls: /x: No such file or directory", "FILENAME NOT FOUND",
                                   "Datei oder Verzeichnis nicht gefunden", "TOTAL: 0", "550 File Not Found"};
    for (const char* phrase : phrases) {
        int kind = 0;
        EXPECT_TRUE(parser->IsEmptyListingMessage(phrase, true, &kind)) << phrase;
        EXPECT_EQ(kind, IFileSystemParser::kEmptyMissing);
    }
    int kind = 0;
    EXPECT_FALSE(parser->IsEmptyListingMessage(GetParam().sample, true, &kind));
}

INSTANTIATE_TEST_SUITE_P(Formats, ListingLines, ::testing::ValuesIn(kFormats), twtest::NameOfCase());

TEST(ListingParsers, KnowTheirOwnEmptyListingPhrases)
{
    struct {
        int kind;
        wchar_t separator;
        const char* phrase;
    } cases[] = {
        {kParserVms, L'.', "%DIRECT-W-NOFILES, no files found"},
        {kParserVms, L'.', "%RMS-E-FNF, FILE NOT FOUND"},
        {kParserMvs, L'.', "550 No data sets found."},
        {kParserMvs, L'.', "550 NO MEMBERS FOUND"},
    };
    for (auto& c : cases) {
        VUnknownPointer<IFileSystemParser> parser(CreateFileSystemParser(c.kind, 0, c.separator, nullptr));
        int kind = 0;
        EXPECT_TRUE(parser->IsEmptyListingMessage(c.phrase, true, &kind)) << c.phrase;
        EXPECT_EQ(kind, IFileSystemParser::kEmptyMissing);
    }
    VUnknownPointer<IFileSystemParser> msdos(CreateFileSystemParser(kParserMsdos, 0, L'\\', nullptr));
    int kind = 0;
    EXPECT_FALSE(msdos->IsEmptyListingMessage("no data sets found", true, &kind));
}

// A VMS entry whose name fills its line: the caller hands back the entry
// and the flags word with the next line, which completes it.
TEST(ListingParsers, VmsJoinsAWrappedEntryThroughTheFlagsWord)
{
    VUnknownPointer<IFileSystemParser> parser(CreateFileSystemParser(kParserVms, 0, L'.', nullptr));
    Attr entry;
    uint32_t flags = 0;
    EXPECT_FALSE(parser->ParseLine("LONG_NAME_OF_A_FILE.DAT;4", true, &entry, &flags));
    EXPECT_EQ(flags, IFileSystemParser::kLineSkip | IFileSystemParser::kLineContinues);
    ASSERT_TRUE(parser->ParseLine("      7/9   2-JAN-2024 10:15:00  [OWNER]", true, &entry, &flags));
    EXPECT_EQ(flags, 0u);
    EXPECT_STREQ(entry.GetName(), L"LONG_NAME_OF_A_FILE.DAT");
    EXPECT_EQ(entry.version, 4);
    EXPECT_EQ(entry.size, 7u * 512);
    EXPECT_STREQ(entry.GetOwner(), L"OWNER");

    // Without the flag, the columns alone are no entry.
    entry.Reset();
    EXPECT_FALSE(parser->ParseLine("      7/9   2-JAN-2024 10:15:00", true, &entry, &flags));
    // A caller that keeps no flags word gets no half entry either.
    EXPECT_FALSE(parser->ParseLine(L"LONG_NAME_OF_A_FILE.DAT;4", &entry, nullptr));
    EXPECT_STREQ(entry.GetName(), L"");
}

// Bits the parsers do not use stay as the caller set them.
TEST(ListingParsers, LeaveTheFlagsTheyDoNotUse)
{
    for (const Format& f : kFormats) {
        VUnknownPointer<IFileSystemParser> parser = Make(f);
        Attr entry;
        uint32_t flags = 0x100;
        EXPECT_TRUE(parser->ParseLine(f.sample, true, &entry, &flags)) << f.name;
        EXPECT_EQ(flags, 0x100u) << f.name;
    }
}

}  // namespace
