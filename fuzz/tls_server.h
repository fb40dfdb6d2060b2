// The server's certificate of the TLS targets (fuzz/tls-server.p12, for
// "server.example", self-signed), loaded once.
#pragma once

#include <cstdlib>

#include "fuzz_support.h"
#include "net/certificate.h"

namespace fuzz {

inline VCertificate* ServerCertificate()
{
    static VCertificate* certificate = [] {
        KeptForProcess kept;
        VCertificate* loaded = nullptr;
        VReportMessageParams status;
        if (!LoadCertificateFile(TW_SOURCE_DIR "/fuzz/tls-server.p12", "", &loaded, &status))
            abort();
        return loaded;
    }();
    return certificate;
}

}  // namespace fuzz
