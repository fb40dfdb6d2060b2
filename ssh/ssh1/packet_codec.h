// SSH1 binary packets: length in the clear, then 1 to 8 bytes of random
// padding, type, data and CRC-32 as one encrypted stream of 8-byte blocks;
// with compression on, type and data travel zlib-compressed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/reports/report_message.h"
#include "ssh/crypto/ciphers.h"
#include "ssh/crypto/compression.h"

namespace SSH1 {

typedef std::vector<unsigned char> Bytes;

// Padding + type + data + CRC of one packet may not exceed this (it also
// bounds the attack detector's table).
const uint32_t kMaxPacketBody = 0x40000;

enum CipherNumber : unsigned char {
    kCipherNone = 0,
    kCipherIdea = 1,
    kCipherDes = 2,
    kCipher3Des = 3,
    kCipherArcfour = 5,
    kCipherBlowfish = 6,
    kCipherNotChosen = 255
};
// The SSH1 cipher table: 255 for an unknown name, "" for an unknown number.
unsigned char CipherNumberOf(const std::string& name);
const char* CipherNameOf(unsigned char number);

// A cipher of `number` keyed from the 32-byte session key with zero IVs;
// "arcfour" sends with bytes 16 to 31 and receives with bytes 0 to 15.
// Null with `error` set when the number has no cipher or set-up fails.
std::unique_ptr<SSH2::Cipher> MakeSessionCipher(unsigned char number, const unsigned char sessionKey[32],
                                                bool encrypt, VReportMessageParams& error);

class PacketWriter {
public:
    PacketWriter();
    ~PacketWriter();
    // Used for every packet after the one being written when it is called.
    void SetCipher(std::unique_ptr<SSH2::Cipher> cipher) { m_cipher = std::move(cipher); }
    bool StartCompression(int level);
    // Appends the whole packet to `out`; false with Error() set.
    bool Write(unsigned char type, const unsigned char* data, size_t length, Bytes& out);
    VReportMessageParams Error() const { return m_error; }

private:
    std::unique_ptr<SSH2::Cipher> m_cipher;
    std::unique_ptr<SSH2::Zlib> m_compressor;
    VReportMessageParams m_error;
};

struct Packet {
    unsigned char type = 0;
    Bytes data;
};

class PacketReader {
public:
    PacketReader();
    ~PacketReader();
    void SetCipher(std::unique_ptr<SSH2::Cipher> cipher, unsigned char number);
    bool StartCompression();
    // Takes any run of received bytes; complete packets are appended to
    // `packets`. False once a packet fails, with Error() set; nothing more
    // should be fed after that. With `used`, stops after the first complete
    // packet and gives the bytes taken, so that the caller can change the
    // cipher or compression before the next packet is read.
    bool Feed(const unsigned char* data, size_t length, std::vector<Packet>& packets, size_t* used = nullptr);
    VReportMessageParams Error() const { return m_error; }
    bool AttackDetected() const { return m_attack; }

private:
    bool Complete(std::vector<Packet>& packets);
    bool Fail(uint32_t code);

    std::unique_ptr<SSH2::Cipher> m_cipher;
    unsigned char m_cipherNumber = kCipherNotChosen;
    std::unique_ptr<SSH2::Zlib> m_decompressor;
    Bytes m_header;
    uint32_t m_length = 0;
    uint32_t m_bodyLength = 0;
    Bytes m_body;  // still encrypted
    VReportMessageParams m_error;
    bool m_failed = false;
    bool m_attack = false;
};

}  // namespace SSH1
