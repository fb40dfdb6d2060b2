/*
 * Reads the "$keyword = value" lines at the top of a script and decides from them, and from the
 * file name, which engine runs it. CheckScriptHeader loads the file and passes its text to
 * CheckScriptHeaderText, whose `engine` goes in as the caller's choice and comes out changed only
 * on success. Each failure fills the caller's message, and errors within the header lines carry
 * the line number as first argument.
 */
#include "halyard/scripting/script_header.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <strings.h>

namespace Halyard {

namespace {

std::string Trim(const std::string& text)
{
    size_t first = text.find_first_not_of(" \t\r\n\v\f");
    if (first == std::string::npos)
        return std::string();
    size_t last = text.find_last_not_of(" \t\r\n\v\f");
    return text.substr(first, last - first + 1);
}

bool Fail(VReportMessageParams& error, uint32_t code, int line)
{
    // The line number has to be the first argument; callers add theirs, such as the keyword, after
    // this returns.
    error.Reset(code);
    error.AddFormattedArgument("%1!d!", uint32_t(line));
    return false;
}

bool FailExpecting(VReportMessageParams& error, int line, char expected)
{
    Fail(error, kMsgHeaderBadCharacter, line);
    error.AddFormattedArgument("%1!c!", uint32_t(uint8_t(expected)));
    return false;
}

}  // namespace

std::string EngineForPath(const std::string& path)
{
    if (path.size() >= 3 && path.compare(path.size() - 3, 3, ".py") == 0)
        return "python";
    return std::string();
}

bool CheckScriptHeaderText(const std::string& text, std::string& engine, VReportMessageParams& error)
{
    std::string language = engine;
    std::string headerLanguage;
    std::string interface = "1.0";
    int line = 1;
    std::istringstream lines(text);
    std::string raw;
    while (std::getline(lines, raw)) {
        // getline cuts only at the line feed, so a file with CR LF endings still has the carriage
        // return here.
        if (!raw.empty() && raw.back() == '\r')
            raw.pop_back();
        if (raw.empty() || raw[0] != '#')
            break;
        std::string rest = Trim(raw.substr(1));
        // An ordinary comment (a "#!" line among them) is no header line: the header ends there.
        if (!rest.empty() && rest[0] != '$')
            break;
        // A lone "#" is allowed: it counts as a line, and the header goes on after it.
        if (!rest.empty()) {
            if (rest.size() < 2 || rest[1] == '=')
                return Fail(error, kMsgHeaderNoKeyword, line);
            size_t equals = rest.find('=');
            if (equals == std::string::npos)
                return FailExpecting(error, line, '=');
            // For `# $language = "Python"` the rest starts at the dollar sign and the equals sign
            // is at 10, so the nine characters from 1 are "language " and trim to "language". The
            // value keeps its quotes until the check below.
            std::string keyword = Trim(rest.substr(1, equals - 1));
            std::string value = Trim(rest.substr(equals + 1));
            // The length test catches a single quote mark, which would otherwise pass as both the
            // opening and the closing one.
            if (value.size() < 2 || value.front() != '"' || value.back() != '"')
                return FailExpecting(error, line, '"');
            value = value.substr(1, value.size() - 2);
            if (value.empty()) {
                Fail(error, kMsgHeaderEmptyValue, line);
                error.AddArgument(keyword.c_str());
                return false;
            }
            if (strcasecmp(keyword.c_str(), "language") == 0) {
                // A repeated keyword is no error; the last line wins.
                headerLanguage = value;
            } else if (strcasecmp(keyword.c_str(), "interface") == 0) {
                interface = value;
            } else {
                Fail(error, kMsgHeaderBadKeyword, line);
                error.AddArgument(("$" + keyword).c_str());
                return false;
            }
        }
        ++line;
    }
    if (!headerLanguage.empty())
        language = headerLanguage;
    if (language.empty()) {
        error.Reset(kMsgHeaderNoEngine);
        return false;
    }
    if (interface != "1.0") {
        error.Reset(kMsgHeaderBadInterface);
        return false;
    }
    if (strcasecmp(language.c_str(), "python") != 0) {
        error.Reset(kMsgHeaderUnknownEngine);
        error.AddArgument(language.c_str());
        error.AddFormattedArgument("%1!08x!", 0);
        return false;
    }
    // The engine keeps the spelling of the header, such as "Python", so callers should compare it
    // without regard to letter case.
    engine = language;
    return true;
}

bool CheckScriptHeader(const std::string& path, std::string& engine, VReportMessageParams& error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        // errno is saved at once, since the calls that build the message may change it.
        int code = errno;
        error.Reset(kMsgScriptOpenFailed);
        error.AddArgument(path.c_str());
        error.AddArgument(strerror(code));
        return false;
    }
    std::ostringstream text;
    // An empty file inserts nothing, so the text is empty and the caller's engine alone decides.
    text << file.rdbuf();
    return CheckScriptHeaderText(text.str(), engine, error);
}

}  // namespace Halyard
