// An SSH-1.5 server for tests, since no SSH1 server exists in Debian 12.
// Serves one connection on a loopback port from its own thread: host and
// server RSA keys, the session key, the ciphers "none", DES, 3DES,
// Blowfish and RC4, zlib, password and TIS login, PTY and shell/exec with
// the exit status. Proven against Debian's real SSH1 client.
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <crypto++/integer.h>
#include <crypto++/md5.h>
#include <crypto++/nbtheory.h>
#include <crypto++/osrng.h>
#include <crypto++/rsa.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ssh/ssh1/packet_codec.h"
#include "ssh/ssh1/session_key.h"

namespace ssh1test {

using SSH1::Bytes;

enum Message : unsigned char {
    kDisconnect = 1, kPublicKey = 2, kSessionKey = 3, kUser = 4, kAuthRsa = 6, kAuthPassword = 9,
    kRequestPty = 10, kWindowSize = 11, kExecShell = 12, kExecCmd = 13, kSuccess = 14, kFailure = 15,
    kStdinData = 16, kStdoutData = 17, kStderrData = 18, kEof = 19, kExitStatus = 20,
    kPortForwardRequest = 28, kExitConfirmation = 33, kX11Request = 34, kAgentRequest = 30, kIgnore = 32, kDebug = 36,
    kRequestCompression = 37, kMaxPacketSize = 38, kAuthTis = 39, kTisChallenge = 40, kTisResponse = 41,
    kRsaChallenge = 7, kRsaResponse = 8, kOpenConfirmation = 21, kOpenFailure = 22, kX11Open = 27, kPortOpen = 29,
    kAgentOpen = 31, kChannelData = 23, kChannelClose = 24, kCloseConfirmation = 25,
};

// Protocol flag: port and X11 opens carry the originator's text.
const uint32_t kHostInForwardOpen = 2;

// An RSA public key allowed to log in.
struct AuthorizedKey {
    CryptoPP::Integer n, e;
};

// The public key of an SSH1 ".pub" file: bits, exponent, modulus
// (decimal), comment.
inline bool ReadSsh1PublicKeyFile(const std::string& path, AuthorizedKey& key)
{
    FILE* f = fopen(path.c_str(), "r");
    if (!f)
        return false;
    char bits[16], e[64], n[4096];
    const bool ok = fscanf(f, "%15s %63s %4095s", bits, e, n) == 3;
    fclose(f);
    if (!ok)
        return false;
    key.e = CryptoPP::Integer((std::string(e) + ".").c_str());
    key.n = CryptoPP::Integer((std::string(n) + ".").c_str());
    return true;
}

struct ServerOptions {
    std::string identification = "SSH-1.5-TestServer_1.0";
    uint32_t cipherMask = (1u << 0) | (1u << 2) | (1u << 3) | (1u << 5) | (1u << 6);
    uint32_t authMask = (1u << 3) | (1u << 5);  // password, TIS
    std::string password = "secret";
    std::string tisChallenge = "Challenge: 1234\n";
    std::string tisAnswer = "4321";
    bool allowCompression = true;
    // Shared between servers, so that a client sees the same host again.
    std::shared_ptr<CryptoPP::InvertibleRSAFunction> hostKey;
    int port = 0;  // 0: any free port
    std::vector<AuthorizedKey> authorizedKeys;  // RSA login (mask bit 2)
    // Once the command runs, the server opens a channel of this kind
    // (kX11Open, kPortOpen, kAgentOpen) with its number 42.
    int openChannel = 0;
    // Lines before the identification, and messages sent right after the
    // login succeeds (then, with disconnectText, SSH_MSG_DISCONNECT).
    std::string preIdentification;
    std::vector<std::pair<unsigned char, Bytes>> afterLogin;
    std::string disconnectText;
    // After the login, one packet with a byte of its encrypted body flipped.
    bool flipByte = false;
    unsigned serverKeyBits = 768;
    // Sent on the X11 channel once it is open: an X client's connection
    // setup; without it, the one presenting the cookie the client asked to
    // forward with.
    std::string x11Setup;
    // Answer the client's X11 request with FAILURE.
    bool refuseX11 = false;
    // Remote forwards (message 28): refused, or accepted; with openChannel
    // kPortOpen the server's port open then names the first one's
    // destination and sends `portProbe` through it, collecting the answer
    // in agentReply up to the probe's length.
    bool refuseRemoteForwards = false;
    std::string portProbe;
};

// An X client's connection setup in big-endian order with `name` and `data`
// as its authorization.
inline std::string X11ConnectionSetup(const std::string& name, const std::string& data)
{
    auto pad = [](size_t n) { return std::string((4 - n % 4) % 4, '\0'); };
    std::string setup = {'B', 0, 0, 11, 0, 0};
    setup += {char(name.size() >> 8), char(name.size()), char(data.size() >> 8), char(data.size()), 0, 0};
    return setup + name + pad(name.size()) + data + pad(data.size());
}

// What the server saw, for the test to check.
struct ServerLog {
    std::string clientIdentification;
    int cipher = -1;
    std::string user;
    std::vector<std::string> authMethods;  // "password", "tis", in order
    int compressionLevel = 0;
    bool pty = false;
    std::string command;  // "" for a shell
    std::vector<std::string> passwordsSent;  // as received, padding included
    // Answers to the server's channel open: message and the channel number
    // it names (the server's own).
    std::vector<std::pair<int, uint32_t>> openAnswers;
    bool agentForwarding = false;  // the client asked for it
    std::string agentReply;        // what came back through the agent or X11 channel
    std::string x11Protocol, x11Cookie;  // of the client's X11 request (cookie decoded)
    uint32_t clientFlags = 0;            // protocol flags of the session key
    // The client's remote forward requests: "server port:host:port".
    std::vector<std::string> remoteForwards;
    std::vector<std::string> portOpenOriginators;  // of the client's port opens
    bool channelClosed = false;    // both closes exchanged
    std::vector<std::string> portOpens;  // "host:port" the client asked for
    bool exitConfirmed = false;
    std::string error;    // the first fault, if any
};

class Ssh1TestServer {
public:
    explicit Ssh1TestServer(ServerOptions options = ServerOptions()) : m_options(std::move(options))
    {
        CryptoPP::AutoSeededRandomPool rng;
        m_serverKey.GenerateRandomWithKeySize(rng, m_options.serverKeyBits);
        if (m_options.hostKey)
            m_hostKey = *m_options.hostKey;
        else
            m_hostKey.GenerateRandomWithKeySize(rng, 1024);
    }
    ~Ssh1TestServer()
    {
        if (m_listen >= 0)
            shutdown(m_listen, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        if (m_listen >= 0)
            close(m_listen);
    }

    // Listens on 127.0.0.1; 0 when that fails.
    int Start()
    {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(m_options.port));
        const int one = 1;
        if (m_listen >= 0)
            setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        socklen_t len = sizeof a;
        if (m_listen < 0 || bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            listen(m_listen, 1) != 0 || getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return 0;
        m_thread = std::thread([this] { Serve(); });
        return ntohs(a.sin_port);
    }

    // Valid once the connection has ended (after the client exited).
    ServerLog Log()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_log;
    }

