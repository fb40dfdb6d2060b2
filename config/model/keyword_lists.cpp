#include "config/model/keyword_lists.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/model/session_database.h"
#include "config/profile_key.h"
#include "config/profile_key_iterator.h"

const char kKeywordsKey[] = "Keywords";
const char kNoKeywordList[] = "<None>";

namespace {

const char kListV2[] = "Keyword List V2";
const char kListV1[] = "Keyword List";
const size_t kMaxKeyword = 256;
const uint32_t kDefaultKeywordColor = 0x0000ff;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::vector<std::string> SplitAt(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

size_t CharacterCount(const std::string& text)
{
    size_t count = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80)
            count++;
    return count;
}

std::string Trimmed(const std::string& text)
{
    size_t start = 0, end = text.size();
    while (start < end && IsBlank(text[start]))
        start++;
    while (end > start && IsBlank(text[end - 1]))
        end--;
    return text.substr(start, end - start);
}

// The older forms become entries of "Keyword List V2": blank-separated
// words of "Keyword List", or "keyword,colour" entries.
bool ConvertOlderForms(VProfileKey* key, VStringArray& list)
{
    if (list.IsEmpty()) {
        VString words;
        if (!key || !key->QueryString(kListV1, words))
            return false;
        std::string text = words.GetString();
        size_t at = 0;
        while (at < text.size()) {
            while (at < text.size() && IsBlank(text[at]))
                at++;
            size_t end = at;
            while (end < text.size() && !IsBlank(text[end]))
                end++;
            if (end > at)
                list.Add(FormatKeywordEntry(text.substr(at, end - at).c_str(), kDefaultKeywordColor, 0));
            at = end;
        }
        return true;
    }
    if (SplitAt(list[0].GetString(), ',').size() != 2)
        return false;
    VStringArray converted;
    for (const VString& entry : list) {
        std::vector<std::string> parts = SplitAt(entry.GetString(), ',');
        if (parts.size() < 2)
            continue;
        std::string keyword = parts[0];
        // A keyword written in quotes keeps only its text.
        if (keyword.size() >= 2 && keyword.front() == '"' && keyword.back() == '"')
            keyword = keyword.substr(1, keyword.size() - 2);
        converted.Add(VString(("\"" + keyword + "\"," + parts[1] + ",00000000").c_str()));
    }
    list = converted;
    return true;
}

}  // namespace

VString FormatKeywordEntry(const char* keyword, uint32_t color, uint32_t flags)
{
    char tail[32];
    snprintf(tail, sizeof tail, "\",%08x,%08x", color, flags);
    return VString(("\"" + std::string(keyword ? keyword : "") + tail).c_str());
}

bool ParseKeywordEntry(const VString& entry, bool matchCase, HighlightKeyword& parsed)
{
    std::string text = entry.GetString();
    if (text.empty() || text[0] != '"')
        return false;
    size_t last = text.rfind('"');
    if (last == 0)
        return false;
    // After the closing quote and its comma: colour and flag.
    std::string rest = last + 2 <= text.size() ? text.substr(last + 2) : std::string();
    std::vector<std::string> fields = SplitAt(rest, ',');
    if (fields.size() != 2)
        return false;
    std::string keyword = Trimmed(text.substr(1, last - 1));
    if (keyword.empty() || CharacterCount(keyword) > kMaxKeyword)
        return false;
    for (char c : keyword)
        if (IsBlank(c))
            return false;
    parsed.keyword = keyword.c_str();
    if (!matchCase)
        parsed.keyword.MakeLower();
    parsed.color = uint32_t(strtoul(fields[0].c_str(), nullptr, 16));
    parsed.flags = 0;
    return true;
}

