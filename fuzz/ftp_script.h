// The server's side of an FTP session for the FTP targets: scripted
// sockets (the first is the control connection, the newest other one the
// current data connection) and the fuzzer's messages, each a 2-byte
// big-endian length whose top bit sends it down the current data
// connection instead of the control connection. When the newest socket is
// the client's listener (active mode, made through
// FTP::SetListenSocketMaker), a data message first connects to it. A socket
// whose client starts TLS gets the server's end of the handshake with the
// harness's certificate (tls_server.h), and its messages go encrypted; an
// empty one is the server's close-notify (on a data connection followed by
// the end of the stream), and the socket goes plain once the client's
// close-notify follows.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "filesystems/ftp/ftp.h"
#include "foundation/runtime/dispatcher.h"
#include "net/scripted_socket.h"
#include "net/tls_context.h"
#include "tls_server.h"

namespace fuzz {

class FtpSockets : public VUnknown<IFtpSocketProvider> {
public:
    ISocket* CreateDataSocket(ISocketSink*) override { return Make(new nettest::ScriptedSocket); }
    void ReleaseSocket(ISocket* socket) override { socket->Close(); }

    // The control connection knows its local address, which active mode
    // listens on.
    nettest::ScriptedSocket* Make(nettest::ScriptedSocket* socket)
    {
        socket->peerAddress = "192.0.2.1";
        if (made.empty())
            socket->localAddress = "192.0.2.100";
        socket->deferWrites = true;
        socket->completeReadsOnClose = true;
        made.push_back(AddRefPointer(socket));
        return socket;
    }

    std::vector<VUnknownPointer<nettest::ScriptedSocket>> made;
};

class FtpScript {
public:
    struct Message {
        bool data;
        std::string bytes;
    };

    FtpScript(const uint8_t* data, size_t size)
    {
        for (size_t at = 0; at + 2 <= size;) {
            size_t word = size_t(data[at]) << 8 | data[at + 1];
            size_t length = std::min(word & 0x7FFF, size - at - 2);
            at += 2;
            m_messages.push_back({(word & 0x8000) != 0, std::string(reinterpret_cast<const char*>(data + at), length)});
            at += length;
        }
        Current() = sockets;
        FTP::SetListenSocketMaker(MakeListener);
    }
    // The sockets stop calling into the client, which may be gone by then.
    ~FtpScript()
    {
        for (auto& socket : sockets->made)
            socket->SetSink(nullptr);
        FTP::SetListenSocketMaker(nullptr);
        Current() = nullptr;
    }

    // Completes the client's writes, then hands over the next message;
    // false when none is left.
    bool Next()
    {
        Settle();
        if (m_next >= m_messages.size())
            return false;
        const Message& message = m_messages[m_next++];
        if (sockets->made.empty())
            return true;
        nettest::ScriptedSocket* socket = sockets->made.front();
        if (message.data) {
            if (sockets->made.size() < 2)
                return true;
            socket = sockets->made.back();
            if (socket->listenSink)
                socket = Accept(socket);
        }
        TlsEnd& end = m_tls[socket];
        if (end.server && end.server->IsComplete()) {
            VBasicBuffer plain(message.bytes.data(), uint32_t(message.bytes.size()));
            VBasicBuffer wire(0);
            if (message.bytes.empty() ? end.server->Shutdown(&wire) : end.server->Encrypt(&plain, &wire))
                end.toClient += nettest::BytesOf(&wire);
            if (message.bytes.empty()) {
                end.closing = true;
                end.eofAfter = socket != sockets->made.front().Get();
            }
        } else {
            socket->Feed(message.bytes);
        }
        Settle();
        return true;
    }

    VUnknownPointer<FtpSockets> sockets{new FtpSockets};

private:
    struct TlsEnd {
        VUnknownPointer<VSslUserContext> server;
        size_t taken = 0;       // the client's bytes looked at so far
        std::string toClient;   // the server's bytes the client has not read yet
        bool closing = false;   // the server's close-notify has gone
        bool eofAfter = false;  // the stream ends once toClient is read
    };

