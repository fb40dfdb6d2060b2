#include "protocols/sftp/sftp_config.h"

const IID IID_SFTPConfig = {0x959680a1, 0xa54b, 0x453f, {0x92, 0x48, 0x09, 0xb3, 0xde, 0x98, 0xa1, 0xc7}};

SFTPConfig::SFTPConfig(VProfileKey* key, ConnectConfigOwner* owner) : SshSessionConfig(key, owner)
{
    m_initialDirectory.SetName("Initial Directory");
    ReadKeys(key);
}

uint32_t SFTPConfig::QueryInterface(const IID& iid, void** out)
{
    if (iid == IID_SFTPConfig)
        return AnswerQueryInterface(static_cast<ConnectConfig*>(this), this, out);
    return SshSessionConfig::QueryInterface(iid, out);
}

void SFTPConfig::ReadKeys(VProfileKey* key)
{
    ReadSharedKeys(key);
    m_initialDirectory.Load(key, "");
}

VProfileData* SFTPConfig::GetMember(int index)
{
    switch (index) {
    case 0:
        return HostMember();
    case 1:
        return CommonMember();
    case 2:
        return &m_initialDirectory;
    default:
        return nullptr;
    }
}

void SFTPConfig::ParseUrl(const char* text)
{
    VString path;
    if (ApplySessionUrl(text, &path) && !path.IsEmpty())
        SetInitialDirectory(path.GetString());
}
