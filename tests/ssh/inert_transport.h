// The ITransport calls a stand-in transport has no use for, inert: the
// stand-in derives from it and plays the rest (its IUnknown, GetLock,
// GetSink, Connect, Close and the key exchange's user context).
#pragma once

#include "ssh/transport/transport_interfaces.h"

namespace sshtest {

class InertTransport : public SSH2::ITransport {
public:
    void SetProbeOnly(bool) override {}
    void SendIgnore(uint32_t) override {}
    void SendDebug(bool, const wchar_t*, const char*) override {}
    const char* GetRemoteFQDN(IUnknown*, intptr_t) override { return nullptr; }
    // The address pointer is left as the caller set it, so a caller has to initialise it before
    // looking at it.
    uint32_t GetPeerAddress(IInternetAddress**) override { return 0; }
    uint32_t GetLocalAddress(IInternetAddress**) override { return 0; }
    uint64_t GetConnectTime() override { return 0; }
    uint64_t GetBytesSent() override { return 0; }
    uint64_t GetBytesReceived() override { return 0; }
    void SetHostKeyVerifier(IUnknown*) override {}
    // False comes with both strings untouched; whatever they held before the call is still there.
    bool GetNegotiatedCiphers(VString*, VString*) override { return false; }
    bool GetRemoteIdentification(VString*) override { return false; }
    bool GetRemoteSoftware(VString*, VString*) override { return false; }
    void SetWriteBufferSize(uint32_t) override {}
    void SetWriteBufferCount(uint32_t) override {}
    void SetReceiveBufferSize(uint32_t) override {}
    void SetReceiveBufferCount(uint32_t) override {}
    void VisitConnection(SSH2::IConnectionVisitor*) override {}
    void SetIdentificationString(const char*) override {}
    // With no return value, an unchanged string is the caller's only sign that there is no list.
    void GetPeerKexList(VString*) override {}
    void GetPeerHostKeyAlgorithmList(VString*) override {}
    void GetPeerCipherLists(VString*, VString*) override {}
    void GetPeerMacLists(VString*, VString*) override {}
    void GetPeerCompressionLists(VString*, VString*) override {}
    bool GetNegotiatedKex(VString*) override { return false; }
    bool GetNegotiatedHostKeyAlgorithm(VString*) override { return false; }
    bool GetNegotiatedMacs(VString*, VString*) override { return false; }
    bool GetNegotiatedCompression(VString*, VString*) override { return false; }
    void StartRekey() override {}
    void SendRequestSuccess() override {}
    void SendRequestFailure() override {}
    uint64_t GetIdleSeconds() override { return 0; }
    // The factory is dropped and never called, so no service starts through this transport.
    void RegisterService(const char*, SSH2::ServiceFactory) override {}
};

}  // namespace sshtest
