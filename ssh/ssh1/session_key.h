// The SSH1 client's side of the key exchange: reading the server's public
// keys, choosing the cipher, the session id and the doubly RSA-encrypted
// session key.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/reports/report_message.h"
#include "ssh/ssh1/packet_codec.h"

class IRandomSource;

namespace SSH1 {

struct RsaNumbers {
    uint32_t bits = 0;
    Bytes exponent;  // unsigned big-endian, as received
    Bytes modulus;
};

// The data of SSH_SMSG_PUBLIC_KEY.
struct ServerKeys {
    unsigned char cookie[8] = {};
    RsaNumbers serverKey;
    RsaNumbers hostKey;
    uint32_t protocolFlags = 0;
    uint32_t cipherMask = 0;
    uint32_t authMask = 0;
};

// False on a short or malformed message.
bool ParseServerKeys(const Bytes& data, ServerKeys& keys);

// The first name of the comma-separated list that is an SSH1 cipher the
// server offers (bit n of the mask) and this build has, or kCipherNotChosen.
unsigned char ChooseCipher(const std::string& clientList, uint32_t serverMask);

// MD5(host modulus, server modulus, cookie).
bool MakeSessionId(const ServerKeys& keys, unsigned char sessionId[16]);

// The session key as the mp-int value of SSH_CMSG_SESSION_KEY: encrypted
// with the shorter key, then the longer one (PKCS#1 type 2 each). False
// with `error` set when the keys cannot carry it.
bool EncryptSessionKey(const ServerKeys& keys, const unsigned char sessionKey[32],
                       const unsigned char sessionId[16], IRandomSource& random, Bytes& encrypted,
                       VReportMessageParams& error);

// The data of SSH_CMSG_SESSION_KEY.
Bytes SessionKeyMessage(unsigned char cipher, const unsigned char cookie[8], const Bytes& encrypted);

// SSH1 multiple-precision integer: 16-bit bit count, then the bytes.
void PutMpint(Bytes& out, const Bytes& value);
bool GetMpint(const Bytes& data, size_t& pos, Bytes& value);

}  // namespace SSH1
