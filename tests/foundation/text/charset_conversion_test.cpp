// The UTF-8 codec and the locale conversions, on buffers and as strings.
#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/text/charset_conversion.h"
#include "foundation/text/utf8_strings.h"
#include "foundation/text/vstring.h"
#include "foundation/text/vunicode_string.h"
#include "locale_scope.h"
#include "support/peer.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

// Takes ints because a value above 0x7F in a braced list of char would be a narrowing error where
// char is signed.
std::string Bytes(std::initializer_list<int> list)
{
    std::string s;
    for (int b : list)
        s.push_back(char(b));
    return s;
}

// Turns the units into plain numbers, so that tables can spell surrogates as hex values and a
// mismatch prints legibly.
std::vector<uint32_t> Units(const VUnicodeString& s)
{
    std::vector<uint32_t> v;
    for (int i = 0; i < s.GetLength(); ++i)
        v.push_back(uint32_t(s.GetString()[i]));
    return v;
}

std::string Hex(const std::string& s)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // Has to be unsigned: a negative char would shift to a negative index. 0xC3 gives digits[12]
    // and digits[3], "c3".
    for (unsigned char c : s) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

}  // namespace

// --- UTF-8 decoding -------------------------------------------------------

TEST(DecodeUTF8Char, LengthsFromTheLeadByte)
{
    struct Case {
        std::string in;
        // Bytes taken from the input. 0 means that the sequence needs more bytes than there are,
        // which is not an error; empty input counts as that too.
        size_t used;
        // For C3 A9 the lead byte gives 3 << 6 = 0xC0 and the second byte adds 0x29, together
        // 0xE9.
        uint32_t codePoint;
    } cases[] = {
        {"", 0, 0},
        {"A", 1, 0x41},
        {Bytes({0xA9}), 1, 0xA9},                    // stray continuation byte
        {Bytes({0xC3, 0xA9}), 2, 0xE9},
        {Bytes({0xC3}), 0, 0},                        // incomplete
        {Bytes({0xE2, 0x82, 0xAC}), 3, 0x20AC},
        {Bytes({0xE2, 0x82}), 0, 0},
        {Bytes({0xF0, 0x9F, 0x98, 0x80}), 4, 0x1F600},
        {Bytes({0xC0, 0x80}), 2, 0},                  // overlong, accepted
        {Bytes({0xED, 0xA0, 0x80}), 3, 0xD800},       // encoded surrogate, accepted
        {Bytes({0xF4, 0x8F, 0xBF, 0xBF}), 4, 0x10FFFF},
    };
    for (const Case& c : cases) {
        uint32_t cp = 0;
        size_t used = DecodeUTF8Char(&cp, reinterpret_cast<const unsigned char*>(c.in.data()), c.in.size());
        EXPECT_EQ(used, c.used) << Hex(c.in);
        // With nothing consumed there is no character, so the output value is left unchecked.
        if (used) {
            EXPECT_EQ(cp, c.codePoint) << Hex(c.in);
        }
    }
}

TEST(DecodeUTF8Char, IllegalSequences)
{
    // Each input has all the bytes its lead byte asks for, so the decoder can't answer
    // "incomplete" and has to throw. In the last one F4 gives 0x100000 and 90 adds 0x10000, one
    // past the highest code point.
    const std::string cases[] = {
        Bytes({0xC3, 0x41}),                   // not a continuation byte
        Bytes({0xE2, 0x82, 0xC0}),
        Bytes({0xF8, 0x88, 0x80, 0x80}),       // lead byte F8..FF
        Bytes({0xFF, 0x80, 0x80, 0x80}),
        Bytes({0xF4, 0x90, 0x80, 0x80}),       // 0x110000
    };
    for (const std::string& in : cases) {
        uint32_t cp;
        EXPECT_THROW(DecodeUTF8Char(&cp, reinterpret_cast<const unsigned char*>(in.data()), in.size()),
                     IllegalSequence)
            << Hex(in);
    }
}

