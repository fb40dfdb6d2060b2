#include "halyard/runtime/command_line.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace Halyard {

namespace {

const uint32_t kMessageNeedsParameters = 0xE1040039;
const uint32_t kMessageNeedsInteger = 0xE104003A;

bool IsOptionName(const char* text)
{
    return text && strlen(text) >= 2 && (text[0] == '-' || text[0] == '/');
}

bool IsUrl(const std::string& argument)
{
    return argument.find("://") != std::string::npos;
}

void Fail(VReportMessageParams& errors, uint32_t code, const char* name)
{
    errors.Reset(code);
    errors.AddArgument(name);
}

}  // namespace

bool VCommandLine::ParseString(const char* text, VReportMessageParams& errors)
{
    m_arguments.RemoveAll();
    bool sawUrl = false;
    const std::string line = text ? text : "";
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ')
            ++i;
        if (i >= line.size())
            break;
        std::string argument;
        if (line[i] == '"') {
            // Quoted: to the next quote without a backslash before it.
            bool closed = false;
            for (++i; i < line.size(); ++i) {
                if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '"') {
                    argument += '"';
                    ++i;
                } else if (line[i] == '"') {
                    closed = true;
                    ++i;
                    break;
                } else {
                    argument += line[i];
                }
            }
            if (closed)
                m_arguments.Add(VString(argument.c_str()));
            continue;
        }
        bool quoted = false;
        for (; i < line.size() && (quoted || line[i] != ' '); ++i) {
            if (line[i] == '"')
                quoted = !quoted;
            else
                argument += line[i];
        }
        if (!argument.empty()) {
            sawUrl = sawUrl || IsUrl(argument);
            m_arguments.Add(VString(argument.c_str()));
        }
    }
    return TakeFolder(sawUrl, errors);
}

bool VCommandLine::ParseArguments(int count, const char* const* arguments, VReportMessageParams& errors)
{
    m_arguments.RemoveAll();
    bool sawUrl = false;
    for (int i = 0; i < count; ++i) {
        sawUrl = sawUrl || IsUrl(arguments[i]);
        m_arguments.Add(VString(arguments[i]));
    }
    return TakeFolder(sawUrl, errors);
}

bool VCommandLine::TakeFolder(bool sawUrl, VReportMessageParams& errors)
{
    errors.Reset(0);
    if (sawUrl)
        return true;
    return GetOption("/F", m_folder, errors, false);
}

int VCommandLine::FindOption(const char* name) const
{
    if (!IsOptionName(name))
        return -1;
    for (unsigned i = 0; i < m_arguments.GetCount(); ++i) {
        const VString& argument = m_arguments[i];
        if (IsOptionName(argument.GetString()) && strcasecmp(argument.GetString() + 1, name + 1) == 0)
            return int(i);
    }
    return -1;
}

bool VCommandLine::GetOption(const char* name, VString& value, VReportMessageParams& errors, bool required)
{
    errors.Reset(0);
    value = VString();
    if (!IsOptionName(name))
        return false;
    int at = FindOption(name);
    if (at < 0)
        return !required;
    if (unsigned(at) + 1 >= m_arguments.GetCount()) {
        Fail(errors, kMessageNeedsParameters, name);
        return false;
    }
    value = m_arguments[unsigned(at) + 1];
    m_arguments.RemoveAt(unsigned(at), 2);
    return true;
}

bool VCommandLine::TakeSwitch(const char* name)
{
    int at = FindOption(name);
    if (at < 0)
        return false;
    m_arguments.RemoveAt(unsigned(at));
    return true;
}

bool VCommandLine::GetIntegerOption(const char* name, int& value, VReportMessageParams& errors, bool required)
{
    value = 0;
    VString text;
    if (!GetOption(name, text, errors, required))
        return false;
    std::string digits = text.GetString();
    if (digits.find_first_not_of("0123456789") != std::string::npos) {
        Fail(errors, kMessageNeedsInteger, name);
        return false;
    }
    value = digits.empty() ? 0 : int(strtoll(digits.c_str(), nullptr, 10));
    return true;
}

void VCommandLine::JoinArguments(VString& text) const
{
    std::string joined;
    for (unsigned i = 0; i < m_arguments.GetCount(); ++i)
        joined += std::string(m_arguments[i].GetString()) + " ";
    text = VString(joined.c_str());
}

}  // namespace Halyard
