// A scripted transport for service and channel tests: it keeps every packet
// sent (as payloads: message number first), every disconnect, and the debug
// lines, and lets a test hand messages to the running service. Its writes
// are counted as the transport makes them: what a thread sends in a pass of
// its event loop leaves in one write when the pass ends, after the writers
// held for that write; a packet sent outside a pass is a write of its own.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/runtime/critical_section.h"
#include "foundation/runtime/debug_output.h"
#include "ssh/transport/remote_capabilities.h"
#include "ssh/transport/ssh_packet.h"
#include "ssh/transport/transport_errors.h"
#include "ssh/transport/transport_interfaces.h"

namespace sshtest {

// A received message: payload bytes with the read position at the number.
class Msg {
public:
    // The message number goes in first, so the fields added later follow it as in a real payload.
    explicit Msg(unsigned char type) : m_packet(new SSH2::SSHPacket(256, false)) { m_packet->PutByte(type); }
    Msg(const Msg&) = delete;
    Msg& operator=(const Msg&) = delete;
    // The writers return the object by reference, so a message can be built in one expression. The
    // result is an lvalue, which lets Deliver(Msg(5).U32(1)) bind although Deliver takes a
    // non-const reference.
    Msg& U32(uint32_t v) { m_packet->PutUInt32(v); return *this; }
    Msg& Byte(unsigned char v) { m_packet->PutByte(v); return *this; }
    Msg& Bool(bool v) { m_packet->PutBoolean(v); return *this; }
    Msg& Str(const std::string& s) { m_packet->PutStringBytes(s.data(), (int32_t)s.size()); return *this; }
    Msg& Raw(const std::string& s) { m_packet->PutRawBytes(s.data(), (int32_t)s.size()); return *this; }
    // Lends the packet without adding a reference; it lives as long as this Msg.
    SSH2::SSHPacket* Get() { return m_packet; }

private:
    VUnknownPointer<SSH2::SSHPacket> m_packet;
};

// A sent packet, read back from its payload.
class Sent {
public:
    // Reading starts at 1, behind the message number that Type returns.
    explicit Sent(const std::string& payload) : bytes(payload), m_pos(1) {}
    unsigned char Type() const { return bytes.empty() ? 0 : (unsigned char)bytes[0]; }
    uint32_t U32()
    {
        // A short payload fails the test but does not read past the end: the result is 0 and the
        // position stays. Otherwise four big-endian bytes are joined, so 00 00 01 02 gives 258.
        EXPECT_LE(m_pos + 4, bytes.size());
        if (m_pos + 4 > bytes.size())
            return 0;
        uint32_t v = 0;
        for (int i = 0; i < 4; i++)
            v = v << 8 | (unsigned char)bytes[m_pos++];
        return v;
    }
    // At the end of the payload this gives false without failing the test; AtEnd tells the two
    // cases apart.
    bool Bool() { return m_pos < bytes.size() && bytes[m_pos++] != 0; }
    std::string Str()
    {
        uint32_t n = U32();
        // A length that reaches past the payload fails the test, and substr cuts the string at the
        // end of the bytes.
        EXPECT_LE(m_pos + n, bytes.size());
        std::string s = bytes.substr(m_pos, n);
        m_pos += n;
        return s;
    }
    bool AtEnd() const { return m_pos >= bytes.size(); }

