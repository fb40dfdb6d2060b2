/*
 * Formats times, decodes backslash escapes, writes the trace file and maps one message code to a
 * socket error. The time functions form a chain: local time is converted first, then split into
 * calendar fields, then printed by strftime, and a failure at any step empties the output.
 * TraceOutput is the only user of the trace file and holds one lock from opening to writing.
 */
#include "foundation/base/small_utils.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>

#include "foundation/reports/report_message.h"
#include "foundation/files/text_file.h"
#include "foundation/time/time_functions.h"

bool FormatSystemTimeText(const VSystemTime& time, unsigned flags, VString& out)
{
    struct tm parts;
    time.ToTm(&parts);
    // Room for 128 bytes of date, one space and 128 bytes of time.
    char buffer[257];
    size_t dateLength = strftime(buffer, 128, (flags & kTimeTextShortDate) ? "%x" : "%A, %B %d, %Y", &parts);
    bool shortTime = (flags & kTimeTextShortDate) && (flags & kTimeTextNoSeconds);
    size_t timeLength = 0;
    if (dateLength) {
        // The space replaces the terminator of the date. A date of 10 characters puts the time at
        // offset 11, and with 8 characters of time the text is 19 long.
        buffer[dateLength] = ' ';
        timeLength = strftime(buffer + dateLength + 1, 128, shortTime ? "%H:%M" : "%H:%M:%S", &parts);
    }
    // strftime returns 0 when the text does not fit, and the buffer contents are then undefined.
    if (!dateLength || !timeLength) {
        out.Empty();
        return false;
    }
    out = VString(buffer, (int)(dateLength + 1 + timeLength), kStringNormal);
    return true;
}

bool FormatFileTimeTextUtc(const FILETIME& time, unsigned flags, VString& out)
{
    VSystemTime parts;
    if (!FileTimeToSystemTime(time, &parts)) {
        out.Empty();
        return false;
    }
    return FormatSystemTimeText(parts, flags, out);
}

bool FormatFileTimeText(const FILETIME& time, unsigned flags, VString& out)
{
    FILETIME local;
    if (!FileTimeToLocalFileTime(time, &local)) {
        out.Empty();
        return false;
    }
    // The ticks are already shifted to local time, so the UTC formatter prints them without
    // another conversion.
    return FormatFileTimeTextUtc(local, flags, out);
}

VString UnescapeBackslashes(const VString& text)
{
    VString out;
    const char* s = text.GetString();
    int length = text.GetLength();
    for (int i = 0; i < length; ++i) {
        if (s[i] != '\\') {
            out += s[i];
            continue;
        }
        if (++i >= length)
            break;   // a lone backslash at the end
        char c = s[i];
        if (c >= '0' && c <= '7') {
            unsigned value = 0;
            int digits = 0;
            while (digits < 3 && i < length && s[i] >= '0' && s[i] <= '7') {
                // "\101" gives 65, the letter A; "\777" gives 511, which is stored as 255. In
                // "\1234" the 4 is left over as ordinary text.
                value = value * 8 + (unsigned)(s[i] - '0');
                ++i;
                ++digits;
            }
            // The digit loop stops one past the last digit; stepping back lets the outer ++i land
            // on that character instead of skipping it.
            --i;
            out += (char)(value % 256);
            continue;
        }
        switch (c) {
        case 'b': out += '\b'; break;
        case 'e': out += (char)27; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        default: out += c; break;
        }
    }
    return out;
}

namespace {

// Opened on first use and closed at exit; TraceOutput holds its lock.
std::unique_ptr<VTextFile>& TraceFile()
{
    static std::unique_ptr<VTextFile> file;
    // One attempt per process: after a failure the pointer stays null and later traces are dropped
    // without a retry.
    static bool tried = false;
    if (!tried) {
        tried = true;
        std::unique_ptr<VTextFile> created(new VTextFile);
        created->SetPermissions(VFilePermissions(0600));   // traces may hold secrets
        VString path;
        if (created->CreateTempFile(nullptr, "TarnwickTrace", 0, path))
            file = std::move(created);
    }
    return file;
}

}  // namespace

void TraceOutput(const char* format, ...)
{
    // The serial streams trace from the poll thread too.
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    std::unique_ptr<VTextFile>& file = TraceFile();
    if (!file)
        return;
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    char stamp[64];
    strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    VString prefix;
    prefix.FormatMessage("%1!s!.%2!03d! : ", stamp, 0);
    VString text;
    va_list args;
    va_start(args, format);
    text.FormatMessageV(format, args);
    va_end(args);
    file->Write(prefix + text);
}

uint32_t ToSocketErrorCode(IReportMessageParams& message)
{
    uint32_t code = message.GetCode();
    // Other codes, 0 included, pass through unchanged.
    return code == 0xE1040018u ? (uint32_t)EHOSTUNREACH : code;
}
