// What the socket tests share: the runtime the sockets need (Qt loop,
// process dispatcher and resolver), a sink that records every callback, a
// firewall entry, and a lower socket the test drives by hand.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "foundation/containers/buffer.h"
#include "foundation/runtime/dispatcher.h"
#include "foundation/runtime/resolver.h"
#include "foundation/runtime/qt_selector.h"
#include "../foundation/qt_test_loop.h"
#include "net/firewall_ui.h"
#include "net/socket.h"
#include "fake_firewall.h"
#include "scripted_socket.h"

namespace nettest {

// Qt application, global dispatcher and resolver thread, made once.
inline void StartRuntime()
{
    twtest::QtApp();
    if (!GetDeferredProcedureDispatcher())
        CreateDeferredProcedureDispatcher();
    if (!GetProcessResolver())
        StartProcessResolver();
}

inline IBuffer* BufferOf(const std::string& bytes)
{
    return new VBasicBuffer(bytes.data(), uint32_t(bytes.size()));
}

struct Event {
    std::string what;  // "connect", "read", "write", "accept", "bind", "readoob", "writeoob"
    uint32_t cookie;
    uint32_t status;
    std::string data;  // bytes read, or written count as text
    VUnknownPointer<ISocket> accepted{};
};

class RecordingSink : public VUnknown<IReadFromSocketSink>, public IListenSocketSink, public IBindSocketSink {
public:
    // The three interfaces share one count.
    int32_t AddRef() override { return VUnknown<IReadFromSocketSink>::AddRef(); }
    int32_t Release() override { return VUnknown<IReadFromSocketSink>::Release(); }
    uint32_t QueryInterface(const IID& iid, void** out) override
    {
        void* p = nullptr;
        if (iid == IID_IReadFromSocketSink)
            p = static_cast<IReadFromSocketSink*>(this);
        else if (iid == IID_IBindSocketSink)
            p = static_cast<IBindSocketSink*>(this);
        return AnswerQueryInterface(static_cast<IReadFromSocketSink*>(this), p, out);
    }

    void OnRead(uint32_t cookie, uint32_t status, IBuffer* buffer) override
    {
        events.push_back({"read", cookie, status, BytesOf(buffer)});
        received += BytesOf(buffer);
        if (onRead)
            onRead(cookie, status, buffer);
    }
    void OnWrite(uint32_t cookie, uint32_t status, IBuffer*, uint32_t written) override
    {
        events.push_back({"write", cookie, status, std::to_string(written)});
    }
    void OnReadOob(uint32_t cookie, uint32_t status, IBuffer*) override
    {
        events.push_back({"readoob", cookie, status, ""});
    }
    void OnWriteOob(uint32_t cookie, uint32_t status, IBuffer*, uint32_t) override
    {
        events.push_back({"writeoob", cookie, status, ""});
    }
    void OnConnect(uint32_t cookie, uint32_t status) override
    {
        events.push_back({"connect", cookie, status, ""});
        if (onConnect)
            onConnect(cookie, status);
    }
    void OnReadFrom(uint32_t cookie, uint32_t status, IBuffer* buffer, IInternetAddress*, uint32_t) override
    {
        events.push_back({"readfrom", cookie, status, BytesOf(buffer)});
    }
    void OnAccept(uint32_t cookie, uint32_t status, ISocket* accepted, IInternetAddress*, IInternetAddress*) override
    {
        Event e{"accept", cookie, status, ""};
        e.accepted = AddRefPointer(accepted);
        events.push_back(e);
    }
    void OnBind(uint32_t cookie, uint32_t status) override { events.push_back({"bind", cookie, status, ""}); }

    int Count(const std::string& what) const
    {
        int n = 0;
        for (const Event& e : events)
            n += e.what == what;
        return n;
    }
    const Event* First(const std::string& what) const
    {
        for (const Event& e : events)
            if (e.what == what)
                return &e;
        return nullptr;
    }
    bool WaitFor(const std::string& what, int count = 1, int timeoutMs = 10000)
    {
        return twtest::PumpUntil([&] { return Count(what) >= count; }, timeoutMs);
    }
    uint32_t ConnectStatus() const
    {
        const Event* e = First("connect");
        return e ? e->status : 0xFFFFFFFFu;
    }

