/*
 * Checks the message formatter in three ways: generated number and string specifications against
 * Python's "%" operator, a table of the engine's own rules, and separate tests for long results,
 * flags, failures, width limits, variable arguments and locale conversion. Most go through
 * FormatArgs, which feeds the same ASCII format and arguments to the narrow or the wide engine and
 * checks count, terminator and output pointer along the way. The tests that convert between
 * character widths hold a LocaleScope, which changes the locale of the whole process while it
 * lives. The comparison with Python needs an interpreter at /usr/bin/python3.
 */
#include "foundation/text/message_format.h"

#include <gtest/gtest.h>

#include <locale.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"

namespace {

// One argument slot: a number, or a text handed over by pointer.
struct Arg {
    // Selects the member that counts: text when true, number when false.
    bool isText;
    uint64_t number;
    // Borrowed, so the string must outlive every formatting call that uses the argument. It may be
    // null, which the engine prints as an empty string.
    const char* text;
};
Arg N(uint64_t n) { return Arg{false, n, nullptr}; }
Arg S(const char* s) { return Arg{true, 0, s}; }

std::wstring Widen(const std::string& s)
{
    // Each byte becomes one wide character. A byte above 0x7F would not be decoded, so formats,
    // inserts and expected texts that pass through here must stay ASCII.
    return std::wstring(s.begin(), s.end());  // ASCII only
}

// Formats through the array form of the narrow or the wide engine.
template <class C>
std::basic_string<C> FormatArgs(unsigned int flags, const std::string& format,
                                const std::vector<Arg>& args);

template <>
std::string FormatArgs<char>(unsigned int flags, const std::string& format,
                             const std::vector<Arg>& args)
{
    // Numbers and pointers share one array of pointer-sized slots; the conversion in the format
    // alone decides how a slot is read.
    std::vector<uintptr_t> slots;
    for (const Arg& a : args)
        slots.push_back(a.isText ? (uintptr_t)a.text : (uintptr_t)a.number);
    char* out = nullptr;
    unsigned int n = FormatMessageFromStringArgs(flags, format.c_str(), &out, slots.data(),
                                                 (unsigned int)slots.size());
    std::string result = out ? std::string(out, n) : std::string();
    // A count of zero and an untouched null pointer must go together: an empty result hands back
    // no array.
    EXPECT_EQ(n == 0, out == nullptr);
    if (out) {
        EXPECT_EQ('\0', out[n]);
    }
    // The array belongs to the caller and is released with delete[], which does nothing when the
    // pointer is still null.
    delete[] out;
    return result;
}

template <>
std::wstring FormatArgs<wchar_t>(unsigned int flags, const std::string& format,
                                 const std::vector<Arg>& args)
{
    std::vector<std::wstring> texts;
    // The slots keep pointers into these strings. Without the reservation, a growing vector would
    // move them, and a short string that stores its characters inside the object would leave its
    // slot dangling.
    texts.reserve(args.size());
    std::vector<uintptr_t> slots;
    for (const Arg& a : args) {
        if (a.isText && a.text) {
            texts.push_back(Widen(a.text));
            slots.push_back((uintptr_t)texts.back().c_str());
        } else {
            // A null text becomes slot 0, so the wide engine meets the same null string as the
            // narrow one.
            slots.push_back(a.isText ? 0 : (uintptr_t)a.number);
        }
    }
    std::wstring wideFormat = Widen(format);
    wchar_t* out = nullptr;
    unsigned int n = FormatMessageFromStringArgsW(flags, wideFormat.c_str(), &out, slots.data(),
                                                  (unsigned int)slots.size());
    std::wstring result = out ? std::wstring(out, n) : std::wstring();
    EXPECT_EQ(n == 0, out == nullptr);
    if (out) {
        EXPECT_EQ(L'\0', out[n]);
    }
    delete[] out;
    return result;
}

// ---------------------------------------------------------------------------
// Numbers and strings against Python's printf-style operator.

const char kPythonReference[] = R"PY(
import sys
for line in sys.stdin:
    spec, size, conv, raw, text = line.rstrip('\n').split('\t')
    if conv == 's':
        value = text
    else:
        bits = 16 if size == 'h' else 64 if size in ('I64', 'll') else 32
        value = int(raw) & ((1 << bits) - 1)
        if conv in 'di' and value >= 1 << (bits - 1):
            value -= 1 << bits
    pyconv = 'd' if conv in 'iu' else conv
    sys.stdout.write('<' + ('%' + spec + pyconv) % value + '>\n')
)PY";