TEST(VDecodeUTF8, SurrogatePairsAndRoom)
{
    const std::string smile = Bytes({0xF0, 0x9F, 0x98, 0x80});
    size_t produced = 0, consumed = 0;
    // Without a buffer the call only measures: it reports the units needed and the bytes read, and
    // room 0 is no overflow.
    VDecodeUTF8(nullptr, 0, &produced, smile.data(), smile.size(), &consumed);
    EXPECT_EQ(produced, 2u);
    EXPECT_EQ(consumed, 4u);

    wchar_t out[4] = {};
    VDecodeUTF8(out, 2, &produced, smile.data(), smile.size(), &consumed);
    // 0x1F600 - 0x10000 = 0xF600. Its upper ten bits are 0x3D and its lower ten 0x200, added to
    // 0xD800 and 0xDC00.
    EXPECT_EQ(out[0], wchar_t(0xD83D));
    EXPECT_EQ(out[1], wchar_t(0xDE00));

    // One unit short of the pair.
    try {
        VDecodeUTF8(out, 1, &produced, smile.data(), smile.size(), &consumed);
        FAIL() << "no overflow";
    } catch (const std::overflow_error& e) {
        // The message names the function that ran out of room, and callers can tell the
        // conversions apart by it.
        EXPECT_STREQ(e.what(), "VDecodeUTF8");
    }
    // Output full before the input is used up.
    const std::string abc = "abc";
    try {
        VDecodeUTF8(out, 2, &produced, abc.data(), abc.size(), &consumed);
        FAIL() << "no overflow";
    } catch (const std::overflow_error& e) {
        EXPECT_STREQ(e.what(), "VDecodeUTF8");
        // Both counts are valid although the call threw: two units were written from two bytes,
        // and "c" is left over.
        EXPECT_EQ(produced, 2u);
        EXPECT_EQ(consumed, 2u);
    }
}

TEST(Utf8ToUnicode, InvalidInput)
{
    struct Case {
        std::string in;
        std::vector<uint32_t> units;
        // Length of the good prefix in bytes, which is where decoding stopped.
        size_t consumed;
        // Result of the form with an output string. It is true only if the whole input decoded, so
        // a usable prefix still gives false.
        bool boolResult;
    } cases[] = {
        {Bytes({0x41, 0xC3}), {0x41}, 1, false},          // incomplete tail dropped
        {Bytes({0x41, 0xC3, 0x41}), {0x41}, 1, false},    // illegal continuation, prefix kept
        {Bytes({0xF8, 0x88, 0x80, 0x80, 0x80}), {}, 0, false},
        {Bytes({0xA9}), {0xA9}, 1, true},
        {Bytes({0xC3, 0xA9}), {0xE9}, 2, true},
        {Bytes({0xF0, 0x9F, 0x98, 0x80}), {0xD83D, 0xDE00}, 4, true},
        {"", {}, 0, true},
    };
    for (const Case& c : cases) {
        // No case expects 99, so a count that is never set shows up.
        size_t consumed = 99;
        // This form keeps what was decoded before the fault: 41 C3 41 gives the one unit 0x41 and
        // a count of 1.
        VUnicodeString s = Utf8ToUnicode(c.in.data(), c.in.size(), &consumed);
        EXPECT_EQ(Units(s), c.units) << Hex(c.in);
        EXPECT_EQ(consumed, c.consumed) << Hex(c.in);
        EXPECT_EQ(s.GetKind(), 0);

        // The other form is all or nothing: on failure the old content has to survive, even where
        // a prefix did decode.
        VUnicodeString out(L"unchanged");
        EXPECT_EQ(Utf8ToUnicode(c.in.data(), c.in.size(), out), c.boolResult) << Hex(c.in);
        if (c.boolResult) {
            EXPECT_EQ(Units(out), c.units) << Hex(c.in);
        } else {
            EXPECT_TRUE(out == L"unchanged") << Hex(c.in);
        }
    }
}

// --- UTF-8 encoding -------------------------------------------------------

TEST(VEncodeUTF8, Classification)
{
    // The lone low surrogate DE00 is encoded like any other unit of its size: ED holds its top
    // four bits, B8 the next six and 80 the last six.
    struct Case {
        std::vector<wchar_t> in;
        std::string out;
    } cases[] = {
        {{L'A'}, "A"},
        {{wchar_t(0xE9)}, Bytes({0xC3, 0xA9})},
        {{wchar_t(0x20AC)}, Bytes({0xE2, 0x82, 0xAC})},
        {{wchar_t(0xD83D), wchar_t(0xDE00)}, Bytes({0xF0, 0x9F, 0x98, 0x80})},
        {{wchar_t(0xDE00)}, Bytes({0xED, 0xB8, 0x80})},          // lone low surrogate: three bytes
        {{wchar_t(0x1F600)}, Bytes({0xF0, 0x9F, 0x98, 0x80})},   // a code point held directly
    };
    for (const Case& c : cases) {
        size_t consumed = 0;
        // Without a buffer the return value is the size needed. It is compared with the expected
        // text, and the string built next has to match that text byte by byte.
        EXPECT_EQ(VEncodeUTF8(nullptr, 0, c.in.data(), c.in.size(), &consumed), c.out.size());
        VString s = UnicodeToUtf8(c.in.data(), c.in.size());
        EXPECT_EQ(std::string(s.GetString(), s.GetLength()), c.out);
    }
}

