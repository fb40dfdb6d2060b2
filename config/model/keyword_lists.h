// Keyword lists for highlighting: a named list of keywords with their
// colours, one key each under "Keywords/<name>". A session names its list
// by "Keyword Set"; "<None>" is no list.
//
//   VUnknownPointer<HighlightConfig> list(database.LoadKeywordList("Errors"));
//   for (const HighlightKeyword& k : list->GetKeywords()) ...
#pragma once

#include <cstdint>
#include <vector>

#include "config/profile_values.h"
#include "foundation/base/unknown.h"
#include "foundation/text/vstring.h"

class VProfileKey;

extern const char kKeywordsKey[];
extern const char kNoKeywordList[];   // "<None>"

struct HighlightKeyword {
    VString keyword;
    uint32_t color;   // 0x00BBGGRR
    uint32_t flags;   // read back as 0
};

// Born with one reference.
class HighlightConfig : public VUnknown<IUnknown> {
public:
    // With a key, reads "Keyword List V2" (or converts the older forms) and
    // "Match Case"; without one, an empty list.
    HighlightConfig(const char* name, VProfileKey* key);

    const VString& GetName() const { return m_name; }
    void SetName(const char* name) { m_name = name ? name : ""; }
    // The entries that parse, in stored order.
    std::vector<HighlightKeyword> GetKeywords() const { return m_keywords; }
    // Replaces the stored list, one entry each, and parses it again.
    void SetKeywords(const std::vector<HighlightKeyword>& keywords);
    bool GetMatchCase() const { return m_matchCase.GetValue() != 0; }
    // Parses again: the case of the keywords follows.
    void SetMatchCase(bool matchCase);

    // The stored list or "Match Case" differs from what was read or saved.
    bool IsModified();
    void Commit();
    void Save(VProfileKey* key, bool force);

private:
    void Parse();

    VString m_name;
    VProfileStringList m_list;
    VProfile<int32_t> m_matchCase;
    std::vector<HighlightKeyword> m_keywords;
};

// One stored entry: "\"keyword\",000000ff,00000000".
VString FormatKeywordEntry(const char* keyword, uint32_t color, uint32_t flags);
// False for an entry that does not parse, or a keyword that is longer than
// 256 characters or holds white space.
bool ParseKeywordEntry(const VString& entry, bool matchCase, HighlightKeyword& parsed);