// One row serves both sides: spec, size and conv are joined into an insert for the engine and
// written as tab-separated columns for Python. No field may contain a tab or a line break, because
// the script splits on them.
struct ReferenceCase {
    std::string spec;  // flags, width, precision
    std::string size;
    char conv;
    // Passed at full width to both sides. The script cuts it to 16 bits for "h", 64 for "I64" and
    // "ll" and 32 otherwise, then applies the sign for "d" and "i": 0xFFFFFFD6 is -42 with "d" but
    // 4294967254 with "I64d".
    uint64_t raw;
    std::string text;
};

std::vector<ReferenceCase> ReferenceCases()
{
    std::vector<ReferenceCase> cases;
    // Space and "#" are left out: Python gives them a meaning, we do not.
    const char* flags[] = {"", "-", "+", "0", "+0", "-+", "-0"};
    const char* widths[] = {"", "1", "6", "12"};
    const char* sizes[] = {"", "h", "l", "I64", "ll"};
    const char convs[] = {'d', 'i', 'u', 'x', 'X', 'o'};
    // The values sit on both sides of the 32-bit and 64-bit sign limits, and several have bits
    // above the narrower sizes, so a missing truncation shows up.
    const uint64_t values[] = {0, 5, 42, 0xFFFFFFD6, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF,
                               0x12345, 0xFFFFFFFFFFFFFFD6ull, 0x8000000000000000ull,
                               0x100000000ull, 0xFFFFFFFFFFFFFFFFull};
    // 7 flags, 4 widths, 5 sizes, 6 conversions and 12 values make 10080 number cases; the string
    // loops below add 2 * 3 * 4 * 4 = 96.
    for (const char* f : flags)
        for (const char* w : widths)
            for (const char* s : sizes)
                for (char c : convs)
                    for (uint64_t v : values)
                        cases.push_back({std::string(f) + w, s, c, v, ""});
    // Precision 0 is "keep all" here but "nothing" in Python: left out.
    const char* texts[] = {"", "a", "abc", "hello world"};
    for (const char* f : {"", "-"})
        for (const char* w : {"", "2", "8"})
            for (const char* p : {"", ".1", ".3", ".20"})
                for (const char* t : texts)
                    cases.push_back({std::string(f) + w + p, "", 's', 0, t});
    return cases;
}

std::vector<std::string> PythonResults(const std::vector<ReferenceCase>& cases)
{
    std::string input;
    for (const ReferenceCase& c : cases) {
        input += c.spec + "\t" + c.size + "\t" + std::string(1, c.conv) + "\t" +
                 std::to_string(c.raw) + "\t" + c.text + "\n";
    }
    // A single run answers all the cases. Results carry no key and are matched to cases by
    // position, so the order of the lines must be kept.
    twtest::ProcessResult r = twtest::RunProcess({"/usr/bin/python3", "-c", kPythonReference}, input);
    EXPECT_EQ(0, r.exitCode) << r.errors;
    std::vector<std::string> out;
    size_t start = 0;
    while (start < r.output.size()) {
        size_t end = r.output.find('\n', start);
        if (end == std::string::npos)
            break;
        std::string line = r.output.substr(start, end - start);
        // The angle brackets keep padding and empty results visible: "<>" is a valid empty answer.
        // A line without them is skipped, which makes the counts differ and stops the caller at
        // its size check.
        if (line.size() >= 2 && line.front() == '<' && line.back() == '>')
            out.push_back(line.substr(1, line.size() - 2));
        start = end + 1;
    }
    return out;
}