HighlightConfig::HighlightConfig(const char* name, VProfileKey* key) : m_name(name ? name : "")
{
    m_list.SetName(kListV2);
    m_matchCase.SetName("Match Case");
    m_matchCase.Load(key, 0);
    m_list.Load(key, VStringArray());
    bool stored = key && m_list.IsModified() == false;
    VStringArray list = m_list.GetValue();
    if (ConvertOlderForms(key, list)) {
        // Converted text is written back under the current name.
        SetRewrittenValue(m_list, list);
    } else if (!stored) {
        m_list.SetModified(false);
    }
    if (key) {
        DWORD ignored;
        if (!key->QueryDword("Match Case", ignored))
            m_matchCase.SetModified(false);
    } else {
        m_matchCase.SetModified(false);
    }
    Parse();
}

void HighlightConfig::Parse()
{
    m_keywords.clear();
    HighlightKeyword parsed;
    for (const VString& entry : m_list.GetValue())
        if (ParseKeywordEntry(entry, GetMatchCase(), parsed))
            m_keywords.push_back(parsed);
}

void HighlightConfig::SetKeywords(const std::vector<HighlightKeyword>& keywords)
{
    VStringArray list;
    for (const HighlightKeyword& k : keywords)
        list.Add(FormatKeywordEntry(k.keyword.GetString(), k.color, k.flags));
    m_list.SetValue(list);
    Parse();
}

void HighlightConfig::SetMatchCase(bool matchCase)
{
    m_matchCase.SetValue(matchCase ? 1 : 0);
    Parse();
}

bool HighlightConfig::IsModified()
{
    return m_list.IsChanged() || m_list.IsModified() || m_matchCase.IsChanged() || m_matchCase.IsModified();
}

void HighlightConfig::Commit()
{
    m_list.Commit();
    m_matchCase.Commit();
}

void HighlightConfig::Save(VProfileKey* key, bool force)
{
    m_list.Save(key, force);
    m_matchCase.Save(key, force);
}

namespace {

// "Keywords/<name>"; empty for a name that cannot be a key of its own.
VString KeywordKeyPath(const char* name)
{
    if (!name || !*name || strpbrk(name, "/\\"))
        return VString();
    VString path = VString(kKeywordsKey) + "/" + name;
    return IsValidKeyPath(path.GetString()) ? path : VString();
}

}  // namespace

HighlightConfig* SessionDatabase::LoadKeywordList(const char* name)
{
    if (name && strcmp(name, kNoKeywordList) == 0)
        return nullptr;
    VString path = KeywordKeyPath(name);
    if (path.IsEmpty() || !m_root.SubKeyExists(path.GetString()))
        return nullptr;
    VProfileKey key(m_root, path.GetString(), 0);
    VString words;
    VStringArray list;
    if (!key.QueryString(kListV1, words) && !key.QueryMultiString(kListV2, list))
        return nullptr;
    return new HighlightConfig(name, &key);
}

bool SessionDatabase::SaveKeywordList(HighlightConfig& list, bool force)
{
    VString path = KeywordKeyPath(list.GetName().GetString());
    if (path.IsEmpty())
        return false;
    bool existed = m_root.SubKeyExists(path.GetString());
    VProfileKey key(m_root, path.GetString(), kProfileKeyCreate);
    if (!key.IsWritable())
        return false;
    list.Save(&key, force || !existed);
    return true;
}

bool SessionDatabase::DeleteKeywordList(const char* name)
{
    VString path = KeywordKeyPath(name);
    if (path.IsEmpty() || !m_root.SubKeyExists(path.GetString()))
        return false;
    VProfileKey folder(m_root, kKeywordsKey, 0);
    return folder.DeleteSubKey(name);
}

bool SessionDatabase::KeywordListExists(const char* name)
{
    VUnknownPointer<HighlightConfig> list(LoadKeywordList(name));
    return list.Get() != nullptr;
}

void SessionDatabase::ListKeywordLists(VStringArray& names)
{
    names.RemoveAll();
    if (!m_root.SubKeyExists(kKeywordsKey))
        return;
    VStringArray keys;
    {
        VProfileKey folder(m_root, kKeywordsKey, 0);
        keys = ListKeyNames(folder, false);
    }
    for (const VString& name : keys)
        if (KeywordListExists(name.GetString()))
            names.Add(name);
}
