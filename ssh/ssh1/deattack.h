// Detector of the CRC-32 compensation attack on SSH1 packets: an attacker
// who repeats cipher blocks of a chained cipher can forge a packet whose
// CRC-32 still matches. Run over the decrypted body before the CRC check.
#pragma once

#include <cstdint>
#include <vector>

namespace SSH1 {

class Deattack {
public:
    Deattack() = default;
    virtual ~Deattack() = default;

    // data: whole 8-byte blocks (padding, type, data, CRC). 1 = attack.
    int Detect(const unsigned char* data, uint32_t length, const unsigned char* iv);
    // Whether the repeated block `block` makes the CRC pass cancel out.
    bool CheckCrc(const unsigned char* block, const unsigned char* data, uint32_t length,
                  const unsigned char* iv);

    uint32_t TableSize() const { return m_size; }

private:
    std::vector<uint16_t> m_table;  // allocated on first use
    uint32_t m_size = 4096;         // a power of two
};

}  // namespace SSH1