TEST(MessageFormat, NumbersAndStringsAgreeWithPython)
{
    std::vector<ReferenceCase> cases = ReferenceCases();
    std::vector<std::string> expected = PythonResults(cases);
    // Must stop the test on a mismatch, since the loop pairs expected[i] with cases[i].
    ASSERT_EQ(cases.size(), expected.size());
    int failures = 0;
    // Gives up after twenty mismatches, so that a broken engine does not report thousands.
    for (size_t i = 0; i < cases.size() && failures < 20; i++) {
        const ReferenceCase& c = cases[i];
        // For example, spec "+06", size "I64" and conversion "d" give "%1!+06I64d!".
        std::string format = "%1!" + c.spec + c.size + std::string(1, c.conv) + "!";
        std::vector<Arg> args = {c.conv == 's' ? S(c.text.c_str()) : N(c.raw)};
        std::string narrow = FormatArgs<char>(0, format, args);
        std::wstring wide = FormatArgs<wchar_t>(0, format, args);
        if (narrow != expected[i] || wide != Widen(expected[i])) {
            failures++;
            ADD_FAILURE() << format << " of " << (c.conv == 's' ? c.text : std::to_string(c.raw))
                          << ": narrow [" << narrow << "], Python [" << expected[i] << "]";
        }
    }
}

// ---------------------------------------------------------------------------
// The engine's own rules, narrow and wide alike.

struct EdgeCase {
    // Run through both engines, so format, inserts and expected text must be ASCII.
    const char* format;
    std::vector<Arg> args;
    const char* expected;
};