// A low surrogate alone is encoded, but a high one promises a second half. The encoder has to look
// at the next unit and must not read past the end when there is none.
TEST(VEncodeUTF8, HighSurrogateWithoutLowFails)
{
    const std::vector<wchar_t> cases[] = {
        {L'a', wchar_t(0xD83D)},              // at the end
        {wchar_t(0xD83D), L'a'},              // followed by something else
        {wchar_t(0xD83D), wchar_t(0xD83D)},
    };
    for (const auto& in : cases) {
        size_t consumed;
        EXPECT_THROW(VEncodeUTF8(nullptr, 0, in.data(), in.size(), &consumed), IllegalSequence);
        // Each form reports the failure in its own way: an empty string, false with the old
        // content kept, or a length of 0. None of them lets the exception out.
        EXPECT_TRUE(UnicodeToUtf8(in.data(), in.size()).IsEmpty());
        VString out("kept");
        EXPECT_FALSE(UnicodeToUtf8(in.data(), in.size(), out));
        EXPECT_TRUE(out == "kept");
        // The buffer form takes no input length and relies on a terminating NUL, so the text is
        // copied and ended here.
        std::vector<wchar_t> z(in);
        z.push_back(0);
        char buffer[16];
        EXPECT_EQ(UnicodeToUtf8(buffer, sizeof buffer, z.data(), &consumed), 0u);
    }
}

TEST(VEncodeUTF8, WritesOnlyWholeSequences)
{
    // The characters take 1, 2, 4 and 1 bytes, the surrogate pair being one of them: five units
    // make eight bytes.
    const wchar_t in[] = {L'a', wchar_t(0xE9), wchar_t(0xD83D), wchar_t(0xDE00), L'b'};
    struct Case {
        // With room for 6 bytes, "a" and U+00E9 use 3. The pair needs 4 and only 3 are left, so
        // writing stops at 3 bytes and 2 units. Unlike VDecodeUTF8, a full buffer is reported by
        // the counts and not by an exception.
        size_t capacity, written, consumed;
    } cases[] = {{1, 1, 1}, {2, 1, 1}, {3, 3, 2}, {6, 3, 2}, {7, 7, 4}, {8, 8, 5}};
    for (const Case& c : cases) {
        char out[16];
        size_t consumed = 99;
        EXPECT_EQ(VEncodeUTF8(out, c.capacity, in, 5, &consumed), c.written) << c.capacity;
        EXPECT_EQ(consumed, c.consumed) << c.capacity;
    }
}

