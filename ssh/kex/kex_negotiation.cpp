#include "ssh/kex/kex_negotiation.h"

#include <algorithm>
#include <string>

#include "foundation/text/istring.h"
#include "foundation/text/tokenize.h"
#include "foundation/containers/varray.h"
#include "ssh/crypto/algorithm_registry.h"
#include "foundation/runtime/debug_output.h"
#include "ssh/ssh_errors.h"
#include "ssh/transport/ssh_packet.h"

namespace SSH2 {

namespace {

void Names(const VString& list, VArray<VString>& names)
{
    names.RemoveAll();
    if (!list.IsEmpty())
        SplitString(list.GetString(), names, ',');
}

// RFC 4253 7.1: the first name of the client's list that the server's list
// also holds. The guess is right when the first names agree, or when there
// was nothing to compare.
VString Choose(const VString& clientList, const VString& serverList, bool& guessRight)
{
    VArray<VString> client, server;
    Names(clientList, client);
    Names(serverList, server);
    guessRight = true;
    bool first = true;
    for (const VString& wanted : client) {
        for (const VString& offered : server) {
            bool equal = wanted == offered;
            if (first)
                guessRight = equal;
            first = false;
            if (equal)
                return wanted;
        }
    }
    return VString();
}

VString Text(VReportMessageParams message)
{
    return VString(message.GetText());
}

}  // namespace

KexNegotiation::KexNegotiation() : m_guessWrong(false), m_server(false) {}

bool KexNegotiation::Read(SSHPacket& packet, const char* ownList, Category& category, bool& guessRight)
{
    VString peer;
    if (!packet.GetString(peer))
        return false;
    category.peer = peer;
    const VString own(ownList);
    category.chosen = m_server ? Choose(peer, own, guessRight) : Choose(own, peer, guessRight);
    return true;
}

bool KexNegotiation::ReadPlain(SSHPacket& packet, const char* ownList, Category& category)
{
    bool guessRight;
    return Read(packet, ownList, category, guessRight);
}

bool KexNegotiation::ReadKex(SSHPacket& packet, const char* ownList)
{
    bool guessRight;
    if (!Read(packet, ownList, m_kex, guessRight))
        return false;
    m_guessWrong = m_guessWrong || !guessRight;
    return true;
}

bool KexNegotiation::ReadHostKey(SSHPacket& packet, const char* ownList, bool allowNull)
{
    bool guessRight;
    if (!Read(packet, ownList, m_hostKey, guessRight))
        return false;
    if (!allowNull && m_hostKey.chosen == "null") {
        m_hostKey.chosen.Empty();
        guessRight = false;
    }
    m_guessWrong = m_guessWrong || !guessRight;
    return true;
}

bool KexNegotiation::ReadCipherClientToServer(SSHPacket& p, const char* own) { return ReadPlain(p, own, m_cipherCs); }
bool KexNegotiation::ReadCipherServerToClient(SSHPacket& p, const char* own) { return ReadPlain(p, own, m_cipherSc); }
bool KexNegotiation::ReadMacClientToServer(SSHPacket& p, const char* own) { return ReadPlain(p, own, m_macCs); }
bool KexNegotiation::ReadMacServerToClient(SSHPacket& p, const char* own) { return ReadPlain(p, own, m_macSc); }
bool KexNegotiation::ReadCompressionClientToServer(SSHPacket& p, const char* own) { return ReadPlain(p, own, m_compressionCs); }
bool KexNegotiation::ReadCompressionServerToClient(SSHPacket& p, const char* own) { return ReadPlain(p, own, m_compressionSc); }

bool KexNegotiation::IsComplete() const
{
    for (const Category* c : {&m_kex, &m_hostKey, &m_cipherCs, &m_cipherSc, &m_macCs, &m_macSc,
                              &m_compressionCs, &m_compressionSc}) {
        if (c->chosen.IsEmpty())
            return false;
    }
    return true;
}

void KexNegotiation::LogChoices(IDebugOutput* output) const
{
    if (!output)
        return;
    struct Line {
        const char* format;
        const VString* text;
    };
    const Line lines[] = {
        {"Available Remote Kex Methods = %1!hs!", &m_kex.peer},
        {"Selected Kex Method = %1!hs!", &m_kex.chosen},
        {"Available Remote Host Key Algos = %1!hs!", &m_hostKey.peer},
        {"Selected Host Key Algo = %1!hs!", &m_hostKey.chosen},
        {"Available Remote Send Ciphers = %1!hs!", &m_cipherCs.peer},
        {"Selected Send Cipher = %1!hs!", &m_cipherCs.chosen},
        {"Available Remote Recv Ciphers = %1!hs!", &m_cipherSc.peer},
        {"Selected Recv Cipher = %1!hs!", &m_cipherSc.chosen},
        {"Available Remote Send Macs = %1!hs!", &m_macCs.peer},
        {"Selected Send Mac = %1!hs!", &m_macCs.chosen},
        {"Available Remote Recv Macs = %1!hs!", &m_macSc.peer},
        {"Selected Recv Mac = %1!hs!", &m_macSc.chosen},
        {"Available Remote Compressors = %1!hs!", &m_compressionCs.peer},
        {"Selected Compressor = %1!hs!", &m_compressionCs.chosen},
        {"Available Remote Decompressors = %1!hs!", &m_compressionSc.peer},
        {"Selected Decompressor = %1!hs!", &m_compressionSc.chosen},
    };
    for (const Line& line : lines)
        output->Print(1, line.format, line.text->GetString());
}

bool IsWeakAlgorithm(int kind, const char* name)
{
    const std::string text = name ? name : "";
    auto has = [&text](const char* part) { return text.find(part) != std::string::npos; };
    switch (kind) {
    case 0:  // every SHA-1 exchange, GSSAPI's included
        return has("-sha1");
    case 1:
        return text == "ssh-dss" || text == "ssh-rsa" || text == "x509v3-sign-dss" || text == "x509v3-sign-rsa";
    case 2:
        return has("-cbc") || has("arcfour") || has("blowfish") || has("3des");
    case 3:
        return has("md5") || (text.size() > 3 && text.compare(text.size() - 3, 3, "-96") == 0);
    }
    return false;
}

VString StrongAlgorithmsOnly(int kind, const VString& list)
{
    VString kept;
    const std::string text = list.GetString();
    size_t start = 0;
    while (start < text.size()) {
        size_t comma = std::min(text.find(',', start), text.size());
        const std::string name = text.substr(start, comma - start);
        if (!name.empty() && name != "none" && name != "null" && !IsWeakAlgorithm(kind, name.c_str())) {
            if (!kept.IsEmpty())
                kept += ",";
            kept += name.c_str();
        }
        start = comma + 1;
    }
    return kept;
}

VArray<VReportMessageParams> KexNegotiation::WeakChoiceWarnings() const
{
    static const char* const kKinds[] = {"key exchange", "host key algorithm", "cipher", "MAC"};
    const struct {
        int kind;
        const VString* name;
    } choices[] = {{0, &m_kex.chosen},    {1, &m_hostKey.chosen}, {2, &m_cipherCs.chosen},
                   {2, &m_cipherSc.chosen}, {3, &m_macCs.chosen},   {3, &m_macSc.chosen}};
    VArray<VReportMessageParams> warnings;
    for (size_t i = 0; i < sizeof choices / sizeof choices[0]; ++i) {
        if (!IsWeakAlgorithm(choices[i].kind, choices[i].name->GetString()))
            continue;
        // The other direction's equal choice is warned about once.
        if (i % 2 == 1 && i >= 3 && *choices[i].name == *choices[i - 1].name)
            continue;
        VReportMessageParams warning = MakeSshError(kWarnWeakAlgorithm);
        warning.AddArgument(kKinds[choices[i].kind]);
        warning.AddArgument(choices[i].name->GetString());
        warnings.Add(warning);
    }
    return warnings;
}

VReportMessageParams KexNegotiation::BuildFailureMessage() const
{
    typedef bool (*ToDisplay)(const char*, IString*);
    auto display = [](ToDisplay convert, const VString& list) {
        VStringI text;
        convert(list.GetString(), &text);
        return VString(text);
    };
    auto reason = [](uint32_t code, const VString& insert) {
        VReportMessageParams message = MakeSshError(code);
        message.AddArgument(insert.GetString());
        return Text(message);
    };

    VString reasons;
    if (m_kex.chosen.IsEmpty()) {
        VString peer = display(SSH::KexNamesToDisplayKeepUnknown, m_kex.peer);
        // A server that offers only group 1 is told why it is off.
        reasons += reason(peer == "diffie-hellman" ? kErrNoCompatibleKexLogjam : kErrNoCompatibleKex, peer);
    }
    if (m_hostKey.chosen.IsEmpty()) {
        if (m_hostKey.peer.IsEmpty())
            reasons += Text(MakeSshError(kErrServerHasNoHostKey));
        else
            reasons += reason(kErrNoCompatibleHostKey,
                              display(SSH::HostKeyNamesToDisplayKeepUnknown, m_hostKey.peer));
    }
    if (m_cipherCs.chosen.IsEmpty() || m_cipherSc.chosen.IsEmpty())
        reasons += reason(kErrNoCompatibleCipher, display(SSH::CipherNamesToDisplayKeepUnknown, m_cipherCs.peer));
    if (m_macCs.chosen.IsEmpty() || m_macSc.chosen.IsEmpty())
        reasons += reason(kErrNoCompatibleMac, display(SSH::MacNamesToDisplayKeepUnknown, m_macCs.peer));
    if (m_compressionCs.chosen.IsEmpty() || m_compressionSc.chosen.IsEmpty())
        reasons += reason(kErrNoCompatibleCompression,
                          display(SSH::CompressionNamesToDisplayKeepUnknown, m_compressionCs.peer));
    reasons.TrimRight();

    VReportMessageParams failure = MakeSshError(kErrKeyExchangeFailed);
    failure.AddTextArgument(reasons.GetString());
    return failure;
}

}  // namespace SSH2