// Some results need working out. "hu" keeps the low 16 bits of 0x12345, that is 0x2345 or 9029. In
// "%1!04d!" the sign counts towards the width, giving "-042". Left alignment turns zero padding
// into spaces for numbers, but strings keep the zeros, now on the right. "#" and the space flag
// are accepted without effect, and a precision does not add digits to a number. After a malformed
// specification scanning goes on, so a later insert in the same format still works.
const EdgeCase kEdgeCases[] = {
    // Numbers.
    {"%1!08x!", {N(0x1234)}, "00001234"},
    {"%1!02X!", {N(10)}, "0A"},
    {"%1!03o!", {N(8)}, "010"},
    {"%1!p!", {N(0x1000)}, "1000"},
    {"%1!08p!", {N(0x1000)}, "00001000"},
    {"%1!#x! %1!#o!", {N(255)}, "ff 377"},
    {"%1! d!", {N(5)}, "5"},
    {"%1!hu!", {N(0x12345)}, "9029"},
    {"%1!hd!", {N(0xFFFF)}, "-1"},
    {"%1!d!", {N(0xFFFFFFFF)}, "-1"},
    {"%1!u!", {N(0xFFFFFFFF)}, "4294967295"},
    {"%1!x!", {N(0x1FFFFFFFFull)}, "ffffffff"},
    {"%1!d!", {N(0x80000000)}, "-2147483648"},
    {"%1!I64d!", {N(0x8000000000000000ull)}, "-9223372036854775808"},
    {"%1!04d!", {N((uint64_t)-42)}, "-042"},
    {"%1!5d!", {N((uint64_t)-42)}, "  -42"},
    {"[%1!-5d!]", {N(42)}, "[42   ]"},
    {"[%1!-05d!]", {N(42)}, "[42   ]"},
    {"%1!+d! %1!+u!", {N(5)}, "+5 +5"},
    {"%1!.2d!", {N(5)}, "5"},
    {"%1!I64u!", {N(0x100000000ull)}, "4294967296"},
    {"%1!llu!", {N(0x100000000ull)}, "4294967296"},
    // x86_64: the 64-bit value fills one slot, so the next insert is %2.
    {"%1!I64u! %2", {N(0x100000000ull), S("next")}, "4294967296 next"},
    // Pointers keep all 64 bits.
    {"%1!p!", {N(0x123456789abull)}, "123456789ab"},
    // Strings.
    {"[%2!-20s!]", {S("x"), S("bc")}, "[bc                  ]"},
    {"[%1!6s!]", {S("bc")}, "[    bc]"},
    {"[%1!05s!]", {S("ab")}, "[000ab]"},
    {"[%1!-05s!]", {S("ab")}, "[ab000]"},
    {"%1!.3s!", {S("abcdef")}, "abc"},
    {"%1!.0s!", {S("abcdef")}, "abcdef"},
    {"%1!.9s!", {S("abc")}, "abc"},
    {"[%1]", {S(nullptr)}, "[]"},
    {"[%1!3s!]", {S(nullptr)}, "[   ]"},
    // Characters: exactly one, whatever the width.
    {"%1!c!%1!5c!%1!-3c!", {N('x')}, "xxx"},
    {"%1!hc!", {N(0x141)}, "A"},  // the low byte
    // Insert order, repetition, plain inserts.
    {"%2 %1", {S("a"), S("b")}, "b a"},
    {"%1%1", {S("a")}, "aa"},
    {"%1.", {S("a")}, "a."},
    {"%1abc", {S("a")}, "aabc"},
    {"%+1", {S("a")}, "a"},
    {"%2!d!/%1!s!/%2!d!", {S("a"), N(7)}, "7/a/7"},
    // Escapes.
    {"%%", {}, "%"},
    {"a%nb", {}, "a\nb"},
    {"a%tb", {}, "a\tb"},
    {"x% ", {}, "x "},
    {"%.", {}, "."},
    {"%!", {}, "!"},
    {"ab%0cd\n", {}, "ab"},
    {"ab%", {}, "ab"},
    // Malformed specifications are copied less their "%".
    {"%1!q!", {S("a")}, "1!q!"},
    {"%1!d", {N(1)}, "1!d"},
    {"%1!", {N(1)}, "1!"},
    {"%1!!", {N(1)}, "1!!"},
    {"%1!I32d!", {N(1)}, "1!I32d!"},
    {"%1!I6u!z", {N(1)}, "1!I6u!z"},
    {"%1!l!", {N(1)}, "1!l!"},
    {"a%1!q!%2", {S("x"), S("y")}, "a1!q!y"},
    // Line breaks are kept without the one-line flag.
    {"a\r\nb", {}, "a\r\nb"},
};

TEST(MessageFormat, EdgeCasesNarrowAndWide)
{
    for (const EdgeCase& c : kEdgeCases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(c.expected, FormatArgs<char>(0, c.format, c.args));
        EXPECT_EQ(Widen(c.expected), FormatArgs<wchar_t>(0, c.format, c.args));
    }
}

TEST(MessageFormat, ResultsAroundTheShortTextRoomComeOutWhole)
{
    // Short results are made in a fixed room and longer ones move out of it:
    // each case ends, or crosses, that room in another way.
    const std::string h(250, 'h'), i7(7, 'i'), i100(100, 'i'), i3000(3000, 'i');
    const struct {
        const char* name;
        std::string format, insert, expected;
    } cases[] = {
        {"fills the room", h + "%1", "iiiiii", h + "iiiiii"},
        {"one past it", h + "%1", i7, h + i7},
        {"an insert crosses it", h.substr(50) + "%1", i100, h.substr(50) + i100},
        {"text after crossing", h.substr(50) + "%1tail", i100, h.substr(50) + i100 + "tail"},
        {"padding crosses it", "ab%1!300s!%2!-5d!|", "i", "ab" + std::string(299, ' ') + "i42   |"},
        {"far past it", h + "%1" + h, i3000, h + i3000 + h},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both slots are passed every time, though only the padding case uses the second; spare
        // slots are allowed.
        const std::vector<Arg> args = {S(c.insert.c_str()), N(42)};
        EXPECT_EQ(c.expected, FormatArgs<char>(0, c.format, args));
        EXPECT_EQ(Widen(c.expected), FormatArgs<wchar_t>(0, c.format, args));
    }
}