// Random ASCII, BMP and astral text against Python's codecs, both ways.
TEST(Utf8RoundTrip, AgreesWithPython)
{
    if (!twtest::HaveProgram("/usr/bin/python3"))
        TW_SKIP_WITHOUT_PEER("no /usr/bin/python3");
    // A fixed seed gives the same samples in each run, so a failure can be repeated.
    std::mt19937 random(20240611);
    // Range 0 gives 0x20 to 0x7E, range 1 gives 0x80 to 0xFFFF and the rest 0x10000 to 0x10FFFF.
    // Surrogates are drawn again, because Python refuses to encode them.
    auto pick = [&](int range) -> uint32_t {
        switch (range) {
        case 0:
            return 0x20 + random() % 0x5F;
        case 1: {
            uint32_t c;
            do
                c = 0x80 + random() % (0x10000 - 0x80);
            while (c >= 0xD800 && c <= 0xDFFF);
            return c;
        }
        default:
            return 0x10000 + random() % (0x110000 - 0x10000);
        }
    };
    std::vector<std::vector<uint32_t>> samples;
    std::string request;
    for (int n = 0; n < 300; ++n) {
        std::vector<uint32_t> cps;
        const int length = 1 + random() % 40;
        const int mode = n % 4;  // ASCII, BMP, astral, mixed
        // Mode 3 draws a new range for every character, which puts sequences of different lengths
        // next to each other.
        for (int i = 0; i < length; ++i)
            cps.push_back(pick(mode == 3 ? int(random() % 3) : mode));
        // One line of hex numbers for each sample, the form that the script splits at the spaces.
        // Control characters are never drawn as such, and hex digits can't break the lines.
        std::ostringstream line;
        for (uint32_t c : cps)
            line << std::hex << c << ' ';
        request += line.str() + "\n";
        samples.push_back(cps);
    }
    // Answers each line with two fields, the UTF-8 and the UTF-16 bytes in hex. No field contains
    // a space or is empty, so the stream operators below stay in step with the samples.
    const char* script =
        "import sys\n"
        "for line in sys.stdin:\n"
        "    s = ''.join(chr(int(x, 16)) for x in line.split())\n"
        "    print(s.encode('utf-8').hex(), s.encode('utf-16-le').hex())\n";
    twtest::ProcessResult r = twtest::RunProcess({"/usr/bin/python3", "-c", script}, request);
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    std::istringstream answers(r.output);
    for (size_t n = 0; n < samples.size(); ++n) {
        std::string utf8Hex, utf16Hex;
        ASSERT_TRUE(answers >> utf8Hex >> utf16Hex);
        std::string utf8;
        for (size_t i = 0; i < utf8Hex.size(); i += 2)
            utf8.push_back(char(std::stoi(utf8Hex.substr(i, 2), nullptr, 16)));
        std::vector<uint32_t> utf16;
        // The low byte comes first in this encoding, so the two halves are swapped before parsing:
        // "3dd8" is read as "d83d".
        for (size_t i = 0; i < utf16Hex.size(); i += 4)
            utf16.push_back(uint32_t(std::stoi(utf16Hex.substr(i + 2, 2) + utf16Hex.substr(i, 2), nullptr, 16)));

        VUnicodeString decoded = Utf8ToUnicode(utf8.data(), utf8.size());
        EXPECT_EQ(Units(decoded), utf16);
        // Encodes the result of our own decoding. This sample therefore contains surrogate pairs,
        // which the encoder has to join again.
        VString encoded = UnicodeToUtf8(decoded.GetString(), size_t(decoded.GetLength()));
        EXPECT_EQ(Hex(std::string(encoded.GetString(), encoded.GetLength())), utf8Hex);

        // The same text with astral characters held as code points, not pairs.
        std::vector<wchar_t> direct(samples[n].begin(), samples[n].end());
        // Here a unit may be above 0xFFFF; the bytes have to be the same as those from the pairs.
        VString fromDirect = UnicodeToUtf8(direct.data(), direct.size());
        EXPECT_EQ(Hex(std::string(fromDirect.GetString(), fromDirect.GetLength())), utf8Hex);
    }
}

// --- Locale conversions -----------------------------------------------------

TEST(LocaleConversion, UnderCUtf8)
{
    LocaleScope locale("C.UTF-8");
    const std::string text = Bytes({'a', 0xC3, 0xA9, 0xE2, 0x82, 0xAC});
    // Six bytes, three characters: one, two and three bytes long.
    EXPECT_EQ(CountLocaleChars(text.data(), text.size()), 3u);
    wchar_t wide[8];
    ASSERT_EQ(VConvertFromLocale(wide, 8, text.data(), text.size()), 3u);
    EXPECT_EQ(wide[1], wchar_t(0xE9));
    EXPECT_EQ(wide[2], wchar_t(0x20AC));

    // The counting functions have to agree with the conversions, since a caller sizes its buffer
    // by them.
    EXPECT_EQ(CountLocaleBytes(wide, 3), text.size());
    char back[16];
    ASSERT_EQ(VConvertToLocale(back, sizeof back, wide, 3), text.size());
    EXPECT_EQ(std::string(back, text.size()), text);

    // An embedded NUL is one character of one byte.
    const std::string nul("a\0b", 3);
    EXPECT_EQ(CountLocaleChars(nul.data(), nul.size()), 3u);
}

