// What a server sends a client transport from the first byte on: the
// identification line and what may precede it, KEXINIT, the key-exchange
// replies and, past the exchange, every message the transport and the
// login stand-in handle. With the first byte's low bit set the client
// offers the test-only fixed-key exchange (ssh/transport/fixed_key_test_kex.h)
// and the "none" cipher and MAC, so the bytes after NEWKEYS stay plain.
// Bits 2 to 4 of the first byte put one more key exchange first (0: none):
// group exchange with the server's p and g, the fixed groups, the other
// curves. Bit 5 puts the GSSAPI exchanges first (the group exchange, then
// the fixed group) with the mechanism played (played_gss_context.h) and
// the "null" host key; bit 6 asks for delegation. The second byte splits
// the rest into reads of that many bytes (0: one read). Past the bytes the
// owner asks what it asks of a connection.
#include <QCoreApplication>

#include <string>

#include "foundation/runtime/dispatcher.h"
#include "fuzz_support.h"
#include "gss_transport_config.h"
#include "played_gss_context.h"
#include "scripted_transport.h"
#include "ssh/auth/userauth_service.h"
#include "ssh/auth/gssapi_auth.h"
#include "ssh/kex/kex_gssapi.h"
#include "ssh/transport/fixed_key_test_kex.h"
#include "transport_queries.h"

namespace {

void Start()
{
    // Before the library starts: it registers a key exchange per mechanism.
    SSH2::SetGssapiContextMaker(fuzz::MakePlayedGssContext);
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
    sshtest::GssSettings gss;
    if (data[0] & 0x20) {
        settings.kex = std::string(SSH2::GssapiKexMethodName(SSH2::kGssapiKerberosOid, true).GetString()) + "," +
                       SSH2::GssapiKexMethodName(SSH2::kGssapiKerberosOid, false).GetString() + "," + settings.kex;
        settings.hostKeys += ",null";
        gss.method = "gssapi";
        gss.delegation = data[0] & 0x40 ? 2 : 0;
    }
    sshtest::ScriptedTransportRun run(new sshtest::GssTransportConfig(settings, gss));
    run.Feed(std::string(reinterpret_cast<const char*>(data + 2), size - 2), data[1] ? data[1] : size);
    if (!run.sink->disconnected) {
        fuzz::AskAsOwner(run.transport);
        run.RunDeferred();
    }
    return 0;
}
