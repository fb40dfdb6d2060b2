// Named file filters kept under "Filters": wildcard patterns that include or
// exclude the names of a transfer or a comparison.
#pragma once

#include "config/profile_values.h"
#include "foundation/base/unknown.h"
#include "foundation/text/string_array.h"
#include "foundation/text/vstring.h"

const int kFilterInclude = 0;
const int kFilterExclude = 1;

class FilterConfig : public VUnknown<IUnknown> {
public:
    // Every value at its default unless a key is given to read.
    explicit FilterConfig(const char* name, VProfileKey* key = nullptr);

    VString GetName() const { return m_name; }
    void SetName(const char* name) { m_name = name ? name : ""; }
    int GetType() const { return m_type; }
    void SetType(int type) { m_type = type; }
    VStringArray GetCriteria() const { return m_criteria; }
    void SetCriteria(const VStringArray& criteria) { m_criteria.SetValue(criteria); }
    bool GetMatchCase() const { return m_matchCase; }
    void SetMatchCase(bool matchCase) { m_matchCase = matchCase; }
    bool GetApplyToFolders() const { return m_applyToFolders; }
    void SetApplyToFolders(bool apply) { m_applyToFolders = apply; }

    // "Include" or "Exclude".
    VString GetTypeText() const;
    // The criteria joined by "; ".
    VString GetCriteriaText() const;

    // A folder passes unless the filter applies to folders; an include
    // filter passes a name some criterion matches, an exclude filter one
    // that none matches.
    bool IsMatch(const char* name, bool isFolder) const;
    bool Accepts(const char* name, bool isFolder) const { return IsMatch(name, isFolder); }

    // Into "Filters/<name>" of the root; a filter not stored yet is written
    // whole. False when the key cannot be written.
    bool Save(VProfileKey& root, bool force);

private:
    void ReadKeys(VProfileKey* key);

    VString m_name;
    VProfile<int> m_type;
    VProfileStringList m_criteria;
    VProfile<bool> m_matchCase;
    VProfile<bool> m_applyToFolders;
    bool m_stored;
};

// "Filters", or "Filters/<name>".
VString GetFilterKeyPath(const char* name);
// One reference for the caller; null when the filter's key does not exist.
FilterConfig* LoadFilterConfig(VProfileKey& root, const char* name);
// False when there was no such filter.
bool DeleteFilterConfig(VProfileKey& root, const char* name);
bool FilterExists(VProfileKey& root, const char* name);
