// A lower socket driven by its caller, kept free of the test framework so
// that the fuzz targets drive the same socket the tests do.
#pragma once

#include <cstring>
#include <utility>
#include <string>
#include <vector>

#include "foundation/addresses/address_factory.h"
#include "foundation/containers/buffer.h"
#include "foundation/runtime/dispatcher.h"
#include "net/socket.h"

namespace nettest {

inline std::string BytesOf(IBuffer* buffer)
{
    return buffer ? std::string(reinterpret_cast<const char*>(buffer->GetData()), buffer->GetDataLength())
                  : std::string();
}

// A lower socket driven by the test: it records the connect and what is
// written, and hands reads back when the test feeds bytes.
class ScriptedSocket : public VUnknown<ISocket> {
public:
    ~ScriptedSocket() override
    {
        SetSink(nullptr);
        reads.clear();
        readCookies.clear();
        writes.clear();
    }
    void Read(uint32_t cookie, IBuffer* buffer) override
    {
        reads.push_back(AddRefPointer(buffer));
        readCookies.push_back(cookie);
    }
    void Write(uint32_t cookie, IBuffer* buffer) override
    {
        written += BytesOf(buffer);
        if (deferWrites) {
            writes.push_back({cookie, AddRefPointer(buffer)});
            return;
        }
        if (sink)
            sink->OnWrite(cookie, 0, buffer, buffer->GetDataLength());
    }
    // With deferWrites, completes the writes made so far, as a real socket
    // does later, outside the caller's Write.
    void CompleteWrites()
    {
        while (!writes.empty()) {
            auto write = std::move(writes.front());
            writes.erase(writes.begin());
            if (sink)
                sink->OnWrite(write.first, 0, write.second, write.second->GetDataLength());
        }
    }
    // With completeReadsOnClose, reads still queued complete as a closed
    // system socket completes them (0xE10C0004, "the network name was
    // deleted"), before Close returns.
    void Close() override
    {
        closed = true;
        while (completeReadsOnClose && !reads.empty()) {
            VUnknownPointer<IBuffer> b(std::move(reads.front()));
            reads.erase(reads.begin());
            uint32_t cookie = readCookies.empty() ? 0 : readCookies.front();
            if (!readCookies.empty())
                readCookies.erase(readCookies.begin());
            b->SetDataLength(0);
            if (sink)
                sink->OnRead(cookie, 0xE10C0004, b);
        }
    }
    void SetSink(ISocketSink* s) override
    {
        if (s)
            s->AddRef();
        sink.Reset();
        sink = s;
    }
    // Held without a reference: a listener owns the socket it listens on.
    void SetListenSink(IListenSocketSink* s) override { listenSink = s; }
    uint32_t Create(IInternetAddress*) override { return 0; }
    uint32_t Bind(uint32_t, IInternetAddress*) override { return 0; }
    uint32_t Listen(int) override { return 0; }
    void Accept(uint32_t cookie) override { acceptCookies.push_back(cookie); }
    void Connect(uint32_t cookie, IInternetAddress*) override { ConnectByName(cookie, "", 0, nullptr); }
    void ConnectToHost(uint32_t cookie, const char* host, uint16_t port, IHostnameResolverSink* o) override
    {
        ConnectByName(cookie, host, port, o);
    }
    void ConnectByName(uint32_t, const char* host, uint16_t port, IHostnameResolverSink*) override
    {
        connectedTo = std::string(host) + ":" + std::to_string(port);
        if (sink)
            sink->OnConnect(0, 0);
    }
    uint32_t Shutdown(int) override { return 0; }
    uint32_t SetInheritable(bool) override { return 0; }
    uint32_t SetOption(int, const void*, socklen_t, int) override { return 0; }
    uint32_t GetOption(int, void*, socklen_t*, int) override { return 0; }
    // Not connected (107) unless the caller named a numeric peer.
    uint32_t GetPeerAddress(IInternetAddress** a) override
    {
        *a = peerAddress.empty() ? nullptr : CreateAddressFromNumericHost(peerAddress.c_str(), 22);
        return *a ? 0 : 107;
    }
    // Not connected (107) unless the caller named a numeric local address.
    uint32_t GetLocalAddress(IInternetAddress** a) override
    {
        *a = localAddress.empty() ? nullptr : CreateAddressFromNumericHost(localAddress.c_str(), 0);
        return *a ? 0 : 107;
    }
    void ReadOob(uint32_t, IBuffer*) override {}
    void WriteOob(uint32_t, IBuffer*) override {}
    void WriteTo(uint32_t, IInternetAddress*, IBuffer*) override {}
    void ReadFrom(uint32_t, IBuffer*) override {}