    Bytes HostModulus() const { return Encode(m_hostKey.GetModulus()); }

private:
    static Bytes Encode(const CryptoPP::Integer& n)
    {
        Bytes b(n.MinEncodedSize());
        n.Encode(b.data(), b.size());
        return b;
    }
    static void PutUInt32(Bytes& out, uint32_t v)
    {
        for (int s = 24; s >= 0; s -= 8)
            out.push_back(static_cast<unsigned char>(v >> s));
    }
    static void PutString(Bytes& out, const std::string& s)
    {
        PutUInt32(out, uint32_t(s.size()));
        out.insert(out.end(), s.begin(), s.end());
    }
    static void PutMpint(Bytes& out, const CryptoPP::Integer& n)
    {
        const unsigned bits = n.BitCount();
        out.push_back(static_cast<unsigned char>(bits >> 8));
        out.push_back(static_cast<unsigned char>(bits));
        const Bytes b = Encode(n);
        out.insert(out.end(), b.begin(), b.end());
    }
    static bool GetUInt32(const Bytes& d, size_t& pos, uint32_t& v)
    {
        if (d.size() - pos < 4)
            return false;
        v = (uint32_t(d[pos]) << 24) | (uint32_t(d[pos + 1]) << 16) | (uint32_t(d[pos + 2]) << 8) | d[pos + 3];
        pos += 4;
        return true;
    }
    static bool GetString(const Bytes& d, size_t& pos, std::string& s)
    {
        uint32_t n;
        if (!GetUInt32(d, pos, n) || d.size() - pos < n)
            return false;
        s.assign(d.begin() + long(pos), d.begin() + long(pos + n));
        pos += n;
        return true;
    }