TEST(MessageFormat, OneLineModeTurnsFormatLineBreaksIntoSpaces)
{
    // A "\r\n" pair counts as one break and gives one space, so the two pairs after "e" give two.
    // The "%n" escape is not a break in the format's own text and still produces a newline.
    const char* format = "a\r\nb\rc\nd%ne\r\n\r\n%1";
    std::vector<Arg> args = {S("x\ny")};  // inserted text is not touched
    EXPECT_EQ("a b c d\ne  x\ny", FormatArgs<char>(255, format, args));
    EXPECT_EQ(L"a b c d\ne  x\ny", FormatArgs<wchar_t>(255, format, args));
    EXPECT_EQ("a\r\nb\rc\nd\ne\r\n\r\nx\ny", FormatArgs<char>(0, format, args));
    // A flag value of 1 replaces the break just as 255 does.
    EXPECT_EQ("a b", FormatArgs<char>(1, "a\nb", {}));
}

TEST(MessageFormat, IgnoreInsertsCopiesTheFormat)
{
    // Without the flag this format could not come through: "%r" raises InvalidParameter, "%0" ends
    // the text, and there are no slots for the two inserts.
    const char* format = "%1!d! of %2 %% done%n%0 rest %r";
    EXPECT_EQ(format, FormatArgs<char>(FORMAT_MESSAGE_IGNORE_INSERTS, format, {}));
    // The format has "%n" but no real line break, so adding the one-line value 255 changes
    // nothing.
    EXPECT_EQ(Widen(format), FormatArgs<wchar_t>(FORMAT_MESSAGE_IGNORE_INSERTS | 255, format, {}));
    // The system-text flag means nothing here.
    EXPECT_EQ("7", FormatArgs<char>(FORMAT_MESSAGE_FROM_SYSTEM, "%1!d!", {N(7)}));
}

TEST(MessageFormat, EmptyResultHandsBackNoArray)
{
    const char* formats[] = {"", "%0everything dropped", "%"};
    for (const char* f : formats) {
        for (unsigned int flags : {0u, FORMAT_MESSAGE_IGNORE_INSERTS}) {
            // With inserts ignored the format is copied as it stands, so only the empty one still
            // gives an empty result.
            if (flags && *f)
                continue;
            // Points at a literal purely as a marker: the call must neither replace the pointer
            // nor write through it, and nothing here frees it.
            char* out = (char*)"untouched";
            EXPECT_EQ(0u, FormatMessageFromStringArgs(flags, f, &out, nullptr, 0)) << f;
            EXPECT_STREQ("untouched", out);
            wchar_t* wout = (wchar_t*)L"untouched";
            std::wstring wf = Widen(f);
            EXPECT_EQ(0u, FormatMessageFromStringArgsW(flags, wf.c_str(), &wout, nullptr, 0));
            EXPECT_STREQ(L"untouched", wout);
        }
    }
    // An empty string insert alone is an empty result too.
    const uintptr_t slot = (uintptr_t)"";
    char* out = nullptr;
    EXPECT_EQ(0u, FormatMessageFromStringArgs(0, "%1", &out, &slot, 1));
    EXPECT_EQ(nullptr, out);
}

