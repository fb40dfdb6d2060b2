// Message formatter engine, shared by the narrow and the wide forms.
#include "foundation/text/message_format.h"

#include <string.h>
#include <wchar.h>
#include <wctype.h>
#include <ctype.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/text/charset_conversion.h"

namespace {

// Slots copied from the argument source as inserts first need them; a
// message's usual few stay in the cache itself.
class ArgumentCache {
public:
    explicit ArgumentCache(unsigned int arrayCount) : m_arrayCount(arrayCount) {}

    uint64_t Get(unsigned int index, va_list* args, const uintptr_t* array)
    {
        while (m_count <= index) {
            uint64_t slot;
            if (args) {
                // x86_64: each argument of the list fills one 64-bit slot,
                // an I64 value as well as an int or a pointer.
                slot = (uint64_t)va_arg(*args, uint64_t);
            } else {
                if (!array || m_count >= m_arrayCount)
                    throw InvalidParameter();
                slot = (uint64_t)array[m_count];
            }
            if (m_count < kInline)
                m_inline[m_count] = slot;
            else
                m_more.push_back(slot);
            m_count++;
        }
        return index < kInline ? m_inline[index] : m_more[index - kInline];
    }

private:
    static const unsigned int kInline = 16;
    uint64_t m_inline[kInline];
    std::vector<uint64_t> m_more;
    unsigned int m_count = 0;
    unsigned int m_arrayCount;
};

// The text is made in one pass: short results stay in the record itself,
// longer ones move to the heap as they grow.
template <class C>
struct OutputRecord {
    static const size_t kInline = 256;
    C inlineText[kInline];
    std::basic_string<C> spilled;
    size_t length = 0;

    const C* Data() const { return length > kInline ? spilled.data() : inlineText; }
    void Emit(C c) { Emit(&c, 1); }
    void Emit(const C* text, size_t n)
    {
        // The result's length must fit the strings that hold it.
        if (n > (size_t)kMaxFormatResultLength - length)
            throw InvalidParameter();
        if (length + n <= kInline) {
            memcpy(inlineText + length, text, n * sizeof(C));
        } else {
            if (length <= kInline)
                spilled.assign(inlineText, length);
            spilled.append(text, n);
        }
        length += n;
    }
    void Repeat(C c, int n)
    {
        for (int i = 0; i < n; i++)
            Emit(c);
    }
};

enum Size { kSizeNone = 0, kSizeShort = 1, kSizeLong = 2, kSize64 = 3, kSizePointer = 4 };

template <class C>
struct FormatDescriptor {
    int32_t precision = 0;
    int32_t width = 0;
    int32_t size = kSizeNone;
    bool plus = false;
    bool left = false;
    C pad = C(' ');
    ArgumentCache* cache = nullptr;
    va_list* args = nullptr;
    const uintptr_t* array = nullptr;
    uint32_t argIndex = 0;

