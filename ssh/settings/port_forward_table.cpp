#include "ssh/settings/port_forward_table.h"

#include "foundation/text/string_array.h"

ProfilePortForwardTable::ProfilePortForwardTable(const ProfilePortForwardTable& other)
    : VProfileMultiSz(other), m_current(other.m_current), m_saved(other.m_saved)
{
}

void ProfilePortForwardTable::Load(VProfileKey* key)
{
    VStringArray lines;
    m_current.RemoveAll();
    if (Read(key, m_name.GetString(), lines)) {
        SSH2::ReadPortForwardTable(lines, m_current);
        m_modified = false;
    } else {
        m_modified = true;
    }
    m_saved = m_current;
}

int ProfilePortForwardTable::FindByName(const char* name) const
{
    for (unsigned i = 0; name && i < m_current.GetCount(); i++)
        if (m_current[i].name == name)
            return int(i);
    return -1;
}

unsigned ProfilePortForwardTable::AddUnique(const SSH2::PortForwardItem& item)
{
    int existing = FindByName(item.name.GetString());
    if (existing >= 0) {
        SSH2::PortForwardItem moved = m_current[unsigned(existing)];
        m_current.RemoveAt(unsigned(existing));
        for (int n = 1;; n++) {
            VString candidate;
            candidate.FormatMessage("%1 (%2!d!)", item.name.GetString(), intptr_t(n));
            if (FindByName(candidate.GetString()) < 0 && candidate != item.name) {
                moved.name = candidate;
                break;
            }
        }
        m_current.Add(moved);
    }
    return m_current.Add(item);
}

void ProfilePortForwardTable::RemoveByName(const SSH2::PortForwardItem& item)
{
    int index = FindByName(item.name.GetString());
    if (index >= 0)
        m_current.RemoveAt(unsigned(index));
}

bool ProfilePortForwardTable::Same(const VArray<SSH2::PortForwardItem>& a, const VArray<SSH2::PortForwardItem>& b)
{
    if (a.GetCount() != b.GetCount())
        return false;
    for (unsigned i = 0; i < a.GetCount(); i++)
        if (a[i] != b[i])
            return false;
    return true;
}

void ProfilePortForwardTable::Save(VProfileKey* key, bool force)
{
    if (force || m_modified || IsChanged()) {
        VStringArray lines;
        SSH2::WritePortForwardTable(m_current, lines);
        Write(key, m_name.GetString(), lines);
    }
    m_saved = m_current;
}

bool ProfilePortForwardTable::IsChanged() { return !Same(m_current, m_saved); }

void ProfilePortForwardTable::Commit()
{
    if (IsChanged())
        m_modified = true;
    m_saved = m_current;
}

void ProfilePortForwardTable::Revert() { m_current = m_saved; }

void ProfilePortForwardTable::CopyFrom(const VProfileData& other)
{
    m_current = static_cast<const ProfilePortForwardTable&>(other).m_current;
}
