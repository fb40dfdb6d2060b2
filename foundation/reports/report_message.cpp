/*
 * Builds the text of a message record on demand and keeps it until the record is reset, assigned
 * or destroyed. Add collects the inserts; the GetText family goes through GetTextWithFlags, which
 * runs FormatText on the system table or the module and falls back to a fixed sentence with the
 * code. The buffer in m_text is shared by these getters, so a stored text is handed out again
 * whatever was changed since. Arguments, code and module therefore have to be set before the first
 * text request.
 */
#include "foundation/reports/report_message.h"

#include <cctype>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "foundation/text/control_text.h"

const IID IID_VReportMessageParams = {0x3a9e5c71, 0x2d08, 0x4f6b, {0x91, 0x4e, 0x6c, 0x1b, 0xd7, 0x50, 0x82, 0x3f}};

namespace {

// The code is padded to eight hexadecimal digits, so code 2 reads 0x00000002.
const char kFallbackFormat[] = "Could not retrieve the error text for error code 0x%1!08x!.\n";

// Returns a pointer into the argument, not a copy: "src\net\socket.cpp" gives "socket.cpp", and a
// path without a backslash comes back whole.
const char* AfterLastBackslash(const char* path)
{
    if (!path)
        return nullptr;
    const char* slash = std::strrchr(path, '\\');
    return slash ? slash + 1 : path;
}

VString FormatOne(const char* format, uintptr_t value)
{
    char* out = nullptr;
    // The address of the single value serves as a one-element insert array. The formatter hands
    // back a new[] buffer, which is deleted here once the string has been built from it.
    uint32_t length = FormatMessageFromStringArgs(0, format, &out, &value, 1);
    VString text(out ? out : "", int(length), kStringNormal);
    delete[] out;
    return text;
}

}  // namespace

VReportMessageParams::VReportMessageParams()
    : VReportMessageParams(0, GetOwnMessageModule())
{
}

VReportMessageParams::VReportMessageParams(uint32_t code, MessageModule* module)
    : m_topic(-1), m_code(code), m_module(module), m_text(nullptr), m_textLength(0),
      m_sourceFile(nullptr), m_sourceLine(0), m_extra(0)
{
}

VReportMessageParams::VReportMessageParams(uint32_t code, const char* file, int32_t line,
                                           MessageModule* module)
    : m_topic(-1), m_code(code), m_module(module), m_text(nullptr), m_textLength(0),
      m_sourceFile(AfterLastBackslash(file)), m_sourceLine(line), m_extra(0)
{
}

// The copy starts without a text and formats its own when asked. Sharing m_text would make both
// destructors delete the same buffer.
VReportMessageParams::VReportMessageParams(const VReportMessageParams& other)
    : VUnknown<IReportMessageParams>(), m_topic(other.m_topic), m_arguments(other.m_arguments),
      m_keepsLines(other.m_keepsLines),
      m_code(other.m_code), m_module(other.m_module), m_text(nullptr), m_textLength(0),
      m_sourceFile(other.m_sourceFile), m_sourceLine(other.m_sourceLine), m_extra(other.m_extra)
{
}

VReportMessageParams& VReportMessageParams::operator=(const VReportMessageParams& other)
{
    if (this == &other)
        return *this;
    m_extra = other.m_extra;
    m_code = other.m_code;
    m_module = other.m_module;
    m_sourceFile = other.m_sourceFile;
    m_sourceLine = other.m_sourceLine;
    m_arguments = other.m_arguments;
    m_keepsLines = other.m_keepsLines;
    // The old text belongs to the old code and arguments. GetTextWithFlags returns any stored text
    // unseen, so keeping it would show the wrong message.
    DropText();
    return *this;
}

VReportMessageParams::~VReportMessageParams()
{
    DropText();
}

void VReportMessageParams::DropText()
{
    delete[] m_text;
    m_text = nullptr;
    m_textLength = 0;
}

// Takes ownership of a new[] buffer. A null one is replaced by an empty string, so m_text is
// non-null afterwards and the getters can return and index it without a test.
void VReportMessageParams::StoreText(char* text, uint32_t length)
{
    DropText();
    if (!text) {
        text = new char[1];
        text[0] = '\0';
        length = 0;
    }
    m_text = text;
    m_textLength = length;
}