    bool Fail(const std::string& what)
    {
        if (m_log.error.empty())
            m_log.error = what;
        return false;
    }

    bool WriteAll(const Bytes& b)
    {
        size_t done = 0;
        while (done < b.size()) {
            const ssize_t n = ::send(m_fd, b.data() + done, b.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return Fail("write failed");
            done += size_t(n);
        }
        return true;
    }

    bool Send(unsigned char type, const Bytes& data = Bytes())
    {
        Bytes wire;
        if (!m_writer.Write(type, data.data(), data.size(), wire))
            return Fail("packet not written");
        return WriteAll(wire);
    }

    // The next packet that is not IGNORE or DEBUG; false at the end.
    bool Receive(SSH1::Packet& packet)
    {
        for (;;) {
            while (!m_queue.empty()) {
                packet = std::move(m_queue.front());
                m_queue.erase(m_queue.begin());
                if (packet.type != kIgnore && packet.type != kDebug)
                    return true;
            }
            unsigned char buffer[16384];
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return false;
            if (!m_reader.Feed(buffer, size_t(n), m_queue))
                return Fail("bad packet from client");
        }
    }

    bool ReadIdentification()
    {
        std::string line;
        unsigned char c;
        while (::recv(m_fd, &c, 1, 0) == 1) {
            if (c == '\n') {
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                m_log.clientIdentification = line;
                return true;
            }
            line.push_back(char(c));
            if (line.size() > 255)
                break;
        }
        return Fail("no client identification");
    }

    // PKCS#1 type 2 removed; false when the layout is wrong.
    static bool Unpad(const Bytes& block, Bytes& value)
    {
        if (block.size() < 11 || block[0] != 0 || block[1] != 2)
            return false;
        size_t i = 2;
        while (i < block.size() && block[i] != 0)
            ++i;
        if (i == block.size() || i < 10)
            return false;
        value.assign(block.begin() + long(i + 1), block.end());
        return true;
    }
    bool PrivateDecrypt(const CryptoPP::InvertibleRSAFunction& key, const Bytes& in, Bytes& out)
    {
        CryptoPP::AutoSeededRandomPool rng;
        const CryptoPP::Integer m = key.CalculateInverse(rng, CryptoPP::Integer(in.data(), in.size()));
        Bytes block(key.GetModulus().ByteCount());
        m.Encode(block.data(), block.size());
        return Unpad(block, out);
    }

    bool KeyExchange()
    {
        unsigned char cookie[8];
        CryptoPP::AutoSeededRandomPool rng;
        rng.GenerateBlock(cookie, 8);
        Bytes keys(cookie, cookie + 8);
        for (const auto* k : {&m_serverKey, &m_hostKey}) {
            PutUInt32(keys, k->GetModulus().BitCount());
            PutMpint(keys, k->GetPublicExponent());
            PutMpint(keys, k->GetModulus());
        }
        PutUInt32(keys, kHostInForwardOpen);  // as sshd announces it
        PutUInt32(keys, m_options.cipherMask);
        PutUInt32(keys, m_options.authMask);
        if (!Send(kPublicKey, keys))
            return false;

        SSH1::Packet p;
        if (!Receive(p) || p.type != kSessionKey || p.data.size() < 9)
            return Fail("no session key");
        const unsigned char cipher = p.data[0];
        if (!std::equal(cookie, cookie + 8, p.data.begin() + 1))
            return Fail("cookie changed");
        size_t pos = 9;
        Bytes encrypted, inner, value;
        if (!SSH1::GetMpint(p.data, pos, encrypted) || !GetUInt32(p.data, pos, m_log.clientFlags))
            return Fail("session key malformed");
        if (!PrivateDecrypt(m_hostKey, encrypted, inner) || !PrivateDecrypt(m_serverKey, inner, value) ||
            value.size() > 32)
            return Fail("session key does not decrypt");
        // The key travels as a number: a leading zero byte (1 run in 256)
        // is not sent.
        value.insert(value.begin(), 32 - value.size(), 0);

        SSH1::ServerKeys parsed;
        unsigned char sessionId[16];
        if (!SSH1::ParseServerKeys(keys, parsed) || !SSH1::MakeSessionId(parsed, sessionId))
            return Fail("session id");
        std::copy(sessionId, sessionId + 16, m_sessionId);
        unsigned char sessionKey[32];
        for (int i = 0; i < 32; ++i)
            sessionKey[i] = static_cast<unsigned char>(value[size_t(i)] ^ (i < 16 ? sessionId[i] : 0));
        if (!(m_options.cipherMask >> cipher & 1))
            return Fail("cipher not offered");
        m_log.cipher = cipher;

        // The client sends arcfour with key bytes 16..31; the server the other way round.
        const unsigned char iv[24] = {};
        std::unique_ptr<SSH2::Cipher> in(SSH2::CreateCipherBySSH1Number(cipher));
        std::unique_ptr<SSH2::Cipher> out(SSH2::CreateCipherBySSH1Number(cipher));
        if (!in || !out || !in->InitDecrypt(iv, cipher == SSH1::kCipherArcfour ? sessionKey + 16 : sessionKey) ||
            !out->InitEncrypt(iv, sessionKey))
            return Fail("cipher set-up");
        m_reader.SetCipher(std::move(in), cipher);
        m_writer.SetCipher(std::move(out));
        return Send(kSuccess);
    }

    // PKCS#1 type 2 around `value`, raw RSA with the public key.
    static Bytes PublicEncrypt(const AuthorizedKey& key, const Bytes& value)
    {
        CryptoPP::AutoSeededRandomPool rng;
        const size_t k = key.n.ByteCount();
        Bytes block(k, 0);
        block[1] = 2;
        for (size_t i = 2; i + value.size() + 1 < k; ++i)
            do
                rng.GenerateBlock(&block[i], 1);
            while (!block[i]);
        std::copy(value.begin(), value.end(), block.end() - long(value.size()));
        const CryptoPP::Integer c = a_exp_b_mod_c(CryptoPP::Integer(block.data(), k), key.e, key.n);
        Bytes out(k);
        c.Encode(out.data(), k);
        return out;
    }

    bool RsaLogin(const SSH1::Packet& offer, bool& ok)
    {
        size_t pos = 0;
        Bytes modulus;
        if (!SSH1::GetMpint(offer.data, pos, modulus))
            return Fail("RSA offer malformed");
        const CryptoPP::Integer n(modulus.data(), modulus.size());
        const AuthorizedKey* key = nullptr;
        for (const AuthorizedKey& k : m_options.authorizedKeys)
            if (k.n == n)
                key = &k;
        ok = false;
        if (!key)
            return true;
        CryptoPP::AutoSeededRandomPool rng;
        Bytes challenge(32);
        rng.GenerateBlock(challenge.data(), 32);
        challenge[0] |= 1;  // a full 32-byte number
        Bytes message;
        const Bytes encrypted = PublicEncrypt(*key, challenge);
        const CryptoPP::Integer c(encrypted.data(), encrypted.size());
        PutMpint(message, c);
        SSH1::Packet answer;
        if (!Send(kRsaChallenge, message) || !Receive(answer))
            return false;
        unsigned char expected[16];
        CryptoPP::Weak::MD5 md5;
        md5.Update(challenge.data(), 32);
        md5.Update(m_sessionId, 16);
        md5.Final(expected);
        ok = answer.type == kRsaResponse && answer.data.size() == 16 &&
             std::equal(expected, expected + 16, answer.data.begin());
        return true;
    }

    bool Authenticate()
    {
        SSH1::Packet p;
        size_t pos = 0;
        if (!Receive(p) || p.type != kUser || !GetString(p.data, pos, m_log.user))
            return Fail("no user (message " + std::to_string(p.type) + ")");
        if (!Send(kFailure))
            return false;
        while (Receive(p)) {
            pos = 0;
            std::string text;
            bool ok = false;
            if (p.type == kAuthPassword && (m_options.authMask >> 3 & 1)) {
                m_log.authMethods.push_back("password");
                // Clients pad the password with NULs to a multiple of 32 bytes.
                ok = GetString(p.data, pos, text) && text.substr(0, text.find('\0')) == m_options.password;
                m_log.passwordsSent.push_back(text);
            } else if (p.type == kAuthRsa && (m_options.authMask >> 2 & 1)) {
                m_log.authMethods.push_back("rsa");
                if (!RsaLogin(p, ok))
                    return false;
            } else if (p.type == kAuthTis && (m_options.authMask >> 5 & 1)) {
                m_log.authMethods.push_back("tis");
                Bytes challenge;
                PutString(challenge, m_options.tisChallenge);
                if (!Send(kTisChallenge, challenge) || !Receive(p))
                    return false;
                pos = 0;
                ok = p.type == kTisResponse && GetString(p.data, pos, text) &&
                     text.substr(0, text.find('\0')) == m_options.tisAnswer;  // padded like a password
            }
            if (!Send(ok ? kSuccess : kFailure))
                return false;
            if (ok)
                return true;
        }
        return Fail("connection ended during login");
    }

    // False when the connection ends here.
    bool AfterLogin()
    {
        for (const auto& message : m_options.afterLogin)
            if (!Send(message.first, message.second))
                return false;
        if (m_options.flipByte) {
            Bytes wire, data;
            PutString(data, std::string(40, 'x'));
            if (!m_writer.Write(kIgnore, data.data(), data.size(), wire))
                return Fail("packet not written");
            wire[12] ^= 0x20;
            WriteAll(wire);
            SSH1::Packet p;
            while (Receive(p)) {
            }
            return false;
        }
        if (m_options.disconnectText.empty())
            return true;
        Bytes reason;
        PutString(reason, m_options.disconnectText);
        Send(kDisconnect, reason);
        SSH1::Packet p;
        while (Receive(p)) {
        }
        return false;
    }

    // Preparatory requests up to the shell or command.
    bool Prepare()
    {
        SSH1::Packet p;
        while (Receive(p)) {
            size_t pos = 0;
            uint32_t level = 0;
            switch (p.type) {
            case kRequestCompression:
                if (!GetUInt32(p.data, pos, level))
                    return Fail("compression request malformed");
                if (!m_options.allowCompression) {
                    if (!Send(kFailure))
                        return false;
                    break;
                }
                m_log.compressionLevel = int(level);
                if (!Send(kSuccess) || !m_writer.StartCompression(int(level)) || !m_reader.StartCompression())
                    return Fail("compression");
                break;
            case kRequestPty:
                m_log.pty = true;
                if (!Send(kSuccess))
                    return false;
                break;
            case kMaxPacketSize:
                if (!Send(kSuccess))
                    return false;
                break;
            case kX11Request:
                if (!GetString(p.data, pos, m_log.x11Protocol) || !GetString(p.data, pos, m_log.x11Cookie) ||
                    !DecodeHex(m_log.x11Cookie))
                    return Fail("x11 request malformed");
                if (!Send(m_options.refuseX11 ? kFailure : kSuccess))
                    return false;
                break;
            case kPortForwardRequest: {
                uint32_t serverPort = 0, hostPort = 0;
                std::string host;
                if (!GetUInt32(p.data, pos, serverPort) || !GetString(p.data, pos, host) ||
                    !GetUInt32(p.data, pos, hostPort) || pos != p.data.size())
                    return Fail("port forward request malformed");
                m_log.remoteForwards.push_back(std::to_string(serverPort) + ":" + host + ":" +
                                               std::to_string(hostPort));
                m_forwardHost = host;
                m_forwardPort = hostPort;
                if (!Send(m_options.refuseRemoteForwards ? kFailure : kSuccess))
                    return false;
                break;
            }
            case kAgentRequest:
                m_log.agentForwarding = true;
                if (!Send(kSuccess))
                    return false;
                break;
            case kExecCmd:
                if (!GetString(p.data, pos, m_log.command))
                    return Fail("command malformed");
                return Run(m_log.command);
            case kExecShell:
                return Run("");
            default:
                if (!Send(kFailure))
                    return false;
            }
        }
        return Fail("connection ended before the command");
    }

    // The answers to the server's channel open, and the agent channel: asks
    // for the SSH1 identities, then closes it.
    void ChannelMessage(const SSH1::Packet& p)
    {
        size_t pos = 0;
        if (p.type == kPortOpen) {
            OpenPort(p);
            return;
        }
        uint32_t target = 0;
        size_t at = 0;
        if ((p.type == kChannelData || p.type == kChannelClose) && GetUInt32(p.data, at, target) && target != 42) {
            ForwardedMessage(p, target, at);
            return;
        }
        if (p.type == kOpenConfirmation || p.type == kOpenFailure) {
            uint32_t channel = 0, client = 0;
            GetUInt32(p.data, pos, channel);
            m_log.openAnswers.push_back({p.type, channel});
            if (p.type == kOpenConfirmation && GetUInt32(p.data, pos, client)) {
                m_clientChannel = client;
                Bytes request;
                PutUInt32(request, client);
                if (m_options.openChannel == kX11Open)
                    PutString(request, m_options.x11Setup.empty()
                                           ? X11ConnectionSetup(m_log.x11Protocol, m_log.x11Cookie)
                                           : m_options.x11Setup);
                else if (m_options.openChannel == kPortOpen)
                    PutString(request, m_options.portProbe);
                else
                    PutString(request, std::string("\0\0\0\1\1", 5));  // SSH1_AGENTC_REQUEST_RSA_IDENTITIES
                std::lock_guard<std::mutex> hold(m_sendLock);
                Send(kChannelData, request);
            }
        } else if (p.type == kChannelData) {
            uint32_t channel = 0;
            std::string data;
            if (GetUInt32(p.data, pos, channel) && GetString(p.data, pos, data))
                m_log.agentReply += data;
            if (ReplyComplete(m_log.agentReply)) {
                Bytes close;
                PutUInt32(close, m_clientChannel);
                std::lock_guard<std::mutex> hold(m_sendLock);
                Send(kChannelClose, close);
            }
        } else if (p.type == kChannelClose) {
            Bytes confirm;
            PutUInt32(confirm, m_clientChannel);
            std::lock_guard<std::mutex> hold(m_sendLock);
            Send(kCloseConfirmation, confirm);
        } else if (p.type == kCloseConfirmation) {
            m_log.channelClosed = true;
        }
    }

    // The cookie travels as lowercase hexadecimal text.
    static bool DecodeHex(std::string& text)
    {
        auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
        std::string bytes;
        for (size_t i = 0; i + 1 < text.size(); i += 2) {
            if (digit(text[i]) < 0 || digit(text[i + 1]) < 0)
                return false;
            bytes += char(digit(text[i]) << 4 | digit(text[i + 1]));
        }
        if (text.size() % 2)
            return false;
        text = bytes;
        return true;
    }

    // An agent answer is complete at its length prefix, an X server's setup
    // reply at the length of its header (in 4-byte units, big-endian here).
    bool ReplyComplete(const std::string& r) const
    {
        auto byte = [&](size_t i) { return uint32_t(uint8_t(r[i])); };
        if (m_options.openChannel == kX11Open)
            return r.size() >= 8 && r.size() >= 8 + 4 * (byte(6) << 8 | byte(7));
        if (m_options.openChannel == kPortOpen)
            return r.size() >= m_options.portProbe.size();
        return r.size() >= 4 && r.size() >= 4 + (byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3));
    }

