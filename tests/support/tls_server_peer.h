// openssl s_server on a loopback port, with certificates the test makes
// with the openssl tool: a test CA, certificates it signs, self-signed ones,
// and PKCS#12 bundles of them.
//
//     twtest::TestCertificates certs;
//     ASSERT_TRUE(certs.MakeSigned("server", "/CN=localhost", "DNS:localhost,IP:127.0.0.1"));
//     twtest::TlsServerPeer server({certs.Cert("server"), certs.Key("server"), {"-www"}});
//     TW_START_PEER_OR_SKIP(server);
#pragma once

#include <string>
#include <vector>

#include "support/peer.h"
#include "support/temp_dir.h"

namespace twtest {

class TestCertificates {
public:
    TestCertificates();

    const std::string& folder() const { return dir_.path(); }
    std::string Cert(const std::string& name) const { return dir_.File(name + ".pem"); }
    std::string Key(const std::string& name) const { return dir_.File(name + ".key"); }
    std::string CaCert() const { return Cert("ca"); }

    // The CA is made on first use. `san` may be empty (no extension).
    // Negative days make a certificate that has already expired.
    bool MakeSigned(const std::string& name, const std::string& subject, const std::string& san, int days = 30);
    bool MakeSelfSigned(const std::string& name, const std::string& subject, const std::string& san);
    // `openssl pkcs12 -export` of a made certificate and its key into
    // `path`; extra arguments such as "-legacy" or "-name ALIAS".
    bool ExportPkcs12(const std::string& name, const std::string& path, const std::string& password,
                      const std::vector<std::string>& extra = {});
    // A folder holding the CA under its hashed name (`openssl rehash`).
    bool MakeTrustedRoots(const std::string& folder);

    const std::string& why() const { return why_; }

private:
    bool EnsureCa();
    bool Run(const std::vector<std::string>& argv);

    TempDir dir_;
    bool caMade_ = false;
    std::string why_;
};

struct TlsServerOptions {
    std::string certPath;
    std::string keyPath;
    // Further s_server arguments, e.g. "-www", "-tls1_2", "-no_ticket".
    std::vector<std::string> args;
};

class TlsServerPeer : public Peer {
public:
    explicit TlsServerPeer(TlsServerOptions options);

protected:
    bool Prepare(int port, Launch& launch) override;

private:
    TlsServerOptions options_;
};

}  // namespace twtest
