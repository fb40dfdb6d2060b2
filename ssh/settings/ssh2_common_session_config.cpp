#include "ssh/settings/ssh2_common_session_config.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <cstring>

#include "config/model/config_passphrase.h"
#include "foundation/containers/varray.h"
#include "foundation/text/istring.h"
#include "foundation/text/tokenize.h"
#include "ssh/crypto/algorithm_registry.h"
#include "ssh/settings/ssh2_global_config.h"

const IID IID_ISSH2CommonSessionConfig = {
    0x7d3e1a42, 0x5c21, 0x4b8e, {0xa1, 0x6f, 0x2b, 0x90, 0x4e, 0x13, 0xc7, 0x58}};
const IID IID_IForwardingConfig = {0x7d3e1a43, 0x5c21, 0x4b8e, {0xa1, 0x6f, 0x2b, 0x90, 0x4e, 0x13, 0xc7, 0x59}};

namespace {

const char kPortForwardFilterDefault[] = "allow,127.0.0.0/255.0.0.0,0 deny,0.0.0.0/0.0.0.0,0";
const char kReverseForwardFilterDefault[] = "allow,127.0.0.1,0 deny,0.0.0.0/0.0.0.0,0";
const char kSSH1Prefix[] = "[SSH1] ";

// The names of the list and the names joined back with commas.
VStringArray SplitList(const VString& list)
{
    VStringArray names;
    VArray<VString> parts;
    SplitString(list.GetString(), parts, ',');
    for (unsigned i = 0; i < parts.GetCount(); i++)
        if (!parts[i].IsEmpty())
            names.Add(parts[i]);
    return names;
}

VString JoinList(const VStringArray& names)
{
    VString list;
    for (unsigned i = 0; i < names.GetCount(); i++) {
        if (i)
            list += ',';
        list += names[i];
    }
    return list;
}

using ListFn = void (SSH::IAlgorithmSupport::*)(IString*, bool);

VString TableList(SSH::IAlgorithmSupport* support, ListFn fn, bool flag)
{
    VStringI out;
    if (support)
        (support->*fn)(&out, flag);
    return out;
}

}  // namespace