void VReportMessageParams::Reset(uint32_t code)
{
    m_arguments.RemoveAll();
    // The flags go by argument position, so leftovers would switch off escaping for the new
    // arguments.
    m_keepsLines.clear();
    DropText();
    m_code = code;
    m_module = GetOwnMessageModule();
    m_sourceFile = nullptr;
    m_sourceLine = 0;
    m_extra = 0;
}

uint32_t VReportMessageParams::QueryInterface(const IID& iid, void** out)
{
    return AnswerQueryInterface(this, iid == IID_VReportMessageParams ? this : nullptr, out);
}

void VReportMessageParams::CopyFrom(IReportMessageParams* other)
{
    VReportMessageParams* record = QueryHeldInterface<VReportMessageParams>(other, IID_VReportMessageParams);
    if (record)
        *this = *record;
}

void VReportMessageParams::Add(const VString& argument, bool keepsLines)
{
    // Room for a message's usual inserts at once, not grown one at a time.
    if (m_arguments.GetCapacity() == 0)
        m_arguments.SetCapacity(4);
    m_arguments.Add(argument);
    // Flags are only kept up to the last argument that keeps its lines:
    // most messages have none and need no flags at all.
    if (!keepsLines)
        return;
    // Growing fills the skipped positions with false. Two plain arguments and then a text one give
    // {false, false, true}; a plain fourth leaves three flags, and FormatText takes the missing
    // one as false.
    m_keepsLines.resize(m_arguments.GetCount());
    m_keepsLines.back() = true;
}

void VReportMessageParams::AddArgument(const char* text)
{
    Add(VString(text ? text : ""), false);
}

void VReportMessageParams::AddTextArgument(const char* text)
{
    Add(VString(text ? text : ""), true);
}

void VReportMessageParams::AddArgumentWide(const wchar_t* text)
{
    Add(text ? VString(text) : VString(), false);
}

void VReportMessageParams::AddFormattedArgument(const char* format, uint32_t value)
{
    Add(FormatOne(format, value), false);
}

void VReportMessageParams::AddFormattedArgument64(const char* format, uint64_t value)
{
    Add(FormatOne(format, uintptr_t(value)), false);
}

void VReportMessageParams::AddPointerArgument(const void* pointer)
{
    Add(FormatOne("%1!p!", reinterpret_cast<uintptr_t>(pointer)), false);
}

bool VReportMessageParams::FormatText(uint32_t flags, MessageModule* module)
{
    // The inserts as they stand in the text; a record's own lines are kept.
    const unsigned int count = m_arguments.GetCount();
    // Most messages have a few inserts with nothing to escape: those are
    // passed as they are, and only escaped ones are kept aside.
    uintptr_t fewSlots[8];
    // Up to 8 inserts use the array on the stack; from 9 on the vector is allocated.
    std::vector<uintptr_t> manySlots(count > 8 ? count : 0);
    uintptr_t* slots = count > 8 ? manySlots.data() : fewSlots;
    std::vector<VString> escaped;
    for (unsigned int i = 0; i < count; i++) {
        const VString& argument = m_arguments[i];
        slots[i] = reinterpret_cast<uintptr_t>(argument.GetString());
        if (i < m_keepsLines.size() && m_keepsLines[i])
            continue;
        VString shown = EscapeControlText(argument);
        // The same buffer address means the string came back as it was, and the slot set above
        // already points to it.
        if (shown.GetString() == argument.GetString())
            continue;
        if (escaped.empty())
            escaped.reserve(count);   // never moved while slots point into it
        escaped.push_back(shown);
        // The slot has to point into the kept string, because the local one ends with this pass of
        // the loop.
        slots[i] = reinterpret_cast<uintptr_t>(escaped.back().GetString());
    }
    char* out = nullptr;
    uint32_t length;
    try {
        length = FormatMessageArgsA(flags, module, m_code, &out, count ? slots : nullptr, count);
    } catch (const InvalidParameter&) {
        // The retry below sets this flag, so a second failure is thrown on instead of recursing
        // again.
        if (flags & FORMAT_MESSAGE_IGNORE_INSERTS)
            throw;
        return FormatText(flags | FORMAT_MESSAGE_IGNORE_INSERTS, module);
    } catch (const MessageNotFound&) {
        return false;
    }
    StoreText(out, length);
    return true;
}

