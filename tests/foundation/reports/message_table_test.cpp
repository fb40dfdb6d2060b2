/*
 * Checks message tables from their raw bytes up to the finished text, and the script that
 * generates them. Parse walks a table and collects its codes and texts, and the layout tests
 * compare those with rules and samples written out here. The language and loading tests then go
 * through the module functions, partly on small tables from BuildTable. The language choice is
 * state held in the module, so a test that switches a shared module to French holds a
 * LanguageGuard. The last test runs the generator script as a separate process and reads its
 * complaints and output.
 */
#include "foundation/reports/message_table.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"

namespace {

// Assembles the value byte by byte, lowest byte first, so the result depends neither on the host's
// byte order nor on the alignment of p. Each byte is widened before its shift, since shifting a
// promoted int by 24 could run into the sign bit.
uint32_t U32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The same low-byte-first read for two bytes. The sum of bits is at most 0xFFFF, so the cast back
// loses nothing.
uint16_t U16(const unsigned char* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

// Eight digits with leading zeros, so failure messages show codes as they are written in the
// tests. The result takes 10 characters and a NUL, which fits the buffer.
std::string Hex(uint32_t code)
{
    char buffer[16];
    snprintf(buffer, sizeof buffer, "0x%08X", code);
    return buffer;
}

// A table walked entry by entry, every layout rule checked on the way.
struct ParsedTable {
    // Kept beside the map because the map sorts its keys: the facility check and the French
    // comparison need the order in the table.
    std::vector<uint32_t> codes;                  // stored order
    std::map<uint32_t, std::u16string> texts;
    // First and last code of each block, both inclusive.
    std::vector<std::pair<uint32_t, uint32_t>> blocks;
};

::testing::AssertionResult Parse(const unsigned char* table, ParsedTable* out)
{
    // Layout as read here: a block count, then 12 bytes per block (first code, last code, offset
    // of the first entry), then the entries. Offsets count from the start of the table.
    uint32_t count = U32(table);
    // Entries must follow the block list directly and leave no gaps. With two blocks the first
    // entry has to start at 4 + 12 * 2 = 28, and each entry read moves the expected offset on by
    // its length.
    uint32_t expectedOffset = 4 + 12 * count;
    for (uint32_t b = 0; b < count; ++b) {
        const unsigned char* block = table + 4 + 12 * b;
        uint32_t low = U32(block), high = U32(block + 4), offset = U32(block + 8);
        // A reversed range would make the entry loop run zero times and pass unnoticed.
        if (high < low)
            return ::testing::AssertionFailure() << "block " << b << " runs backwards";
        if (offset != expectedOffset)
            return ::testing::AssertionFailure()
                   << "block " << b << " starts at " << offset << ", not " << expectedOffset;
        // The top two bits hold the severity and bits 16 to 27 the facility: 0xE1040004 has
        // severity 3, facility 0x104 and number 4. A block may run only over numbers that share
        // both.
        if ((low >> 30) != (high >> 30) || ((low >> 16) & 0xFFF) != ((high >> 16) & 0xFFF))
            return ::testing::AssertionFailure() << "block " << Hex(low) << "-" << Hex(high)
                                                 << " spans a severity or facility change";
        out->blocks.push_back({low, high});
        const unsigned char* entry = table + offset;
        // Entries carry no code of their own. An entry's code follows from its position in the
        // block, so one wrong length shifts every entry after it.
        for (uint32_t code = low; code <= high; ++code) {
            // Both fields stand in the first four bytes, and the length counts those four bytes as
            // well.
            uint16_t length = U16(entry), type = U16(entry + 2);
            // Eight is the least an entry can take: four bytes of header, a two-byte NUL and two
            // bytes of padding.
            if (length % 4 != 0 || length < 8)
                return ::testing::AssertionFailure() << Hex(code) << ": entry length " << length;
            if (type != 1)
                return ::testing::AssertionFailure() << Hex(code) << ": entry type " << type;
            std::u16string text;
            uint32_t i = 4;
            // The test on i + 1 keeps both bytes of a unit inside the entry, so a text without its
            // NUL ends the loop instead of reading into the next entry.
            for (; i + 1 < length; i += 2) {
                char16_t unit = U16(entry + i);
                if (unit == 0)
                    break;
                text += unit;
            }
            // Reached without a break, the loop leaves i at the end of the entry; after a break, i
            // is the position of the NUL.
            if (i + 1 >= length)
                return ::testing::AssertionFailure() << Hex(code) << ": no terminating NUL";
            // Starts at the terminating NUL itself and goes byte by byte to the end of the entry.
            for (uint32_t p = i; p < length; ++p)
                if (entry[p] != 0)
                    return ::testing::AssertionFailure() << Hex(code) << ": padding not NUL";
            // Padding may only fill up to the next multiple of four. "A\n" takes 4 + 4 + 2 = 10
            // bytes and is stored as 12: i is 8, and 12 - 10 = 2 passes, while a length of 16
            // would leave 6 and fail.
            if (length - (i + 2) >= 4)
                return ::testing::AssertionFailure() << Hex(code) << ": more padding than needed";
            // Bit 29 set and bit 28 clear mark a table code. Small errno values such as 2 lack bit
            // 29, so they cannot collide with an entry.
            if (!(code & 0x20000000u) || (code & 0x10000000u))
                return ::testing::AssertionFailure() << Hex(code) << ": not a table code";
            // Must come before the store below, which would overwrite the first text without a
            // trace.
            if (out->texts.count(code))
                return ::testing::AssertionFailure() << Hex(code) << ": stored twice";
            out->codes.push_back(code);
            out->texts[code] = text;
            entry += length;
            expectedOffset += length;
        }
    }
    // Blocks end only where a run of codes ends.
    for (size_t b = 1; b < out->blocks.size(); ++b)
        if (out->blocks[b].first == out->blocks[b - 1].second + 1)
            return ::testing::AssertionFailure() << "blocks " << Hex(out->blocks[b - 1].second)
                                                 << " and " << Hex(out->blocks[b].first)
                                                 << " could be one";
    // Facility by facility.
    std::set<uint32_t> finished;
    // Stands for "no facility yet". A real facility is masked to 12 bits and can never equal it.
    uint32_t current = 0xFFFFFFFF;
    // A facility is finished once another one follows it. In the order 0x104, 0x10C, 0x104 the
    // third change finds 0x104 already finished and fails, although each block by itself is well
    // formed.
    for (uint32_t code : out->codes) {
        uint32_t facility = (code >> 16) & 0xFFF;
        if (facility != current) {
            if (finished.count(facility))
                return ::testing::AssertionFailure() << "facility " << facility << " split";
            if (current != 0xFFFFFFFF)
                finished.insert(current);
            current = facility;
        }
    }
    return ::testing::AssertionSuccess();
}

// Overload for literals, chosen by the pointer type: plain char widens a whole string, unsigned
// char reads one number. Each byte becomes one unit, which is right for ASCII texts; UTF-8
// sequences are not decoded.
std::u16string U16(const char* text)
{
    std::u16string out;
    for (const char* p = text; *p; ++p)
        out += char16_t((unsigned char)*p);
    return out;
}

// Builds the expected French text by putting "FR:" before each line that is not empty: "a\n\nb\n"
// becomes "FR:a\n\nFR:b\n". A last line without a line feed is marked too, and no line feed is
// added to it.
std::u16string FrenchOf(const std::u16string& english)
{
    std::u16string out;
    size_t start = 0;
    while (start < english.size()) {
        size_t end = english.find(u'\n', start);
        if (end == std::u16string::npos)
            end = english.size();
        if (end > start)
            out += u"FR:";
        out += english.substr(start, end - start);
        if (end < english.size())
            out += u'\n';
        // Steps over the line feed. After a last line without one, start passes the size and the
        // loop ends.
        start = end + 1;
    }
    return out;
}

// The null entry asks for the module that ProgramName labels "(every facility)", so loops over
// this list must not print a name directly.
const char* const kPrograms[] = {"portage", "halyard", "prtgcl", nullptr};

// Gives the null entry a printable name, since a std::string must not be made from a null pointer.
std::string ProgramName(const char* p)
{
    return p ? p : "(every facility)";
}

TEST(MessageTableLayout, EveryTableOfEveryProgramKeepsTheResourceLayout)
{
    for (const char* program : kPrograms) {
        // Checked with ASSERT before use, because the lines below dereference the module.
        MessageModule* module = GetProgramMessageModule(program);
        ASSERT_NE(module, nullptr) << ProgramName(program);
        // Fixes the order that other tests index by: English first, French second, then an element
        // with a null table as the end mark.
        ASSERT_EQ(module->languages[0].language, kLanguageEnglish);
        ASSERT_EQ(module->languages[1].language, kLanguageFrenchCanada);
        ASSERT_EQ(module->languages[2].table, nullptr);
        for (int l = 0; l < 2; ++l) {
            ParsedTable parsed;
            // EXPECT rather than ASSERT, so that one broken table does not hide the results of the
            // others.
            EXPECT_TRUE(Parse(module->languages[l].table, &parsed))
                << ProgramName(program) << " language " << l;
        }
    }
    EXPECT_EQ(GetProgramMessageModule("unknown"), nullptr);
}

// Severity of each number of the two foundation facilities, written out
// independently of the generator's facility list.
int ExpectedSeverity(uint32_t facility, uint32_t n)
{
    // True when the number lies in one of the given runs, both ends included. A single number is
    // written as a run with equal ends.
    auto in = [n](std::initializer_list<std::pair<uint32_t, uint32_t>> runs) {
        for (auto r : runs)
            if (n >= r.first && n <= r.second)
                return true;
        return false;
    };
    if (facility == 0x104) {
        if (in({{0x50, 0x50}, {0x52, 0x52}, {0x59, 0x5C}, {0x71, 0x71}, {0x8D, 0x8F},
                {0x95, 0x96}, {0x98, 0x98}}))
            return 1;
        if (in({{0x57, 0x57}, {0x5F, 0x61}, {0x64, 0x64}, {0x90, 0x94}}))
            return 2;
        // Numbers in no run count as severity 3, and so do numbers above the last one the
        // completeness test requires. A later text of another severity needs an entry in the lists
        // above.
        return 3;
    }
    return n == 0x16 ? 1 : 3;  // 0x10C
}

TEST(MessageTableLayout, FoundationFacilitiesAreCompleteWithTheirSeverities)
{
    ParsedTable parsed;
    ASSERT_TRUE(Parse(GetProgramMessageModule("prtgcl")->languages[0].table, &parsed));
    // The last number that must exist in each facility. Completeness is checked from 1 up to it,
    // while numbers above it may exist without being required.
    struct Facility {
        uint32_t number, last;
    } facilities[] = {{0x104, 0x9D}, {0x10C, 0x21}};
    for (const Facility& f : facilities) {
        std::set<uint32_t> seen;
        for (uint32_t code : parsed.codes) {
            if (((code >> 16) & 0xFFF) != f.number)
                continue;
            uint32_t n = code & 0xFFFF;
            seen.insert(n);
            // The severity is read from the code's top two bits: 0x61040052 gives 1, 0xA1040090
            // gives 2 and 0xE1040004 gives 3.
            EXPECT_EQ(int(code >> 30), ExpectedSeverity(f.number, n)) << Hex(code);
        }
        for (uint32_t n = 1; n <= f.last; ++n)
            EXPECT_TRUE(seen.count(n)) << "facility " << f.number << " lacks " << n;
        // Numbers past the listed ones are the project's own later texts.
        EXPECT_FALSE(seen.count(0)) << "facility " << f.number << " has number 0";
    }
}

TEST(MessageTableLayout, FrenchTablesMarkEveryLineOfTheEnglishText)
{
    for (const char* program : kPrograms) {
        MessageModule* module = GetProgramMessageModule(program);
        ParsedTable english, french;
        ASSERT_TRUE(Parse(module->languages[0].table, &english));
        ASSERT_TRUE(Parse(module->languages[1].table, &french));
        // Facilities a program's French table leaves out, as the sources say.
        std::vector<uint32_t> translated;
        // Builds the list of codes the French table should hold, in the order of the English one.
        // The comparison of the two vectors therefore catches a different order as well as a lost
        // or extra code.
        for (uint32_t code : english.codes) {
            bool leftOut = ProgramName(program) == "halyard" && ((code >> 16) & 0xFFF) == 0x139;
            if (!leftOut)
                translated.push_back(code);
        }
        EXPECT_EQ(translated, french.codes) << ProgramName(program);
        for (uint32_t code : french.codes) {
            // The operator inserts an empty text for a code that English lacks, so such a code
            // shows up as a mismatch and not as a crash.
            const std::u16string& en = english.texts[code];
            // These two texts are symbolic names and stay the same in both languages.
            bool symbolic = en == u"TWX_E_UNCAUGHT_CPP_EXCEPTION\n" ||
                            en == u"TWX_I_VLOGEVENT_DEFAULT\n";
            EXPECT_EQ(french.texts[code], symbolic ? en : FrenchOf(en)) << Hex(code);
        }
    }
}

// Texts whose spelling, blanks, quotes or escapes are easily lost.
TEST(MessageTableLayout, SampleTextsAreStoredByteForByte)
{
    // The literals are compared whole, including blanks before a line feed, doubled percent signs
    // and the line feed at the end. The insert marks are still unreplaced here, because the tables
    // are read directly.
    struct Sample {
        uint32_t code;
        const char* english;
        const char* french;
    } samples[] = {
        {0xE1040004, "Connection timed out\n", "FR:Connection timed out\n"},
        {0xE1040018, "Unexpected socket error: %1\nFilename: %2 \nLine number: %3\n",
         "FR:Unexpected socket error: %1\nFR:Filename: %2 \nFR:Line number: %3\n"},
        {0xE1040035,
         "A request to send or receive data was disallowed because the socket had\nalready been "
         "shut down in that direction with a previous shutdown call. \n",
         "FR:A request to send or receive data was disallowed because the socket had\nFR:already "
         "been shut down in that direction with a previous shutdown call. \n"},
        {0xE1040036,
         "The proxy command contains an unexpected character after %%.\nPlease check the proxy "
         "command in the Global Options dialog.\n",
         "FR:The proxy command contains an unexpected character after %%.\nFR:Please check the "
         "proxy command in the Global Options dialog.\n"},
        {0xE1040003, "Windows sockets initialization failed.\n\nError code: %1\nWinSock version "
                     "%2.%3 not supported.\n",
         "FR:Windows sockets initialization failed.\n\nFR:Error code: %1\nFR:WinSock version "
         "%2.%3 not supported.\n"},
        {0xE104003B, "TWX_E_UNCAUGHT_CPP_EXCEPTION\n", "TWX_E_UNCAUGHT_CPP_EXCEPTION\n"},
        {0x61040052, "TWX_I_VLOGEVENT_DEFAULT\n", "TWX_I_VLOGEVENT_DEFAULT\n"},
        {0xA1040090, "The file \"%1\" could not be opened for reading: %2\n",
         "FR:The file \"%1\" could not be opened for reading: %2\n"},
        {0xE1040069, "The URL protocol '%1' is not supported.\n\nSupported protocols are 'ftp', "
                     "'sftp', 'ssh2', 'telnet', and 'rlogin'.\n",
         "FR:The URL protocol '%1' is not supported.\n\nFR:Supported protocols are 'ftp', "
         "'sftp', 'ssh2', 'telnet', and 'rlogin'.\n"},
        {0xE10C000C, "The is no media in the drive.\n", "FR:The is no media in the drive.\n"},
        {0x610C0016,
         "The function completed successfully, but must be called again to complete the context\n",
         "FR:The function completed successfully, but must be called again to complete the "
         "context\n"},
        {0xE10C0021, "Insufficient information exists to identify the cause of failure.\n",
         "FR:Insufficient information exists to identify the cause of failure.\n"},
        {0xE11000FF, "%1\n\nError occurred in file %2 on line %3.\n",
         "FR:%1\n\nFR:Error occurred in file %2 on line %3.\n"},
    };
    for (const char* program : kPrograms) {
        MessageModule* module = GetProgramMessageModule(program);
        ParsedTable english, french;
        ASSERT_TRUE(Parse(module->languages[0].table, &english));
        ASSERT_TRUE(Parse(module->languages[1].table, &french));
        // The codes sampled here must be present in each listed program's tables. A missing one
        // reads as an empty text and fails the comparison.
        for (const Sample& s : samples) {
            EXPECT_EQ(english.texts[s.code], U16(s.english)) << Hex(s.code);
            EXPECT_EQ(french.texts[s.code], U16(s.french)) << Hex(s.code);
        }
    }
    // The crash texts keep their blank line of two spaces after the address.
    ParsedTable english;
    ASSERT_TRUE(Parse(GetProgramMessageModule(nullptr)->languages[0].table, &english));
    for (uint32_t code : {0x61040071u, 0xE1040072u, 0xE1040073u}) {
        const std::u16string& text = english.texts[code];
        EXPECT_NE(text.find(u"URL:\n\nhttps://www.tarnwick.example/"), std::u16string::npos)
            << Hex(code);
        EXPECT_NE(text.find(u"\n  \n"), std::u16string::npos) << Hex(code);
    }
}

// The language choice changes a module shared with the rest of the
// process: every test that chooses French goes back to English.
class LanguageGuard {
public:
    // The module is borrowed and has to outlive the guard.
    explicit LanguageGuard(MessageModule* module) : module_(module) {}
    // Runs also when an ASSERT leaves the test early, so a failed test cannot leave French chosen
    // for the tests after it. The null name clears the choice.
    ~LanguageGuard() { SetMessageLanguage(nullptr, module_); }

private:
    MessageModule* module_;
};

TEST(MessageLanguage, NameChoosesTheTable)
{
    MessageModule* module = GetProgramMessageModule("portage");
    LanguageGuard guard(module);
    const unsigned char* english = module->languages[0].table;
    const unsigned char* french = module->languages[1].table;
    // The first two letters decide, in either case: "FR" and "Fr_fr" give French. Other names, the
    // too short "f" and the empty string give English. A null name succeeds as well, but leaves no
    // table chosen.
    struct Case {
        const char* name;
        const unsigned char* table;
    } cases[] = {
        {"fr_CA", french}, {"en_US", english}, {"FR", french},  {"de_DE", english},
        {"Fr_fr", french}, {"f", english},     {"", english},   {"fr", french},
        {nullptr, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(SetMessageLanguage(c.name, module)) << (c.name ? c.name : "null");
        EXPECT_EQ(module->currentTable.load(), c.table) << (c.name ? c.name : "null");
    }
    // Without a module, or with one that has no languages, there is nothing to choose from and the
    // call reports false.
    EXPECT_FALSE(SetMessageLanguage("fr_CA", nullptr));
    MessageModule empty(nullptr);
    EXPECT_FALSE(SetMessageLanguage("fr_CA", &empty));
}

TEST(MessageLanguage, ModuleWithoutTheLanguageKeepsItsChoice)
{
    // The test only compares the address of this table and never looks up a text in it.
    static const unsigned char kTable[] = {0, 0, 0, 0};
    MessageLanguage englishOnly[] = {{kLanguageEnglish, kTable}, {0, nullptr}};
    MessageModule module(englishOnly);
    EXPECT_TRUE(SetMessageLanguage("en_US", &module));
    // A refused language must leave the earlier choice in place, which the pointer comparison
    // below confirms.
    EXPECT_FALSE(SetMessageLanguage("fr_CA", &module));
    EXPECT_EQ(module.currentTable.load(), kTable);
}

TEST(MessageLoading, TableTextsInBothLanguages)
{
    MessageModule* module = GetProgramMessageModule("halyard");
    LanguageGuard guard(module);
    // The loaders take the flags by reference and can change them. For a table text they have to
    // stay as given, which is checked after the first two calls.
    uint32_t flags = 0;
    EXPECT_EQ(LoadMessageTextA(flags, module, 0xE1040004), "Connection timed out\n");
    EXPECT_EQ(LoadMessageTextW(flags, module, 0xE1040004), L"Connection timed out\n");
    EXPECT_EQ(flags, 0u);
    // The same code and flags now give the other text, so the choice is read at each load and not
    // fixed when the module is first used.
    ASSERT_TRUE(SetMessageLanguage("fr_CA", module));
    EXPECT_EQ(LoadMessageTextA(flags, module, 0xE1040004), "FR:Connection timed out\n");
    EXPECT_EQ(LoadMessageTextW(flags, module, 0xE10C0003), L"FR:Reached the end of the file.\n");
}

TEST(MessageLoading, CodesWithoutATextRaise)
{
    MessageModule* module = GetProgramMessageModule(nullptr);
    // The third case shows that the whole code is looked up: number 4 exists in facility 0x104
    // with severity 3, but 0xA1040004 asks for severity 2 and finds nothing.
    const uint32_t missing[] = {
        0xE1040FFF,  // beyond the facility's last number
        0xE10C0000,  // numbers start at 1
        0xA1040004,  // a number that exists, with another severity
        0x00000002,  // an errno value, asked for without the system flag
        0xE1770001,  // a facility nobody has
    };
    for (uint32_t code : missing) {
        // Declared inside the loop, so each code starts with clear flags.
        uint32_t flags = 0;
        EXPECT_THROW(LoadMessageTextA(flags, module, code), MessageNotFound) << Hex(code);
        EXPECT_THROW(LoadMessageTextW(flags, module, code), MessageNotFound) << Hex(code);
    }
    uint32_t flags = 0;
    EXPECT_THROW(LoadMessageTextA(flags, nullptr, 0xE1040004), MessageNotFound);
    // No module and a module without languages raise the same exception as an unknown code.
    MessageModule empty(nullptr);
    EXPECT_THROW(LoadMessageTextA(flags, &empty, 0xE1040004), MessageNotFound);
}

TEST(MessageLoading, SystemTextsComeFromTheCLibrary)
{
    MessageModule* module = GetProgramMessageModule(nullptr);
    // On return the system flag has been replaced by the one that ignores inserts. This tells the
    // formatting step to leave any percent sign in a system text alone.
    uint32_t flags = FORMAT_MESSAGE_FROM_SYSTEM;
    EXPECT_EQ(LoadMessageTextA(flags, module, ENOENT), std::string(strerror(ENOENT)) + "\n");
    EXPECT_EQ(flags, FORMAT_MESSAGE_IGNORE_INSERTS);

    // With 0xFF in the low byte the text comes without its line feed. The low byte itself survives
    // in the flags, so a later step still sees the one-line request.
    flags = FORMAT_MESSAGE_FROM_SYSTEM | 0xFF;
    EXPECT_EQ(LoadMessageTextA(flags, module, EACCES), std::string(strerror(EACCES)));
    EXPECT_EQ(flags, FORMAT_MESSAGE_IGNORE_INSERTS | 0xFF);

    // Set again before each load, because the load before it took the system flag away.
    flags = FORMAT_MESSAGE_FROM_SYSTEM;
    // Widens the C library's text byte by byte to build the expected value.
    EXPECT_EQ(LoadMessageTextW(flags, module, ENOENT),
              std::wstring(strerror(ENOENT), strerror(ENOENT) + strlen(strerror(ENOENT))) + L"\n");

    flags = FORMAT_MESSAGE_FROM_SYSTEM;
    // The C library has a generic text even for numbers it does not know; the loader must raise
    // for such a number instead of returning that text.
    EXPECT_THROW(LoadMessageTextA(flags, module, 99999), MessageNotFound);
}

TEST(MessageLoading, FormattingByCode)
{
    MessageModule* module = GetProgramMessageModule(nullptr);
    const char* first = "/tmp/x.log";
    const char* second = "denied";
    // Each slot holds one insert as an integer, here the address of a string. The strings must
    // live until the formatting call returns.
    uintptr_t args[] = {uintptr_t(first), uintptr_t(second)};
    char* out = nullptr;
    // The call stores a new buffer in out and returns the text's length without a terminator. The
    // caller owns the buffer and releases it with delete[].
    uint32_t n = FormatMessageArgsA(0, module, 0xE1040049, &out, args, 2);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::string(out, n), "Unable to open log file '/tmp/x.log' due to error 'denied'.\n");
    delete[] out;

    // One-line form turns the line breaks into blanks.
    out = nullptr;
    // The final line feed turns into a blank too, hence the blank at the end of the expected text.
    n = FormatMessageArgsA(0xFF, module, 0xE1040002, &out, nullptr, 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::string(out, n), "Windows sockets initialization failed.  The underlying network "
                                   "subsystem is not ready for network communication. ");
    delete[] out;

    // Too few slots for the inserts.
    out = nullptr;
    // The text has two inserts and only one slot is offered. The exception leaves out null, so
    // there is nothing to release.
    EXPECT_THROW(FormatMessageArgsA(0, module, 0xE1040049, &out, args, 1), InvalidParameter);
    EXPECT_EQ(out, nullptr);

    // A system text keeps a "%1" as it is.
    wchar_t* wide = nullptr;
    n = FormatMessageArgsW(FORMAT_MESSAGE_FROM_SYSTEM, module, ENOENT, &wide, nullptr, 0);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide[n - 1], L'\n');
    delete[] wide;
}

// Small hand-built tables: entry type 0, an unknown type, and a French table
// that lacks a facility.
std::vector<unsigned char> BuildTable(
    const std::vector<std::tuple<uint32_t, uint16_t, std::string>>& entries)
{
    // Entries keep the given order and each gets a block of its own, even when codes are adjacent.
    // Parse would refuse such neighbours as blocks that could be one, so these tables are meant
    // for the loaders only.
    std::vector<unsigned char> out;
    // Writes the lowest byte first, matching how U32 reads.
    auto put32 = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back((unsigned char)(v >> (8 * i)));
    };
    put32(uint32_t(entries.size()));  // one block per entry
    // The first body starts after the block list: with four entries at 4 + 12 * 4 = 52.
    uint32_t offset = 4 + 12 * uint32_t(entries.size());
    std::vector<std::vector<unsigned char>> bodies;
    for (auto& e : entries) {
        std::vector<unsigned char> body;
        const std::string& text = std::get<2>(e);
        // Type 1 stores two bytes per character and a two-byte NUL. Other types store the raw
        // bytes and a single NUL.
        if (std::get<1>(e) == 1) {
            for (char c : text) {
                body.push_back((unsigned char)c);
                body.push_back(0);
            }
            body.push_back(0);
            body.push_back(0);
        } else {
            body.assign(text.begin(), text.end());
            body.push_back(0);
        }
        // The four header bytes count towards the length. "x%1" as type 0 has 3 + 1 bytes of body,
        // so its length is 8 and no padding is added.
        while ((body.size() + 4) % 4)
            body.push_back(0);
        put32(std::get<0>(e));
        put32(std::get<0>(e));
        put32(offset);
        // Must grow by the full entry length, header included, or the offsets of the later blocks
        // would point into the wrong entry.
        offset += uint32_t(body.size() + 4);
        bodies.push_back(body);
    }
    // A second pass, because the whole block list has to stand before the first entry. The length
    // and type written here go low byte first, and the type's high byte is fixed at 0.
    for (size_t i = 0; i < entries.size(); ++i) {
        uint16_t length = uint16_t(bodies[i].size() + 4);
        out.push_back((unsigned char)length);
        out.push_back((unsigned char)(length >> 8));
        out.push_back((unsigned char)std::get<1>(entries[i]));
        out.push_back(0);
        out.insert(out.end(), bodies[i].begin(), bodies[i].end());
    }
    return out;
}

