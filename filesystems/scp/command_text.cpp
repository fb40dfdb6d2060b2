/*
 * Turns remote paths into text that a remote command line reads as a single argument, and puts
 * them into a command template. QuoteCommandPath either escapes a path or refuses it, depending on
 * the quoting, and FormatCommand runs it on one or two paths before it fills the template. Both
 * empty the output first, so a refusal leaves no half-built command behind.
 */
#include "filesystems/scp/command_text.h"

#include <memory>
#include <cstring>

#include "foundation/text/message_format.h"

namespace {

bool Unsafe(const char* path, const char* refused)
{
    // The loop stops before the terminator, which strchr would otherwise find in any set, even an
    // empty one.
    for (const char* p = path; *p; p++)
        if (*p == '\r' || *p == '\n' || strchr(refused, *p))
            return true;
    return false;
}

}  // namespace

bool QuoteCommandPath(const char* path, CommandQuoting quoting, VString* out)
{
    out->Empty();
    if (!path)
        path = "";
    switch (quoting) {
    case CommandQuoting::kPosixQuoted:
    case CommandQuoting::kPosixBare: {
        if (Unsafe(path, ""))
            return false;
        // An option-looking name must stay a name.
        if (path[0] == '-')
            *out = "./";
        for (const char* p = path; *p; p++) {
            bool escape = quoting == CommandQuoting::kPosixQuoted
                              ? strchr("\"\\$`", *p) != nullptr
                              : !((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') ||
                                  strchr("/._-+,:@%=", *p) || (unsigned char)*p >= 0x80);
            if (escape)
                *out += '\\';
            *out += *p;
        }
        if (quoting == CommandQuoting::kPosixBare && !*path)
            *out = "''";
        return true;
    }
    case CommandQuoting::kWindowsCmd:
        // Inside cmd's double quotes a quote ends the word and "%" expands
        // variables; neither can be escaped there.
        if (Unsafe(path, "\"%"))
            return false;
        *out = path;
        return true;
    case CommandQuoting::kDeviceBare:
        if (Unsafe(path, " \t\"'`$;|&<>\\") || !*path)
            return false;
        *out = path;
        return true;
    }
    return false;
}

bool FormatCommand(const VString& pattern, CommandQuoting quoting, const char* path1, const char* path2,
                   VString* out)
{
    VString first, second;
    out->Empty();
    if (!QuoteCommandPath(path1, quoting, &first))
        return false;
    if (path2 && !QuoteCommandPath(path2, quoting, &second))
        return false;
    uintptr_t args[2] = {uintptr_t(first.GetString()), uintptr_t(second.GetString())};
    char* text = nullptr;
    try {
        FormatMessageFromStringArgs(0, pattern.GetString(), &text, args, 2);
    } catch (const InvalidParameter&) {
        return false;
    }
    // The formatter hands over an array, which is freed here on both ways out.
    std::unique_ptr<char[]> owned(text);
    if (!text)
        return false;
    *out = text;
    return true;
}