    // Completes the oldest read with these bytes; false when none is queued.
    bool Feed(const std::string& bytes)
    {
        if (reads.empty())
            return false;
        VUnknownPointer<IBuffer> b(std::move(reads.front()));
        reads.erase(reads.begin());
        uint32_t cookie = 0;
        if (!readCookies.empty()) {
            cookie = readCookies.front();
            readCookies.erase(readCookies.begin());
        }
        uint32_t n = uint32_t(bytes.size()) < b->GetCapacity() ? uint32_t(bytes.size()) : b->GetCapacity();
        memcpy(b->GetData(), bytes.data(), n);
        b->SetDataLength(n);
        if (sink)
            sink->OnRead(cookie, 0, b);
        b.Reset();
        return true;
    }
    // One byte per read.
    bool FeedBytewise(const std::string& bytes)
    {
        for (char c : bytes)
            if (!Feed(std::string(1, c)))
                return false;
        return true;
    }

    VUnknownPointer<ISocketSink> sink;
    std::vector<VUnknownPointer<IBuffer>> reads;
    std::vector<uint32_t> readCookies;   // the cookie of each read, beside it
    std::string written;
    std::string connectedTo;
    std::string peerAddress;
    std::string localAddress;
    IListenSocketSink* listenSink = nullptr;
    std::vector<uint32_t> acceptCookies;
    bool deferWrites = false;
    bool completeReadsOnClose = false;
    std::vector<std::pair<uint32_t, VUnknownPointer<IBuffer>>> writes;
    bool closed = false;
};

// A scripted socket that knows the address it was bound to, so that a
// listener made on it has one to give.
class BoundSocket : public ScriptedSocket {
public:
    uint32_t Create(IInternetAddress* address) override
    {
        bound = AddRefPointer(address);
        return 0;
    }
    uint32_t GetLocalAddress(IInternetAddress** address) override
    {
        *address = AddRefPointer(bound.Get()).Detach();
        return bound ? 0 : 107;
    }
    VUnknownPointer<IInternetAddress> bound;
};

// A scripted datagram socket: its sends are kept and complete when the
// caller says (CompleteWrites), and a read completes when the caller
// feeds a datagram from a source address.
class DatagramSocket : public BoundSocket {
public:
    void WriteTo(uint32_t cookie, IInternetAddress*, IBuffer* buffer) override
    {
        datagrams++;
        writes.push_back({cookie, AddRefPointer(buffer)});
    }
    void ReadFrom(uint32_t cookie, IBuffer* buffer) override
    {
        reads.push_back(AddRefPointer(buffer));
        readCookies.push_back(cookie);
    }
    // Completes the oldest read with the datagram, or with `status` and no
    // bytes; false when none is queued.
    bool FeedFrom(const std::string& bytes, IInternetAddress* source, uint32_t status = 0)
    {
        if (reads.empty())
            return false;
        VUnknownPointer<IBuffer> b(std::move(reads.front()));
        reads.erase(reads.begin());
        uint32_t cookie = readCookies.front();
        readCookies.erase(readCookies.begin());
        uint32_t n = uint32_t(bytes.size()) < b->GetCapacity() ? uint32_t(bytes.size()) : b->GetCapacity();
        memcpy(b->GetData(), bytes.data(), n);
        b->SetDataLength(status == 0 ? n : 0);
        VUnknownPointer<ISocketSink> held = sink;
        if (IReadFromSocketSink* to = AsReadFromSink(held.Get()))
            to->OnReadFrom(cookie, status, b, source, 0);
        return true;
    }

    size_t datagrams = 0;
};

// The socket's write completions and the process's deferred procedures,
// until neither is left.
inline void RunDeferred(ScriptedSocket* socket)
{
    do {
        socket->CompleteWrites();
        DispatchDeferredProcedures(GetDeferredProcedureDispatcher());
    } while (!socket->writes.empty());
}

}  // namespace nettest
