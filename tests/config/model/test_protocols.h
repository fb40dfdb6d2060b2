// Protocol modules for the session tests: a remote configuration with a
// port and an initial directory of its own, registered under the names the
// file client uses, as the protocol libraries register theirs.
#pragma once

#include "config/model/connect_config.h"
#include "config/model/product_identity.h"
#include "config/model/protocol_registry.h"
#include "config/profile_values.h"

namespace twtest {

class PlainRemoteConfig : public RemoteConnectConfig {
public:
    PlainRemoteConfig(ConnectConfigOwner* owner, uint16_t defaultPort)
        : RemoteConnectConfig(owner), defaultPort(defaultPort)
    {
        port.SetName("Port");
        directory.SetName("Initial Directory");
    }
    void ReadKeys(VProfileKey* key) override
    {
        RemoteConnectConfig::ReadKeys(key);
        port.Load(key, defaultPort);
        directory.Load(key, "");
        SetTargetMissing(GetHostName().IsEmpty());
    }
    IConnectConfig* Clone(ConnectConfigOwner* owner) override
    {
        PlainRemoteConfig* copy = new PlainRemoteConfig(*this);
        GiveHostPartTo(*copy, owner);
        return copy;
    }
    VProfileData* FindMember(const char* name) override
    {
        if (port.GetName() == name)
            return &port;
        return directory.GetName() == name ? &directory : nullptr;
    }
    uint16_t GetPort() override { return port; }
    void SetPort(uint16_t value) override { port = value; }
    void Save(VProfileKey* key, bool force) override
    {
        RemoteConnectConfig::Save(key, force);
        port.Save(key, force);
        directory.Save(key, force);
    }
    bool IsChanged() override { return RemoteConnectConfig::IsChanged() || port.IsChanged() || directory.IsChanged(); }
    void Commit() override
    {
        RemoteConnectConfig::Commit();
        port.Commit();
        directory.Commit();
    }
    void Revert() override
    {
        RemoteConnectConfig::Revert();
        port.Revert();
        directory.Revert();
    }

    uint16_t defaultPort;
    VProfile<unsigned short> port;
    VProfileString directory;
};

template <uint16_t Port>
IConnectConfig* CreatePlainRemoteConfig(VProfileKey* key, ConnectConfigOwner* owner)
{
    PlainRemoteConfig* config = new PlainRemoteConfig(owner, Port);
    config->ReadKeys(key);
    return config;
}

// Registers "FTP" with the plain configuration and, unless the caller gives
// its own, "SFTP" too; the file client is the running program.
inline void RegisterFileClientProtocols(IConnectConfig* (*sftp)(VProfileKey*, ConnectConfigOwner*) = nullptr)
{
    ProtocolModuleRegistry& registry = GetProtocolModuleRegistry();
    registry.Clear();
    SetStoredProductId(kProductFileClient);
    ProtocolModuleEntry entry;
    entry.productId = kProductFileClient;
    entry.protocolName = entry.displayName = "SFTP";
    entry.createConnectConfig = sftp ? sftp : CreatePlainRemoteConfig<22>;
    registry.Append(entry);
    entry.protocolName = entry.displayName = "FTP";
    entry.createConnectConfig = CreatePlainRemoteConfig<21>;
    registry.Append(entry);
}

// The same with "SCP" too, which shares the SFTP configuration.
inline void RegisterFileClientSshProtocols(IConnectConfig* (*sftp)(VProfileKey*, ConnectConfigOwner*))
{
    RegisterFileClientProtocols(sftp);
    ProtocolModuleEntry scp;
    scp.productId = kProductFileClient;
    scp.protocolName = scp.displayName = "SCP";
    scp.createConnectConfig = sftp;
    GetProtocolModuleRegistry().Append(scp);
}

inline void UnregisterProtocols()
{
    GetProtocolModuleRegistry().Clear();
    SetStoredProductId(-1);
}

}  // namespace twtest
