// An ssh-agent that speaks only the SSH1 requests (OpenSSH 9.2's agent
// refuses them): lists one RSA identity and answers RSA challenges for it,
// on a Unix socket of its own, one thread per connection.
#pragma once

#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <crypto++/integer.h>
#include <crypto++/md5.h>
#include <crypto++/osrng.h>
#include <crypto++/rsa.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ssh1/ssh1_test_server.h"
#include "support/temp_dir.h"

namespace ssh1test {

class Ssh1TestAgent {
public:
    Ssh1TestAgent() : m_dir("ssh1agent")
    {
        CryptoPP::AutoSeededRandomPool rng;
        m_key.GenerateRandomWithKeySize(rng, 1024);
        m_path = m_dir.File("agent.sock");
    }
    ~Ssh1TestAgent()
    {
        m_stop = true;
        if (m_listen >= 0)
            shutdown(m_listen, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        {
            std::lock_guard<std::mutex> hold(m_lock);
            for (int fd : m_fds)
                if (fd >= 0)
                    shutdown(fd, SHUT_RDWR);
        }
        for (std::thread& t : m_clients)
            t.join();
        if (m_listen >= 0)
            close(m_listen);
    }

    bool Start()
    {
        m_listen = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a = {};
        a.sun_family = AF_UNIX;
        if (m_listen < 0 || m_path.size() >= sizeof a.sun_path)
            return false;
        strcpy(a.sun_path, m_path.c_str());
        if (bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(m_listen, 4) != 0)
            return false;
        m_thread = std::thread([this] { AcceptLoop(); });
        return true;
    }

    const std::string& path() const { return m_path; }
    AuthorizedKey PublicKey() const { return AuthorizedKey{m_key.GetModulus(), m_key.GetPublicExponent()}; }
    int Challenges() const { return m_challenges; }
    int Listings() const { return m_listings; }

private:
    typedef std::vector<unsigned char> Bytes;

    static void PutUInt32(Bytes& out, uint32_t v)
    {
        for (int s = 24; s >= 0; s -= 8)
            out.push_back(static_cast<unsigned char>(v >> s));
    }
    static void PutMpint(Bytes& out, const CryptoPP::Integer& n)
    {
        const unsigned bits = n.BitCount();
        out.push_back(static_cast<unsigned char>(bits >> 8));
        out.push_back(static_cast<unsigned char>(bits));
        Bytes b(n.MinEncodedSize());
        n.Encode(b.data(), b.size());
        out.insert(out.end(), b.begin(), b.end());
    }
    static bool GetMpint(const Bytes& d, size_t& pos, CryptoPP::Integer& n)
    {
        if (d.size() - pos < 2)
            return false;
        const size_t bytes = ((size_t(d[pos]) << 8 | d[pos + 1]) + 7) / 8;
        pos += 2;
        if (d.size() - pos < bytes)
            return false;
        n = CryptoPP::Integer(d.data() + pos, bytes);
        pos += bytes;
        return true;
    }
    static bool ReadAll(int fd, unsigned char* p, size_t n)
    {
        while (n) {
            const ssize_t r = ::recv(fd, p, n, 0);
            if (r <= 0)
                return false;
            p += r;
            n -= size_t(r);
        }
        return true;
    }

    void AcceptLoop()
    {
        while (!m_stop) {
            pollfd waiting = {m_listen, POLLIN, 0};
            if (poll(&waiting, 1, 200) != 1)
                continue;
            const int fd = accept(m_listen, nullptr, nullptr);
            if (fd < 0)
                return;
            std::lock_guard<std::mutex> hold(m_lock);
            m_fds.push_back(fd);
            m_clients.emplace_back([this, fd] { Serve(fd); });
        }
    }

    Bytes Answer(const Bytes& request)
    {
        Bytes reply;
        if (request.empty())
            return {5};
        if (request[0] == 1) {  // SSH1_AGENTC_REQUEST_RSA_IDENTITIES
            m_listings++;
            reply.push_back(2);
            PutUInt32(reply, 1);
            PutUInt32(reply, m_key.GetModulus().BitCount());
            PutMpint(reply, m_key.GetPublicExponent());
            PutMpint(reply, m_key.GetModulus());
            PutUInt32(reply, 8);
            reply.insert(reply.end(), {'a', 'g', 'e', 'n', 't', 'k', 'e', 'y'});
            return reply;
        }
        if (request[0] == 3) {  // SSH1_AGENTC_RSA_CHALLENGE
            size_t pos = 5;
            CryptoPP::Integer e, n, challenge;
            if (request.size() < pos || !GetMpint(request, pos, e) || !GetMpint(request, pos, n) ||
                !GetMpint(request, pos, challenge) || request.size() - pos < 20 || n != m_key.GetModulus())
                return {5};
            CryptoPP::AutoSeededRandomPool rng;
            const CryptoPP::Integer m = m_key.CalculateInverse(rng, challenge);
            Bytes block(n.ByteCount());
            m.Encode(block.data(), block.size());
            unsigned char digest[16];
            CryptoPP::Weak::MD5 md5;
            md5.Update(block.data() + block.size() - 32, 32);
            md5.Update(request.data() + pos, 16);
            md5.Final(digest);
            m_challenges++;
            reply.push_back(4);
            reply.insert(reply.end(), digest, digest + 16);
            return reply;
        }
        return {5};  // SSH_AGENT_FAILURE
    }

    void Serve(int fd)
    {
        for (;;) {
            unsigned char length[4];
            if (!ReadAll(fd, length, 4))
                break;
            const uint32_t n = uint32_t(length[0]) << 24 | uint32_t(length[1]) << 16 | uint32_t(length[2]) << 8 | length[3];
            if (n > 0x10000)
                break;
            Bytes request(n);
            if (!ReadAll(fd, request.data(), n))
                break;
            const Bytes reply = Answer(request);
            Bytes framed;
            PutUInt32(framed, uint32_t(reply.size()));
            framed.insert(framed.end(), reply.begin(), reply.end());
            if (::send(fd, framed.data(), framed.size(), MSG_NOSIGNAL) != ssize_t(framed.size()))
                break;
        }
        std::lock_guard<std::mutex> hold(m_lock);
        for (int& open : m_fds)
            if (open == fd)
                open = -1;
        close(fd);
    }

    twtest::TempDir m_dir;
    std::string m_path;
    CryptoPP::InvertibleRSAFunction m_key;
    int m_listen = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_challenges{0}, m_listings{0};
    std::thread m_thread;
    std::mutex m_lock;
    std::vector<std::thread> m_clients;
    std::vector<int> m_fds;  // -1 once closed
};

}  // namespace ssh1test
