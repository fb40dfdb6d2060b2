// A transport configuration with the session's GSSAPI settings, for tests
// of the GSSAPI key exchange and logins.
#pragma once

#include <string>

#include "foundation/text/istring.h"
#include "transport_test_doubles.h"

namespace sshtest {

struct GssSettings {
    std::string method = "auto-detect";
    std::string spn = "host@localhost";
    int delegation = 0;
    bool refuseSpn = false;
};

class GssTransportConfig : public sshtest::PlainTransportConfig {
public:
    GssTransportConfig(const sshtest::TransportSettings& settings, const GssSettings& gss)
        : PlainTransportConfig(settings), gss(gss)
    {
    }
    int GetDelegationMode() override { return gss.delegation; }
    void GetMethod(VString* method) override { *method = gss.method.c_str(); }
    bool GetSpnTemplate(IString* spn) override
    {
        if (gss.refuseSpn)
            return false;
        spn->AssignNarrow(gss.spn.c_str(), 0);
        return true;
    }
    GssSettings gss;
};

}  // namespace sshtest