TW_PROFILE_TABLE_BEGIN
const VProfileMemberEntry SSH2CommonSessionConfig::kMembers[] = {
    TW_PROFILE_MEMBER(SSH2CommonSessionConfig, m_port, "[SSH2] Port"),
    TW_PROFILE_MEMBER(SSH2CommonSessionConfig, m_password, "Password V2"),
    TW_PROFILE_MEMBER(SSH2CommonSessionConfig, m_passwordSaved, "Session Password Saved"),
    TW_PROFILE_MEMBER(SSH2CommonSessionConfig, m_kex, "Key Exchange Algorithms"),
    TW_PROFILE_MEMBER(SSH2CommonSessionConfig, m_ciphers, "Cipher List"),
    TW_PROFILE_MEMBER(SSH2CommonSessionConfig, m_macs, "MAC List"),
    TW_PROFILE_MEMBER(SSH2CommonSessionConfig, m_auth, "SSH2 Authentications V2"),
    TW_PROFILE_MEMBER(SSH2CommonSessionConfig, m_compression, "Compression List"),
    TW_PROFILE_MEMBER(SSH2CommonSessionConfig, m_compressionLevel, "Compression Level"),
    TW_PROFILE_MEMBER(SSH2CommonSessionConfig, m_useGlobalHostKeys, "Use Global Host Key Algorithms"),
    TW_PROFILE_MEMBER(SSH2CommonSessionConfig, m_hostKeys, "Host Key Algorithms"),
    TW_PROFILE_MEMBER(SSH2CommonSessionConfig, m_gexMinimum, "GEX Minimum Size"),
    TW_PROFILE_MEMBER(SSH2CommonSessionConfig, m_gexPreferred, "GEX Preferred Size"),
    TW_PROFILE_MEMBER(SSH2CommonSessionConfig, m_useGlobalPublicKey, "Use Global Public Key"),
    TW_PROFILE_MEMBER(SSH2CommonSessionConfig, m_identity, "Identity Filename"),
    TW_PROFILE_MEMBER(SSH2CommonSessionConfig, m_publicKeyType, "Public Key Type"),
    TW_PROFILE_MEMBER(SSH2CommonSessionConfig, m_certStore, "Public Key Certificate Store"),
    TW_PROFILE_MEMBER(SSH2CommonSessionConfig, m_pkcs11, "PKCS11 Provider Dll"),
    TW_PROFILE_MEMBER(SSH2CommonSessionConfig, m_certSerial, "Public Key Certificate Serial Number"),
    TW_PROFILE_MEMBER(SSH2CommonSessionConfig, m_certIssuer, "Public Key Certificate Issuer"),
    TW_PROFILE_MEMBER(SSH2CommonSessionConfig, m_certAsRawKey, "Use Certificate As Raw Key"),
    TW_PROFILE_MEMBER(SSH2CommonSessionConfig, m_gssMethod, "GSSAPI Method"),
    TW_PROFILE_MEMBER(SSH2CommonSessionConfig, m_gssDelegation, "GSSAPI Delegation"),
    TW_PROFILE_MEMBER(SSH2CommonSessionConfig, m_gssSpn, "GSSAPI SPN"),
    TW_PROFILE_MEMBER(SSH2CommonSessionConfig, m_agentForwarding, "Enable Agent Forwarding"),
    TW_PROFILE_MEMBER(SSH2CommonSessionConfig, m_writeBufferSize, "Transport Write Buffer Size"),
    TW_PROFILE_MEMBER(SSH2CommonSessionConfig, m_writeBufferCount, "Transport Write Buffer Count"),
    TW_PROFILE_MEMBER(SSH2CommonSessionConfig, m_receiveBufferSize, "Transport Receive Buffer Size"),
    TW_PROFILE_MEMBER(SSH2CommonSessionConfig, m_receiveBufferCount, "Transport Receive Buffer Count"),
    TW_PROFILE_MEMBER(SSH2CommonSessionConfig, m_sftpWindow, "Sftp Receive Window"),
    TW_PROFILE_MEMBER(SSH2CommonSessionConfig, m_sftpMaxPacket, "Sftp Maximum Packet"),
    TW_PROFILE_MEMBER(SSH2CommonSessionConfig, m_sftpParallelReads, "Sftp Parallel Read Count"),
    TW_PROFILE_MEMBER(SSH2CommonSessionConfig, m_sftpVersion, "Preferred SFTP Version"),
    TW_PROFILE_MEMBER(SSH2CommonSessionConfig, m_disableSftpExtensions, "Disable Initial SFTP Extensions"),
    TW_PROFILE_MEMBER(SSH2CommonSessionConfig, m_padPassword, "Pad Password Packets"),
    TW_PROFILE_MEMBER(SSH2CommonSessionConfig, m_forwards, "Port Forward Table V2"),
    TW_PROFILE_MEMBER(SSH2CommonSessionConfig, m_reverseForwards, "Reverse Forward Table V2"),
    TW_PROFILE_MEMBER(SSH2CommonSessionConfig, m_forwardFilter, "Port Forward Filter"),
    TW_PROFILE_MEMBER(SSH2CommonSessionConfig, m_reverseFilter, "Reverse Forward Filter"),
    TW_PROFILE_MEMBER(SSH2CommonSessionConfig, m_forwardWindow, "Port Forward Receive Window"),
    TW_PROFILE_MEMBER(SSH2CommonSessionConfig, m_forwardMaxPacket, "Port Forward Max Packet"),
    TW_PROFILE_MEMBER(SSH2CommonSessionConfig, m_forwardBufferCount, "Port Forward Buffer Count"),
    TW_PROFILE_MEMBER(SSH2CommonSessionConfig, m_forwardBufferSize, "Port Forward Buffer Size"),
    TW_PROFILE_MEMBER(SSH2CommonSessionConfig, m_version, "SSH2 Common Config Version"),
    TW_PROFILE_MEMBER_END,
};
TW_PROFILE_TABLE_END

SSH2CommonSessionConfig::SSH2CommonSessionConfig(bool ssh1) : m_identity(kPathVariableSsh), m_ssh1(ssh1)
{
    BindMemberNames();
    if (ssh1) {
        m_port.SetName("[SSH1] Port");
        m_auth.SetName("[SSH1] Authentications V2");
        for (const VProfileMemberEntry* e = kMembers; e->offset >= 0; e++) {
            VProfileData* member = reinterpret_cast<VProfileData*>(reinterpret_cast<char*>(this) + e->offset);
            if (member != &m_port && member != &m_auth)
                member->SetName((VString(kSSH1Prefix) + e->name).GetString());
        }
    }
    Load(nullptr);
}

uint32_t SSH2CommonSessionConfig::QueryInterface(const IID& iid, void** out)
{
    void* found = nullptr;
    if (iid == IID_ISSH2CommonSessionConfig)
        found = static_cast<ISSH2CommonSessionConfig*>(this);
    else if (iid == IID_IForwardingConfig)
        found = static_cast<SSH2::IForwardingConfig*>(this);
    return AnswerQueryInterface(static_cast<ISSH2CommonSessionConfig*>(this), found, out);
}