TEST(MessageLoading, FrenchWithoutAFacilityFallsBackToEnglish)
{
    std::vector<unsigned char> english = BuildTable({
        {0xE1040004, 1, "Connection timed out\n"},
        {0xE1390001, 1, "Local shell failed\n"},
        {0xE1390002, 0, "Eight-bit text\n"},
        {0xE1390003, 7, "Unknown entry type\n"},
    });
    std::vector<unsigned char> french = BuildTable({{0xE1040004, 1, "FR:Connection timed out\n"}});
    // The list holds raw pointers into the two vectors, so both must stay alive and unchanged in
    // size while the module is in use.
    MessageLanguage languages[] = {
        {kLanguageEnglish, english.data()}, {kLanguageFrenchCanada, french.data()}, {0, nullptr}};
    MessageModule module(languages);
    ASSERT_TRUE(SetMessageLanguage("fr_CA", &module));
    uint32_t flags = 0;
    EXPECT_EQ(LoadMessageTextA(flags, &module, 0xE1040004), "FR:Connection timed out\n");
    // French has no entry for this code, so the English text is used although French is chosen.
    // The eight-bit text two lines on falls back in the same way.
    EXPECT_EQ(LoadMessageTextA(flags, &module, 0xE1390001), "Local shell failed\n");
    EXPECT_EQ(LoadMessageTextA(flags, &module, 0xE1390002), "Eight-bit text\n");
    EXPECT_EQ(LoadMessageTextW(flags, &module, 0xE1390002), L"Eight-bit text\n");
    // Falling back does not rescue an entry of an unknown type: it raises just like the code after
    // it, which neither table has.
    EXPECT_THROW(LoadMessageTextA(flags, &module, 0xE1390003), MessageNotFound);
    EXPECT_THROW(LoadMessageTextA(flags, &module, 0xE1390004), MessageNotFound);
}

