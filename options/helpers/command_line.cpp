#include "options/helpers/command_line.h"

#include <cctype>
#include <strings.h>

#include <algorithm>
#include <string>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Where ".exe" ends a program name: a blank or the end after it. A folder
// or file name that only holds those letters is no end.
size_t FindProgramSuffixEnd(const std::string& text)
{
    const size_t length = 4;
    for (size_t at = 0; at + length <= text.size(); ++at)
        if (strncasecmp(text.c_str() + at, ".exe", length) == 0 &&
            (at + length == text.size() || IsBlank(text[at + length])))
            return at + length;
    return std::string::npos;
}

}  // namespace

bool SplitCommandLine(const VString& commandLine, VString& program, VString& arguments)
{
    std::string text = commandLine.GetString();
    size_t first = 0, last = text.size();
    while (first < last && isspace((unsigned char)text[first]))
        ++first;
    while (last > first && isspace((unsigned char)text[last - 1]))
        --last;
    text = text.substr(first, last - first);
    if (text.empty())
        return false;

    if (text[0] == '"') {
        size_t closing = text.find('"', 1);
        if (closing == std::string::npos)
            return true;
        program = text.substr(1, closing - 1).c_str();
        arguments = text.substr(closing + 1).c_str();
        return true;
    }
    size_t programEnd = FindProgramSuffixEnd(text), argumentsStart = programEnd;
    if (programEnd == std::string::npos) {
        // No blank: all of it is the program and the arguments are empty.
        programEnd = std::min(text.find(' '), text.size());
        argumentsStart = std::min(programEnd + 1, text.size());
    }
    program = text.substr(0, programEnd).c_str();
    arguments = text.substr(argumentsStart).c_str();
    return true;
}

bool StripCommandArguments(VString& commandLine)
{
    VString program = commandLine, arguments;
    if (!SplitCommandLine(commandLine, program, arguments))
        return false;
    commandLine = program;
    return true;
}

VString GetCommandProgram(const VString& commandLine)
{
    VString program, arguments;
    SplitCommandLine(commandLine, program, arguments);
    return program;
}
