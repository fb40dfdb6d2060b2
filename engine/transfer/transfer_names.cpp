#include "engine/transfer/transfer_names.h"

#include <cstring>
#include <string>

bool MakeLocalComponent(const char* serverName, VString& out)
{
    std::string name = serverName ? serverName : "";
    for (char& c : name)
        if (c == '/')
            c = '_';
    out = name.c_str();
    return !name.empty() && name != "." && name != "..";
}

namespace {

enum class Quote { kNone, kSingle, kDouble };

void AppendQuoted(std::string& out, const char* path, Quote context)
{
    switch (context) {
    case Quote::kNone:
        out += '\'';
        for (const char* p = path; *p; ++p) {
            if (*p == '\'')
                out += "'\\''";
            else
                out += *p;
        }
        out += '\'';
        break;
    case Quote::kSingle:
        // Close the quote, give the quote character escaped, open again.
        for (const char* p = path; *p; ++p) {
            if (*p == '\'')
                out += "'\\''";
            else
                out += *p;
        }
        break;
    case Quote::kDouble:
        for (const char* p = path; *p; ++p) {
            if (*p == '"' || *p == '\\' || *p == '$' || *p == '`')
                out += '\\';
            out += *p;
        }
        break;
    }
}

}  // namespace

bool BuildPgpCommandLine(const char* commandTemplate, const char* inputPath, const char* outputPath, VString& out)
{
    static const char kInput[] = "%INPUT_PATH";
    static const char kOutput[] = "%OUTPUT_PATH";
    const char* t = commandTemplate ? commandTemplate : "";
    std::string line;
    Quote quote = Quote::kNone;
    while (*t) {
        if (strncmp(t, kInput, sizeof kInput - 1) == 0) {
            AppendQuoted(line, inputPath ? inputPath : "", quote);
            t += sizeof kInput - 1;
            continue;
        }
        if (strncmp(t, kOutput, sizeof kOutput - 1) == 0) {
            AppendQuoted(line, outputPath ? outputPath : "", quote);
            t += sizeof kOutput - 1;
            continue;
        }
        char c = *t++;
        line += c;
        if (quote == Quote::kNone) {
            if (c == '\\' && *t) {
                line += *t++;
            } else if (c == '\'') {
                quote = Quote::kSingle;
            } else if (c == '"') {
                quote = Quote::kDouble;
            }
        } else if (quote == Quote::kSingle) {
            if (c == '\'')
                quote = Quote::kNone;
        } else {
            if (c == '\\' && *t)
                line += *t++;
            else if (c == '"')
                quote = Quote::kNone;
        }
    }
    out = line.c_str();
    return line.find_first_not_of(" \t\r\n") != std::string::npos;
}