    uint64_t Slot() const { return cache->Get(argIndex, args, array); }
};

template <class C>
class Formatter : public FormatDescriptor<C> {
public:
    explicit Formatter(const FormatDescriptor<C>& d) : FormatDescriptor<C>(d) {}
    virtual ~Formatter() {}
    virtual void Format(OutputRecord<C>& out) = 0;
};

// Narrow text of the other width, and back, through the locale.
std::string ToLocale(const wchar_t* text, size_t count)
{
    size_t bytes = CountLocaleBytes(text, count);
    std::string out(bytes, '\0');
    if (bytes)
        out.resize(VConvertToLocale(&out[0], bytes, text, count));
    return out;
}

std::wstring FromLocale(const char* text, size_t length)
{
    size_t chars = CountLocaleChars(text, length);
    std::wstring out(chars, L'\0');
    if (chars)
        out.resize(VConvertFromLocale(&out[0], chars, text, length));
    return out;
}

template <class C>
struct Text;

template <>
struct Text<char> {
    static bool IsSpace(char c) { return isspace((unsigned char)c) != 0; }
    // Narrow engine: "l" is a wide string; none or "h" a narrow one (and
    // "I64", which means nothing for text).
    static std::string StringArgument(uint64_t slot, int size)
    {
        if (!slot)
            return std::string();
        if (size == kSizeLong) {
            const wchar_t* w = (const wchar_t*)(uintptr_t)slot;
            return ToLocale(w, wcslen(w));
        }
        return std::string((const char*)(uintptr_t)slot);
    }
    // The argument as it stands when it needs no conversion, else null.
    static const char* SameWidth(uint64_t slot, int size)
    {
        return size == kSizeLong ? nullptr : slot ? (const char*)(uintptr_t)slot : "";
    }
    static size_t Length(const char* text) { return strlen(text); }
    static std::string CharacterArgument(uint64_t slot, int size)
    {
        if (size == kSizeLong) {
            wchar_t w = (wchar_t)(uint32_t)slot;
            return ToLocale(&w, 1);  // every byte of a multibyte character
        }
        return std::string(1, (char)(uint8_t)slot);
    }
};

template <>
struct Text<wchar_t> {
    static bool IsSpace(wchar_t c) { return iswspace((wint_t)c) != 0; }
    // Wide engine: "h" is a narrow string; none, "l" or "I64" a wide one.
    static std::wstring StringArgument(uint64_t slot, int size)
    {
        if (!slot)
            return std::wstring();
        if (size == kSizeShort) {
            const char* n = (const char*)(uintptr_t)slot;
            return FromLocale(n, strlen(n));
        }
        return std::wstring((const wchar_t*)(uintptr_t)slot);
    }
    static const wchar_t* SameWidth(uint64_t slot, int size)
    {
        return size == kSizeShort ? nullptr : slot ? (const wchar_t*)(uintptr_t)slot : L"";
    }
    static size_t Length(const wchar_t* text) { return wcslen(text); }
    static std::wstring CharacterArgument(uint64_t slot, int size)
    {
        if (size == kSizeShort) {
            char n = (char)(uint8_t)slot;
            return FromLocale(&n, 1);
        }
        return std::wstring(1, (wchar_t)(uint32_t)slot);
    }
};

template <class C, class S>
class StringFormatter : public Formatter<C> {
public:
    using Formatter<C>::Formatter;
    void Format(OutputRecord<C>& out) override
    {
        // A null string prints as an empty one. Text of the engine's own
        // width is emitted from where it lies.
        uint64_t slot = this->Slot();
        S converted;
        const C* text = Text<C>::SameWidth(slot, this->size);
        size_t length;
        if (text) {
            length = Text<C>::Length(text);
        } else {
            converted = Text<C>::StringArgument(slot, this->size);
            text = converted.data();
            length = converted.size();
        }
        if (this->precision > 0 && (size_t)this->precision < length)
            length = (size_t)this->precision;
        int pads = this->width > 0 && (size_t)this->width > length ? this->width - (int)length : 0;
        if (!this->left)
            out.Repeat(this->pad, pads);
        out.Emit(text, length);
        if (this->left)
            out.Repeat(this->pad, pads);
    }
};

template <class C, class S>
class CharacterFormatter : public Formatter<C> {
public:
    using Formatter<C>::Formatter;
    void Format(OutputRecord<C>& out) override
    {
        S text = Text<C>::CharacterArgument(this->Slot(), this->size);
        out.Emit(text.data(), text.size());
    }
};

template <class C>
class NumberFormatter : public Formatter<C> {
public:
    NumberFormatter(const FormatDescriptor<C>& d, int base, bool upper)
        : Formatter<C>(d), value(0), negative(false), base(base), upper(upper) {}

    void Format(OutputRecord<C>& out) override
    {
        Read();
        Emit(out);
    }

protected:
    virtual void Read()
    {
        uint64_t slot = this->Slot();
        switch (this->size) {
        case kSizeShort:
            value = (uint16_t)slot;
            break;
        case kSize64:
            value = slot;
            break;
        case kSizePointer:
            // Pointers are 64 bits here; 32 bits would cut their value.
            value = (uintptr_t)slot;
            break;
        default:
            value = (uint32_t)slot;
            break;
        }
    }

    void Emit(OutputRecord<C>& out)
    {
        static const char lower[] = "0123456789abcdefghijklmnopqrstuvwxyz";
        static const char upperDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
        const char* digits = upper ? upperDigits : lower;
        C buffer[72];
        int n = 0;
        uint64_t v = value;
        do {
            buffer[n++] = C(digits[v % (unsigned)base]);
            v /= (unsigned)base;
        } while (v);
        C sign = negative ? C('-') : this->plus ? C('+') : C(0);
        int length = n + (sign ? 1 : 0);
        int pads = this->width > length ? this->width - length : 0;
        C pad = this->left ? C(' ') : this->pad;
        if (this->left) {
            if (sign)
                out.Emit(sign);
            EmitDigits(out, buffer, n);
            out.Repeat(pad, pads);
        } else if (this->width == 0 || pad == C('0')) {
            if (sign)
                out.Emit(sign);
            out.Repeat(pad, pads);
            EmitDigits(out, buffer, n);
        } else {
            out.Repeat(pad, pads);
            if (sign)
                out.Emit(sign);
            EmitDigits(out, buffer, n);
        }
    }

