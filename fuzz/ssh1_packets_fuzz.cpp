// SSH1 packets as a server sends them: the first byte chooses the cipher
// (keyed from a fixed session key) and compression, the rest is fed in two
// pieces; each packet's data is also read as the server's key message, the
// first one a client parses.
#include <vector>

#include "fuzz_support.h"
#include "ssh/ssh1/packet_codec.h"
#include "ssh/ssh1/session_key.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    static const unsigned char kCiphers[] = {SSH1::kCipherNone, SSH1::kCipherDes, SSH1::kCipher3Des,
                                             SSH1::kCipherArcfour, SSH1::kCipherBlowfish};
    unsigned char choice = data[0];
    unsigned char cipher = kCiphers[(choice & 0x0F) % sizeof kCiphers];
    unsigned char sessionKey[32];
    for (int i = 0; i < 32; ++i)
        sessionKey[i] = (unsigned char)(i * 11 + 3);

    SSH1::PacketReader reader;
    if (cipher != SSH1::kCipherNone) {
        VReportMessageParams error;
        std::unique_ptr<SSH2::Cipher> made = SSH1::MakeSessionCipher(cipher, sessionKey, false, error);
        if (!made)
            return 0;
        reader.SetCipher(std::move(made), cipher);
    }
    if (choice & 0x10)
        reader.StartCompression();

    std::vector<SSH1::Packet> packets;
    const unsigned char* body = data + 1;
    size_t length = size - 1;
    size_t split = length / 2;
    if (reader.Feed(body, split, packets))
        reader.Feed(body + split, length - split, packets);
    for (const SSH1::Packet& packet : packets) {
        SSH1::ServerKeys keys;
        if (SSH1::ParseServerKeys(packet.data, keys)) {
            unsigned char sessionId[16];
            SSH1::MakeSessionId(keys, sessionId);
        }
    }
    return 0;
}
