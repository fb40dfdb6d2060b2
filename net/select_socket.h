// The bottom layer of every socket chain: one non-blocking BSD socket
// driven by a selector. Completions are called from the selector's
// callbacks, or at once from inside the operation, never later through a
// dispatcher.
#pragma once

#include <deque>
#include <functional>

#include "foundation/runtime/critical_section.h"
#include "foundation/runtime/selector.h"
#include "foundation/runtime/vevent.h"
#include "net/descriptor_calls.h"
#include "net/socket.h"

namespace Interface {
class VSelectSocket : public ISocket, public ISelectable, public IHostnameResolverSink, public IImmediateWrite {};
}  // namespace Interface

class VSelectSocket : public VUnknown<Interface::VSelectSocket> {
public:
    explicit VSelectSocket(ISelector* selector);
    ~VSelectSocket() override;
    VSelectSocket(const VSelectSocket&) = delete;
    VSelectSocket& operator=(const VSelectSocket&) = delete;

    uint32_t QueryInterface(const IID& iid, void** out) override;

    // ISocket
    void Read(uint32_t cookie, IBuffer* buffer) override;
    void Write(uint32_t cookie, IBuffer* buffer) override;
    void Close() override;
    void SetSink(ISocketSink* sink) override;
    void SetListenSink(IListenSocketSink* sink) override;
    uint32_t Create(IInternetAddress* templateAddress) override;
    uint32_t Bind(uint32_t cookie, IInternetAddress* address) override;
    uint32_t Listen(int backlog) override;
    void Accept(uint32_t cookie) override;
    void Connect(uint32_t cookie, IInternetAddress* address) override;
    void ConnectToHost(uint32_t cookie, const char* host, uint16_t port, IHostnameResolverSink* observer) override;
    void ConnectByName(uint32_t cookie, const char* host, uint16_t port, IHostnameResolverSink* observer) override;
    uint32_t Shutdown(int how) override;
    uint32_t SetInheritable(bool inherit) override;
    uint32_t SetOption(int option, const void* value, socklen_t length, int level) override;
    uint32_t GetOption(int option, void* value, socklen_t* length, int level) override;
    uint32_t GetPeerAddress(IInternetAddress** address) override;
    uint32_t GetLocalAddress(IInternetAddress** address) override;
    void ReadOob(uint32_t cookie, IBuffer* buffer) override;
    void WriteOob(uint32_t cookie, IBuffer* buffer) override;
    void WriteTo(uint32_t cookie, IInternetAddress* destination, IBuffer* buffer) override;
    void ReadFrom(uint32_t cookie, IBuffer* buffer) override;

    // IImmediateWrite
    bool WriteNow(uint32_t cookie, IBuffer* buffer) override;

    // ISelectable
    void OnCanRead(int fd) override;
    void OnCanWrite(int fd) override;
    void OnException(int) override {}

    // IHostnameResolverSink: the answer to ConnectByName.
    void OnResolved(intptr_t cookie, IReportMessageParams* status, const ResolvedHost* result) override;

    // Takes over a connected descriptor (an accepted one) and registers it;
    // closes itself and returns false when the selector refuses it.
    bool Attach(int fd);

    int GetDescriptor() const { return m_fd; }

private:
    struct Entry {
        uint8_t kind;  // 0 stream, 1 datagram receive
        VUnknownPointer<IInternetAddress> address;
        VUnknownPointer<IBuffer> buffer;
        uint32_t cookie;
    };
    enum { kStream = 0, kDatagram = 1 };

    static Entry MakeEntry(uint8_t kind, IInternetAddress* address, IBuffer* buffer, uint32_t cookie);
    static void FreeEntry(Entry& entry);
    bool EnsureRegistered();
    // The connect completion check; true when the event should go on.
    bool CheckConnect();
    void ShutdownSequence();
    void SetReadInterest(bool on);
    // Off, then on again if a read or accept was queued meanwhile.
    void DropReadInterest(const std::function<bool()>& queued);
    void SetWriteInterest(bool on);
    // One send of what is left of `e` past `sent` bytes, retried on EINTR.
    static ssize_t SendOnce(int fd, const Entry& e, uint32_t sent);
    void ReportConnect(uint32_t cookie, uint32_t status);
    // One read from the head of the queue; `again` says whether the event
    // should read once more at once (`mayContinue`: a full stream buffer
    // may do so).
    void ReadOnce(bool* again, bool mayContinue);
    void AcceptOnce();
    // Around a system call made on the descriptor with the lock released:
    // the descriptor (under the lock), and after the call the close that
    // ShutdownSequence left to it.
    int BeginDescriptorCall();
    void EndDescriptorCall();

    VUnknownPointer<ISynchObject> m_lock;
    VUnknownPointer<ISelector> m_selector;
    VUnknownPointer<ISocketSink> m_sink;
    VUnknownPointer<IListenSocketSink> m_listenSink;
    int m_fd;
    bool m_listening;
    bool m_connectPending;
    bool m_registered;
    uint32_t m_connectCookie;
    VUnknownPointer<IHostnameResolverSink> m_resolveObserver;
    std::deque<uint32_t> m_acceptQueue;
    std::deque<Entry> m_readQueue;
    std::deque<Entry> m_writeQueue;
    uint32_t m_headBytesSent;
    // The failure WriteNow met on the head entry, reported by OnCanWrite.
    uint32_t m_headError;
    // A send of the head is under way with the lock released: no other may start.
    bool m_sending;
    bool m_oobInline;
    // Buffer sizes asked for before the descriptor exists; 0 leaves the system's.
    int32_t m_receiveBuffer;
    int32_t m_sendBuffer;
    DescriptorCalls m_descriptorCalls;
    // Set once a close the last descriptor call had to make is made.
    VUnknownPointer<VEvent> m_deferredClosed{new VEvent()};
    // How long a close waits for that call (a non-blocking one) to return.
    static constexpr uint32_t kDeferredCloseWaitMs = 5000;
};

// A new selector socket on the process's selector, one reference for the caller.
VSelectSocket* NewSelectSocket();
