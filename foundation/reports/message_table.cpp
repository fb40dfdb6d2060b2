#include "foundation/reports/message_table.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <unordered_map>
#include <vector>

#include <langinfo.h>

#include "foundation/text/charset_conversion.h"

// The XSI strerror_r, which reports failure by result; g++ builds with
// _GNU_SOURCE and so sees only the GNU one under the usual name.
extern "C" int __xpg_strerror_r(int errnum, char* buffer, size_t length) noexcept;

namespace {

std::atomic<MessageModule*> g_ownModule{nullptr};

uint32_t ReadU32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t ReadU16(const unsigned char* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

// The entry of `code` in one table, or null.
const unsigned char* WalkToEntry(const unsigned char* table, uint32_t code)
{
    uint32_t blocks = ReadU32(table);
    for (uint32_t i = 0; i < blocks; ++i) {
        const unsigned char* block = table + 4 + 12 * i;
        uint32_t low = ReadU32(block);
        uint32_t high = ReadU32(block + 4);
        if (code < low || code > high)
            continue;
        const unsigned char* entry = table + ReadU32(block + 8);
        for (uint32_t n = code - low; n > 0; --n)
            entry += ReadU16(entry);
        return entry;
    }
    return nullptr;
}

// A block is walked entry by entry, and a transfer says the same few
// messages for every file: each thread keeps where the last ones were (the
// tables never change).
const unsigned char* FindEntry(const unsigned char* table, uint32_t code)
{
    struct Found {
        const unsigned char* table;
        uint32_t code;
        const unsigned char* entry;
    };
    thread_local Found found[64] = {};
    Found& slot = found[(code ^ (code >> 13) ^ uint32_t(reinterpret_cast<uintptr_t>(table) >> 4)) & 63];
    if (slot.entry && slot.table == table && slot.code == code)
        return slot.entry;
    const unsigned char* entry = WalkToEntry(table, code);
    if (entry)
        slot = Found{table, code, entry};
    return entry;
}

const unsigned char* FirstTable(const MessageModule* module)
{
    return module->languages ? module->languages[0].table : nullptr;
}

const unsigned char* LookUp(MessageModule* module, uint32_t code)
{
    if (!module)
        throw MessageNotFound();
    const unsigned char* first = FirstTable(module);
    const unsigned char* table = module->currentTable.load(std::memory_order_acquire);
    if (!table)
        table = first;
    if (!table)
        throw MessageNotFound();
    const unsigned char* entry = FindEntry(table, code);
    // A facility the chosen language leaves out is shown in English rather
    // than as a missing text.
    if (!entry && table != first && first)
        entry = FindEntry(first, code);
    if (!entry)
        throw MessageNotFound();
    return entry;
}

std::string SystemText(uint32_t& flags, uint32_t code)
{
    flags &= ~FORMAT_MESSAGE_FROM_SYSTEM;
    std::vector<char> buffer(256);
    for (;;) {
        int rc = __xpg_strerror_r(int(code), buffer.data(), buffer.size());
        if (rc == 0)
            break;
        if (rc != ERANGE)
            throw MessageNotFound();
        buffer.resize(buffer.size() * 2);
    }
    std::string text(buffer.data());
    flags |= FORMAT_MESSAGE_IGNORE_INSERTS;
    if ((flags & FORMAT_MESSAGE_MAX_WIDTH_MASK) == 0)
        text += '\n';
    return text;
}

std::wstring WideFromUtf16Entry(const unsigned char* entry)
{
    uint16_t length = ReadU16(entry);
    std::wstring text;
    for (uint32_t i = 4; i + 1 < length; i += 2) {
        uint16_t unit = ReadU16(entry + i);
        if (unit == 0)
            break;
        text += wchar_t(unit);
    }
    return text;
}

std::string LocaleFromWide(const std::wstring& wide)
{
    size_t bytes = CountLocaleBytes(wide.data(), wide.size());
    std::string text(bytes, '\0');
    size_t written = bytes ? VConvertToLocale(&text[0], bytes, wide.data(), wide.size()) : 0;
    text.resize(written);
    return text;
}

// A table's UTF-16 text in the locale's charset. Made once per thread and
// charset: the conversion cost more than formatting most messages, and a
// console copy formats several a file. An entry is known by its bytes too,
// as a table built at run time may be freed and another put in its place.
const std::string& LocaleTextOf(const unsigned char* entry)
{
    struct Text {
        std::string entry;
        std::string text;
    };
    struct Made {
        std::string codeset;
        std::unordered_map<const unsigned char*, Text> texts;
    };
    thread_local Made made;
    const char* codeset = nl_langinfo(CODESET);
    if (made.codeset != codeset) {
        made.codeset = codeset;
        made.texts.clear();
    }
    const size_t length = ReadU16(entry);
    Text& known = made.texts[entry];
    if (known.entry.size() != length || memcmp(known.entry.data(), entry, length) != 0) {
        known.entry.assign(reinterpret_cast<const char*>(entry), length);
        known.text = LocaleFromWide(WideFromUtf16Entry(entry));
    }
    return known.text;
}

std::wstring WideFromLocale(const char* narrow, size_t length)
{
    size_t count = CountLocaleChars(narrow, length);
    std::wstring text(count, L'\0');
    size_t written = count ? VConvertFromLocale(&text[0], count, narrow, length) : 0;
    text.resize(written);
    return text;
}

const char* EightBitText(const unsigned char* entry, size_t* length)
{
    uint16_t size = ReadU16(entry);
    const char* text = reinterpret_cast<const char*>(entry + 4);
    size_t room = size > 4 ? size - 4 : 0;
    *length = strnlen(text, room);
    return text;
}

// A code's text where it lies, for formatting without a copy: the thread's
// locale form of a UTF-16 text, or an eight-bit text ended inside its
// entry; null when it needs a copy.
const char* TextInPlaceA(uint32_t flags, MessageModule* module, uint32_t code)
{
    if (flags & FORMAT_MESSAGE_FROM_SYSTEM)
        return nullptr;
    const unsigned char* entry = LookUp(module, code);
    switch (ReadU16(entry + 2)) {
    case 0: {
        size_t length;
        const char* text = EightBitText(entry, &length);
        uint16_t size = ReadU16(entry);
        return length < (size > 4 ? size - 4u : 0u) ? text : nullptr;
    }
    case 1:
        return LocaleTextOf(entry).c_str();
    default:
        return nullptr;
    }
}

}  // namespace

MessageModule* GetOwnMessageModule()
{
    MessageModule* module = g_ownModule.load(std::memory_order_acquire);
    return module ? module : GetProgramMessageModule(nullptr);
}

void SetOwnMessageModule(MessageModule* module)
{
    g_ownModule.store(module, std::memory_order_release);
}

bool SetMessageLanguage(const char* language, MessageModule* module)
{
    if (!module || !module->languages)
        return false;
    if (!language) {
        module->currentTable.store(nullptr, std::memory_order_release);
        return true;
    }
    uint32_t wanted = (std::tolower((unsigned char)language[0]) == 'f' &&
                       std::tolower((unsigned char)language[1]) == 'r')
                          ? kLanguageFrenchCanada
                          : kLanguageEnglish;
    for (const MessageLanguage* entry = module->languages; entry->table; ++entry) {
        if (entry->language == wanted) {
            module->currentTable.store(entry->table, std::memory_order_release);
            return true;
        }
    }
    return false;
}

std::string LoadMessageTextA(uint32_t& flags, MessageModule* module, uint32_t code)
{
    if (flags & FORMAT_MESSAGE_FROM_SYSTEM)
        return SystemText(flags, code);
    const unsigned char* entry = LookUp(module, code);
    switch (ReadU16(entry + 2)) {
    case 0: {
        size_t length;
        const char* text = EightBitText(entry, &length);
        return std::string(text, length);
    }
    case 1:
        return LocaleTextOf(entry);
    default:
        throw MessageNotFound();
    }
}

std::wstring LoadMessageTextW(uint32_t& flags, MessageModule* module, uint32_t code)
{
    if (flags & FORMAT_MESSAGE_FROM_SYSTEM) {
        std::string text = SystemText(flags, code);
        return WideFromLocale(text.data(), text.size());
    }
    const unsigned char* entry = LookUp(module, code);
    switch (ReadU16(entry + 2)) {
    case 0: {
        size_t length;
        const char* text = EightBitText(entry, &length);
        return WideFromLocale(text, length);
    }
    case 1:
        return WideFromUtf16Entry(entry);
    default:
        throw MessageNotFound();
    }
}

uint32_t FormatMessageA(uint32_t flags, MessageModule* module, uint32_t code, char** out,
                        va_list* args)
{
    if (const char* inPlace = TextInPlaceA(flags, module, code))
        return FormatMessageFromString(flags, inPlace, out, args);
    std::string text = LoadMessageTextA(flags, module, code);
    return FormatMessageFromString(flags, text.c_str(), out, args);
}

uint32_t FormatMessageArgsA(uint32_t flags, MessageModule* module, uint32_t code, char** out,
                            const uintptr_t* args, uint32_t count)
{
    if (const char* inPlace = TextInPlaceA(flags, module, code))
        return FormatMessageFromStringArgs(flags, inPlace, out, args, count);
    std::string text = LoadMessageTextA(flags, module, code);
    return FormatMessageFromStringArgs(flags, text.c_str(), out, args, count);
}

uint32_t FormatMessageW(uint32_t flags, MessageModule* module, uint32_t code, wchar_t** out,
                        va_list* args)
{
    std::wstring text = LoadMessageTextW(flags, module, code);
    return FormatMessageFromStringW(flags, text.c_str(), out, args);
}

uint32_t FormatMessageArgsW(uint32_t flags, MessageModule* module, uint32_t code, wchar_t** out,
                            const uintptr_t* args, uint32_t count)
{
    std::wstring text = LoadMessageTextW(flags, module, code);
    return FormatMessageFromStringArgsW(flags, text.c_str(), out, args, count);
}