TEST(MessageFormat, InvalidParameterLeavesTheOutputAlone)
{
    // The slot count is what the engine is told; the array behind it has two entries in every
    // case. "%1!I64u! %2" therefore fails on the declared count of one, while "text %-1" and "%x"
    // fail with slots to spare, so the syntax is at fault. In "%1!d! %3!s!" the first insert is
    // valid, which shows that a late failure leaves the output alone too.
    const struct {
        const char* format;
        unsigned int slots;
    } cases[] = {
        {"%r", 0},
        {"text %-1", 2},
        {"%x", 2},
        {"%3", 2},
        {"%1!d! %3!s!", 2},
        {"%1!I64u! %2", 1},
    };
    const uintptr_t slots[] = {(uintptr_t)"a", (uintptr_t)"b"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        char* out = (char*)"untouched";
        EXPECT_THROW(FormatMessageFromStringArgs(0, c.format, &out, slots, c.slots),
                     InvalidParameter);
        EXPECT_STREQ("untouched", out);
        std::wstring wf = Widen(c.format);
        wchar_t* wout = nullptr;
        EXPECT_THROW(FormatMessageFromStringArgsW(0, wf.c_str(), &wout, slots, c.slots),
                     InvalidParameter);
        EXPECT_EQ(nullptr, wout);
    }
    // The same check is what the callers' fallback relies on.
    char* out = nullptr;
    EXPECT_THROW(FormatMessageFromStringVarArgs(0, "%r", &out), InvalidParameter);
    EXPECT_EQ(nullptr, out);
}

