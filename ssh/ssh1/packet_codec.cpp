/*
 * Builds outgoing SSH1 packets and takes incoming ones apart. PacketWriter compresses if asked,
 * pads, adds the CRC and encrypts; PacketReader collects bytes until a body is whole, then undoes
 * these steps in reverse order. Both keep their cipher and zlib stream from one packet to the
 * next, so packets must pass through in wire order, and a change of cipher or compression must
 * fall exactly between two packets.
 */
#include "ssh/ssh1/packet_codec.h"

#include <algorithm>
#include <cstring>

#include "config/crypto/random_source.h"
#include "ssh/crypto/crc32.h"
#include "ssh/ssh1/deattack.h"
#include "ssh/ssh1/ssh1_errors.h"
#include "ssh/ssh_errors.h"
#include "ssh/transport/transport_errors.h"

namespace SSH1 {

namespace {

const struct {
    const char* name;
    unsigned char number;
} kCipherTable[] = {
    {"none", kCipherNone},       {"idea-cfb", kCipherIdea},        {"des-cbc", kCipherDes},
    {"3des-cbc", kCipher3Des},   {"arcfour", kCipherArcfour},      {"blowfish-cbc", kCipherBlowfish},
};

const unsigned kBlock = 8;
// Inflated type and data of one packet may not exceed this.
const size_t kMaxInflated = kMaxPacketBody;

void PutUInt32(Bytes& out, uint32_t v)
{
    const unsigned char b[4] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                                static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    out.insert(out.end(), b, b + 4);
}

uint32_t GetUInt32(const unsigned char* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

}  // namespace

unsigned char CipherNumberOf(const std::string& name)
{
    for (const auto& row : kCipherTable)
        if (name == row.name)
            return row.number;
    return kCipherNotChosen;
}

const char* CipherNameOf(unsigned char number)
{
    for (const auto& row : kCipherTable)
        if (number == row.number)
            return row.name;
    return "";
}

std::unique_ptr<SSH2::Cipher> MakeSessionCipher(unsigned char number, const unsigned char sessionKey[32],
                                                bool encrypt, VReportMessageParams& error)
{
    std::unique_ptr<SSH2::Cipher> cipher(SSH2::CreateCipherBySSH1Number(number));
    if (!cipher) {
        error = SSH2::MakeSshError(SSH2::kErrCipherUnsupported);
        error.AddArgument(CipherNameOf(number));
        return nullptr;
    }
    const unsigned char iv[24] = {};
    // Both directions share one 32-byte key. Arcfour takes a separate half for each, so the two
    // key streams differ; the other ciphers start at byte 0 both ways.
    const unsigned char* key = (number == kCipherArcfour && encrypt) ? sessionKey + 16 : sessionKey;
    if (!(encrypt ? cipher->InitEncrypt(iv, key) : cipher->InitDecrypt(iv, key))) {
        error = cipher->GetLastError();
        return nullptr;
    }
    return cipher;
}

PacketWriter::PacketWriter() : m_cipher(SSH2::CreateCipherBySSH1Number(kCipherNone)) {}

PacketWriter::~PacketWriter() = default;

// The old compressor stays in place if Init fails. Once set, the new one applies from the next
// Write on.
bool PacketWriter::StartCompression(int level)
{
    std::unique_ptr<SSH2::Zlib> z(new SSH2::Zlib(false));
    if (!z->Init(level)) {
        m_error = SSH2::MakeSshError(SSH2::kErrCompression);
        return false;
    }
    m_compressor = std::move(z);
    return true;
}

// Works on local buffers and touches `out` only at the end, so `out` may already hold earlier
// packets. A cipher must be set, since it is used without a null test.
bool PacketWriter::Write(unsigned char type, const unsigned char* data, size_t length, Bytes& out)
{
    Bytes plain(1, type);
    plain.insert(plain.end(), data, data + length);
    if (m_compressor) {
        // Room for data that does not shrink: 800 bytes in gives 800 + 100 + 64 = 964.
        Bytes packed(plain.size() + plain.size() / 8 + 64);
        int n = m_compressor->Compress(packed.data(), unsigned(packed.size()), plain.data(), unsigned(plain.size()));
        if (n < 0) {
            m_error = SSH2::MakeSshError(SSH2::kErrCompression);
            return false;
        }
        packed.resize(size_t(n));
        // Flush pushes out what the compressor still holds, so that the peer can inflate this
        // packet without waiting for the next. A completely filled room may mean more is left; a
        // shorter result ends the loop.
        for (;;) {
            unsigned char room[1024];
            const int f = m_compressor->Flush(room, sizeof room);
            if (f < 0) {
                m_error = SSH2::MakeSshError(SSH2::kErrCompression);
                return false;
            }
            packed.insert(packed.end(), room, room + f);
            if (size_t(f) < sizeof room)
                break;
        }
        plain.swap(packed);
    }

    // Counts type, data and the 4 CRC bytes, but neither the padding nor the length field itself.
    const uint32_t lengthField = uint32_t(plain.size()) + 4;
    const unsigned block = m_cipher->GetBlockSize() ? m_cipher->GetBlockSize() : kBlock;
    // Padding is never zero. With 8-byte blocks, a bare type byte gives length 5, padding 3 and a
    // body of 8; length 8 gets 8 bytes of padding and a body of 16.
    const unsigned padding = block - lengthField % block;
    Bytes body(padding);
    IRandomSource* random = GetSharedRandomSource();
    if (!random || !random->GetBytes(body.data(), padding)) {
        m_error = SSH2::MakeSshError(SSH2::kErrRandomSourceFailed);
        return false;
    }
    body.insert(body.end(), plain.begin(), plain.end());
    // The CRC covers the padding too, so it can only be computed once the padding is in front.
    PutUInt32(body, Crc32Update(body.data(), body.size(), 0));

    // The length goes out unencrypted because the reader needs it to know how many bytes to
    // collect before it decrypts.
    PutUInt32(out, lengthField);
    const size_t at = out.size();
    out.resize(at + body.size());
    const SSH2::CipherResult r = m_cipher->Encrypt(out.data() + at, unsigned(body.size()), body.data(), unsigned(body.size()));
    if (!r.ok || r.produced != body.size()) {
        m_error = m_cipher->GetLastError();
        // Also takes back the 4 length bytes, leaving `out` as it was on entry.
        out.resize(at - 4);
        return false;
    }
    return true;
}

PacketReader::PacketReader() : m_cipher(SSH2::CreateCipherBySSH1Number(kCipherNone)) {}

PacketReader::~PacketReader() = default;

void PacketReader::SetCipher(std::unique_ptr<SSH2::Cipher> cipher, unsigned char number)
{
    m_cipher = std::move(cipher);
    m_cipherNumber = number;
}

bool PacketReader::StartCompression()
{
    // Unlike the writer's version, a failure here goes through Fail and stops the reader for good.
    std::unique_ptr<SSH2::Zlib> z(new SSH2::Zlib(false));
    if (!z->Init())
        return Fail(SSH2::kErrCompression);
    m_decompressor = std::move(z);
    return true;
}

bool PacketReader::Fail(uint32_t code)
{
    m_error = SSH2::MakeSshError(code);
    m_failed = true;
    return false;
}

// Keeps a partial header or body in members, so a packet may arrive in pieces of any size. After a
// failure every later call returns false at once.
bool PacketReader::Feed(const unsigned char* data, size_t length, std::vector<Packet>& packets, size_t* used)
{
    // Stands for a call that ends without a complete packet, when all input has been taken; it is
    // also what a failed packet leaves.
    if (used)
        *used = length;
    if (m_failed)
        return false;
    size_t pos = 0;
    while (pos < length) {
        if (m_header.size() < 4) {
            m_header.push_back(data[pos++]);
            if (m_header.size() < 4)
                continue;
            m_length = GetUInt32(m_header.data());
            const uint32_t padding = kBlock - m_length % kBlock;
            // The minimum of 5 is one type byte and the CRC, which lets Complete subtract 4 and
            // still find a type. Subtracting the padding from the limit, not adding it to
            // m_length, avoids overflow with lengths near 2^32.
            if (m_length < 5 || m_length > kMaxPacketBody - padding)
                return Fail(SSH2::kErrInvalidPacketHeader);
            m_bodyLength = m_length + padding;
            m_body.clear();
            m_body.reserve(m_bodyLength);
            continue;
        }
        const size_t take = std::min(length - pos, size_t(m_bodyLength - m_body.size()));
        m_body.insert(m_body.end(), data + pos, data + pos + take);
        pos += take;
        if (m_body.size() == m_bodyLength) {
            if (!Complete(packets))
                return false;
            // An empty header is what makes the next byte start a new packet; m_body is cleared
            // when that header is complete.
            m_header.clear();
            if (used) {
                *used = pos;
                return true;
            }
        }
    }
    return true;
}

bool PacketReader::Complete(std::vector<Packet>& packets)
{
    // Before the session key is in use (the server's key message) packets
    // travel in the clear.
    Bytes plain(m_body);
    if (m_cipher) {
        const SSH2::CipherResult r = m_cipher->Decrypt(plain.data(), m_bodyLength, m_body.data(), m_bodyLength);
        if (!r.ok || r.produced != m_bodyLength) {
            m_error = m_cipher->GetLastError();
            m_failed = true;
            return false;
        }
    }
    if (!m_decompressor && m_cipherNumber != kCipherNone) {
        Deattack detector;
        // The size limit in Feed keeps the block count within the detector's 16-bit indexes.
        if (detector.Detect(plain.data(), m_bodyLength, nullptr)) {
            m_attack = true;
            return Fail(kErrCrcNotVerified);
        }
    }
    // The last 4 bytes hold the CRC of everything before them, padding included.
    const uint32_t crc = Crc32Update(plain.data(), m_bodyLength - 4, 0);
    if (crc != GetUInt32(plain.data() + m_bodyLength - 4))
        return Fail(kErrCrcNotVerified);

    const size_t padding = m_bodyLength - m_length;
    const unsigned char* payload = plain.data() + padding;
    const size_t payloadLength = m_length - 4;
    Bytes inflated;
    if (m_decompressor) {
        m_decompressor->SetInput(payload, unsigned(payloadLength));
        unsigned char room[4096];
        for (;;) {
            const int n = m_decompressor->Decompress(room, sizeof room, true);
            if (n < 0)
                return Fail(SSH2::kErrCompression);
            // Checked before the bytes are appended, so a small packet that inflates hugely cannot
            // grow the buffer past the limit.
            if (inflated.size() + size_t(n) > kMaxInflated)
                return Fail(SSH2::kErrCompression);
            inflated.insert(inflated.end(), room, room + n);
            // Output that is an exact multiple of 4096 takes one more round, which yields 0 bytes
            // and ends the loop.
            if (size_t(n) < sizeof room)
                break;
        }
        payload = inflated.data();
        // Uncompressed payloads have at least the type byte, but inflated ones can be empty, and
        // payload[0] is read below.
        if (inflated.empty())
            return Fail(SSH2::kErrInvalidPacketStructure);
    }
    const size_t total = m_decompressor ? inflated.size() : payloadLength;
    Packet p;
    p.type = payload[0];
    p.data.assign(payload + 1, payload + total);
    packets.push_back(std::move(p));
    return true;
}

}  // namespace SSH1
