// The GSSAPI mechanism as the targets play it, through
// SSH2::SetGssapiContextMaker: one Kerberos mechanism with credentials;
// each server token gets one back, and the context completes on a token
// whose first byte is even (0xff is refused). A MIC verifies when its first
// byte is even. Tokens and MICs are the caller's to free.
#pragma once

#include <cstring>

#include "net/user_context.h"

namespace fuzz {

class PlayedGssContext : public VUnknown<IUserContext> {
public:
    bool GetMechanisms(VStringArray* mechanisms) override
    {
        mechanisms->Add(VString("1.2.840.113554.1.2.2"));
        mechanisms->Add(VString("1.3.6.1.5.5.2"));
        return true;
    }
    void SetMechanism(const char*) override {}
    bool SetTargetName(const char*) override { return true; }
    void SetRequestFlags(uint32_t) override {}
    void ClearRequestFlags(uint32_t) override {}
    bool AcquireCredentials(const char*, int) override { return true; }
    bool AcceptContext(const uint8_t*, uint32_t, const uint8_t**, uint32_t*, uint32_t*) override { return false; }
    bool InitContext(const uint8_t* input, uint32_t length, const uint8_t** output, uint32_t* outputLength,
                     uint32_t* consumed) override
    {
        *consumed = length;
        if (length > 0 && input[0] == 0xff)
            return false;   // a token the mechanism refuses
        m_complete = length > 0 && input[0] % 2 == 0;
        *outputLength = length > 0 && input[0] == 2 ? 0 : 5;
        *output = *outputLength ? New("token", 5) : nullptr;
        return true;
    }
    void FreeToken(uint32_t, const uint8_t* data) override { delete[] data; }
    bool GetMic(const uint8_t*, uint32_t, const uint8_t** mic, uint32_t* micLength) override
    {
        *mic = New("MIC!", 4);
        *micLength = 4;
        return true;
    }
    void FreeMic(uint32_t, const uint8_t* data) override { delete[] data; }
    bool VerifyMic(const uint8_t*, uint32_t, const uint8_t* mic, uint32_t micLength) override
    {
        return micLength > 0 && mic[0] % 2 == 0;
    }
    bool Encrypt(IBuffer*, IBuffer*) override { return false; }
    bool Decrypt(const uint8_t*, uint32_t, IBuffer*, uint32_t*, uint32_t*) override { return false; }
    bool Shutdown(IBuffer*) override { return false; }
    VReportMessageParams& GetLastError() override { return m_error; }
    bool IsComplete() override { return m_complete; }
    bool HasContext() override { return true; }
    bool IsIntegrityAvailable() override { return true; }
    bool IsMutualAuthenticated() override { return true; }
    bool IsDelegated() override { return false; }
    VString GetMechanism() override { return VString("1.2.840.113554.1.2.2"); }
    VString GetSourceName() override { return VString("user@EXAMPLE"); }
    VString GetCredentialName() override { return VString("user@EXAMPLE"); }

private:
    static const uint8_t* New(const char* bytes, uint32_t length)
    {
        uint8_t* copy = new uint8_t[length];
        memcpy(copy, bytes, length);
        return copy;
    }
    bool m_complete = false;
    VReportMessageParams m_error{0xE1040041};
};

inline IUserContext* MakePlayedGssContext(const char*) { return new PlayedGssContext; }

}  // namespace fuzz