TEST(LocaleConversion, AsciiRunsOfAnyLengthAroundOtherCharacters)
{
    // ASCII is copied eight units at a time: runs that end inside, at and
    // past a group, then other characters, then ASCII again.
    LocaleScope locale("C.UTF-8");
    // With 7, 8 and 9 letters in front, the first non-ASCII byte comes just before, at and just
    // after the end of a group. The second number does the same for the run that follows.
    const struct {
        const char* name;
        size_t before, after;
    } cases[] = {{"seven", 7, 0}, {"eight", 8, 1}, {"nine", 9, 8}, {"sixteen", 16, 17}, {"long", 100, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = std::string(c.before, 'a') + Bytes({0xC3, 0xA9, 0xE2, 0x82, 0xAC}) +
                                 std::string(c.after, 'z');
        // The five bytes in the middle are two characters.
        const size_t chars = c.before + 2 + c.after;
        EXPECT_EQ(CountLocaleChars(text.data(), text.size()), chars);
        std::vector<wchar_t> wide(chars);
        ASSERT_EQ(VConvertFromLocale(wide.data(), wide.size(), text.data(), text.size()), chars);
        // Every `before` is at least 7, so this index is valid. The four checks look at the seams,
        // where a group copied too far or too short would show.
        EXPECT_EQ(wide[c.before - 1], L'a');
        EXPECT_EQ(wide[c.before], wchar_t(0xE9));
        EXPECT_EQ(wide[c.before + 1], wchar_t(0x20AC));
        EXPECT_EQ(wide.back(), c.after ? L'z' : wchar_t(0x20AC));
        EXPECT_EQ(CountLocaleBytes(wide.data(), chars), text.size());
        std::string back(text.size(), '\0');
        ASSERT_EQ(VConvertToLocale(&back[0], back.size(), wide.data(), chars), text.size());
        EXPECT_EQ(back, text);
        // One unit short of the room either way is refused, not overrun.
        EXPECT_THROW(VConvertFromLocale(wide.data(), chars - 1, text.data(), text.size()), std::overflow_error);
        // Both calls are given one unit too few. The buffers themselves have the full size, so the
        // check is on the limit passed in.
        EXPECT_THROW(VConvertToLocale(&back[0], text.size() - 1, wide.data(), chars), std::overflow_error);
    }
}

TEST(LocaleConversion, InvalidOrIncompleteNarrowTextCountsNothing)
{
    LocaleScope locale("C.UTF-8");
    const std::string cases[] = {Bytes({'a', 0xFF, 'b'}), Bytes({'a', 0xC3}), Bytes({0xE2, 0x82})};
    for (const std::string& in : cases) {
        // The valid "a" in front does not count either: these functions accept the whole text or
        // nothing, while Utf8ToUnicode keeps the good prefix.
        EXPECT_EQ(CountLocaleChars(in.data(), in.size()), 0u) << Hex(in);
        wchar_t out[8];
        EXPECT_EQ(VConvertFromLocale(out, 8, in.data(), in.size()), 0u) << Hex(in);
        EXPECT_TRUE(VUnicodeString(in.data(), int(in.size()), 0).IsEmpty()) << Hex(in);
        VUnicodeString s(L"keep");
        // Text that can't be converted adds nothing, and what the string held before stays.
        s.Append(in.data(), int(in.size()));
        EXPECT_TRUE(s == L"keep") << Hex(in);
    }
}

TEST(LocaleConversion, AstralCharactersBecomeSurrogatePairs)
{
    LocaleScope locale("C.UTF-8");
    const std::string smile = Bytes({'x', 0xF0, 0x9F, 0x98, 0x80});
    // Counts wide units and not characters: 1 for "x" and 2 for the pair.
    EXPECT_EQ(CountLocaleChars(smile.data(), smile.size()), 3u);
    VUnicodeString wide(smile.data(), int(smile.size()), 0);
    EXPECT_EQ(Units(wide), (std::vector<uint32_t>{'x', 0xD83D, 0xDE00}));

    // Back to the locale and on to UTF-8, nothing is lost.
    VString narrow(wide);
    EXPECT_EQ(std::string(narrow.GetString(), narrow.GetLength()), smile);
    VString utf8 = LocaleToUtf8(smile.data(), smile.size());
    EXPECT_EQ(std::string(utf8.GetString(), utf8.GetLength()), smile);

    // A pair needs two units of room.
    wchar_t out[2];
    // "x" takes the first unit and leaves one, too little for the pair, so the call has to throw
    // and not write half of it.
    try {
        VConvertFromLocale(out, 2, smile.data(), smile.size());
        FAIL() << "no overflow";
    } catch (const std::overflow_error& e) {
        EXPECT_STREQ(e.what(), "VConvertFromLocale");
    }
}

TEST(LocaleConversion, UnderPlainC)
{
    LocaleScope locale("C");
    // Six units but five characters, as the last two form a pair. "a" and "b" stay, the other
    // three become "?".
    const wchar_t wide[] = {L'a', wchar_t(0xE9), L'b', wchar_t(0x20AC), wchar_t(0xD83D), wchar_t(0xDE00)};
    // Each unrepresentable character (a pair is one) becomes one "?".
    EXPECT_EQ(CountLocaleBytes(wide, 6), 5u);
    char out[8];
    ASSERT_EQ(VConvertToLocale(out, sizeof out, wide, 6), 5u);
    EXPECT_EQ(std::string(out, 5), "a?b??");

    VString s(wide, 6, 0);
    EXPECT_TRUE(s == "a?b??");

    const std::string ascii = "plain";
    EXPECT_EQ(CountLocaleChars(ascii.data(), ascii.size()), 5u);
}

TEST(LocaleConversion, QuestionMarkFitsAtAnyPosition)
{
    LocaleScope locale("C.UTF-8");
    // U+D800 alone cannot be written in UTF-8, so it is unrepresentable here.
    const wchar_t bad = wchar_t(0xD800);
    // Moves the bad unit through eight positions in a row, so it meets every offset within a group
    // of eight ASCII units.
    for (size_t before = 0; before < 8; ++before) {
        std::vector<wchar_t> in(before, L'x');
        in.push_back(bad);
        std::vector<char> out(before + 1, 0);
        // Exactly the room needed: the "?" goes into the last byte.
        ASSERT_EQ(VConvertToLocale(out.data(), out.size(), in.data(), in.size()), before + 1);
        EXPECT_EQ(out.back(), '?') << before;
    }
    char tiny[2];
    // Needs three bytes and gets two. A "?" would fit, but it stands only for characters the
    // locale lacks; missing room is an overflow.
    const wchar_t euro[] = {wchar_t(0x20AC)};
    try {
        VConvertToLocale(tiny, 2, euro, 1);
        FAIL() << "no overflow";
    } catch (const std::overflow_error& e) {
        EXPECT_STREQ(e.what(), "VConvertToLocale");
    }
}

TEST(LocaleConversion, StringClassesNeverThrowConversionErrors)
{
    LocaleScope locale("C.UTF-8");
    // Neither byte can begin a UTF-8 sequence.
    const std::string badNarrow = Bytes({0xFF, 0xFE});
    const wchar_t badWide[] = {wchar_t(0xD800), L'z', 0};
    // Goes through constructors, assignment, appending and inserting in both classes, because each
    // may reach the conversion by its own way. The last statement also feeds the result of a
    // failed decoding into the other class.
    EXPECT_NO_THROW({
        VUnicodeString w(badNarrow.c_str());
        w += 'q';
        w.Insert(0, badNarrow.c_str(), 2);
        w = badNarrow.c_str();
        VString n(badWide);
        n += wchar_t(0xDFFF);
        n.Insert(0, badWide, 2);
        n = badWide;
        VString(Utf8ToUnicode(badNarrow.data(), badNarrow.size()));
    });
    VString n(badWide);
    EXPECT_TRUE(n == "?z");
}

// --- Locale conversions against the C library, one character at a time ------

namespace {

// What the conversions gave when every character went through the C library,
// the text ended as the library ends a string: at a NUL, where a character
// the encoder held back comes out.
std::string ToLocaleOneByOne(std::vector<wchar_t> in)
{
    // One state for the whole text: a letter that the encoder holds back is kept in it between two
    // calls.
    mbstate_t state;
    memset(&state, 0, sizeof state);
    std::string out;
    in.push_back(0);
    for (size_t i = 0; i < in.size(); ++i) {
        uint32_t c = uint32_t(in[i]);
        // Joins a pair and steps over its second half: D83D DE00 gives 0x3D << 10 | 0x200 =
        // 0xF600, plus 0x10000 is 0x1F600. The NUL added above means that the last real unit has a
        // successor to look at.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < in.size() && uint32_t(in[i + 1]) >= 0xDC00 &&
            uint32_t(in[i + 1]) <= 0xDFFF) {
            c = (((c & 0x3FF) << 10) | (uint32_t(in[++i]) & 0x3FF)) + 0x10000;
        }
        char buffer[MB_LEN_MAX];
        const size_t n = wcrtomb(buffer, wchar_t(c), &state);
        if (n == size_t(-1)) {
            // After an encoding error the state is unspecified, so it has to be cleared before the
            // next character.
            memset(&state, 0, sizeof state);
            out.push_back('?');
        } else {
            out.append(buffer, n);
        }
    }
    // Takes off only the byte of the added NUL; a held letter written in front of it stays.
    out.pop_back();
    return out;
}

// Empty for invalid or incomplete text. Ended at a NUL too, which gives the
// second character of a code that decodes to two.
std::vector<wchar_t> FromLocaleOneByOne(std::string in)
{
    mbstate_t state;
    memset(&state, 0, sizeof state);
    std::vector<wchar_t> out;
    in.push_back('\0');
    for (size_t used = 0; used < in.size();) {
        wchar_t c;
        size_t n = mbrtowc(&c, in.data() + used, in.size() - used, &state);
        // -1 is an invalid sequence and -2 an incomplete one. Either way the characters already
        // decoded are thrown away.
        if (n == size_t(-1) || n == size_t(-2))
            return {};
        // Returns of -3, or of 0 with a character other than NUL, mean that no new bytes were
        // used, so `used` must not move. A real NUL also returns 0 but takes up one byte; without
        // that step the loop would never end.
        if (n == size_t(-3) || (n == 0 && c != 0))
            n = 0;  // a second character from the same bytes
        else if (n == 0)
            n = 1;
        // Splits what doesn't fit in 16 bits, as the conversions under test do: 0x1F600 becomes
        // D83D and DE00.
        if (uint32_t(c) > 0xFFFF) {
            out.push_back(wchar_t(0xD800 + ((uint32_t(c) - 0x10000) >> 10)));
            out.push_back(wchar_t(0xDC00 + ((uint32_t(c) - 0x10000) & 0x3FF)));
        } else {
            out.push_back(c);
        }
        used += n;
    }
    // Removes the added NUL, which the loop decoded like any other character.
    out.pop_back();
    return out;
}

struct LocaleCase {
    const char* name;    // test name
    const char* locale;  // installed name, or built from `source` and `charmap`
    // Null together with `charmap` for a locale that is used only if installed and never built.
    const char* source;
    const char* charmap;
};
// Found by the test library through argument lookup; without it a failing case would be printed as
// raw bytes.
void PrintTo(const LocaleCase& c, std::ostream* os) { *os << c.name; }

// A Latin-1 locale and one whose encoder holds a character back (BIG5-HKSCS
// writes some letters with a following combining mark as one code) are
// built into a folder of the test's own when the system has none.
class LocaleConversionMatchesTheLibrary : public ::testing::TestWithParam<LocaleCase> {
protected:
    void SetUp() override
    {
        const LocaleCase& c = GetParam();
        // Copied into a string at once, since the next setlocale call may overwrite the text this
        // points to. It also has to be stored before any skip, because TearDown runs after a
        // skipped SetUp too.
        const char* old = setlocale(LC_CTYPE, nullptr);
        previous_ = old ? old : "C";
        if (setlocale(LC_CTYPE, c.locale) != nullptr)
            return;
        if (c.source == nullptr || !twtest::HaveProgram("localedef"))
            TW_SKIP_WITHOUT_PEER("locale " << c.locale << " is not available");
        folder_.reset(new twtest::TempDir("locale"));
        // The exit code is not looked at: with -c the tool writes its output in spite of warnings,
        // so whether setlocale can load the result decides.
        const twtest::ProcessResult built = twtest::RunProcess(
            {"localedef", "-c", "-i", c.source, "-f", c.charmap, folder_->File(c.locale)});
        // Must be set before the second setlocale, which looks for the new locale in this folder.
        setenv("LOCPATH", folder_->path().c_str(), 1);
        if (setlocale(LC_CTYPE, c.locale) == nullptr)
            TW_SKIP_WITHOUT_PEER("locale " << c.locale << " could not be built: " << built.errors);
    }
    void TearDown() override
    {
        setlocale(LC_CTYPE, previous_.c_str());
        // Only a test that built a locale has set the variable.
        if (folder_)
            unsetenv("LOCPATH");
    }

private:
    std::string previous_;
    std::unique_ptr<twtest::TempDir> folder_;
};

// Letters and surrogates can stand in one list, as each element is cast here and not by the
// caller.
std::vector<wchar_t> W(std::initializer_list<uint32_t> units)
{
    std::vector<wchar_t> v;
    for (uint32_t u : units)
        v.push_back(wchar_t(u));
    return v;
}

}  // namespace

