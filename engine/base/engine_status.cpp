#include "engine/base/engine_status.h"

#include <pthread.h>
#include <strings.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "foundation/reports/report_message.h"
#include "foundation/text/utf8_strings.h"

uint32_t FtpReplyStatus(int reply)
{
    // The three decimal digits read as hexadecimal digits: 331 -> 0x331.
    uint32_t digits = uint32_t(reply / 100 % 10) << 8 | uint32_t(reply / 10 % 10) << 4 | uint32_t(reply % 10);
    return 0xE0000000u | digits;
}

void GetResultCodeText(uint32_t status, VString& out)
{
    // The statuses of the table, the engine's own among them; an FTP reply's
    // (0xE0000100 to 0xE00005FF) is told below.
    bool reply = (status & 0xFFFFF000u) == 0xE0000000u && (status & 0xF00u) >= 0x100u && (status & 0xF00u) <= 0x500u;
    if (!reply) {
        VReportMessageParams message(status);
        out = message.GetOneLineTextTrimmed();
        return;
    }
    if (status == 0xE0000502u) {
        out = "Command not implemented by the server.";
        return;
    }
    // The FTP engine's status when the server ends the control connection,
    // with or without its reply 421.
    if (status == 0xE0000421u) {
        out = "Service not available: the server closed the control connection.";
        return;
    }
    char text[64];
    snprintf(text, sizeof text, "The server answered %03X.", status & 0xFFFu);
    out = text;
}

VString ResultCodeWithText(uint32_t status, const VString& besideIt)
{
    if (status == 0)
        return VString("0");
    // The tables' codes in their hexadecimal, a system error number as it is.
    char number[16];
    snprintf(number, sizeof number, status > 0xFFFFu ? "0x%08X" : "%u", status);
    VString text;
    GetResultCodeText(status, text);
    text.TrimRight();
    VString shown(besideIt);
    shown.TrimRight();
    VString out(number);
    if (text.IsEmpty() || text == shown)
        return out;
    // Inside the line's brackets, the line's own full stop ends the sentence.
    text.TrimRight('.');
    out += ": ";
    out += text;
    return out;
}

uint32_t NextOperationId(uint32_t& counter)
{
    counter++;
    if (counter == 0)
        counter = 1;
    return counter;
}

VString FormatSessionIdText(uint32_t id, pid_t process)
{
    // Written out by hand: a job's file items each make their log prefix
    // with it, and a format pass costs several times this.
    static const char kDigits[] = "0123456789ABCDEF";
    uint64_t p = uint64_t(uint32_t(process));
    bool narrow = p <= 0xFFFF && id <= 0xFFFF;
    uint64_t value = narrow ? id + p * 65536 : p << 32 | id;
    int digits = narrow ? 8 : 16;
    char text[17];
    for (int at = digits - 1; at >= 0; --at, value >>= 4)
        text[at] = kDigits[value & 0xF];
    text[digits] = '\0';
    return VString(text);
}

namespace {

std::atomic<pid_t> g_processId{0};

// The process id, asked of the system once per process: a console run
// formats it into several lines per file. A forked child asks again.
pid_t CurrentProcessId()
{
    static const bool forkHandled = pthread_atfork(nullptr, nullptr, [] { g_processId.store(0); }) == 0;
    pid_t id = g_processId.load(std::memory_order_relaxed);
    if (id == 0 || !forkHandled) {
        id = getpid();
        g_processId.store(id, std::memory_order_relaxed);
    }
    return id;
}

}  // namespace

VString FormatSessionIdText(uint32_t id)
{
    return FormatSessionIdText(id, CurrentProcessId());
}

void AssignServerString(const char* text, bool utf8, VString& out)
{
    if (text == nullptr) {
        out.Empty();
        return;
    }
    if (utf8)
        out = VString(Utf8ToUnicode(text, strlen(text)));
    else
        out = text;
}

void MakeServerString(const char* text, VString& out, bool utf8)
{
    if (text == nullptr) {
        out.Empty();
        return;
    }
    if (utf8)
        out = LocaleToUtf8(text, strlen(text));
    else
        out = text;
}

void ApplyUrlTypeCode(int code, int& transferType, uint32_t& attributeBits)
{
    switch (code) {
    case 0: transferType = 1; attributeBits = 0x80; break;
    case 1: transferType = 2; attributeBits = 0x80; break;
    case 2: transferType = -1; attributeBits = 0x10; break;
    default: transferType = -1; attributeBits = 0; break;
    }
}

int CompareFileTimesToSecond(uint64_t a, uint64_t b)
{
    // Dropping the part below the second is what a calendar round trip with
    // the milliseconds cleared does, without its 2038 limit.
    const uint64_t second = 10000000;
    a -= a % second;
    b -= b % second;
    return a < b ? -1 : a > b ? 1 : 0;
}

bool StripPgpExtension(const VString& name, VString& base, VString& extension)
{
    int dot = name.ReverseFind('.');
    if (dot < 0)
        return false;
    extension = name.Mid(dot + 1);
    if (extension.IsEmpty())
        return false;
    size_t n = size_t(extension.GetLength() < 3 ? extension.GetLength() : 3);
    if (strncasecmp(extension.GetString(), "pgp", n) != 0 && strncasecmp(extension.GetString(), "gpg", n) != 0)
        return false;
    base = name.Left(dot);
    return true;
}

const char kSecretMask[] = "********";

void MaskUrlPassword(VString& text, const char* mask)
{
    // The raw text between the user's ':' and the '@', split as the URL
    // parser splits it, so an escaped password is masked too.
    int scheme = text.Find("://");
    if (scheme <= 0)
        return;
    int start = scheme + 3;
    int at = text.Find('@', start);
    if (at < 0)
        return;
    int colon = text.Find(':', start);
    if (colon < 0 || colon > at || colon + 1 == at)
        return;
    // The password's bytes go before the buffer holding them is let go.
    memset(text.GetBuffer() + colon + 1, '*', size_t(at - colon - 1));
    VString masked = text.Left(colon + 1);
    masked += mask;
    masked += text.Mid(at);
    text = masked;
}

bool IsDotName(const char* name)
{
    return name != nullptr && (strcmp(name, ".") == 0 || strcmp(name, "..") == 0);
}
