#include "config/model/filter_config.h"

#include "config/profile_key.h"
#include "foundation/files/paths.h"
#include "foundation/text/wildcard.h"

namespace {

const char kFiltersKey[] = "Filters";

}  // namespace

FilterConfig::FilterConfig(const char* name, VProfileKey* key) : m_name(name ? name : ""), m_stored(key != nullptr)
{
    ReadKeys(key);
}

void FilterConfig::ReadKeys(VProfileKey* key)
{
    m_type.SetName("Filter Type");
    m_type.Load(key, kFilterInclude);
    m_criteria.SetName("Filter Criteria");
    m_criteria.Load(key, VStringArray());
    m_matchCase.SetName("Match Filter Case");
    m_matchCase.Load(key, false);
    m_applyToFolders.SetName("Apply Filter to Folders");
    m_applyToFolders.Load(key, false);
}

VString FilterConfig::GetTypeText() const { return m_type == kFilterExclude ? "Exclude" : "Include"; }

VString FilterConfig::GetCriteriaText() const
{
    VString text;
    for (unsigned i = 0; i < m_criteria.GetCount(); i++) {
        if (i)
            text += VString("; ");
        text += m_criteria[i];
    }
    return text;
}

bool FilterConfig::IsMatch(const char* name, bool isFolder) const
{
    if (isFolder && !m_applyToFolders)
        return true;
    bool matched = false;
    for (const VString& criterion : m_criteria)
        if (MatchFileNameWildcard(criterion.GetString(), name, m_matchCase)) {
            matched = true;
            break;
        }
    return m_type == kFilterExclude ? !matched : matched;
}

bool FilterConfig::Save(VProfileKey& root, bool force)
{
    VProfileKey key(root, GetFilterKeyPath(m_name.GetString()).GetString(), kProfileKeyCreate);
    if (!key.IsWritable())
        return false;
    force = force || !m_stored;
    m_type.Save(&key, force);
    m_criteria.Save(&key, force);
    m_matchCase.Save(&key, force);
    m_applyToFolders.Save(&key, force);
    m_stored = true;
    return true;
}

VString GetFilterKeyPath(const char* name)
{
    if (!name || !*name)
        return kFiltersKey;
    return CombinePath(VString(kFiltersKey), VString(name));
}

FilterConfig* LoadFilterConfig(VProfileKey& root, const char* name)
{
    if (!name || !*name)
        return nullptr;
    VString path = GetFilterKeyPath(name);
    if (!root.SubKeyExists(path.GetString()))
        return nullptr;
    VProfileKey key(root, path.GetString(), 0);
    return new FilterConfig(name, &key);
}

bool DeleteFilterConfig(VProfileKey& root, const char* name)
{
    if (!name || !*name || !root.SubKeyExists(GetFilterKeyPath(name).GetString()))
        return false;
    VProfileKey filters(root, kFiltersKey, 0);
    return filters.DeleteSubKey(name);
}

bool FilterExists(VProfileKey& root, const char* name)
{
    VUnknownPointer<FilterConfig> filter(LoadFilterConfig(root, name));
    return bool(filter);
}
