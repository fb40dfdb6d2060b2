// What a server sends a client transport from the first byte on: the
// identification line and what may precede it, KEXINIT, the key-exchange
// replies and, past the exchange, every message the transport and the
// login stand-in handle. With the first byte's low bit set the client
// offers the test-only fixed-key exchange (ssh/transport/fixed_key_test_kex.h)
// and the "none" cipher and MAC, so the bytes after NEWKEYS stay plain.
// Bits 2 to 4 of the first byte put one more key exchange first (0: none):
// group exchange with the server's p and g, the fixed groups, the other
// curves. The second byte splits the rest into reads of that many bytes
// (0: one read).
#include <QCoreApplication>

#include <string>

#include "foundation/runtime/dispatcher.h"
#include "fuzz_support.h"
#include "scripted_transport.h"
#include "ssh/transport/fixed_key_test_kex.h"

namespace {

void Start()
{
    fuzz::StartTransportRuntime();
    SSH2::EnableFixedKeyTestKex();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    Start();
    static const char* const kexFirst[] = {nullptr,
                                           "diffie-hellman-group-exchange-sha256",
                                           "diffie-hellman-group-exchange-sha1",
                                           "diffie-hellman-group1-sha1",
                                           "diffie-hellman-group14-sha1",
                                           "ecdh-sha2-nistp384",
                                           "ecdh-sha2-nistp521",
                                           "ecdh-sha2-nistp256"};
    sshtest::TransportSettings settings;
    if (const char* first = kexFirst[data[0] >> 2 & 7])
        settings.kex = std::string(first) + "," + settings.kex;
    if (data[0] & 1) {
        settings.kex = std::string(SSH2::kFixedKeyTestKexName) + "," + settings.kex;
        settings.ciphers = "none,aes128-ctr";
        settings.macs = "none,hmac-sha1";
        settings.compression = (data[0] & 2) ? "zlib,none" : "none";
    }
    sshtest::ScriptedTransportRun run(settings);
    run.Feed(std::string(reinterpret_cast<const char*>(data + 2), size - 2), data[1] ? data[1] : size);
    return 0;
}
