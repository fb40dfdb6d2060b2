// Small stand-ins for configuration objects of the configuration model:
// a session configuration that locks itself around its save and decides its
// own persistence, and a configuration reached through an interface.
#pragma once

#include <string>
#include <vector>

#include "config/profile_composites.h"
#include "config/profile_values.h"

namespace twtest {

// Records what the value layer asks of it.
class FakeSessionConfig : public VProfileStruct<FakeSessionConfig> {
public:
    static const VProfileMemberEntry kMembers[];

    FakeSessionConfig() { BindMemberNames(); }

    void BeginSave(VProfileKey*, bool) override { calls.push_back("lock"); }
    void EndSave(VProfileKey*, bool) override { calls.push_back("unlock"); }
    bool IsPersistent() override { return persistent; }

    // The composite save of a configuration: lock, members, unlock.
    void SaveAll(VProfileKey* key, bool force)
    {
        BeginSave(key, force);
        Save(key, force);
        EndSave(key, force);
    }

    VProfile<int> port;
    VProfileString host;
    VProfile<bool> hidden;
    bool persistent = true;
    std::vector<std::string> calls;
};

// An interface of the configuration model implemented by a configuration.
class IFakeRemoteHost {
public:
    virtual ~IFakeRemoteHost() {}
    virtual const char* HostName() = 0;
    // As the model's interfaces give their stored values.
    virtual VProfileData* GetProfileData() = 0;
};

class FakeRemoteHostConfig : public VProfileStruct<FakeRemoteHostConfig>, public IFakeRemoteHost {
public:
    static const VProfileMemberEntry kMembers[];

    FakeRemoteHostConfig() { BindMemberNames(); }
    const char* HostName() override { return host.GetString(); }
    VProfileData* GetProfileData() override { return this; }
    // The model's configurations copy their members themselves.
    void CopyFrom(const VProfileData& other) override
    {
        host.CopyFrom(static_cast<const FakeRemoteHostConfig&>(other).host);
    }

    VProfileString host;
};

}  // namespace twtest
