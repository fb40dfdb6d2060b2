/*
 * Reads the exponent and modulus from a packet into byte vectors, which
 * RSAPublicKey::SetFromAdapter can then decode.
 */
#include "ssh/keys/rsa_adapter.h"

#include "ssh/transport/ssh_packet.h"

namespace SSH1 {

bool RsaAdapter::Load(SSH2::SSHPacket& packet)
{
    SSH2::SSHPacketNoThrowGuard guard(packet);
    VString type;
    SSH2::SSHPacket exponent, modulus;
    m_exponent.clear();
    m_modulus.clear();
    // The getters return sizes as uint16_t, so a number of 65536 bytes would report length 0.
    if (!packet.GetString(type) || !packet.GetStringAsPacket(exponent) || !packet.GetStringAsPacket(modulus) ||
        exponent.GetLength() > 0xFFFF || modulus.GetLength() > 0xFFFF)
        return false;
    m_exponent.assign(exponent.GetReadPointer(), exponent.GetReadPointer() + exponent.GetLength());
    m_modulus.assign(modulus.GetReadPointer(), modulus.GetReadPointer() + modulus.GetLength());
    return true;
}

}  // namespace SSH1
