#include "halyard/runtime/local_paths.h"

#include <cwctype>
#include <string>
#include <vector>

namespace Halyard {

namespace {

VUnicodeString g_scriptBaseFolder;

std::vector<std::wstring> SplitComponents(const wchar_t* text)
{
    std::vector<std::wstring> parts;
    std::wstring current;
    for (const wchar_t* p = text; *p; ++p) {
        if (*p == L'/' || *p == L'\\') {
            if (!current.empty())
                parts.push_back(current);
            current.clear();
        } else {
            current += *p;
        }
    }
    if (!current.empty())
        parts.push_back(current);
    return parts;
}

bool SameComponent(const std::wstring& a, const std::wstring& b, bool caseSensitive)
{
    if (caseSensitive)
        return a == b;
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(a[i]) != std::towlower(b[i]))
            return false;
    return true;
}

}  // namespace

VUnicodeString JoinPath(const VUnicodeString& first, const VUnicodeString& second)
{
    if (first.IsEmpty() || (!second.IsEmpty() && second[0] == L'/'))
        return second;
    VUnicodeString joined(first);
    if (first[first.GetLength() - 1] != L'/')
        joined += L'/';
    joined += second;
    return joined;
}

void SetScriptBaseFolder(const VUnicodeString& folder) { g_scriptBaseFolder = folder; }

VUnicodeString ResolveScriptPath(const VUnicodeString& path)
{
    const VUnicodeString& base = g_scriptBaseFolder;
    if (base.IsEmpty())
        return path;
    const int length = path.GetLength();
    auto isSeparator = [&](int i) { return i < length && (path[i] == L'/' || path[i] == L'\\'); };
    if (length == 1 && path[0] == L'.')
        return base;
    if (length >= 2 && path[0] == L'.' && isSeparator(1)) {
        VUnicodeString resolved(base);
        resolved += path.Mid(1);
        return resolved;
    }
    const bool parent = length >= 2 && path[0] == L'.' && path[1] == L'.';
    if (!parent || (length > 2 && !isSeparator(2)))
        return path;
    int cut = base.ReverseFind(L'/');
    if (cut < 0)
        cut = base.ReverseFind(L'\\');
    if (cut < 0)
        return path;
    VUnicodeString resolved = base.Left(cut);
    if (length > 2)
        resolved += path.Mid(2);
    return resolved;
}

bool GetRelativePath(VUnicodeString& result, const VUnicodeString& base, const VUnicodeString& path,
                     bool caseSensitive)
{
    if (base.IsEmpty()) {
        result = path;
        return true;
    }
    if (path.IsEmpty())
        return false;
    wchar_t b0 = base[0], p0 = path[0];
    if (caseSensitive ? b0 != p0 : std::towlower(b0) != std::towlower(p0))
        return false;
    const std::vector<std::wstring> baseParts = SplitComponents(base.GetString());
    const std::vector<std::wstring> pathParts = SplitComponents(path.GetString());
    if (pathParts.size() < baseParts.size())
        return false;
    for (size_t i = 0; i < baseParts.size(); ++i)
        if (!SameComponent(baseParts[i], pathParts[i], caseSensitive))
            return false;
    std::wstring rest;
    for (size_t i = baseParts.size(); i < pathParts.size(); ++i)
        rest += (i > baseParts.size() ? L"/" : L"") + pathParts[i];
    result = rest.c_str();
    return true;
}

bool GetRelativePath(VString& result, const VString& base, const VString& path, bool caseSensitive)
{
    VUnicodeString wide;
    if (!GetRelativePath(wide, VUnicodeString(base), VUnicodeString(path), caseSensitive))
        return false;
    result = VString(wide);
    return true;
}

}  // namespace Halyard