// Formatting by code reads each kind of entry whole: a UTF-16 text, an
// eight-bit one ended inside its entry and one that fills it to the last
// byte; an unknown kind or code raises.
std::string FormatFrom(MessageModule* module, uint32_t code, const char* insert)
{
    // One slot is offered on each call. An exception passes through to the caller, where the tests
    // expect it.
    uintptr_t args[] = {uintptr_t(insert)};
    char* out = nullptr;
    uint32_t n = FormatMessageArgsA(0, module, code, &out, args, 1);
    std::string text = out ? std::string(out, n) : std::string();
    delete[] out;
    return text;
}

TEST(MessageLoading, FormattingByCodeReadsEveryKindOfEntryWhole)
{
    std::vector<unsigned char> table = BuildTable({
        {0xE1390001, 1, "wide %1 text\n"},
        {0xE1390002, 0, "narrow %1\n"},
        {0xE1390003, 0, "x%1"},   // three bytes and its NUL: no padding
        {0xE1390004, 7, "unknown %1"},
    });
    // The NUL of the last eight-bit text becomes a letter: the text then
    // fills its entry with no end of its own.
    const char full[] = "x%1";
    // The search includes the literal's own NUL, hence full + 4. The wide text cannot match, since
    // its characters have zero bytes between them.
    auto at = std::search(table.begin(), table.end(), full, full + 4);
    ASSERT_NE(at, table.end());
    // Overwrites the terminator while the stored length stays 8. The text is now "x%1y", ended
    // only by the length of its entry, so the insert "C" must give "xCy".
    at[3] = 'y';
    MessageLanguage languages[] = {{kLanguageEnglish, table.data()}, {0, nullptr}};
    MessageModule module(languages);
    for (int pass = 0; pass < 2; ++pass) {   // the second from the thread's made texts
        EXPECT_EQ(FormatFrom(&module, 0xE1390001, "A"), "wide A text\n");
        EXPECT_EQ(FormatFrom(&module, 0xE1390002, "B"), "narrow B\n");
        EXPECT_EQ(FormatFrom(&module, 0xE1390003, "C"), "xCy");
        EXPECT_THROW(FormatFrom(&module, 0xE1390004, "D"), MessageNotFound);
        EXPECT_THROW(FormatFrom(&module, 0xE1390005, "E"), MessageNotFound);
    }
}

