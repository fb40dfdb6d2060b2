/*
 * Copies a session's connection settings into members at construction and answers later queries
 * from those copies, so the session is not consulted again. Two flags record which optional
 * interfaces the session offered, and QueryInterface hands out the matching ones by them. The
 * compression and method lists are rewritten on the way in, which lets their getters return the
 * stored text unchanged.
 */
#include "options/key_tools/upload_session_config.h"

#include <vector>

namespace SSH2 {

namespace {

// Splits at commas and keeps empty items: "a,,b" gives "a", "" and "b". The loop condition is <=
// so that a trailing comma still yields its last, empty item; an empty list likewise gives one
// empty item.
std::vector<VString> SplitList(const VString& list)
{
    std::vector<VString> items;
    int start = 0;
    while (start <= list.GetLength()) {
        int comma = list.Find(',', start);
        int end = comma < 0 ? list.GetLength() : comma;
        items.push_back(list.Mid(start, end - start));
        if (comma < 0)
            break;
        start = comma + 1;
    }
    return items;
}

// A null `out` means the caller does not want that value, so the paired getters can be asked for
// one half.
template <class T>
void Give(T* out, const T& value)
{
    if (out)
        *out = value;
}

}  // namespace

VString UploadPublicKeySessionConfig::WithNoCompression(const VString& list)
{
    // An empty list is no list of one empty item.
    if (list.IsEmpty())
        return VString("none");
    // Whole items are compared, so a longer name that merely contains "none" does not count.
    // "zlib" becomes "zlib,none": the addition goes last and the session's own order stays ahead
    // of it.
    for (const VString& item : SplitList(list))
        if (item == "none")
            return list;
    VString result(list);
    result += VString(",none");
    return result;
}

VString UploadPublicKeySessionConfig::UploadMethods(const VString& sessionMethods, bool passwordChange)
{
    VString methods("password");
    if (!passwordChange)
        return methods;
    for (const VString& item : SplitList(sessionMethods)) {
        // "password" already leads the result, and skipping empty items avoids doubled commas. In
        // a password change "publickey,password,keyboard-interactive" becomes
        // "password,publickey,keyboard-interactive".
        if (item.IsEmpty() || item == "password")
            continue;
        methods += VString(",");
        methods += item;
    }
    return methods;
}

UploadPublicKeySessionConfig::UploadPublicKeySessionConfig(ITransportConfig* session, bool passwordChange)
    : m_passwordChange(passwordChange)
{
    // With no session the members keep their in-class defaults and both interface flags stay
    // false.
    if (!session)
        return;
    session->GetHostAndPort(&m_host, &m_port);
    session->GetHostKeyDatabaseLocations(&m_hostKeyFolders);
    session->GetKexAlgorithms(&m_kex);
    session->GetHostKeyAlgorithms(&m_hostKeyAlgorithms);
    m_preferKnownHostKeys = session->PreferKnownHostKeys();
    session->GetCipherAlgorithms(&m_cipherOut, &m_cipherIn);
    session->GetMacAlgorithms(&m_macOut, &m_macIn);
    session->GetCompressionAlgorithms(&m_compressionOut, &m_compressionIn, &m_compressionLevel);
    // Must follow the read above, which fills both lists; each direction is extended separately.
    m_compressionOut = WithNoCompression(m_compressionOut);
    m_compressionIn = WithNoCompression(m_compressionIn);
    m_beforeHostKeySearch = session->BeforeHostKeySearch();

    VUnknownPointer<IDiffieHellmanGroupExchange> groups;
    if (session->QueryInterface(IID_IDiffieHellmanGroupExchange, groups.ReceiveVoid()) == S_OK && groups) {
        m_hasGroupExchange = true;
        groups->GetSizes(&m_gexMinimum, &m_gexPreferred);
    }

    VUnknownPointer<IAuthenticationConfig> authentication;
    // Without authentication settings the method list stays empty and QueryInterface does not
    // match the two interfaces tied to this flag.
    if (session->QueryInterface(IID_IAuthenticationConfig, authentication.ReceiveVoid()) != S_OK || !authentication)
        return;
    m_hasAuthentication = true;
    m_user = authentication->GetUserName(true);
    m_hasSavedPassword = authentication->HasSavedPassword();
    m_password = authentication->GetPassword();
    m_passphrase = authentication->GetPassphraseOverride();
    m_identity = authentication->GetIdentityFile();
    m_addKeysToAgent = authentication->GetAddKeysToAgent();
    m_tryAllAgentKeys = authentication->GetTryAllAgentKeys();
    m_cacheSessionPassword = authentication->GetCacheSessionPassword();
    m_methods = UploadMethods(authentication->GetAuthenticationMethods(), passwordChange);
}

uint32_t UploadPublicKeySessionConfig::QueryInterface(const IID& iid, void** out)
{
    void* found = nullptr;
    // Each cast selects the base subobject the caller will use; with several bases their addresses
    // differ, so a plain `this` stored in the void pointer would be wrong. An unmatched id leaves
    // `found` null for AnswerQueryInterface to deal with.
    if (iid == IID_IDiffieHellmanGroupExchange && m_hasGroupExchange)
        found = static_cast<IDiffieHellmanGroupExchange*>(this);
    else if (iid == IID_IAuthenticationConfig && m_hasAuthentication)
        found = static_cast<IAuthenticationConfig*>(this);
    else if (iid == IID_IPasswordChangeNotice && m_hasAuthentication)
        found = static_cast<IPasswordChangeNotice*>(this);
    return AnswerQueryInterface(static_cast<ITransportConfig*>(this), found, out);
}

void UploadPublicKeySessionConfig::GetHostAndPort(VString* host, uint16_t* port)
{
    Give(host, m_host);
    Give(port, m_port);
}

void UploadPublicKeySessionConfig::GetHostKeyDatabaseLocations(VString* folders) { Give(folders, m_hostKeyFolders); }

void UploadPublicKeySessionConfig::GetKexAlgorithms(VString* list) { Give(list, m_kex); }

void UploadPublicKeySessionConfig::GetHostKeyAlgorithms(VString* list) { Give(list, m_hostKeyAlgorithms); }

void UploadPublicKeySessionConfig::GetCipherAlgorithms(VString* first, VString* second)
{
    Give(first, m_cipherOut);
    Give(second, m_cipherIn);
}

void UploadPublicKeySessionConfig::GetMacAlgorithms(VString* first, VString* second)
{
    Give(first, m_macOut);
    Give(second, m_macIn);
}

void UploadPublicKeySessionConfig::GetCompressionAlgorithms(VString* first, VString* second, int* level)
{
    Give(first, m_compressionOut);
    Give(second, m_compressionIn);
    Give(level, m_compressionLevel);
}

bool UploadPublicKeySessionConfig::HasMethodsAfter(const char* method)
{
    std::vector<VString> items = SplitList(m_methods);
    return items.size() >= 2 && method && items.back().CompareNoCase(method) == 0;
}

void UploadPublicKeySessionConfig::SetUserName(const char* name, bool)
{
    // Null becomes an empty name. The change stays in this copy, and the string is created with
    // kStringSecure again, like the member's initial value.
    m_user = VString(name ? name : "", kStringSecure);
}

void UploadPublicKeySessionConfig::GetSizes(uint32_t* minBits, uint32_t* preferredBits)
{
    // Both sizes are 0 when the session offered no group exchange; QueryInterface does not match
    // the interface then.
    Give(minBits, m_gexMinimum);
    Give(preferredBits, m_gexPreferred);
}

}  // namespace SSH2
