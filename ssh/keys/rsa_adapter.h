// The SSH1 protocol's view of an RSA public key: exponent and modulus as
// unsigned big-endian bytes, filled from a packet of
// [type name][exponent][modulus] SSH strings or from a key.
#pragma once

#include <cstdint>
#include <vector>

#include "ssh/keys/rsa_key.h"

namespace SSH2 {
class SSHPacket;
}

namespace SSH1 {

class RsaAdapter : public SSH2::RSAPublicKey::IAdapter {
public:
    RsaAdapter() = default;

    // False, leaving the adapter empty, on a short packet or a number over
    // 65535 bytes. The type name is read and not checked.
    bool Load(SSH2::SSHPacket& packet);

    uint16_t GetExponentLength() override { return uint16_t(m_exponent.size()); }
    const unsigned char* GetExponent() override { return m_exponent.data(); }
    void SetExponent(const unsigned char* bytes, uint16_t length) override { m_exponent.assign(bytes, bytes + length); }
    uint16_t GetModulusLength() override { return uint16_t(m_modulus.size()); }
    const unsigned char* GetModulus() override { return m_modulus.data(); }
    void SetModulus(const unsigned char* bytes, uint16_t length) override { m_modulus.assign(bytes, bytes + length); }

private:
    std::vector<unsigned char> m_exponent;
    std::vector<unsigned char> m_modulus;
};

}  // namespace SSH1