// The generator refuses sources that break the facility rules.
TEST(MessageGenerator, RejectsSourcesThatBreakTheRules)
{
    // The test needs this variable to point at the source tree, and stops here when it is not set.
    const char* source = std::getenv("TW_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    std::string folder = std::string(source) + "/foundation/messages";
    twtest::TempDir dir("msggen");
    // Each body breaks one rule, and the complaint is the part of the error output that names it.
    // For instance, number 4 of facility 0x104 is an error, so the code 0xA1040004 with severity 2
    // is refused.
    struct Case {
        const char* name;
        const char* body;
        const char* complaint;
    } cases[] = {
        {"wrong severity", "facility 0x104\n0xA1040004 \"Connection timed out\\n\"\n",
         "should be error"},
        {"number beyond the facility", "facility 0x10C\n0xE10C0040 \"Extra\\n\"\n",
         "has no number 0x40"},
        {"missing line feed", "facility 0x104\n0xE1040004 \"Connection timed out\"\n",
         "does not end with a line feed"},
        {"stray percent", "facility 0x104\n0xE1040004 \"50%x done\\n\"\n", "stray '%'"},
        {"code of another facility", "facility 0x104\n0xE10C0001 \"Cannot find\\n\"\n",
         "is not in facility 0x104"},
        {"errno value", "facility 0x104\n0x00000002 \"No file\\n\"\n", "not a message-table code"},
        {"unknown facility", "facility 0x155\n", "not in facilities.txt"},
        {"same number twice", "facility 0x104\n0xE1040004 \"A\\n\"\n0xE1040004 \"B\\n\"\n",
         "already given"},
    };
    for (const Case& c : cases) {
        // The same file name serves every case; each turn writes its own body there before the
        // script runs.
        std::string bad = dir.Write("bad.msg", c.body);
        twtest::ProcessResult r = twtest::RunProcess(
            {"/usr/bin/python3", folder + "/generate_message_tables.py", "--output",
             dir.File("out.cpp"), folder + "/facilities.txt", bad});
        EXPECT_NE(r.exitCode, 0) << c.name;
        // The exit code alone would also be nonzero if the script could not start at all. The
        // expected words show that it failed for the intended reason.
        EXPECT_NE(r.errors.find(c.complaint), std::string::npos) << c.name << ": " << r.errors;
    }
    // A well-formed extra source, with continued literals and escapes.
    std::string good = dir.Write(
        "good.msg", "# comment\nfacility 0x147\n0xE1470001 \"Say \\\"%1\\\"\\n\"\n"
                    "           \"\\tand more% \\n\"\n");
    // The good source must succeed with the same arguments, which shows that the failures above
    // come from the bodies and not from the way the script is called.
    twtest::ProcessResult r = twtest::RunProcess(
        {"/usr/bin/python3", folder + "/generate_message_tables.py", "--output",
         dir.File("out.cpp"), folder + "/facilities.txt", good});
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    // "Say "%1"\n\tand more% \n" (21 units and a NUL: length 48, type 1).
    std::string cpp;
    // Drops all white space from the generated file, so the search below does not depend on how
    // the script breaks its lines. The cast matters because isspace is undefined for negative char
    // values.
    for (char ch : twtest::ReadFileContents(dir.File("out.cpp")))
        if (!isspace((unsigned char)ch))
            cpp += ch;
    // The sequence begins with the entry's length and type and runs past the end of the first
    // literal, so it also shows that the second literal was joined on without a gap.
    EXPECT_NE(cpp.find("0x30,0x00,0x01,0x00,0x53,0x00,0x61,0x00,0x79,0x00,0x20,0x00,0x22,0x00,"
                       "0x25,0x00,0x31,0x00,0x22,0x00,0x0a,0x00,0x09,0x00"),
              std::string::npos);
}

}  // namespace
