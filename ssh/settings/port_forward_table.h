// The stored table of one kind of port forward (local or remote), one line
// per forward in a string-list value.
#pragma once

#include "config/profile_data.h"
#include "foundation/containers/varray.h"
#include "ssh/channels/port_forward_item.h"

class ProfilePortForwardTable : public VProfileMultiSz {
public:
    ProfilePortForwardTable() {}
    ProfilePortForwardTable(const ProfilePortForwardTable& other);
    ProfilePortForwardTable& operator=(const ProfilePortForwardTable&) = delete;

    // The stored table, or an empty one (modified) when there is none.
    void Load(VProfileKey* key);

    VArray<SSH2::PortForwardItem>& Entries() { return m_current; }
    const VArray<SSH2::PortForwardItem>& Entries() const { return m_current; }
    // Appends the item under its own name; an entry already bearing that
    // name is moved to the end as "name (n)", the first free n from 1.
    // Answers the index of the new item.
    unsigned AddUnique(const SSH2::PortForwardItem& item);
    // The first entry of the item's name; none leaves the table as it was.
    void RemoveByName(const SSH2::PortForwardItem& item);
    // The index of the entry of that name, or -1.
    int FindByName(const char* name) const;

    void Save(VProfileKey* key, bool force) override;
    bool IsChanged() override;
    void Commit() override;
    void Revert() override;
    void CopyFrom(const VProfileData& other) override;
    VProfileData* GetMember(int) override { return this; }

private:
    static bool Same(const VArray<SSH2::PortForwardItem>& a, const VArray<SSH2::PortForwardItem>& b);

    VArray<SSH2::PortForwardItem> m_current;
    VArray<SSH2::PortForwardItem> m_saved;
};
