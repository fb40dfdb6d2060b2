/*
 * Turns typed configuration values into text lines and back. Each value object writes its own
 * lines through WriteLines; the other way, VIniValueReader::Next reads a header line, picks the
 * type by its first letter and, for bytes and lists, pulls in the continuation lines through
 * ReadBinary or ReadList. The reader carries its line number and count of consumed bytes from
 * value to value, so one reader should serve a whole file. Nothing here checks a name or text
 * while writing: the caller runs the Check functions first.
 */
#include "config/ini_value_line.h"

#include <cstring>

#include "foundation/text/hex_dump.h"
#include "foundation/files/text_file.h"

namespace {

const char kHexDigits[] = "0123456789abcdef";

// Exactly eight hexadecimal digits of either case; anything else is refused
// rather than read as a number it does not spell.
bool ParseHexField(const char* field, int length, uint32_t& value)
{
    if (length != 8)
        return false;
    uint32_t result = 0;
    for (int i = 0; i < 8; i++) {
        int digit = HexDigitValue(field[i]);
        if (digit < 0)
            return false;
        // Eight digits fill the 32 bits exactly, so nothing is shifted out: "00000016" gives 0x16,
        // which is 22.
        result = result << 4 | (uint32_t)digit;
    }
    value = result;
    return true;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

VIniFileData::~VIniFileData() {}
bool VIniFileData::GetDword(uint32_t&) const { return false; }
bool VIniFileData::GetString(VString&) const { return false; }
bool VIniFileData::GetBinary(void*, uint32_t&) const { return false; }
bool VIniFileData::GetMultiString(VStringArray&) const { return false; }
// A setter for a kind the object does not hold does nothing and gives no sign of it, so a caller
// that changes a value's type has to replace the object.
void VIniFileData::SetDword(uint32_t) {}
void VIniFileData::SetString(const VString&) {}
void VIniFileData::SetBinary(const void*, uint32_t) {}
void VIniFileData::SetMultiString(const VStringArray&) {}

bool VIniFileDataDword::GetDword(uint32_t& value) const
{
    value = m_value;
    return true;
}

bool VIniFileDataDword::WriteLines(VTextFile& file, const VString& name) const
{
    VString line;
    line.FormatMessage("D:\"%1\"=%2!08x!\n", name.GetString(), m_value);
    return file.Write(line);
}

bool VIniFileDataString::GetString(VString& value) const
{
    value = m_value;
    return true;
}

bool VIniFileDataString::WriteLines(VTextFile& file, const VString& name) const
{
    VString line;
    line.FormatMessage("S:\"%1\"=%2\n", name.GetString(), m_value.GetString());
    return file.Write(line);
}

VIniFileDataBinary::VIniFileDataBinary(const void* data, uint32_t size)
    : m_size(size), m_data(size ? new unsigned char[size] : nullptr)
{
    // A size of zero keeps a null pointer and skips the copy, so data may be null then.
    if (size)
        memcpy(m_data, data, size);
}

VIniFileDataBinary::VIniFileDataBinary(uint32_t size)
    : m_size(size), m_data(size ? new unsigned char[size]() : nullptr)
{
}

VIniFileDataBinary::~VIniFileDataBinary()
{
    delete[] m_data;
}

bool VIniFileDataBinary::GetBinary(void* buffer, uint32_t& size) const
{
    if (!buffer) {
        size = m_size;
        return true;
    }
    if (size < m_size)
        return false;
    if (m_size)
        memcpy(buffer, m_data, m_size);
    size = m_size;
    return true;
}

void VIniFileDataBinary::SetBinary(const void* data, uint32_t size)
{
    // The copy is made before the old buffer goes, so data may point into this object's own bytes,
    // and a failed allocation leaves the old value whole.
    unsigned char* copy = size ? new unsigned char[size] : nullptr;
    if (size)
        memcpy(copy, data, size);
    delete[] m_data;
    m_data = copy;
    m_size = size;
}

bool VIniFileDataBinary::WriteLines(VTextFile& file, const VString& name) const
{
    VString header;
    header.FormatMessage("B:\"%1\"=%2!08x!\n", name.GetString(), m_size);
    file.Write(header);
    // 32 bytes to a line, each as a blank and two digits.
    char line[32 * 3 + 2];
    for (uint32_t start = 0; start < m_size; start += 32) {
        // The last line takes what is left: 40 bytes give one line for bytes 0 to 31 and one for
        // 32 to 39. A size of zero writes the header alone, which is what ReadBinary expects for a
        // zero count.
        uint32_t end = m_size - start > 32 ? start + 32 : m_size;
        int at = 0;
        for (uint32_t i = start; i < end; i++) {
            line[at++] = ' ';
            line[at++] = kHexDigits[m_data[i] >> 4];
            line[at++] = kHexDigits[m_data[i] & 0xF];
        }
        line[at++] = '\n';
        line[at] = 0;
        if (!file.Write(VString(line)))
            return false;
    }
    return true;
}

bool VIniFileDataStringSz::GetMultiString(VStringArray& value) const
{
    value = m_value;
    return true;
}

bool VIniFileDataStringSz::WriteLines(VTextFile& file, const VString& name) const
{
    VString line;
    line.FormatMessage("Z:\"%1\"=%2!08x!\n", name.GetString(), m_value.GetCount());
    if (!file.Write(line))
        return false;
    for (unsigned i = 0; i < m_value.GetCount(); i++) {
        // The leading blank marks a list element and keeps the line of an empty element from being
        // empty, which ReadList would refuse.
        line = " ";
        line += m_value[i];
        line += '\n';
        if (!file.Write(line))
            return false;
    }
    return true;
}

VIniValueReader::VIniValueReader(VTextFile& file)
    : m_file(file), m_size(file.GetSize()), m_consumed(0), m_lineNumber(0), m_atEnd(false)
{
}

bool VIniValueReader::ReadLine(VString& line)
{
    if (!m_file.ReadLine(line))
        return false;
    ++m_lineNumber;
    // Every line but perhaps the last has at least one byte of line end.
    m_consumed += line.GetLength() + 1;
    return true;
}

bool VIniValueReader::CountFits(uint32_t count) const
{
    // A byte takes two digits at the least, a list element a blank and a
    // line end: either way two bytes of file per item, less one when the
    // last line has no line end.
    int64_t rest = m_size - m_consumed;
    // The product is taken in 64 bits because a count of ffffffff doubled would wrap in 32. In a
    // file of 100 bytes that count needs 8589934590 and is refused. Since m_consumed is a lower
    // bound, the rest is never put too low and a count that fits is not refused.
    return (int64_t)count * 2 <= rest + 1;
}

bool VIniValueReader::ReadBinary(uint32_t count, VIniFileData*& value)
{
    if (count == 0) {
        value = new VIniFileDataBinary(0u);
        return true;
    }
    if (!CountFits(count))
        return false;
    VIniFileDataBinary* binary = new VIniFileDataBinary(count);
    unsigned char* out = binary->GetData();
    uint32_t filled = 0;
    VString line;
    while (filled < count) {
        if (!ReadLine(line) || line.IsEmpty()) {
            delete binary;
            return false;
        }
        const char* p = line.GetString();
        int length = line.GetLength();
        uint32_t onLine = 0;
        for (int i = 0; i < length;) {
            if (IsBlank(p[i])) {
                i++;
                continue;
            }
            int high = HexDigitValue(p[i]);
            int low = i + 1 < length ? HexDigitValue(p[i + 1]) : -1;
            // The two digits of a byte must stand together, so "0 1" fails, and so does a byte
            // beyond the announced count. The value is handed over only when complete, which is
            // why each failure deletes it here.
            if (high < 0 || low < 0 || filled == count) {
                delete binary;
                return false;
            }
            out[filled++] = (unsigned char)(high << 4 | low);
            onLine++;
            i += 2;
        }
        if (onLine == 0) {
            delete binary;
            return false;
        }
    }
    value = binary;
    return true;
}

bool VIniValueReader::ReadList(uint32_t count, VIniFileData*& value)
{
    if (!CountFits(count))
        return false;
    VIniFileDataStringSz* list = new VIniFileDataStringSz();
    VString line;
    for (uint32_t i = 0; i < count; i++) {
        if (!ReadLine(line) || line.IsEmpty() || line[0] != ' ') {
            delete list;
            return false;
        }
        // Only the marking blank is cut off; further blanks belong to the element, so a line of
        // two blanks and "a" gives " a".
        list->GetStrings().Add(line.Mid(1));
    }
    value = list;
    return true;
}

bool VIniValueReader::Next(VString& name, VIniFileData*& value)
{
    value = nullptr;
    VString line;
    if (!ReadLine(line)) {
        // Set only when no header line is left. A file that ends in the middle of a "B" or "Z"
        // value leaves it false, and the caller sees a parse failure and not a clean end.
        m_atEnd = true;
        return false;
    }
    const char* p = line.GetString();
    int length = line.GetLength();
    // The shortest valid line has five characters, S:""= with an empty name and an empty text. The
    // length test also keeps the reads up to p + 3 inside the line.
    if (length <= 4 || p[1] != ':' || p[2] != '"')
        return false;
    // The first quote after the opening one ends the name, so quotes in a text do no harm:
    // S:"a"=say "b" has the name a and the text say "b".
    const char* close = (const char*)memchr(p + 3, '"', (size_t)(length - 3));
    int nameEnd = close ? (int)(close - p) : length;
    if (nameEnd + 1 >= length || p[nameEnd + 1] != '=')
        return false;
    const char* field = p + nameEnd + 2;
    // For D:"Port"=00000016 the length is 17 and the closing quote is at 7, so the field starts at
    // 9 and has 8 characters.
    int fieldLength = length - (nameEnd + 2);
    VString parsedName(p + 3, nameEnd - 3, kStringNormal);

    uint32_t number = 0;
    switch (p[0]) {
    case 'D':
        if (!ParseHexField(field, fieldLength, number))
            return false;
        value = new VIniFileDataDword(number);
        break;
    case 'S':
        value = new VIniFileDataString(VString(field, fieldLength, kStringNormal));
        break;
    case 'B':
        if (!ParseHexField(field, fieldLength, number) || !ReadBinary(number, value))
            return false;
        break;
    case 'Z':
        if (!ParseHexField(field, fieldLength, number) || !ReadList(number, value))
            return false;
        break;
    default:
        return false;
    }
    // Assigned last, so a line that fails leaves the caller's name as it was.
    name = parsedName;
    return true;
}

bool ParseIniValueLine(VTextFile& file, VString& name, VIniFileData*& value)
{
    // Each call starts a new reader with nothing consumed, so counts are measured against the size
    // of the whole file, even when the position is already far into it.
    VIniValueReader reader(file);
    return reader.Next(name, value);
}

bool CheckIniName(const char* name)
{
    return name && !strpbrk(name, "\"\r\n");
}

bool CheckIniText(const VString& text)
{
    const char* p = text.GetString();
    int length = text.GetLength();
    for (int i = 0; i < length; i++)
        if (p[i] == '\r' || p[i] == '\n')
            return false;
    return true;
}

bool CheckIniList(const VStringArray& list)
{
    for (const VString& item : list)
        if (!CheckIniText(item))
            return false;
    return true;
}
