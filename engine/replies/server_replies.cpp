/*
 * Parses text sent by an FTP server into file attributes, a system type or an address for the data
 * connection. A listing line is split at its first blank into facts and name, and each known fact
 * is checked and stored in the entry; facts with other names are passed over. Dates are validated
 * field by field and counted in days before they become file times. Passive replies are widened to
 * Unicode and handed to the address helpers.
 */
#include "engine/replies/server_replies.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "engine/base/engine_status.h"
#include "filesystems/ftp/ftp_replies.h"
#include "foundation/addresses/numeric_host_address.h"
#include "foundation/addresses/passive_reply.h"
#include "foundation/text/number_parse.h"
#include "foundation/text/utf8_strings.h"
#include "foundation/time/time_functions.h"

namespace {

// An empty text is refused too, so a time ending in a bare "." fails.
bool AllDigits(const std::string& text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Days since 1970-01-01 of a proleptic Gregorian date, in 64 bits.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // January and February count as the end of the year before, which puts the leap day last in
    // the counted year.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // Day of a year starting on 1 March. For 1970-01-01 the year is 1969, this gives 306, and the
    // final result is 0.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

unsigned DaysInMonth(unsigned year, unsigned month)
{
    static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The month has to be 1 to 12, as it indexes the table.
    return month == 2 && leap ? 29 : days[month - 1];
}

// YYYYMMDDHHMMSS[.fraction] as a UTC file time.
bool ParseModifyFact(const std::string& value, uint64_t* fileTime)
{
    std::string digits = value, fraction;
    size_t dot = value.find('.');
    if (dot != std::string::npos) {
        digits = value.substr(0, dot);
        fraction = value.substr(dot + 1);
        if (!AllDigits(fraction))
            return false;
    }
    if (digits.size() != 14 || !AllDigits(digits))
        return false;
    uint16_t part[6];
    static const int at[6] = {0, 4, 6, 8, 10, 12};
    static const int width[6] = {4, 2, 2, 2, 2, 2};
    for (int i = 0; i < 6; i++)
        if (!ParseUInt16(digits.substr(size_t(at[i]), size_t(width[i])).c_str(), &part[i]))
            return false;
    uint16_t milliseconds = 0;
    if (!fraction.empty() && (!ParseUInt16(fraction.c_str(), &milliseconds) || milliseconds > 999))
        return false;
    unsigned year = part[0], month = part[1], day = part[2];
    // The month is tested before DaysInMonth uses it as an index. A second of 60, a leap second,
    // is accepted and lands on the start of the next minute.
    if (year < 1601 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || part[3] > 23 ||
        part[4] > 59 || part[5] > 60)
        return false;
    int64_t seconds = DaysFromCivil(year, month, day) * 86400 + part[3] * 3600 + part[4] * 60 + part[5];
    // Kept in 64 bits past 2038.
    *fileTime = UnixToFileTicks(seconds, uint32_t(milliseconds) * 1000000u);
    return true;
}

VString Decoded(const std::string& text, bool utf8)
{
    VString out;
    AssignServerString(text.c_str(), utf8, out);
    return out;
}

}  // namespace

bool ParseUInt16(const char* text, uint16_t* value)
{
    uint32_t parsed = 0;
    // Parsed in 32 bits first, so that 65536 is refused instead of being cut to 0. On failure the
    // value is left as it was.
    if (text == nullptr || !StringToULong(text, &parsed) || parsed > 65535)
        return false;
    *value = uint16_t(parsed);
    return true;
}

bool ParseMachineListingLine(const char* line, bool utf8, FileAttributes& entry)
{
    if (line == nullptr)
        return false;
    // MLST replies put one blank before the facts.
    if (*line == ' ')
        line++;
    // The first blank ends the facts; all that follows is the name, further blanks included.
    const char* blank = strchr(line, ' ');
    if (blank == nullptr)
        return false;
    // A line without a blank leaves the entry untouched; one that fails later leaves it reset and
    // partly filled.
    entry.Reset();
    std::string facts(line, size_t(blank - line));
    size_t at = 0;
    while (at < facts.size()) {
        // The last fact may end with or without a semicolon. An empty fact, as in ";;", has no
        // equals sign and fails the line.
        size_t end = facts.find(';', at);
        if (end == std::string::npos)
            end = facts.size();
        std::string fact = facts.substr(at, end - at);
        at = end + 1;
        size_t equals = fact.find('=');
        if (equals == std::string::npos || equals == 0)
            return false;
        std::string key = fact.substr(0, equals), value = fact.substr(equals + 1);
        const char* k = key.c_str();
        if (strcasecmp(k, "Type") == 0) {
            if (strcasecmp(value.c_str(), "file") == 0)
                entry.ChangeAttributeBits(0, FileAttributes::kRegularFile);
            else if (strcasecmp(value.c_str(), "dir") == 0)
                entry.ChangeAttributeBits(0, FileAttributes::kFolder);
            else
                return false;
        } else if (strcasecmp(k, "Size") == 0 || strcasecmp(k, "Sizd") == 0) {
            uint64_t size = 0;
            // The digit test comes first so that signs, blanks and an empty value do not reach the
            // conversion.
            if (!AllDigits(value) || !StringToUInt64(value.c_str(), &size))
                return false;
            entry.SetSize(size);
        } else if (strcasecmp(k, "Modify") == 0) {
            uint64_t time = 0;
            if (!ParseModifyFact(value, &time))
                return false;
            entry.SetModificationTime(time);
        } else if (strcasecmp(k, "UNIX.mode") == 0) {
            uint32_t mode = 0;
            // An unreadable mode becomes 0 and the line is still used, unlike a bad size or time.
            if (!OctalStringToULong(value.c_str(), &mode))
                mode = 0;
            entry.SetMode(mode);
        } else if (strcasecmp(k, "UNIX.uid") == 0 || strcasecmp(k, "UNIX.owner") == 0) {
            // The id and the name share one field, so whichever comes later in the line stays.
            entry.SetOwner(Decoded(value, utf8).GetString());
        } else if (strcasecmp(k, "UNIX.gid") == 0 || strcasecmp(k, "UNIX.group") == 0) {
            entry.SetGroup(Decoded(value, utf8).GetString());
        }
    }
    entry.SetParentPath(nullptr, -1);
    entry.SetNameFromServer(blank + 1, utf8);
    return true;
}

bool ParseSystemReply(const char* reply, size_t length, bool utf8, int* type)
{
    return MapSystemReply(reply, length, utf8, type);
}

IInternetAddress* ParsePassiveReply(const char* reply, size_t length, bool utf8, IInternetAddress* peer,
                                    bool extended)
{
    if (reply == nullptr)
        return nullptr;
    // Cuts the length at the first NUL without looking beyond the bytes given.
    length = strnlen(reply, length);
    std::string bytes(reply, length);
    VUnicodeString text;
    if (utf8)
        text = Utf8ToUnicode(bytes.data(), bytes.size());
    else
        text = VUnicodeString(VString(bytes.c_str()));
    const wchar_t* w = text.GetString();
    size_t n = wcslen(w);
    if (!extended) {
        // Starts behind the three-digit reply code and takes the next digit as the start of the
        // address, so brackets around it are not required. In "227 Entering Passive Mode
        // (10,0,0,5,4,1)" that is position 27.
        for (size_t i = 3; i < n; i++)
            if (w[i] >= L'0' && w[i] <= L'9')
                return CreatePassiveAddress(w + i, false);
        return nullptr;
    }
    // A text of 3 characters or fewer has nothing after the reply code to search.
    if (peer == nullptr || n <= 3)
        return nullptr;
    const wchar_t* open = wcschr(w + 3, L'(');
    const wchar_t* close = open ? wcschr(open, L')') : nullptr;
    if (close == nullptr)
        return nullptr;
    // Only what stands between the brackets: "(|||6446|)" gives "|||6446|".
    VUnicodeString inside(open + 1, int(close - open - 1), kStringNormal);
    VUnicodeString address;
    uint16_t port = 0;
    // The argument list picks another overload than this function. The address it fills in is not
    // used; the host comes from the peer.
    if (!::ParsePassiveReply(inside.GetString(), true, address, port))
        return nullptr;
    return CreateAddressFromNumericHostW(peer->GetAddressText(false).GetString(), port);
}
