#include "foundation/files/path_macros.h"

#include <cstring>

#include "foundation/files/paths.h"
#include "foundation/base/platform_utils.h"
#include "foundation/reports/report_message.h"
#include "foundation/time/time_functions.h"

namespace {

VString Number(const char* format, unsigned value)
{
    VString text;
    text.FormatMessage(format, value);
    return text;
}

VString ExpandHome(const VString& text)
{
    if (text.IsEmpty() || text.GetString()[0] != '~')
        return text;
    int slash = text.Find('/', 0);
    VString user = slash < 0 ? text.Mid(1) : text.Mid(1, slash - 1);
    VString home;
    bool found = user.IsEmpty() ? GetHomeFolder(home) : GetHomeFolderOf(user.GetString(), home);
    if (!found)
        return text;
    if (slash < 0 || slash + 1 >= text.GetLength())
        return home;
    return CombinePath(home, text.Mid(slash));
}

}  // namespace

VString ExpandPathMacros(const VString& pattern, VReportMessageParams& errors, const char* host,
                         const char* session, const VSystemTime* time, uint32_t port)
{
    VSystemTime now;
    if (time)
        now = *time;
    else
        GetUtcSystemTime(&now);
    VString text = ExpandHome(ExpandEnvironmentVariables(pattern));

    VString out;
    const char* s = text.GetString();
    int length = text.GetLength();
    for (int i = 0; i < length; ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        if (i + 1 >= length) {
            errors = VReportMessageParams(kErrorUnmatchedPercent);
            return VString();
        }
        char macro = s[++i];
        switch (macro) {
        case 'Y': out += Number("%1!04d!", now.wYear); continue;
        case 'y': out += Number("%1!02d!", now.wYear % 100); continue;
        case 'M': out += Number("%1!02d!", now.wMonth); continue;
        case 'D': out += Number("%1!02d!", now.wDay); continue;
        case 'h': out += Number("%1!02d!", now.wHour); continue;
        case 'm': out += Number("%1!02d!", now.wMinute); continue;
        case 's': out += Number("%1!02d!", now.wSecond); continue;
        case 't': out += Number("%1!03d!", now.wMilliseconds); continue;
        case '%': out += '%'; continue;
        case 'P':
            if (port != 0) {
                out += Number("%1!u!", port);
                continue;
            }
            break;
        case 'S':
            if (session) {
                out += session;
                continue;
            }
            break;
        case 'H':
            if (host) {
                VString name(host);
                name.Replace(':', '_');
                out += name;
                continue;
            }
            break;
        default:
            break;
        }
        // The argument: "%" and the text up to and including the next '%',
        // or the offending character alone.
        VString variable("%");
        const char* next = strchr(s + i, '%');
        if (next)
            variable.Append(s + i, (int)(next - (s + i)) + 1);
        else
            variable += macro;
        errors = VReportMessageParams(kErrorBadPathMacro);
        errors.AddArgument(variable.GetString());
        return VString();
    }
    return out;
}

VString ExpandPathMacros(const VString& pattern, const char* host, const char* session,
                         const VSystemTime* time, uint32_t port)
{
    VReportMessageParams discarded;
    return ExpandPathMacros(pattern, discarded, host, session, time, port);
}

bool ExpandedPathEquals(const VString& pattern, const VString& path, const char* host,
                        const char* session, const VSystemTime* time)
{
    return ExpandPathMacros(pattern, host, session, time, 0).CompareNoCase(path) == 0;
}
