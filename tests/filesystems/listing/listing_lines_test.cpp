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
    int64_t seconds;
    uint32_t ns;
    Attr::FileTimeToUnix(ticks, &seconds, &ns);
    time_t t = time_t(seconds);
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
};

void PrintTo(const Format& f, std::ostream* os) { *os << f.name; }

const Format kFormats[] = {
    {"msdos", kParserMsdos, 0, L'\\'},      {"msdos_ufs", kParserMsdosOrUfs, 1, L'/'},
    {"vms", kParserVms, 0, L'.'},           {"mvs", kParserMvs, 0, L'.'},
    {"os400", kParserOs400, 4, L'/'},       {"netware", kParserNetWare, 0, L'/'},
    {"vm", kParserVm, 0, L'.'},             {"vos", kParserVos, 0, L'>'},
    {"macos", kParserMacOS, 0, L'/'},       {"psos", kParserPsos, 0, L'/'},
    {"sos", kParserSos, 0, L'/'},
};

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
                EXPECT_STREQ(entry.GetName(), L"") << "a refused line left a name";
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

INSTANTIATE_TEST_SUITE_P(Formats, ListingLines, ::testing::ValuesIn(kFormats), twtest::NameOfCase());

}  // namespace