TEST(MessageFormat, HugeWidthsAreBoundedAndTheCountDoesNotWrap)
{
    // Five inserts asking 999,999,999 characters each once summed to 2^32 - 1
    // in 32 bits, and the second pass wrote into a block of 0.
    const std::string format = twtest::FuzzRegressionInput("message_format", "five-wide-inserts");
    // An empty format would otherwise show up below only as a wrong size.
    ASSERT_FALSE(format.empty());
    const std::string narrow = FormatArgs<char>(0, format, {S("x")});
    // Each of the five inserts is held to 4096 characters, 20480 in all; the first is 4095 spaces
    // and the "x".
    EXPECT_EQ(5u * 4096u, narrow.size());
    EXPECT_EQ(std::string(4095, ' ') + "x", narrow.substr(0, 4096));
    EXPECT_EQ(5u * 4096u, FormatArgs<wchar_t>(0, format, {S("x")}).size());

    // Widths above 4096 act like 4096, even one with too many digits for a 64-bit integer. The
    // padding makes up the difference: two digits of 42 leave 4094 zeros. A precision only
    // shortens, so a huge one leaves "abc" whole.
    const struct {
        const char* spec;
        std::string expected;
    } cases[] = {
        {"%1!4096s!", std::string(4095, ' ') + "x"},
        {"%1!4097s!", std::string(4095, ' ') + "x"},
        {"%1!-999999999999999999999s!|", "x" + std::string(4095, ' ') + "|"},
        {"%2!0999999999d!", std::string(4094, '0') + "42"},
        {"%3!.999999999s!", "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spec);
        EXPECT_EQ(c.expected, FormatArgs<char>(0, c.spec, {S("x"), N(42), S("abc")}));
    }
}

TEST(MessageFormat, VariableArgumentsAreReadOnceInAnyOrder)
{
    char* out = nullptr;
    // Slot 3 first, slot 1 twice, a 64-bit value in one slot.
    unsigned int n = FormatMessageFromStringVarArgs(
        0, "%3!d!-%1!s!-%2!I64u!-%3!+d!-%1", &out, "a", (uint64_t)1 << 40, -7);
    ASSERT_NE(nullptr, out);
    EXPECT_STREQ("-7-a-1099511627776--7-a", out);
    EXPECT_EQ(strlen(out), n);
    delete[] out;

    // Twenty inserts, the last first: those past the first sixteen read as well.
    n = FormatMessageFromStringVarArgs(0, "%20!d!,%1!d!,%17!d!,%16!d!,%20!d!", &out, 1, 2, 3, 4, 5, 6, 7, 8, 9,
                                       10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20);
    EXPECT_STREQ("20,1,17,16,20", out);
    EXPECT_EQ(strlen(out), n);
    delete[] out;
    std::vector<uintptr_t> twenty;
    for (uintptr_t i = 1; i <= 20; i++)
        twenty.push_back(i);
    n = FormatMessageFromStringArgs(0, "%20!u!-%17!u!-%1!u!", &out, twenty.data(), 20);
    EXPECT_STREQ("20-17-1", out);
    delete[] out;
    // The array form is told how many slots there are, so an insert one past the end is caught.
    // The variable form receives no such count.
    EXPECT_THROW(FormatMessageFromStringArgs(0, "%21!u!", &out, twenty.data(), 20), InvalidParameter);

    const char* pointerText = "p";
    n = FormatMessageFromStringVarArgs(0, "%1!p!", &out, pointerText);
    char expected[32];
    // "%p" in the engine prints bare lower-case hex without "0x", which is why the expected text
    // is made with "%lx" and not with the C library's "%p".
    snprintf(expected, sizeof expected, "%lx", (unsigned long)(uintptr_t)pointerText);
    EXPECT_STREQ(expected, out);
    delete[] out;
}

// Sets the character type locale for one test and puts it back.
class LocaleScope {
public:
    explicit LocaleScope(const char* name)
    {
        // Passing null only asks for the current name. The result is copied into a string at once,
        // because the next setlocale call may overwrite the library's buffer.
        m_saved = setlocale(LC_CTYPE, nullptr);
        // On failure the locale stays as it was. Tests check ok() before relying on the
        // conversion; restoring the old name in the destructor is then harmless.
        m_ok = setlocale(LC_CTYPE, name) != nullptr;
    }
    ~LocaleScope() { setlocale(LC_CTYPE, m_saved.c_str()); }
    bool ok() const { return m_ok; }

private:
    std::string m_saved;
    bool m_ok;
};

TEST(MessageFormat, OtherWidthInsertsGoThroughTheLocale)
{
    // Must be a named object: a temporary would restore the old locale at the end of the
    // statement, before any formatting.
    LocaleScope utf8("C.UTF-8");
    ASSERT_TRUE(utf8.ok());
    char* out = nullptr;
    // Here "l" marks a wide insert and "h" a narrow one. U+00E9 takes two bytes in UTF-8, so the
    // width of 4 in the last insert leaves room for two spaces, not three.
    FormatMessageFromStringVarArgs(0, "[%1!ls!|%2!lc!|%3!hs!|%4!hc!|%5!4ls!]", &out,
                                   L"h\u00e9", (wchar_t)0x20AC, "n", 'c', L"\u00e9");
    ASSERT_NE(nullptr, out);
    EXPECT_STREQ("[h\xc3\xa9|\xe2\x82\xac|n|c|  \xc3\xa9]", out)
        << "a multibyte character is emitted whole; width counts bytes";
    delete[] out;

    // The last text ends in a lead byte with nothing after it. The whole insert then comes out
    // empty, its readable "bad" included.
    const uintptr_t slots[] = {(uintptr_t)"h\xc3\xa9", (uintptr_t)'A', (uintptr_t)L"w",
                               (uintptr_t)0x20AC, (uintptr_t)"bad\xc3"};
    wchar_t* wout = nullptr;
    // In the wide engine a plain "%3" reads a wide string, the same as "ls", so slot 3 prints "w"
    // twice.
    FormatMessageFromStringArgsW(0, L"[%1!hs!|%2!hc!|%3!ls!|%3|%4!c!|%5!hs!]", &wout, slots, 5);
    ASSERT_NE(nullptr, wout);
    EXPECT_STREQ(L"[h\u00e9|A|w|w|\u20ac|]", wout) << "an incomplete narrow text is dropped";
    delete[] wout;
}

TEST(MessageFormat, UnrepresentableCharactersBecomeQuestionMarksUnderC)
{
    LocaleScope c("C");
    ASSERT_TRUE(c.ok());
    // Neither U+00E9 nor U+20AC exists in the C locale. Each becomes a single question mark and
    // conversion continues, so the "b" after the first one must survive.
    const uintptr_t slots[] = {(uintptr_t)L"a\u00e9b", (uintptr_t)0x20AC};
    char* out = nullptr;
    FormatMessageFromStringArgs(0, "%1!ls!/%2!lc!", &out, slots, 2);
    ASSERT_NE(nullptr, out);
    EXPECT_STREQ("a?b/?", out);
    delete[] out;
}

}  // namespace
