// The server's side of an FTP session for the FTP targets: scripted
// sockets (the first is the control connection, the newest other one the
// current data connection) and the fuzzer's messages, each a 2-byte
// big-endian length whose top bit sends it down the current data
// connection instead of the control connection.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "filesystems/ftp/ftp.h"
#include "net/scripted_socket.h"

namespace fuzz {

class FtpSockets : public VUnknown<IFtpSocketProvider> {
public:
    ISocket* CreateDataSocket(ISocketSink*) override
    {
        nettest::ScriptedSocket* socket = new nettest::ScriptedSocket;
        socket->peerAddress = "192.0.2.1";
        socket->deferWrites = true;
        made.push_back(AddRefPointer(socket));
        return socket;
    }
    void ReleaseSocket(ISocket* socket) override { socket->Close(); }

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
    }
    // The sockets stop calling into the client, which may be gone by then.
    ~FtpScript()
    {
        for (auto& socket : sockets->made)
            socket->SetSink(nullptr);
    }

    // Completes the client's writes, then hands over the next message;
    // false when none is left.
    bool Next()
    {
        CompleteWrites();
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
        }
        socket->Feed(message.bytes);
        CompleteWrites();
        return true;
    }

    VUnknownPointer<FtpSockets> sockets{new FtpSockets};

private:
    void CompleteWrites()
    {
        for (size_t i = 0; i < sockets->made.size(); i++)
            sockets->made[i]->CompleteWrites();
    }

    std::vector<Message> m_messages;
    size_t m_next = 0;
};

}  // namespace fuzz