    std::string bytes;

private:
    size_t m_pos;
};

// SendPacket and the disconnect calls append to public vectors that a test reads afterwards, while
// Deliver goes the other way and passes a message to the service set by SetService. The entries of
// sent, paddingRequests, packetSecure and dumps are added together, one per packet, but Take
// empties only sent, so after it their indexes no longer match.
class FakePacketPump : public VUnknown<SSH2::IPacketPump>,
                       public SSH2::IDebugOutput,
                       public SSH2::IDebugControl,
                       public SSH2::IRemoteCapabilities {
public:
    struct Disconnection {
        uint32_t reason;
        uint32_t code;
        std::string text;
    };

    FakePacketPump() : m_lock(new VCriticalSection) {}
    ~FakePacketPump() override
    {
        // Gives up the pump's reference to the service while the other members still exist, and
        // only then drops the lock.
        SetService(nullptr);
        m_lock.Reset();
    }

    // IUnknown is VUnknown's; the debug face shares it.
    uint32_t QueryInterface(const IID& iid, void** out) override
    {
        // The debug interfaces are looked up first; the two tests below then replace the result
        // for the interfaces this class adds itself.
        void* p = FindDebugInterface(iid, this, this);
        if (iid == SSH2::IID_IPacketPump)
            p = static_cast<SSH2::IPacketPump*>(this);
        else if (iid == SSH2::IID_IRemoteCapabilities)
            p = static_cast<SSH2::IRemoteCapabilities*>(this);
        return AnswerQueryInterface(static_cast<SSH2::IPacketPump*>(this), p, out);
    }
    // Several bases declare the counting calls, so they are all directed to the one counter in
    // VUnknown.
    int32_t AddRef() override { return VUnknown<SSH2::IPacketPump>::AddRef(); }
    int32_t Release() override { return VUnknown<SSH2::IPacketPump>::Release(); }

    // IDebugOutput, IDebugControl
    void PrintV(int level, const char* format, va_list args) override
    {
        // Higher levels are more detailed. With the default limit of 9 a level 10 line is dropped
        // and never reaches lines.
        if (level > debugLevel)
            return;
        VString text;
        text.FormatMessageV(format, args);
        lines.push_back(text.GetString());
    }
    void SetDebugLevel(int level) override { debugLevel = level; }
    int GetDebugLevel() override { return debugLevel; }

    // IRemoteCapabilities
    uint32_t GetFlags() override { return capabilities; }

    // IPacketPump
    void GetLock(ISynchObject** lock) override
    {
        // The reference added here belongs to the caller, who has to release the lock object.
        m_lock->AddRef();
        *lock = m_lock;
    }
    // Batches do not affect the write counts; only passes of the event loop group packets.
    void BeginBatch() override {}
    void EndBatch() override {}
    void SendPacket(SSH2::SSHPacket* packet) override
    {
        VUnknownPointer<SSH2::SSHPacket> held(packet);   // the caller's reference is ours
        // An SSH2 packet begins with a four-byte length and a padding length byte. Below 16 MB the
        // top length byte is 0, which is no message number in use, so a leading 0 marks a packet
        // with room for that header. A 20-byte packet of this kind is kept as its 15 payload
        // bytes; one that starts with its number is kept whole.
        int32_t start = packet->GetLength() >= 5 && packet->GetPointerAt(0)[0] == 0 ? 5 : 0;
        sent.emplace_back(std::string((const char*)packet->GetPointerAt(start), packet->GetLength() - start));
        paddingRequests.push_back(packet->GetPaddingLength());
        packetSecure.push_back(packet->IsSecure());
        VString dump;
        packet->Dump(dump);
        dumps.push_back(dump.GetString());
        // Three packets sent in one pass add a single 3 to writes when the pass ends; sent outside
        // a pass they add 1 three times.
        if (HoldForThePassEnd())
            m_unwritten++;
        else
            writes.push_back(1);
    }
    void Disconnect(uint32_t reason, IReportMessageParams* message, IReportMessageParams*, bool) override
    {
        // A disconnect without a message is recorded with code 0 and empty text.
        disconnects.push_back({reason, message ? message->GetCode() : 0, message ? message->GetText() : ""});
    }
    void ProtocolError(SSH2::SSHPacket*) override { disconnects.push_back({SSH2::kDisconnectProtocolError, SSH2::kErrInvalidPacketStructure, "malformed"}); }
    SSH2::Service* GetService() override
    {
        // The caller receives a reference of its own, or null when no service is set.
        if (m_service)
            m_service->AddRef();
        return m_service;
    }
    void SetService(SSH2::Service* service) override
    {
        // The new service is referenced before the old one is released, so setting the same
        // service again cannot destroy it. The old reference is dropped last, when m_service
        // already names the new one, so code run by that release sees the pump in its new state.
        if (service)
            service->AddRef();
        VUnknownPointer<SSH2::Service> old(m_service);
        m_service = service;
        // Counts every call, including those that set null.
        servicesSet++;
        old.Reset();
    }
    void ServiceStopped() override { stopped++; }
    void StartDelayedCompression() override { compressionStarted++; }
    const SSH2::SSHBuffer* GetSessionId() override { return nullptr; }
    SSH2::ITransportSink* GetTransportSink() override { return transportSink; }
    SSH2::ITransportConfig* GetConfig() override { return config; }
    IUnknown* GetHostKeyVerifier() override { return nullptr; }
    int GetProtocolVersion() override { return 2; }
    void ClampPacketSize(uint32_t* size) override
    {
        // A clampTo of 0 means no limit. Otherwise the size is only lowered: with clampTo 1000,
        // 32768 becomes 1000 and 500 stays.
        if (clampTo && *size > clampTo)
            *size = clampTo;
    }

    // Hands a message to the running service.
    bool Deliver(Msg& msg)
    {
        // This reference keeps the service alive through HandleMessage, even if the message makes
        // it replace itself on the pump.
        VUnknownPointer<SSH2::Service> service(GetService());
        EXPECT_NE(service.Get(), nullptr);
        if (!service)
            return false;
        return service->HandleMessage(msg.Get());
    }

    // The packets sent since the last call.
    std::vector<Sent> Take()
    {
        std::vector<Sent> out;
        // Each packet is rebuilt from its bytes, so the copies are read from the start whatever a
        // test has already read from sent.
        for (auto& s : sent)
            out.emplace_back(s.bytes);
        sent.clear();
        return out;
    }

    bool HasLine(const std::string& line) const
    {
        // The whole line has to match, not a part of it.
        for (auto& l : lines)
            if (l == line)
                return true;
        return false;
    }

    std::vector<Sent> sent;
    // The packets of each write.
    std::vector<size_t> writes;
    std::vector<unsigned> paddingRequests;
    std::vector<bool> packetSecure;
    std::vector<std::string> dumps;
    std::vector<Disconnection> disconnects;
    std::vector<std::string> lines;
    int debugLevel = 9;
    uint32_t capabilities = 0;
    uint32_t clampTo = 0;
    int stopped = 0;
    int compressionStarted = 0;
    int servicesSet = 0;
    SSH2::ITransportSink* transportSink = nullptr;
    SSH2::ITransportConfig* config = nullptr;

private:
    // Carries the end of a pass back to the pump. It holds a reference, so a pump whose last
    // outside reference goes during the pass still exists when OnTurnEnd comes.
    class PassEnd : public VUnknown<ITurnEndWriter> {
    public:
        explicit PassEnd(FakePacketPump* pump) : m_pump(AddRefPointer(pump)) {}
        void OnTurnEnd() override { m_pump->WriteThePass(); }

    private:
        VUnknownPointer<FakePacketPump> m_pump;
    };

    bool HoldForThePassEnd()
    {
        // Every packet offers a writer of its own. WriteAtTurnEnd tells whether the thread is in a
        // pass and took it; if not, the writer is dropped here.
        VUnknownPointer<PassEnd> end(new PassEnd(this));
        return WriteAtTurnEnd(end);
    }
    void WriteThePass()
    {
        // A pass with three packets has three writers waiting. The first records all three and
        // resets the count, and the other two find 0 and add nothing.
        if (m_unwritten)
            writes.push_back(m_unwritten);
        m_unwritten = 0;
    }

    VUnknownPointer<VCriticalSection> m_lock;
    // A raw pointer that owns a reference: SetService is the only place that changes it, and it
    // keeps the count in step.
    SSH2::Service* m_service = nullptr;
    size_t m_unwritten = 0;
};

}  // namespace sshtest
