// The scripted transport with the ITransport face, for what looks at the
// key exchange: a session id and the context a GSSAPI key exchange left.
#pragma once

#include <string>

#include "fake_packet_pump.h"
#include "inert_transport.h"
#include "net/user_context.h"

namespace sshtest {

// Signs with a fixed MIC and keeps what it signed.
class FakeMicContext : public VUnknown<IUserContext> {
public:
    bool GetMic(const uint8_t* data, uint32_t length, const uint8_t** mic, uint32_t* micLength) override
    {
        // The input is recorded before micOk is looked at, so a test can see what was to be signed
        // even when signing fails.
        signedBytes.assign((const char*)data, length);
        if (!micOk)
            return false;
        *mic = (const uint8_t*)kMic;
        *micLength = 4;
        return true;
    }
    void FreeMic(uint32_t, const uint8_t*) override { micsFreed++; }

    bool GetMechanisms(VStringArray*) override { return false; }
    void SetMechanism(const char*) override {}
    bool SetTargetName(const char*) override { return false; }
    void SetRequestFlags(uint32_t) override {}
    void ClearRequestFlags(uint32_t) override {}
    bool AcquireCredentials(const char*, int) override { return false; }
    bool AcceptContext(const uint8_t*, uint32_t, const uint8_t**, uint32_t*, uint32_t*) override { return false; }
    bool InitContext(const uint8_t*, uint32_t, const uint8_t**, uint32_t*, uint32_t*) override { return false; }
    void FreeToken(uint32_t, const uint8_t*) override {}
    bool VerifyMic(const uint8_t*, uint32_t, const uint8_t*, uint32_t) override { return false; }
    bool Encrypt(IBuffer*, IBuffer*) override { return false; }
    bool Decrypt(const uint8_t*, uint32_t, IBuffer*, uint32_t*, uint32_t*) override { return false; }
    bool Shutdown(IBuffer*) override { return false; }
    VReportMessageParams& GetLastError() override { return m_error; }
    // The context reports itself finished, with integrity and mutual authentication, so code that
    // checks these before asking for a MIC goes ahead. The handshake calls above all refuse.
    bool IsComplete() override { return true; }
    bool HasContext() override { return true; }
    bool IsIntegrityAvailable() override { return true; }
    bool IsMutualAuthenticated() override { return true; }
    bool IsDelegated() override { return false; }
    VString GetMechanism() override { return VString(); }
    VString GetSourceName() override { return VString(); }
    VString GetCredentialName() override { return VString(); }

    static constexpr const char* kMic = "MIC!";
    // Set to false to make GetMic fail.
    bool micOk = true;
    std::string signedBytes;
    int micsFreed = 0;

private:
    VReportMessageParams m_error;
};

// Both bases declare the reference counting, interface lookup and lock calls. This class overrides
// them once and sends them to FakePacketPump, so there is a single count and a single lock
// whichever face a caller holds.
class FakeKexTransport : public FakePacketPump, public InertTransport {
public:
    FakeKexTransport() : m_sessionId(64, false) {}
    ~FakeKexTransport() override
    {
        context.Reset();
    }

    uint32_t QueryInterface(const IID& iid, void** out) override
    {
        // Only the ITransport request is answered here; the packet pump, debug and capability
        // interfaces come from the base.
        if (iid == SSH2::IID_ITransport)
            return AnswerQueryInterface(static_cast<SSH2::IPacketPump*>(this), static_cast<SSH2::ITransport*>(this), out);
        return FakePacketPump::QueryInterface(iid, out);
    }
    int32_t AddRef() override { return FakePacketPump::AddRef(); }
    int32_t Release() override { return FakePacketPump::Release(); }
    void GetLock(ISynchObject** lock) override { FakePacketPump::GetLock(lock); }

    // The put calls add to a packet, as Msg's chained ones do, so the id is set once per
    // transport.
    void SetSessionId(const std::string& id) { m_sessionId.PutRawBytes(id.data(), (int32_t)id.size()); }
    // Replaces the pump's null session id. The pointer leads into this object and is valid only
    // while the transport lives.
    const SSH2::SSHBuffer* GetSessionId() override { return &m_sessionId; }

    // ITransport: what the tests look at, the rest inert.
    void* GetKexUserContext() override
    {
        if (!context)
            return nullptr;
        // The caller gets its own reference and must release it; the transport keeps the one in
        // context. A test that sets no context stands for a key exchange without GSSAPI, and the
        // caller gets null.
        context->AddRef();
        // Converted to IUserContext before it turns into void*, because the receiver can only cast
        // back to the exact type that went in.
        return static_cast<IUserContext*>(context);
    }
    SSH2::ITransportSink* GetSink() override { return transportSink; }
    void Connect(ISocket*, SSH2::ITransportSink*, SSH2::ITransportConfig*) override {}
    void Close(bool) override {}

    VUnknownPointer<FakeMicContext> context;

private:
    SSH2::SSHPacket m_sessionId;
};

}  // namespace sshtest
