// Composite configuration values: a configuration class with a table of its
// members (VProfileStruct), and a value that stands for another
// configuration object (VProfilePointer; VProfileHeldPointer holds it).
#pragma once

#include <cstddef>
#include <cstring>
#include <strings.h>

#include "config/profile_data.h"
#include "foundation/base/unknown.h"

// One member of a configuration: its offset in the class, its value name.
// The member's VProfileData part comes first in it, as in every value class.
struct VProfileMemberEntry {
    int offset;   // -1 ends the table
    const char* name;
    int reserved1;
    int reserved2;
};

// Offsets of members of classes that are not standard-layout are what GCC
// computes for single, non-virtual inheritance; a table is written between
// TW_PROFILE_TABLE_BEGIN and TW_PROFILE_TABLE_END, which say so to the
// compiler.
#define TW_PROFILE_TABLE_BEGIN \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"")
#define TW_PROFILE_TABLE_END _Pragma("GCC diagnostic pop")
#define TW_PROFILE_MEMBER(Class, member, name) {(int)offsetof(Class, member), name, 0, 0}
#define TW_PROFILE_MEMBER_END {-1, nullptr, 0, 0}

// T derives from VProfileStruct<T> and has a static member table:
//   static const VProfileMemberEntry kMembers[];
// Its constructor calls BindMemberNames once its members exist.
template <class T>
class VProfileStruct : public VProfileData {
public:
    void Save(VProfileKey* key, bool force) override
    {
        for (const VProfileMemberEntry* e = T::kMembers; e->offset >= 0; e++) {
            VProfileData* member = Member(e);
            if (member->IsPersistent())
                member->Save(key, force);
        }
    }
    bool IsChanged() override
    {
        for (const VProfileMemberEntry* e = T::kMembers; e->offset >= 0; e++)
            if (Member(e)->IsChanged())
                return true;
        return false;
    }
    void Commit() override
    {
        for (const VProfileMemberEntry* e = T::kMembers; e->offset >= 0; e++)
            Member(e)->Commit();
    }
    void Revert() override
    {
        for (const VProfileMemberEntry* e = T::kMembers; e->offset >= 0; e++)
            Member(e)->Revert();
    }
    void CopyFrom(const VProfileData&) override {}
    VProfileData* GetMember(int) override { return nullptr; }
    void BeginSave(VProfileKey*, bool) override {}
    virtual int Reserved() { return 0; }

protected:
    // For a class's own CopyFrom: every member takes the other's value.
    void CopyMembersFrom(const T& other)
    {
        for (const VProfileMemberEntry* e = T::kMembers; e->offset >= 0; e++)
            Member(e)->CopyFrom(*const_cast<VProfileStruct&>(static_cast<const VProfileStruct&>(other)).Member(e));
    }
    // For a class's own IsModified: any member is.
    bool AnyMemberModified()
    {
        for (const VProfileMemberEntry* e = T::kMembers; e->offset >= 0; e++)
            if (Member(e)->IsModified())
                return true;
        return false;
    }
    // The member bound to the name, or null.
    // The exact name first, then the name in any letter case (as scripts
    // may write it).
    VProfileData* FindMemberByName(const char* name)
    {
        for (const VProfileMemberEntry* e = T::kMembers; name && e->offset >= 0; e++)
            if (Member(e)->GetName() == name || strcmp(e->name, name) == 0)
                return Member(e);
        for (const VProfileMemberEntry* e = T::kMembers; name && e->offset >= 0; e++)
            if (strcasecmp(e->name, name) == 0)
                return Member(e);
        return nullptr;
    }

    void BindMemberNames()
    {
        for (const VProfileMemberEntry* e = T::kMembers; e->offset >= 0; e++)
            Member(e)->SetName(e->name);
    }

private:
    VProfileData* Member(const VProfileMemberEntry* entry)
    {
        return reinterpret_cast<VProfileData*>(reinterpret_cast<char*>(static_cast<T*>(this)) +
                                               entry->offset);
    }
};

// Stands for a configuration object implementing I, whose GetProfileData()
// gives its stored values; it does not own it. Every operation does nothing (or answers
// false) while there is no such target.
template <class I>
class VProfilePointer : public VProfileData {
public:
    VProfilePointer() : m_current(nullptr), m_saved(nullptr) {}
    explicit VProfilePointer(I* target) : m_current(target), m_saved(target) {}

    I* Get() const { return m_current; }
    void Set(I* target) { m_current = target; }
    I* GetSaved() const { return m_saved; }

    // A changed or modified target is written whole.
    void Save(VProfileKey* key, bool force) override
    {
        if (VProfileData* target = Target(m_current))
            target->Save(key, force || target->IsModified() || target->IsChanged());
        m_saved = m_current;
    }
    bool IsChanged() override
    {
        VProfileData* target = Target(m_current);
        return target && target->IsChanged();
    }
    void Commit() override
    {
        if (VProfileData* target = Target(m_current))
            target->Commit();
    }
    void Revert() override
    {
        if (VProfileData* target = Target(m_current))
            target->Revert();
    }
    bool IsModified() override
    {
        VProfileData* target = Target(m_current);
        return target && target->IsModified();
    }
    void CopyFrom(const VProfileData& other) override
    {
        VProfileData* target = Target(m_current);
        VProfileData* source = Target(static_cast<const VProfilePointer&>(other).m_current);
        if (target && source && target != source)
            target->CopyFrom(*source);
    }
    VProfileData* GetMember(int) override { return this; }

private:
    static VProfileData* Target(I* pointer) { return pointer ? pointer->GetProfileData() : nullptr; }

    I* m_current;
    I* m_saved;
};

// A VProfilePointer that holds one counted reference on its target.
template <class I>
class VProfileHeldPointer : public VProfilePointer<I> {
public:
    // Adopts the caller's reference. The old target is released after the
    // new one is set, so code run by that release sees the new one.
    void Hold(I* target)
    {
        VProfilePointer<I>::Set(target);
        m_held = VUnknownPointer<I>(target);
    }
    // Setting without a reference would leave the held one behind.
    void Set(I* target) = delete;

private:
    VUnknownPointer<I> m_held;
};
