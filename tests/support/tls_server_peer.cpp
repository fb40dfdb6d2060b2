#include "support/tls_server_peer.h"

#include <sys/stat.h>

#include "support/process.h"

namespace twtest {

TestCertificates::TestCertificates() : dir_("tw-certs") {}

bool TestCertificates::Run(const std::vector<std::string>& argv) {
    ProcessResult r = RunProcess(argv);
    if (r.exitCode != 0) {
        why_ = argv[0] + " " + (argv.size() > 1 ? argv[1] : "") + " failed: " + r.errors;
        return false;
    }
    return true;
}

bool TestCertificates::EnsureCa() {
    if (caMade_) return true;
    caMade_ = Run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", Key("ca"), "-out",
                   CaCert(), "-days", "30", "-subj", "/CN=Tarnwick Test CA/O=Tarnwick Tests",
                   "-addext", "basicConstraints=critical,CA:TRUE",
                   "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
    return caMade_;
}

bool TestCertificates::MakeSigned(const std::string& name, const std::string& subject, const std::string& san,
                                  int days) {
    if (!EnsureCa()) return false;
    std::string csr = dir_.File(name + ".csr");
    if (!Run({"openssl", "req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", Key(name), "-out", csr,
              "-subj", subject, "-utf8"}))
        return false;
    std::string ext = dir_.Write(name + ".ext",
                                 "basicConstraints=CA:FALSE\n" +
                                     (san.empty() ? std::string() : "subjectAltName=" + san + "\n"));
    return Run({"openssl", "x509", "-req", "-in", csr, "-CA", CaCert(), "-CAkey", Key("ca"), "-CAcreateserial",
                "-out", Cert(name), "-days", std::to_string(days), "-extfile", ext});
}

bool TestCertificates::MakeSelfSigned(const std::string& name, const std::string& subject, const std::string& san) {
    std::vector<std::string> argv{"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", Key(name),
                                  "-out", Cert(name), "-days", "30", "-subj", subject, "-utf8"};
    if (!san.empty()) {
        argv.push_back("-addext");
        argv.push_back("subjectAltName=" + san);
    }
    return Run(argv);
}

bool TestCertificates::ExportPkcs12(const std::string& name, const std::string& path, const std::string& password,
                                    const std::vector<std::string>& extra) {
    std::vector<std::string> argv{"openssl", "pkcs12", "-export", "-in", Cert(name), "-inkey", Key(name),
                                  "-out", path, "-passout", "pass:" + password};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return Run(argv);
}

bool TestCertificates::MakeTrustedRoots(const std::string& folder) {
    if (!EnsureCa()) return false;
    mkdir(folder.c_str(), 0700);
    ProcessResult copy = RunProcess({"cp", CaCert(), folder + "/ca.pem"});
    if (copy.exitCode != 0) {
        why_ = "cp failed: " + copy.errors;
        return false;
    }
    return Run({"openssl", "rehash", folder});
}

TlsServerPeer::TlsServerPeer(TlsServerOptions options) : Peer("s_server"), options_(std::move(options)) {}

bool TlsServerPeer::Prepare(int port, Launch& launch) {
    if (!HaveProgram("openssl")) {
        SetWhy("openssl is not installed (scripts/setup installs it)");
        return false;
    }
    launch.argv = {"openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port), "-cert",
                   options_.certPath, "-key", options_.keyPath};
    launch.argv.insert(launch.argv.end(), options_.args.begin(), options_.args.end());
    return true;
}

}  // namespace twtest