TEST_P(LocaleConversionMatchesTheLibrary, WideToLocaleAndBack)
{
    // Each text has to give at least one byte and one character, because the checks below subtract
    // one from both sizes to get a buffer that is too small.
    const std::vector<std::vector<wchar_t>> texts = {
        W({'p', 'l', 'a', 'i', 'n', '/', 'f', 'i', 'l', 'e', '.', 't', 'x', 't'}),
        W({'c', 'a', 'f', 0xE9, ' ', 0xC0, ' ', 'l', 'a'}),            // accented
        W({0x6587, 0x4EF6, '.', 'd', 'a', 't'}),                        // CJK
        W({'x', 0xD83D, 0xDE00, 'y'}),                                  // beyond U+FFFF
        W({0xD800, 'z', 0xDFFF}),                                       // lone surrogates
        W({'a', 0, 'b'}),                                               // embedded NUL
        W({0xCA, 0x304, 'a', 0xCA, 'b', 0xCA, 0x30C}),                   // letter + combining mark
        W({'n', 'a', 'm', 0xEA}),                                       // ends in a letter held back
        W({0xCA}),
        W({0xEA, 0x6587}),                                              // held back, then more than MB_CUR_MAX
        W({0x20AC, 'e', 0x153, 'o', 0x2603}),
    };
    for (const std::vector<wchar_t>& text : texts) {
        // Worked out anew for each locale: 0xE9 is C3 A9 in UTF-8, the single byte E9 in Latin-1
        // and "?" under plain "C".
        const std::string expected = ToLocaleOneByOne(text);
        EXPECT_EQ(CountLocaleBytes(text.data(), text.size()), expected.size()) << Hex(expected);
        // The spare bytes let a conversion that writes too much finish, so it shows up as a wrong
        // text and not as an overflow.
        std::vector<char> out(expected.size() + 8);
        const size_t written = VConvertToLocale(out.data(), out.size(), text.data(), text.size());
        EXPECT_EQ(Hex(std::string(out.data(), written)), Hex(expected));
        // A byte short, the output is never written past.
        std::vector<char> shorter(expected.size() - 1);
        EXPECT_THROW(VConvertToLocale(shorter.data(), shorter.size(), text.data(), text.size()),
                     std::overflow_error)
            << Hex(expected);

        // The way back starts from the expected bytes and is compared with the library's own
        // decoding, not with `text`: a "?" does not turn back into the character it replaced.
        const std::vector<wchar_t> back = FromLocaleOneByOne(expected);
        EXPECT_EQ(CountLocaleChars(expected.data(), expected.size()), back.size()) << Hex(expected);
        // Ample room: a four-byte UTF-8 character gives two units, and a code that decodes to two
        // characters takes two bytes.
        std::vector<wchar_t> wide(expected.size() * 2 + 1);
        const size_t chars = VConvertFromLocale(wide.data(), wide.size(), expected.data(), expected.size());
        EXPECT_EQ(std::vector<wchar_t>(wide.begin(), wide.begin() + chars), back) << Hex(expected);
        std::vector<wchar_t> narrower(back.size() - 1);
        EXPECT_THROW(VConvertFromLocale(narrower.data(), narrower.size(), expected.data(), expected.size()),
                     std::overflow_error)
            << Hex(expected);
    }
}