    static VUnknownPointer<FtpSockets>& Current()
    {
        static VUnknownPointer<FtpSockets> current;
        return current;
    }
    static ISocket* MakeListener()
    {
        nettest::ScriptedSocket* socket = new nettest::BoundSocket;
        if (Current())
            Current()->Make(socket);
        return socket;
    }

    // The server connects to the client's listener: the accepted socket
    // becomes the newest.
    nettest::ScriptedSocket* Accept(nettest::ScriptedSocket* listener)
    {
        VUnknownPointer<nettest::ScriptedSocket> accepted(new nettest::ScriptedSocket);
        sockets->Make(accepted);
        VUnknownPointer<IInternetAddress> local, peer;
        listener->GetLocalAddress(local.Receive());
        accepted->GetPeerAddress(peer.Receive());
        uint32_t cookie = listener->acceptCookies.empty() ? 0 : listener->acceptCookies.back();
        IListenSocketSink* sink = listener->listenSink;
        listener->listenSink = nullptr;
        sink->OnAccept(cookie, 0, accepted, local, peer);
        return accepted;
    }

    // Write completions, the deferred procedures and the TLS handshakes,
    // until nothing moves.
    void Settle()
    {
        for (int round = 0; round < 16; round++) {
            for (size_t i = 0; i < sockets->made.size(); i++)
                sockets->made[i]->CompleteWrites();
            DispatchDeferredProcedures(GetDeferredProcedureDispatcher());
            bool moved = false;
            for (size_t i = 0; i < sockets->made.size(); i++)
                moved = CarryTls(sockets->made[i]) || moved;
            if (!moved)
                return;
        }
    }
    // The server's answer to what the client's TLS sent, and what is left
    // for the client to read; true when bytes went either way.
    bool CarryTls(nettest::ScriptedSocket* socket)
    {
        auto found = m_tls.find(socket);
        const std::string& written = socket->written;
        size_t taken = found == m_tls.end() ? 0 : found->second.taken;
        bool moved = false;
        if (written.size() > taken) {
            TlsEnd& end = m_tls[socket];
            std::string fresh = written.substr(taken);
            end.taken = written.size();
            moved = true;
            if (!end.server && fresh[0] == 0x16)
                end.server = new VSslUserContext(true, ServerCertificate(), 0);
            if (end.server && end.server->IsComplete() && fresh[0] == 0x15) {
                // The client's close-notify: the server answers with its
                // own unless it spoke first, and the socket goes plain.
                VBasicBuffer wire(0);
                if (!end.closing && end.server->Shutdown(&wire))
                    end.toClient += nettest::BytesOf(&wire);
                end.server.Reset();
                end.closing = false;
            } else if (end.server && !end.server->IsComplete()) {
                const uint8_t* out = nullptr;
                uint32_t outLength = 0, consumed = 0;
                if (end.server->AcceptContext(reinterpret_cast<const uint8_t*>(fresh.data()), uint32_t(fresh.size()),
                                              &out, &outLength, &consumed) ||
                    outLength) {
                    end.toClient.append(reinterpret_cast<const char*>(out), outLength);
                }
                if (out)
                    end.server->FreeToken(outLength, out);
            }
        }
        found = m_tls.find(socket);
        if (found != m_tls.end()) {
            std::string& pending = found->second.toClient;
            while (!pending.empty() && !socket->reads.empty()) {
                size_t room = socket->reads.front()->GetCapacity();
                socket->Feed(pending.substr(0, room));
                pending.erase(0, std::min(room, pending.size()));
                moved = true;
            }
            if (pending.empty() && found->second.eofAfter && !socket->reads.empty()) {
                found->second.eofAfter = false;
                socket->Feed(std::string());
                moved = true;
            }
        }
        return moved;
    }

    std::vector<Message> m_messages;
    size_t m_next = 0;
    std::map<nettest::ScriptedSocket*, TlsEnd> m_tls;
};

}  // namespace fuzz