void SSH2CommonSessionConfig::Load(VProfileKey* key)
{
    VUnknownPointer<SSH::IAlgorithmSupport> support(SSH::CreateAlgorithmSupport(m_ssh1 ? 1 : 2));
    VString prefix = m_ssh1 ? kSSH1Prefix : "";

    m_port.Load(key, 22);
    m_password.LoadOrDefault(key, "");
    m_passwordSaved.Load(key, !m_password.GetStoredText().IsEmpty());
    VStringI kex;
    if (support)
        support->GetKexList(&kex, true);
    m_kex.Load(key, kex.GetString());
    m_ciphers.Load(key, TableList(support, &SSH::IAlgorithmSupport::GetCipherList, false).GetString());
    m_macs.Load(key, TableList(support, &SSH::IAlgorithmSupport::GetMacList, false).GetString());
    m_auth.Load(key, TableList(support, &SSH::IAlgorithmSupport::GetAuthList, false).GetString());
    m_compression.Load(key, "none");
    m_compressionLevel.Load(key, 5);
    m_useGlobalHostKeys.Load(key, true);
    m_hostKeys.Load(key, TableList(support, &SSH::IAlgorithmSupport::GetHostKeyList, true).GetString());
    m_gexMinimum.Load(key, 2048);
    m_gexPreferred.Load(key, 2048);
    m_useGlobalPublicKey.Load(key, true);
    m_identity.LoadNamed(key, (prefix + "Identity Filename").GetString(), "");
    m_publicKeyType.Load(key, 0);
    m_certStore.Load(key, 0);
    m_pkcs11.Load(key, "");
    m_certSerial.Load(key, "");
    m_certIssuer.Load(key, "");
    m_certAsRawKey.Load(key, false);
    m_gssMethod.Load(key, "auto-detect");
    m_gssDelegation.Load(key, "full");
    m_gssSpn.Load(key, "host@$(HOST)");
    m_agentForwarding.Load(key, 2);
    for (VProfile<unsigned int>* value :
         {&m_writeBufferSize, &m_writeBufferCount, &m_receiveBufferSize, &m_receiveBufferCount, &m_sftpWindow,
          &m_sftpMaxPacket, &m_sftpParallelReads, &m_sftpVersion, &m_disableSftpExtensions, &m_forwardWindow,
          &m_forwardMaxPacket, &m_forwardBufferCount, &m_forwardBufferSize})
        value->Load(key, 0);
    m_padPassword.Load(key, true);
    m_forwards.Load(key);
    m_reverseForwards.Load(key);
    m_forwardFilter.LoadFilter(key, kPortForwardFilterDefault);
    m_reverseFilter.LoadFilter(key, kReverseForwardFilterDefault);
    m_version.Load(key, 0);
    if (m_version < kCurrentVersion) {
        if (key)
            UpgradeOlderSettings(key);
        m_version = kCurrentVersion;
    }
}

// Sessions written before the version was stored may keep the password
// under its older name and the lists in their display names.
void SSH2CommonSessionConfig::UpgradeOlderSettings(VProfileKey* key)
{
    VString prefix = m_ssh1 ? kSSH1Prefix : "";
    VUnicodeString passphrase = GetConfigPassphrase();
    if (!passphrase.IsEmpty() && !IsConfigPassphraseUnavailable()) {
        MigrateLegacySecret(key, (prefix + "Password").GetString(), passphrase.GetString(), m_password);
    }
    VUnknownPointer<SSH::IAlgorithmSupport> support(SSH::CreateAlgorithmSupport(m_ssh1 ? 1 : 2));
    if (!support)
        return;
    using ConvertFn = bool (SSH::IAlgorithmSupport::*)(const char*, IString*);
    struct Conversion {
        VProfileString* list;
        ConvertFn convert;
    } conversions[] = {
        {&m_ciphers, &SSH::IAlgorithmSupport::CipherNamesToProtocol},
        {&m_macs, &SSH::IAlgorithmSupport::MacNamesToProtocol},
        {&m_compression, &SSH::IAlgorithmSupport::CompressionNamesToProtocol},
        {&m_auth, &SSH::IAlgorithmSupport::AuthNamesToProtocol},
    };
    for (Conversion& c : conversions) {
        if (c.list->IsModified())
            continue;   // the default, already in protocol names
        VStringI converted;
        if ((support->*c.convert)(c.list->GetString(), &converted) && !converted.IsEmpty())
            c.list->SetValue(converted);
    }
}

VString SSH2CommonSessionConfig::GetPassword() { return DecryptWithConfigPassphrase(m_password); }

bool SSH2CommonSessionConfig::SetPassword(const char* password)
{
    if (!password || !*password) {
        if (IsConfigPassphraseUnavailable())
            return false;
        m_password.SetEncryptedText("");
        return true;
    }
    return EncryptWithConfigPassphrase(m_password, password);
}

