// The algorithm negotiation of one transport (RFC 4253 section 7.1): the
// peer's name-lists from KEXINIT, the choice per category, the guess flag
// and the failure text.
#pragma once

#include "foundation/containers/varray.h"
#include "foundation/reports/report_message.h"
#include "foundation/text/vstring.h"

namespace SSH2 {

class IDebugOutput;
class SSHPacket;

// Kept for the peers that need them, but warned about: CBC ciphers,
// arcfour, blowfish, 3DES, MD5 and 96-bit MACs, SHA-1 key exchanges, DSA
// host keys and SHA-1 RSA signatures. `kind` is 0 key exchange, 1 host key,
// 2 cipher, 3 MAC.
bool IsWeakAlgorithm(int kind, const char* name);
// The comma-separated `list` without its weak names, "none" and "null".
VString StrongAlgorithmsOnly(int kind, const VString& list);

class KexNegotiation {
public:
    KexNegotiation();

    void Reset() { m_guessWrong = false; }
    void SetServerRole(bool server) { m_server = server; }

    // In KEXINIT order; each reads the peer's next name-list (false, with
    // nothing changed, when the packet lacks it) and stores the choice.
    bool ReadKex(SSHPacket& packet, const char* ownList);
    bool ReadHostKey(SSHPacket& packet, const char* ownList, bool allowNull);
    bool ReadCipherClientToServer(SSHPacket& packet, const char* ownList);
    bool ReadCipherServerToClient(SSHPacket& packet, const char* ownList);
    bool ReadMacClientToServer(SSHPacket& packet, const char* ownList);
    bool ReadMacServerToClient(SSHPacket& packet, const char* ownList);
    bool ReadCompressionClientToServer(SSHPacket& packet, const char* ownList);
    bool ReadCompressionServerToClient(SSHPacket& packet, const char* ownList);

    bool IsGuessWrong() const { return m_guessWrong; }
    bool IsComplete() const;

    VString GetKex() const { return m_kex.chosen; }
    VString GetHostKey() const { return m_hostKey.chosen; }
    VString GetCipherClientToServer() const { return m_cipherCs.chosen; }
    VString GetCipherServerToClient() const { return m_cipherSc.chosen; }
    VString GetMacClientToServer() const { return m_macCs.chosen; }
    VString GetMacServerToClient() const { return m_macSc.chosen; }
    VString GetCompressionClientToServer() const { return m_compressionCs.chosen; }
    VString GetCompressionServerToClient() const { return m_compressionSc.chosen; }
    VString GetPeerKexList() const { return m_kex.peer; }
    VString GetPeerHostKeyList() const { return m_hostKey.peer; }
    VString GetPeerCipherClientToServerList() const { return m_cipherCs.peer; }
    VString GetPeerCipherServerToClientList() const { return m_cipherSc.peer; }
    VString GetPeerMacClientToServerList() const { return m_macCs.peer; }
    VString GetPeerMacServerToClientList() const { return m_macSc.peer; }
    VString GetPeerCompressionClientToServerList() const { return m_compressionCs.peer; }
    VString GetPeerCompressionServerToClientList() const { return m_compressionSc.peer; }

    // Sixteen lines at debug level 1.
    void LogChoices(IDebugOutput* output) const;
    // 0xE1100040 around the reasons, peer lists in display names.
    VReportMessageParams BuildFailureMessage() const;
    // One warning per weak algorithm chosen (a name chosen for both
    // directions once), in KEXINIT order.
    VArray<VReportMessageParams> WeakChoiceWarnings() const;

private:
    struct Category {
        VString chosen;
        VString peer;
    };
    // Reads the peer list and chooses; returns whether the guess was right.
    bool Read(SSHPacket& packet, const char* ownList, Category& category, bool& guessRight);
    bool ReadPlain(SSHPacket& packet, const char* ownList, Category& category);

    bool m_guessWrong;
    bool m_server;
    Category m_kex, m_hostKey, m_cipherCs, m_cipherSc, m_macCs, m_macSc, m_compressionCs,
        m_compressionSc;
};

}  // namespace SSH2