    std::vector<Event> events;
    std::string received;
    std::function<void(uint32_t, uint32_t, IBuffer*)> onRead;
    std::function<void(uint32_t, uint32_t)> onConnect;
};

// Reads from a connected socket whose sink is `sink` until a line end has
// arrived; the first line (a server's banner).
inline std::string ReadFirstLine(ISocket* socket, RecordingSink* sink)
{
    auto hasLine = [sink] { return sink->received.find('\n') != std::string::npos; };
    sink->onRead = [socket, hasLine](uint32_t, uint32_t status, IBuffer* buffer) {
        if (status == 0 && buffer->GetDataLength() > 0 && !hasLine()) {
            IBuffer* more = new VBasicBuffer(256);
            socket->Read(0, more);
            more->Release();
        }
    };
    IBuffer* in = new VBasicBuffer(256);
    socket->Read(0, in);
    in->Release();
    twtest::PumpUntil(hasLine);
    sink->onRead = nullptr;
    return sink->received.substr(0, sink->received.find('\n'));
}

}  // namespace nettest

#include "foundation/addresses/address_factory.h"
#include "net/listen_socket.h"

namespace nettest {

// A listener in this process that answers each connection: echoes what it
// receives, or first sends a banner. Used where socat cannot serve (IPv6,
// a target that speaks first).
class LocalServer : public VUnknown<IListenSocketSink> {
public:
    // Host "127.0.0.1" or "::1"; port 0 picks a free one.
    explicit LocalServer(const char* host, const std::string& banner = std::string(), bool echo = true)
        : m_banner(banner), m_echo(echo)
    {
        VUnknownPointer<IInternetAddress> address(CreateAddressFromNumericHost(host, 0));
        m_listener = new VListenSocket(this, address, &NewSelectSocketAsSocket);
        m_ok = m_listener->Listen(8);
        VUnknownPointer<IInternetAddress> local;
        if (m_ok && m_listener->GetLocalAddress(local.Receive())) {
            port = local->GetPort();
            local.Reset();
        }
    }
    void Stop()
    {
        if (m_listener) {
            m_listener->Close();
            m_listener.Reset();
        }
        for (Connection* c : m_connections)
            c->Close();
        m_connections.clear();
    }
    ~LocalServer() override { Stop(); }
    bool ok() const { return m_ok; }
    int accepted = 0;
    uint16_t port = 0;
    size_t echoed = 0;  // bytes the echo has written back, over all connections

    // Closes the server's end of every connection.
    void Hangup()
    {
        for (Connection* c : m_connections)
            c->Close();
    }

    void OnAccept(uint32_t, uint32_t status, ISocket* socket, IInternetAddress*, IInternetAddress*) override
    {
        if (status != 0 || !socket)
            return;
        accepted++;
        Connection* c = new Connection(socket, m_echo, &echoed);
        m_connections.emplace_back(c);
        if (!m_banner.empty()) {
            VUnknownPointer<IBuffer> b(BufferOf(m_banner));
            socket->Write(0, b);
        }
        c->Next();
    }

private:
    class Connection : public VUnknown<ISocketSink> {
    public:
        Connection(ISocket* socket, bool echo, size_t* echoed)
            : m_socket(AddRefPointer(socket)), m_echo(echo), m_echoed(echoed)
        {
            m_socket->SetSink(this);
        }
        void Close()
        {
            if (m_socket)
                m_socket->Close();
        }
        void Next()
        {
            VUnknownPointer<IBuffer> b(new VBasicBuffer(65536));
            m_socket->Read(0, b);
        }
        void OnRead(uint32_t, uint32_t status, IBuffer* buffer) override
        {
            if (status != 0 || buffer->GetDataLength() == 0)
                return;
            if (m_echo) {
                VUnknownPointer<IBuffer> copy(new VBasicBuffer(buffer->GetData(), buffer->GetDataLength()));
                m_socket->Write(0, copy);
            }
            Next();
        }
        void OnWrite(uint32_t, uint32_t status, IBuffer*, uint32_t written) override
        {
            if (status == 0 && m_echo)
                *m_echoed += written;
        }
        void OnReadOob(uint32_t, uint32_t, IBuffer*) override {}
        void OnWriteOob(uint32_t, uint32_t, IBuffer*, uint32_t) override {}
        void OnConnect(uint32_t, uint32_t) override {}

    private:
        VUnknownPointer<ISocket> m_socket;
        bool m_echo;
        size_t* m_echoed;
    };

    std::string m_banner;
    bool m_echo;
    VUnknownPointer<VListenSocket> m_listener;
    bool m_ok = false;
    std::vector<VUnknownPointer<Connection>> m_connections;
};

}  // namespace nettest
