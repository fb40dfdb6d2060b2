/*
 * Runs Diffie-Hellman over a group agreed during the exchange, for both ends. The client sends the
 * sizes it wants, the server answers with a prime and generator, and the client checks the group
 * before the base class carries on with the init and reply messages. The requested sizes and the
 * chosen group sit in base-class fields guarded by m_lock, because they are needed again for the
 * exchange hash. Three of the functions belong to DiffieHellmanGroup1 itself, so that the GSSAPI
 * method can share the group negotiation under its own message numbers.
 */
#include "ssh/kex/kex_group_exchange.h"

#include <cstring>
#include <memory>

#include "foundation/runtime/debug_output.h"
#include "foundation/runtime/scoped_lock.h"
#include "ssh/library_startup.h"
#include "ssh/kex/moduli_file.h"
#include "ssh/transport/remote_capabilities.h"
#include "ssh/ssh_errors.h"
#include "ssh/transport/transport_errors.h"

namespace SSH2 {

namespace {

const unsigned char kRequestOld = 30;
const unsigned char kGroup = 31;
const unsigned char kRequest = 34;

// Bits of a big-endian magnitude, from its first non-zero byte.
unsigned BitLength(const unsigned char* bytes, unsigned length)
{
    // Leading zeros do not count. For 00 01 00 the scan stops at i = 1, the one byte after it
    // gives 8 bits and the top byte 01 adds one, so the result is 9. Empty or all-zero input gives
    // 0, which AcceptOfferedGroup refuses.
    unsigned i = 0;
    while (i < length && bytes[i] == 0)
        ++i;
    if (i == length)
        return 0;
    unsigned bits = (length - i - 1) * 8;
    for (unsigned char top = bytes[i]; top; top >>= 1)
        ++bits;
    return bits;
}

}  // namespace

IKexMethod* CreateGroupExchange(IKexTransport* transport, const char* name)
{
    DiffieHellmanGroupExchange* method = new DiffieHellmanGroupExchange(name);
    method->SetTransport(transport);
    return method;
}

DiffieHellmanGroupExchange::DiffieHellmanGroupExchange(const char* name)
{
    if (name && !strcmp(name, "diffie-hellman-group-exchange-sha256"))
        m_hashName = "sha256";
    // The flag puts the request and the group into the exchange hash. The init and reply numbers
    // move to 32 and 33 because 30 and 31, which the fixed groups use, carry the old request and
    // the group message here.
    m_groupExchange = 1;
    m_initMessage = 32;
    m_replyMessage = 33;
}

DiffieHellmanGroupExchange::~DiffieHellmanGroupExchange() = default;

bool DiffieHellmanGroupExchange::SetConfiguration(ITransportConfig* config)
{
    DiffieHellmanGroup1::SetConfiguration(config);
    ScopedLock guard(m_lock);
    // Dropped first, so that sizes from an earlier configuration do not survive a null one or one
    // without the interface. SendFirstMessage fails the exchange when m_sizes is null.
    m_sizes.Reset();
    if (config)
        config->QueryInterface(IID_IDiffieHellmanGroupExchange, m_sizes.ReceiveVoid());
    return true;
}

int DiffieHellmanGroupExchange::CheckAvailability()
{
    // A client offers the method only to a peer known to take the three-value request. A server
    // needs both a loaded prime list and a cached host key.
    if (!IsServerSide())
        return (PeerCapabilities() & kCapNewGexMessages) ? kAvailable : kUnavailable;
    if (GetGexPrimeManager().GetCount() == 0)
        return kUnavailable;
    return HasCachedKeys() ? kAvailable : kUnavailable;
}

void DiffieHellmanGroupExchange::SendFirstMessage()
{
    Log("SEND : KEXDH_GEX_REQUEST");
    if (!m_sizes) {
        Fail(kDisconnectByApplication, kErrMissingInterface, "IID_IDiffieHellmanGroupExchange");
        return;
    }
    uint32_t minBits = 0, preferred = 0;
    m_sizes->GetSizes(&minBits, &preferred);
    SSHPacket* packet = new SSHPacket(64, false);
    {
        ScopedLock guard(m_lock);
        if (PeerCapabilities() & kCapNewGexMessages) {
            packet->BeginMessage(kRequest);
            packet->PutUInt32(minBits);
            packet->PutUInt32(preferred);
            packet->PutUInt32(kGexMaxBits);
            // What was sent is remembered: the hash needs the same numbers, and m_min is the floor
            // AcceptOfferedGroup applies to the server's prime.
            m_min = minBits;
            m_preferred = preferred;
            m_max = kGexMaxBits;
        } else {
            packet->BeginMessage(kRequestOld);
            packet->PutUInt32(preferred);
            // The old request carries one size only. Zero for m_min also turns off the lower limit
            // in AcceptOfferedGroup.
            m_min = 0;
            m_preferred = preferred;
            m_max = 0;
        }
    }
    m_transport->SendKexPacket(packet);
}

bool DiffieHellmanGroupExchange::HandleMessage(SSHPacket* packet)
{
    unsigned char type = 0;
    if (!packet->GetMessageType(type))
        return false;
    // These numbers must be caught before the base class sees them, since it would take 30 and 31
    // for fixed-group messages. Its own init and reply fall through to it.
    switch (type) {
    case kRequestOld:
        HandleRequest(packet, true);
        return true;
    case kGroup:
        HandleGroup(packet);
        return true;
    case kRequest:
        HandleRequest(packet, false);
        return true;
    default:
        return DiffieHellmanGroup1::HandleMessage(packet);
    }
}

bool DiffieHellmanGroup1::AcceptOfferedGroup(SSHPacket* packet, IDiffieHellmanGroupExchange* sizes)
{
    uint32_t pLength = 0, gLength = 0;
    std::unique_ptr<unsigned char[]> p, g;
    {
        SSHPacketNoThrowGuard noThrow(*packet);
        uint32_t remaining = (uint32_t)packet->GetRemaining();
        // Neither string can be longer than what is left of the packet, so the remaining length
        // bounds both buffers whatever lengths the message claims.
        p.reset(new unsigned char[remaining + 1]);
        g.reset(new unsigned char[remaining + 1]);
        if (!packet->GetStringInto(p.get(), pLength, remaining) ||
            !packet->GetStringInto(g.get(), gLength, remaining)) {
            FailMalformed(packet);
            return false;
        }
    }
    unsigned bits = BitLength(p.get(), pLength);
    if (bits > kGexMaxBits) {
        Fail(kDisconnectByApplication, kErrPrimeTooBig);
        return false;
    }
    // A group below the size we asked for would quietly weaken the
    // exchange; an empty prime has no size at all.
    if (bits == 0 || (m_min && bits < m_min)) {
        VReportMessageParams error = MakeSshError(kErrKexFailed);
        FailWith(kDisconnectKeyExchangeFailed, error);
        return false;
    }
    if (sizes)
        sizes->ReportPrimeSize(bits);
    if (m_debug)
        m_debug->Print(1, "RECV : DH Prime is %1!u! bits", bits);
    {
        ScopedLock guard(m_lock);
        // Leading zero bytes are not part of the group's size.
        unsigned skip = 0;
        // Stripping makes m_pLength the true byte size of the prime, which later sizes packets and
        // limits the peer's public value. At least one byte remains, because a prime of zero bits
        // was refused above.
        while (skip < pLength && p[skip] == 0)
            ++skip;
        SetGroupBytes(p.get() + skip, pLength - skip, g.get(), gLength);
    }
    return true;
}

void DiffieHellmanGroupExchange::HandleGroup(SSHPacket* packet)
{
    Log("RECV : KEXDH_GEX_GROUP");
    if (IsServerSide()) {
        Fail(kDisconnectProtocolError, kErrUnexpectedMessage, "SSH_MSG_KEXDH_GEX_GROUP");
        return;
    }
    // A refused group has already ended the exchange inside AcceptOfferedGroup, so there is
    // nothing to report here.
    if (AcceptOfferedGroup(packet, m_sizes))
        SendInit();
}

void DiffieHellmanGroupExchange::HandleRequest(SSHPacket* packet, bool oldForm)
{
    Log("RECV : KEXDH_GEX_REQUEST");
    if (!IsServerSide()) {
        Fail(kDisconnectProtocolError, kErrUnexpectedMessage, "SSH_MSG_KEXDH_GEX_REQUEST");
        return;
    }
    uint32_t minBits = 0, preferred = 0, maxBits = 0;
    {
        SSHPacketNoThrowGuard noThrow(*packet);
        // The old form fills in only the preferred size. The other two stay 0, which
        // ChooseRequestedGroup reads as open ends.
        bool ok = oldForm ? packet->GetUInt32(preferred)
                          : packet->GetUInt32(minBits) && packet->GetUInt32(preferred) &&
                                packet->GetUInt32(maxBits);
        if (!ok) {
            FailMalformed(packet);
            return;
        }
    }
    if (!ChooseRequestedGroup(minBits, preferred, maxBits))
        return;
    m_transport->SendKexPacket(NewGroupMessage(kGroup));
}

bool DiffieHellmanGroup1::ChooseRequestedGroup(uint32_t minBits, uint32_t preferred, uint32_t maxBits)
{
    {
        ScopedLock guard(m_lock);
        // The client's numbers are stored before any adjustment below, because the client hashes
        // what it sent. Storing the settled values would give the two ends different hashes.
        m_min = minBits;
        m_preferred = preferred;
        m_max = maxBits;
    }
    Log("SEND : KEXDH_GEX_GROUP");
    if (maxBits > kGexMaxBits)
        maxBits = kGexMaxBits;
    // Settles the open ends. An old request for 1024 becomes 511 to 8192, and one for 300 gets 300
    // as its lower end. A new request of 2048, 3072, 16384 is cut to a maximum of 8192 above.
    if (minBits == 0)
        minBits = preferred >= 512 ? 511 : preferred;
    if (maxBits == 0)
        maxBits = preferred >= kGexMaxBits ? preferred : kGexMaxBits;
    if (minBits > preferred || preferred > maxBits) {
        VReportMessageParams error = MakeSshError(kErrGexParameters);
        error.AddFormattedArgument("%1!u!", minBits);
        error.AddFormattedArgument("%1!u!", preferred);
        error.AddFormattedArgument("%1!u!", maxBits);
        FailWith(kDisconnectByApplication, error);
        return false;
    }
    unsigned bits = 0;
    VString prime, generator;
    if (!GetGexPrimeManager().SelectPrime(minBits, maxBits, preferred, &bits, &prime, &generator)) {
        VReportMessageParams error = MakeSshError(kErrNoPrime);
        error.AddFormattedArgument("%1!u!", minBits);
        error.AddFormattedArgument("%1!u!", maxBits);
        FailWith(kDisconnectByApplication, error);
        return false;
    }
    // The prime is selected without the lock, which is needed only to install the group. Both
    // strings hold raw bytes, so their stored lengths are used and not a search for a terminator.
    ScopedLock guard(m_lock);
    SetGroupBytes((const unsigned char*)prime.GetString(), prime.GetLength(),
                  (const unsigned char*)generator.GetString(), generator.GetLength());
    return true;
}

SSHPacket* DiffieHellmanGroup1::NewGroupMessage(unsigned char type)
{
    ScopedLock guard(m_lock);
    // The group must have been installed by ChooseRequestedGroup before this. The 64 extra bytes
    // leave room for the message type and the length fields.
    SSHPacket* group = new SSHPacket(m_pLength + m_gLength + 64, false);
    group->BeginMessage(type);
    group->PutMpintBytes(m_p.get(), (int32_t)m_pLength);
    group->PutMpintBytes(m_g.get(), (int32_t)m_gLength);
    return group;
}

}  // namespace SSH2