const char* VReportMessageParams::GetTextWithFlags(uint32_t flags)
{
    // The first request decides the layout: after GetText, a call to GetOneLineText returns the
    // same text, line breaks included.
    if (m_text)
        return m_text;
    try {
        bool done = false;
        // Codes with this bit set, such as 0xE1040049, belong to the module alone. Others, such as
        // errno 2, are looked up in the system's texts first and then in the module.
        if (!(m_code & 0x20000000u))
            done = FormatText(flags | FORMAT_MESSAGE_FROM_SYSTEM, m_module);
        if (!done)
            done = FormatText(flags, m_module);
        if (!done)
            throw MessageNotFound();
    } catch (const std::exception&) {
        // Inserts are read from pointer-sized slots, so the 32-bit code is widened before its
        // address is passed.
        uintptr_t code = m_code;
        char* out = nullptr;
        uint32_t length = FormatMessageFromStringArgs(flags, kFallbackFormat, &out, &code, 1);
        StoreText(out, length);
    }
    return m_text;
}

const char* VReportMessageParams::GetText()
{
    return GetTextWithFlags(0);
}

const char* VReportMessageParams::GetTextNoNewline()
{
    GetText();
    // Removes one line feed at most and keeps the length in step: "Done.\n" goes from 6 to 5.
    if (m_textLength > 0 && m_text[m_textLength - 1] == '\n')
        m_text[--m_textLength] = '\0';
    return m_text;
}

const char* VReportMessageParams::GetOneLineText()
{
    return GetTextWithFlags(FORMAT_MESSAGE_MAX_WIDTH_MASK);
}

const char* VReportMessageParams::GetOneLineTextTrimmed()
{
    GetOneLineText();
    // The cast matters because isspace is undefined for negative values, which bytes above 0x7F
    // have where char is signed.
    if (m_textLength > 0 && std::isspace((unsigned char)m_text[m_textLength - 1]))
        m_text[--m_textLength] = '\0';
    return m_text;
}

const char* VReportMessageParams::GetTextWithLocation(uint32_t locationCode)
{
    if (!m_sourceFile)
        return GetText();
    VReportMessageParams located(locationCode);
    // The inner text was escaped when it was formatted. Passing it as a plain argument would
    // escape its line breaks too.
    located.AddTextArgument(GetText());
    located.AddArgument(m_sourceFile);
    located.AddFormattedArgument("%1!d!", uint32_t(m_sourceLine));
    // The outer record dies on return, so its text is moved to a member. The pointer returned
    // holds until the next call that stores a location text.
    m_locationText = located.GetText();
    return m_locationText.c_str();
}

uint32_t VReportMessageParams::GetTextLength()
{
    // Does not format anything: the length is 0 until one of the text getters has run.
    return m_textLength;
}

std::string GetMessageText(uint32_t code)
{
    VReportMessageParams record(code);
    return record.GetOneLineTextTrimmed();
}

VReportMessageParams MakeReportMessage(uint32_t code)
{
    return VReportMessageParams(code, GetOwnMessageModule());
}

VUnknownPointer<IReportMessageParams> CopyReportMessage(IReportMessageParams* report)
{
    if (!report)
        return VUnknownPointer<IReportMessageParams>();
    // The topic is not part of the assignment, so the copy has topic -1. A report of another class
    // leaves it as an empty record with code 0.
    VReportMessageParams* copy = new VReportMessageParams();
    copy->CopyFrom(report);
    return VUnknownPointer<IReportMessageParams>(copy);
}

VString GetSystemErrorText(int error)
{
    VReportMessageParams message = MakeReportMessage(uint32_t(error));
    return VString(message.GetTextNoNewline());
}