    struct Forward {
        int fd;
        uint32_t clientChannel;
    };

    // The client's forwarded connection: connected here, then relayed.
    void OpenPort(const SSH1::Packet& p)
    {
        size_t pos = 0;
        uint32_t client = 0, port = 0;
        std::string host, originator;
        // As sshd: the originator is there exactly when the client's
        // protocol flags announced it.
        if (!GetUInt32(p.data, pos, client) || !GetString(p.data, pos, host) || !GetUInt32(p.data, pos, port) ||
            ((m_log.clientFlags & kHostInForwardOpen) && !GetString(p.data, pos, originator)) ||
            pos != p.data.size()) {
            Fail("port open malformed");
            return;
        }
        m_log.portOpens.push_back(host + ":" + std::to_string(port));
        m_log.portOpenOriginators.push_back(originator);
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(port));
        Bytes answer;
        PutUInt32(answer, client);
        std::lock_guard<std::mutex> hold(m_sendLock);
        if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            if (fd >= 0)
                close(fd);
            Send(kOpenFailure, answer);
            return;
        }
        const uint32_t id = 100 + uint32_t(m_forwards.size());
        m_forwards.push_back(Forward{fd, client});
        PutUInt32(answer, id);
        Send(kOpenConfirmation, answer);
        m_relays.emplace_back([this, fd, client] {
            char buffer[8192];
            ssize_t n;
            while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
                Bytes data;
                PutUInt32(data, client);
                PutString(data, std::string(buffer, size_t(n)));
                std::lock_guard<std::mutex> hold(m_sendLock);
                Send(kChannelData, data);
            }
            if (m_ending)
                return;
            Bytes close;
            PutUInt32(close, client);
            std::lock_guard<std::mutex> hold(m_sendLock);
            Send(kChannelClose, close);
        });
    }

    void ForwardedMessage(const SSH1::Packet& p, uint32_t id, size_t pos)
    {
        if (id < 100 || id - 100 >= m_forwards.size())
            return;
        const Forward& f = m_forwards[id - 100];
        std::string data;
        if (p.type == kChannelData && GetString(p.data, pos, data)) {
            if (::send(f.fd, data.data(), data.size(), MSG_NOSIGNAL) < 0) {
            }
        } else if (p.type == kChannelClose) {
            shutdown(f.fd, SHUT_WR);
            Bytes confirm;
            PutUInt32(confirm, f.clientChannel);
            std::lock_guard<std::mutex> hold(m_sendLock);
            Send(kCloseConfirmation, confirm);
        }
    }

    // Runs `command` (or a shell reading the client's input) with /bin/sh and
    // relays its output and exit status.
    bool Run(const std::string& command)
    {
        int toChild[2], fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0)
            return Fail("pipe");
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(toChild[0], 0);
            dup2(fromChild[1], 1);
            dup2(fromChild[1], 2);
            close(toChild[1]);
            close(fromChild[0]);
            if (command.empty())
                execl("/bin/sh", "sh", static_cast<char*>(nullptr));
            else
                execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(toChild[0]);
        close(fromChild[1]);
        // The client's input goes to the child from this thread's reader;
        // output is read here until the child closes it.
        std::thread input([&] {
            // After the client's end of input only the channels and the
            // exit confirmation remain.
            bool inputOpen = true;
            SSH1::Packet p;
            while (Receive(p)) {
                size_t pos = 0;
                std::string text;
                if (p.type == kStdinData && inputOpen && GetString(p.data, pos, text)) {
                    if (write(toChild[1], text.data(), text.size()) < 0)
                        inputOpen = false;
                } else if (p.type == kEof && inputOpen) {
                    inputOpen = false;
                    close(toChild[1]);
                    toChild[1] = -1;
                } else if (p.type == kExitConfirmation) {
                    m_log.exitConfirmed = true;
                    return;
                } else {
                    ChannelMessage(p);
                }
            }
            if (inputOpen) {
                close(toChild[1]);
                toChild[1] = -1;
            }
        });
        bool ok = true;
        if (m_options.openChannel) {
            Bytes open;
            PutUInt32(open, 42);
            if (m_options.openChannel == kPortOpen) {
                const bool forwarded = !m_forwardHost.empty() && !m_options.refuseRemoteForwards;
                PutString(open, forwarded ? m_forwardHost : "127.0.0.1");
                PutUInt32(open, forwarded ? m_forwardPort : 7);
            }
            // As sshd: the originator only for a client that asked for it.
            if ((m_options.openChannel == kPortOpen || m_options.openChannel == kX11Open) &&
                (m_log.clientFlags & kHostInForwardOpen))
                PutString(open, "127.0.0.1 port 40000");
            std::lock_guard<std::mutex> hold(m_sendLock);
            ok = Send(static_cast<unsigned char>(m_options.openChannel), open);
        }
        char buffer[8192];
        ssize_t n;
        while ((n = read(fromChild[0], buffer, sizeof buffer)) > 0) {
            Bytes data;
            PutString(data, std::string(buffer, size_t(n)));
            std::lock_guard<std::mutex> hold(m_sendLock);
            ok = ok && Send(kStdoutData, data);
        }
        close(fromChild[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        Bytes exit;
        PutUInt32(exit, WIFEXITED(status) ? uint32_t(WEXITSTATUS(status)) : 255u);
        {
            std::lock_guard<std::mutex> hold(m_sendLock);
            ok = ok && Send(kExitStatus, exit);
        }
        input.join();
        m_ending = true;
        for (const Forward& f : m_forwards)
            shutdown(f.fd, SHUT_RDWR);
        for (std::thread& relay : m_relays)
            relay.join();
        for (const Forward& f : m_forwards)
            close(f.fd);
        if (toChild[1] >= 0)
            close(toChild[1]);
        return ok;
    }

    void Serve()
    {
        // Bounded waits, so a client that never comes or stalls ends the test.
        pollfd waiting = {m_listen, POLLIN, 0};
        if (poll(&waiting, 1, 60000) != 1 || (m_fd = accept(m_listen, nullptr, nullptr)) < 0) {
            Fail("no client connected");
            return;
        }
        const timeval limit = {60, 0};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        const std::string line = m_options.preIdentification + m_options.identification + "\n";
        if (WriteAll(Bytes(line.begin(), line.end())) && ReadIdentification() && KeyExchange() && Authenticate() &&
            AfterLogin())
            Prepare();
        shutdown(m_fd, SHUT_RDWR);
        close(m_fd);
    }

    ServerOptions m_options;
    CryptoPP::InvertibleRSAFunction m_serverKey;
    CryptoPP::InvertibleRSAFunction m_hostKey;
    int m_listen = -1;
    int m_fd = -1;
    std::thread m_thread;
    std::mutex m_sendLock;
    SSH1::PacketWriter m_writer;
    SSH1::PacketReader m_reader;
    std::vector<SSH1::Packet> m_queue;
    unsigned char m_sessionId[16] = {};
    uint32_t m_clientChannel = 0;
    std::string m_forwardHost;  // of the last remote forward request
    uint32_t m_forwardPort = 0;
    std::vector<Forward> m_forwards;  // server channel 100 + index
    std::vector<std::thread> m_relays;
    std::atomic<bool> m_ending{false};
    ServerLog m_log;
};

}  // namespace ssh1test