bool SSH2CommonSessionConfig::IsPasswordSaved() { return m_passwordSaved && !IsConfigPassphraseUnavailable(); }

int SSH2CommonSessionConfig::GetCompressionLevel()
{
    int level = m_compressionLevel;
    return level >= 1 && level <= 9 ? level : 5;
}

uint32_t SSH2CommonSessionConfig::GetGexPreferredSize()
{
    // 2046 was written by a release whose default was off by two.
    uint32_t preferred = m_gexPreferred == 2046 ? 2048 : uint32_t(m_gexPreferred);
    uint32_t minimum = m_gexMinimum;
    return preferred > minimum ? preferred : minimum;
}

VString SSH2CommonSessionConfig::GetHostKeyAlgorithms(int, const char*)
{
    VString global = GetSSH2GlobalConfig()->GetHostKeyAlgorithms();
    if (m_useGlobalHostKeys)
        return global;
    VStringArray allowed = SplitList(global);
    VStringArray chosen;
    VStringArray names = SplitList(m_hostKeys);
    for (unsigned i = 0; i < names.GetCount(); i++)
        if (allowed.Find(names[i].GetString()) >= 0)
            chosen.Add(names[i]);
    return JoinList(chosen);
}

void SSH2CommonSessionConfig::MoveDssHostKeyLast()
{
    VStringArray names = SplitList(m_hostKeys);
    int at = names.Find("ssh-dss");
    if (at < 0)
        return;
    names.RemoveAt(unsigned(at));
    names.Add(VString("ssh-dss"));
    m_hostKeys = JoinList(names).GetString();
}

void SSH2CommonSessionConfig::ReplacePortForwardTable(const ProfilePortForwardTable& table)
{
    m_forwards.Entries() = table.Entries();
}

bool SSH2CommonSessionConfig::AreTransportListsChanged()
{
    return m_ciphers.IsChanged() || m_macs.IsChanged() || m_compression.IsChanged() || m_compressionLevel.IsChanged();
}

bool SSH2CommonSessionConfig::GetPreferredSftpVersion(VString& version)
{
    version.Empty();
    if (m_sftpVersion == 0)
        return false;
    version.FormatMessage("%1!u!", uintptr_t(m_sftpVersion.GetValue()));
    return true;
}

bool SSH2CommonSessionConfig::ChangeConfigPassphrase(const wchar_t* oldPassphrase, const wchar_t* newPassphrase)
{
    return ReencryptSecret(m_password, oldPassphrase, newPassphrase);
}

void SSH2CommonSessionConfig::CollectFilePaths(std::map<std::string, std::string>& paths)
{
    m_identity.AddToPathMap(paths);
}

bool SSH2CommonSessionConfig::IsRemoteForwardClientAllowed(const char* host, uint16_t port)
{
    return m_reverseFilter.IsAllowed(host, port);
}

bool SSH2CommonSessionConfig::IsLocalForwardClientAllowed(const char* host, uint16_t port)
{
    return m_forwardFilter.IsAllowed(host, port);
}

bool SSH2CommonSessionConfig::GetRemoteForward(uint32_t index, SSH2::PortForwardItem& item)
{
    if (index >= m_reverseForwards.Entries().GetCount())
        return false;
    item = m_reverseForwards.Entries()[index];
    return true;
}

bool SSH2CommonSessionConfig::GetLocalForward(uint32_t index, SSH2::PortForwardItem& item)
{
    if (index >= m_forwards.Entries().GetCount())
        return false;
    item = m_forwards.Entries()[index];
    return true;
}

VReportMessageParams SSH2CommonSessionConfig::LaunchApplication(const SSH2::PortForwardItem& item)
{
    QString command = QString::fromUtf8(item.application.GetString()) + " " + QString::fromUtf8(item.arguments.GetString());
    QStringList words = QProcess::splitCommand(command);
    if (words.isEmpty())
        return VReportMessageParams(uint32_t(ENOENT));
    QString program = words.takeFirst();
    if (!QProcess::startDetached(program, words))
        return VReportMessageParams(uint32_t(ENOENT));
    return VReportMessageParams(0);
}

void SSH2CommonSessionConfig::CopyFrom(const VProfileData& other)
{
    CopyMembersFrom(static_cast<const SSH2CommonSessionConfig&>(other));
}

ISharedSessionPart* CreateSSH2CommonSessionConfig(bool ssh1) { return new SSH2CommonSessionConfig(ssh1); }

void SSH2CommonSessionConfig::ApplyChangedFrom(ISharedSessionPart& other)
{
    for (const VProfileMemberEntry* e = kMembers; e->offset >= 0; e++)
        TakeChangedValue(FindMemberByName(e->name), other.FindValue(e->name));
}