    static void EmitDigits(OutputRecord<C>& out, const C* reversed, int n)
    {
        for (int i = n - 1; i >= 0; i--)
            out.Emit(reversed[i]);
    }

    uint64_t value;
    bool negative;
    int32_t base;
    bool upper;
};

template <class C>
class IntegerFormatter : public NumberFormatter<C> {
public:
    explicit IntegerFormatter(const FormatDescriptor<C>& d) : NumberFormatter<C>(d, 10, false) {}

protected:
    void Read() override
    {
        uint64_t slot = this->Slot();
        int64_t v;
        switch (this->size) {
        case kSizeShort:
            v = (int16_t)(uint16_t)slot;
            break;
        case kSize64:
            v = (int64_t)slot;
            break;
        default:
            v = (int32_t)(uint32_t)slot;
            break;
        }
        this->negative = v < 0;
        // Magnitude in unsigned arithmetic, so the most negative value works.
        this->value = v < 0 ? 0 - (uint64_t)v : (uint64_t)v;
    }
};

// Reads a decimal number the way strtol does: white space, a sign, digits.
// Returns false when there are no digits.
template <class C>
bool ReadInsertNumber(const C*& p, long* number)
{
    const C* s = p;
    while (*s && Text<C>::IsSpace(*s))
        s++;
    bool minus = false;
    if (*s == C('+') || *s == C('-')) {
        minus = *s == C('-');
        s++;
    }
    if (!(*s >= C('0') && *s <= C('9')))
        return false;
    long n = 0;
    for (; *s >= C('0') && *s <= C('9'); s++) {
        if (n < 0x7FFFFFFF)  // strtol saturates; no insert is that high
            n = n * 10 + (*s - C('0'));
    }
    *number = minus ? -n : n;
    p = s;
    return true;
}

// Widths and precisions beyond this are taken as this: no message needs
// more, and a format from outside must not cost gigabytes.
const int kMaxFieldWidth = 4096;

template <class C>
int ReadDecimal(const C*& p)
{
    int n = 0;
    for (; *p >= C('0') && *p <= C('9'); p++) {
        if (n <= kMaxFieldWidth)
            n = n * 10 + (*p - C('0'));
    }
    return n > kMaxFieldWidth ? kMaxFieldWidth : n;
}

// Parses the flags, width and type after "!"; on success p is past the closing "!".
// Returns null for a malformed one.
template <class C>
std::unique_ptr<Formatter<C>> ParseSpecification(const C*& p, FormatDescriptor<C> d)
{
    typedef std::basic_string<C> S;
    const C* s = p;
    for (;; s++) {
        if (*s == C('-'))
            d.left = true;
        else if (*s == C('+'))
            d.plus = true;
        else if (*s != C(' ') && *s != C('#'))
            break;
    }
    if (*s == C('0')) {
        d.pad = C('0');
        s++;
    }
    d.width = ReadDecimal(s);
    if (*s == C('.')) {
        s++;
        d.precision = ReadDecimal(s);
    }
    const C* start = s;
    while (*s && *s != C('!'))
        s++;
    if (!*s || s == start)
        return nullptr;
    const C* conversion = s - 1;
    for (const C* q = start; q < conversion; q++) {
        if (*q == C('h')) {
            d.size = kSizeShort;
        } else if (*q == C('l')) {
            if (q + 1 < conversion && q[1] == C('l')) {
                d.size = kSize64;
                q++;
            } else {
                d.size = kSizeLong;
            }
        } else if (*q == C('I')) {
            if (!(q + 2 < conversion && q[1] == C('6') && q[2] == C('4')))
                return nullptr;
            d.size = kSize64;
            q += 2;
        }
    }
    std::unique_ptr<Formatter<C>> f;
    switch (*conversion) {
    case C('s'):
        f.reset(new StringFormatter<C, S>(d));
        break;
    case C('c'):
        f.reset(new CharacterFormatter<C, S>(d));
        break;
    case C('d'):
    case C('i'):
        f.reset(new IntegerFormatter<C>(d));
        break;
    case C('u'):
        f.reset(new NumberFormatter<C>(d, 10, false));
        break;
    case C('x'):
        f.reset(new NumberFormatter<C>(d, 16, false));
        break;
    case C('X'):
        f.reset(new NumberFormatter<C>(d, 16, true));
        break;
    case C('o'):
        f.reset(new NumberFormatter<C>(d, 8, false));
        break;
    case C('p'):
        d.size = kSizePointer;
        f.reset(new NumberFormatter<C>(d, 16, false));
        break;
    default:
        return nullptr;
    }
    p = s + 1;
    return f;
}

template <class C>
void RunEngine(unsigned int flags, const C* format, OutputRecord<C>& out, ArgumentCache& cache,
               va_list* args, const uintptr_t* array)
{
    typedef std::basic_string<C> S;
    bool oneLine = (flags & FORMAT_MESSAGE_MAX_WIDTH_MASK) != 0;
    const C* p = format;
    while (*p) {
        C c = *p;
        if (oneLine && (c == C('\r') || c == C('\n'))) {
            if (c == C('\r') && p[1] == C('\n'))
                p++;
            out.Emit(C(' '));
            p++;
            continue;
        }
        if (c != C('%')) {
            // Plain text up to the next insert or line break goes in one piece.
            const C* run = p;
            while (*p && *p != C('%') && !(oneLine && (*p == C('\r') || *p == C('\n'))))
                p++;
            out.Emit(run, size_t(p - run));
            continue;
        }
        C next = p[1];
        switch (next) {
        case C('\0'):
            return;
        case C('%'):
        case C(' '):
        case C('!'):
        case C('.'):
            out.Emit(next);
            p += 2;
            continue;
        case C('n'):
            out.Emit(C('\n'));
            p += 2;
            continue;
        case C('t'):
            out.Emit(C('\t'));
            p += 2;
            continue;
        case C('0'):
            return;
        default:
            break;
        }
        const C* q = p + 1;
        long number = 0;
        if (!ReadInsertNumber(q, &number) || number < 1)
            throw InvalidParameter();
        FormatDescriptor<C> d;
        d.cache = &cache;
        d.args = args;
        d.array = array;
        d.argIndex = (uint32_t)(number - 1);
        if (*q != C('!')) {
            // The plain insert, the most common, needs no formatter made.
            StringFormatter<C, S>(d).Format(out);
            p = q;
            continue;
        }
        q++;
        std::unique_ptr<Formatter<C>> f = ParseSpecification(q, d);
        if (!f) {
            p++;  // malformed: drop the "%", copy what follows
            continue;
        }
        f->Format(out);
        p = q;
    }
}

template <class C>
size_t Length(const C* text)
{
    size_t n = 0;
    while (text[n])
        n++;
    return n;
}

template <class C>
unsigned int FormatOnePass(unsigned int flags, const C* format, C** output, va_list* args,
                           const uintptr_t* array, unsigned int count)
{
    if (!format)
        return 0;
    if (flags & FORMAT_MESSAGE_IGNORE_INSERTS) {
        size_t n = Length(format);
        if (n == 0)
            return 0;
        C* result = new C[n + 1];
        memcpy(result, format, (n + 1) * sizeof(C));
        *output = result;
        return (unsigned int)n;
    }
    ArgumentCache cache(count);
    OutputRecord<C> out;
    RunEngine(flags, format, out, cache, args, array);
    if (out.length == 0)
        return 0;
    C* result = new C[out.length + 1];
    memcpy(result, out.Data(), out.length * sizeof(C));
    result[out.length] = C(0);
    *output = result;
    return (unsigned int)out.length;
}

}  // namespace

unsigned int FormatMessageFromString(unsigned int flags, const char* format, char** output,
                                     va_list* args)
{
    return FormatOnePass<char>(flags, format, output, args, nullptr, 0);
}

unsigned int FormatMessageFromStringArgs(unsigned int flags, const char* format, char** output,
                                         const uintptr_t* args, unsigned int count)
{
    return FormatOnePass<char>(flags, format, output, nullptr, args, count);
}

unsigned int FormatMessageFromStringW(unsigned int flags, const wchar_t* format, wchar_t** output,
                                      va_list* args)
{
    return FormatOnePass<wchar_t>(flags, format, output, args, nullptr, 0);
}

unsigned int FormatMessageFromStringArgsW(unsigned int flags, const wchar_t* format,
                                          wchar_t** output, const uintptr_t* args,
                                          unsigned int count)
{
    return FormatOnePass<wchar_t>(flags, format, output, nullptr, args, count);
}

unsigned int FormatMessageFromStringVarArgs(unsigned int flags, const char* format, char** output,
                                            ...)
{
    va_list args;
    va_start(args, output);
    try {
        unsigned int n = FormatMessageFromString(flags, format, output, &args);
        va_end(args);
        return n;
    } catch (...) {
        va_end(args);
        throw;
    }
}