TEST_P(LocaleConversionMatchesTheLibrary, InvalidAndTwoCharacterCodes)
{
    // Whether a text is valid depends on the locale. 61 C3 breaks off in the middle of a UTF-8
    // character but is two letters in Latin-1, so no fixed results are listed.
    const std::string texts[] = {Bytes({'a', 'b', 0xFF}), Bytes({'a', 0xC3}), Bytes({'a', 0x88}),
                                 Bytes({'a', 0x88, 'b', 0x81, 0x40, 'c'}), Bytes({0x8E, 'a'}),
                                 Bytes({'a', 0x88, 'b'}), Bytes({0x88, 0x62})};   // end in a two-character code
    for (const std::string& text : texts) {
        const std::vector<wchar_t> expected = FromLocaleOneByOne(text);
        // Where the library rejects the text `expected` is empty, and both functions have to
        // return 0.
        EXPECT_EQ(CountLocaleChars(text.data(), text.size()), expected.size()) << Hex(text);
        std::vector<wchar_t> wide(text.size() * 2 + 1);
        const size_t chars = VConvertFromLocale(wide.data(), wide.size(), text.data(), text.size());
        EXPECT_EQ(std::vector<wchar_t>(wide.begin(), wide.begin() + chars), expected) << Hex(text);
    }
}

// The last argument turns `name` into the end of the test name. Only letters, digits and
// underscores are allowed there, so a locale name such as "C.UTF-8" could not be used for it.
INSTANTIATE_TEST_SUITE_P(
    Locales, LocaleConversionMatchesTheLibrary,
    ::testing::Values(LocaleCase{"c_utf8", "C.UTF-8", nullptr, nullptr},
                      LocaleCase{"en_us_utf8", "en_US.UTF-8", nullptr, nullptr},
                      LocaleCase{"plain_c", "C", nullptr, nullptr},
                      LocaleCase{"latin1", "fr_FR.ISO-8859-1", "fr_FR", "ISO-8859-1"},
                      LocaleCase{"big5_hkscs", "zh_HK.BIG5-HKSCS", "zh_HK", "BIG5-HKSCS"}),
    [](const ::testing::TestParamInfo<LocaleCase>& info) { return std::string(info.param.name); });
