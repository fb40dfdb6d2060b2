/*
 * Plays an FTP server on loopback whose answers come from a handler. A background thread accepts
 * one client at a time, splits its control stream into lines, records each line and passes it to
 * the handler, which replies through the session. The session holds the control TLS state and at
 * most one data connection, made to the last PORT target or taken from a passive listener. The
 * record is guarded by a mutex since tests read it from their own thread. Free functions at the
 * end supply canned login replies, a resumable download and replies from JSON fixtures.
 */
#include "support/scripted_ftp_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace twtest {

namespace {

// Also true on a hang-up or socket error, which poll reports as events too; the accept or read
// that follows finds out. False covers a timeout and a failed poll alike.
bool WaitReadable(int fd, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, timeoutMs) == 1;
}

// On *port, or any free port when it is 0.
int ListenLoopback(int* port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    int on = 1;
    // Lets a fixed port be bound again while connections of an earlier server are still in
    // TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(*port));
    socklen_t length = sizeof a;
    // getsockname reads back the port the kernel chose when 0 was asked for.
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 4) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
        close(fd);
        return -1;
    }
    *port = ntohs(a.sin_port);
    return fd;
}

// Loops because a send may take only part of the bytes. On a plain socket MSG_NOSIGNAL turns a
// vanished client into an error result instead of a SIGPIPE.
bool WriteAll(int fd, SSL* ssl, const std::string& bytes)
{
    size_t at = 0;
    while (at < bytes.size()) {
        int n = ssl ? SSL_write(ssl, bytes.data() + at, int(bytes.size() - at))
                    : int(send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL));
        if (n <= 0)
            return false;
        at += size_t(n);
    }
    return true;
}

// Makes each "\n" a CRLF and adds the final one: "a\nb" goes out as "a\r\nb\r\n". A text with its
// own final newline would be followed by an empty line.
std::string ReplyWire(const std::string& text)
{
    std::string wire;
    for (char c : text) {
        if (c == '\n')
            wire += '\r';
        wire += c;
    }
    return wire + "\r\n";
}

// Takes the pointer by reference to null it, because a null SSL pointer is what makes the other
// methods use plain text.
void FreeSsl(SSL*& ssl)
{
    if (ssl) {
        SSL_free(ssl);
        ssl = nullptr;
    }
}

// Strings of the fixture format; \uXXXX becomes UTF-8.
bool ReadJsonString(const std::string& text, size_t& at, std::string& out)
{
    // `at` must be on the opening quote. On success it ends just past the closing one; without an
    // opening quote it stays put and `out` is untouched.
    if (at >= text.size() || text[at] != '"')
        return false;
    out.clear();
    for (++at; at < text.size(); ++at) {
        char c = text[at];
        if (c == '"') {
            ++at;
            return true;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++at >= text.size())
            return false;
        char e = text[at];
        if (e == 'n')
            out += '\n';
        else if (e == 't')
            out += '\t';
        else if (e == 'r')
            out += '\r';
        else if (e == 'u' && at + 4 < text.size()) {
            unsigned code = unsigned(strtoul(text.substr(at + 1, 4).c_str(), nullptr, 16));
            at += 4;
            if (code < 0x80) {
                out += char(code);
            } else if (code < 0x800) {
                out += char(0xC0 | (code >> 6));
                out += char(0x80 | (code & 0x3F));
            } else {
                out += char(0xE0 | (code >> 12));
                out += char(0x80 | ((code >> 6) & 0x3F));
                out += char(0x80 | (code & 0x3F));
            }
        } else {
            // Covers the escaped quote, backslash and slash, which stand for themselves.
            out += e;
        }
    }
    return false;
}

// Commas and colons count as blanks, so the fixture reader accepts looser text than strict JSON.
void SkipBlanks(const std::string& text, size_t& at)
{
    while (at < text.size() && (text[at] == ' ' || text[at] == '\n' || text[at] == '\r' || text[at] == '\t' ||
                                text[at] == ',' || text[at] == ':'))
        ++at;
}

}  // namespace

void FtpSession::Reply(const std::string& text) { SendRaw(ReplyWire(text)); }

// Sends one byte per write with a pause after each: 10 characters at 50 ms take 600 ms, since the
// CRLF adds two. The server thread is busy for that time.
void FtpSession::Drip(const std::string& text, int intervalMs)
{
    for (char c : ReplyWire(text)) {
        // Ends when the client has gone.
        if (!WriteAll(control_, ssl_, std::string(1, c)))
            return;
        usleep(useconds_t(intervalMs) * 1000);
    }
}

void FtpSession::SendRaw(const std::string& bytes) { WriteAll(control_, ssl_, bytes); }

// Replies are encrypted as soon as ssl_ is set, so a handler must send its go-ahead reply before
// calling this. False means no certificate was configured or the handshake failed; either way ssl_
// is left null.
bool FtpSession::StartTls()
{
    if (!context_)
        return false;
    ssl_ = SSL_new(context_);
    SSL_set_fd(ssl_, control_);
    if (SSL_accept(ssl_) != 1) {
        // OpenSSL's error queue belongs to the thread, and a leftover entry could make a later
        // SSL_get_error misreport.
        ERR_clear_error();
        FreeSsl(ssl_);
        return false;
    }
    return true;
}

bool FtpSession::EndTls()
{
    if (!ssl_)
        return false;
    // Our close-notify; the client answers with none once it has ours.
    int r = SSL_shutdown(ssl_);
    FreeSsl(ssl_);
    ERR_clear_error();
    // SSL_shutdown returns 0 when only our side has closed, which counts as success here.
    return r >= 0;
}

int FtpSession::ListenPassive()
{
    if (passiveListener_ >= 0)
        close(passiveListener_);
    int port = 0;
    passiveListener_ = ListenLoopback(&port);
    // Forgets the PORT target, which OpenData would otherwise prefer, so the latest of PORT and
    // passive wins.
    activePort_ = 0;
    return passiveListener_ >= 0 ? port : -1;
}

void FtpSession::ReplyPassive()
{
    int port = ListenPassive();
    // The port is sent as two decimal bytes: 50000 becomes 195,80, as 195 * 256 + 80 = 50000.
    Reply("227 Entering Passive Mode (127,0,0,1," + std::to_string(port / 256) + "," + std::to_string(port % 256) +
          ")");
}

void FtpSession::SendOverData(const std::string& bytes, bool tls)
{
    Reply("150 Opening data connection");
    if (OpenData(tls)) {
        SendData(bytes);
        // Closed before the 226, because the end of the connection is what marks the end of the
        // bytes.
        CloseData();
    }
    Reply("226 Transfer complete");
}

void FtpSession::SetActiveTarget(const std::string& host, int port)
{
    activeHost_ = host;
    activePort_ = port;
}

// Connects out when a PORT target is set, otherwise waits up to 5 seconds for the client on the
// passive listener. An earlier data connection is closed first, and a false result leaves none
// open.
bool FtpSession::OpenData(bool tls)
{
    CloseData();
    if (activePort_ > 0) {
        data_ = socket(AF_INET, SOCK_STREAM, 0);
        // Chooses the address the connection comes from; the port stays 0, so the kernel picks it.
        if (!activeSource_.empty()) {
            sockaddr_in from{};
            from.sin_family = AF_INET;
            inet_pton(AF_INET, activeSource_.c_str(), &from.sin_addr);
            if (bind(data_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
                CloseData();
                return false;
            }
        }
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(activePort_));
        inet_pton(AF_INET, activeHost_.c_str(), &a.sin_addr);
        if (connect(data_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            CloseData();
            return false;
        }
    } else {
        if (passiveListener_ < 0 || !WaitReadable(passiveListener_, 5000))
            return false;
        data_ = accept(passiveListener_, nullptr, nullptr);
        // A passive listener serves a single connection; the next passive transfer needs a new
        // one.
        close(passiveListener_);
        passiveListener_ = -1;
        if (data_ < 0)
            return false;
    }
    // The server takes the accepting side of TLS even when it made the TCP connection itself.
    if (tls) {
        dataSsl_ = SSL_new(context_);
        SSL_set_fd(dataSsl_, data_);
        if (SSL_accept(dataSsl_) != 1) {
            ERR_clear_error();
            CloseData();
            return false;
        }
    }
    return true;
}

void FtpSession::SendData(const std::string& bytes) { WriteAll(data_, dataSsl_, bytes); }

// Blocks until the client closes. An error ends the loop just as a normal close does, so the
// result may be partial.
std::string FtpSession::ReceiveData()
{
    std::string all;
    char buffer[16384];
    for (;;) {
        int n = dataSsl_ ? SSL_read(dataSsl_, buffer, sizeof buffer) : int(recv(data_, buffer, sizeof buffer, 0));
        if (n <= 0)
            break;
        all.append(buffer, size_t(n));
    }
    ERR_clear_error();
    return all;
}

// Sends the close-notify before closing the socket, so that a TLS client can tell a finished
// transfer from a cut one. Does nothing when no data connection is open.
void FtpSession::CloseData()
{
    if (dataSsl_) {
        SSL_shutdown(dataSsl_);
        FreeSsl(dataSsl_);
        ERR_clear_error();
    }
    if (data_ >= 0) {
        close(data_);
        data_ = -1;
    }
}

void FtpSession::ResetData()
{
    FreeSsl(dataSsl_);
    if (data_ >= 0) {
        // Lingering with a time of 0 makes close discard unsent data and send a reset, so the
        // client sees an error rather than end of file.
        struct linger abortive = {1, 0};
        setsockopt(data_, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        close(data_);
        data_ = -1;
    }
}

// Only sets a flag: Serve closes the connection once the handler has returned.
void FtpSession::Hangup() { hungUp_ = true; }

ScriptedFtpServer::ScriptedFtpServer(Handler handler) : ScriptedFtpServer(std::move(handler), Options()) {}

ScriptedFtpServer::ScriptedFtpServer(Handler handler, Options options)
    : handler_(std::move(handler)), options_(std::move(options))
{
}

ScriptedFtpServer::~ScriptedFtpServer() { Stop(); }

// Port 0 takes any free one, and port_ then holds the real number. The thread starts last, as it
// uses the listener and context. After a failure Stop or the destructor frees what was already
// made.
bool ScriptedFtpServer::Start(int port)
{
    if (!options_.certPath.empty()) {
        context_ = SSL_CTX_new(TLS_server_method());
        if (!context_ || SSL_CTX_use_certificate_chain_file(context_, options_.certPath.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(context_, options_.keyPath.c_str(), SSL_FILETYPE_PEM) != 1)
            return false;
        // Names the context that sessions belong to; OpenSSL resumes a session only where it
        // matches. Control and data connections share it. The 3 is the length of "ftp".
        SSL_CTX_set_session_id_context(context_, reinterpret_cast<const unsigned char*>("ftp"), 3);
    }
    port_ = port;
    listener_ = ListenLoopback(&port_);
    if (listener_ < 0)
        return false;
    thread_ = std::thread([this] { Run(); });
    return true;
}

void ScriptedFtpServer::Stop()
{
    stop_ = true;
    // The join comes before the listener and context are released, because the thread still uses
    // both. It waits for a running handler to return.
    if (thread_.joinable())
        thread_.join();
    if (listener_ >= 0) {
        close(listener_);
        listener_ = -1;
    }
    if (context_) {
        SSL_CTX_free(context_);
        context_ = nullptr;
    }
}

// Returns a copy, so the caller can walk it while the server goes on recording.
std::vector<std::string> ScriptedFtpServer::commands() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return commands_;
}

// Compares the whole line, argument included, without its line ending.
bool ScriptedFtpServer::Received(const std::string& line) const
{
    for (const std::string& c : commands())
        if (c == line)
            return true;
    return false;
}

void ScriptedFtpServer::Run()
{
    while (!stop_) {
        // The short wait bounds how long Stop is held up by an idle server.
        if (!WaitReadable(listener_, 50))
            continue;
        int fd = accept(listener_, nullptr, nullptr);
        if (fd >= 0)
            Serve(fd);
    }
}

// Owns `fd` and returns when the client leaves, a handler hangs up or the server stops. Until then
// other clients wait in the listen queue.
void ScriptedFtpServer::Serve(int fd)
{
    FtpSession s;
    s.control_ = fd;
    s.context_ = context_;
    // Implicit TLS has its handshake before the greeting.
    if (options_.implicitTls && !s.StartTls()) {
        close(fd);
        return;
    }
    if (options_.greetingByteMs > 0)
        s.Drip(options_.greeting, options_.greetingByteMs);
    else if (!options_.greeting.empty())
        s.Reply(options_.greeting);
    std::string pending;
    while (!stop_ && !s.hungUp_) {
        // One read may bring several commands or only part of one, so lines are cut from `pending`
        // and the rest is kept.
        size_t end = pending.find('\n');
        if (end == std::string::npos) {
            // Buffered TLS bytes are readable without the descriptor.
            if (!(s.ssl_ && SSL_pending(s.ssl_) > 0) && !WaitReadable(fd, 50))
                continue;
            char buffer[4096];
            int n = s.ssl_ ? SSL_read(s.ssl_, buffer, sizeof buffer) : int(recv(fd, buffer, sizeof buffer, 0));
            if (n <= 0) {
                // The client's close-notify after CCC: plain text follows.
                if (s.ssl_ && SSL_get_error(s.ssl_, n) == SSL_ERROR_ZERO_RETURN) {
                    SSL_shutdown(s.ssl_);
                    FreeSsl(s.ssl_);
                    continue;
                }
                break;
            }
            pending.append(buffer, size_t(n));
            continue;
        }
        std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        {
            // Held only for the push, so a slow handler blocks no reader and may itself call
            // commands().
            std::lock_guard<std::mutex> lock(mutex_);
            commands_.push_back(line);
        }
        if (line.compare(0, 5, "PORT ") == 0) {
            int h[4], p[2];
            if (sscanf(line.c_str() + 5, "%d,%d,%d,%d,%d,%d", &h[0], &h[1], &h[2], &h[3], &p[0], &p[1]) == 6)
                s.SetActiveTarget(std::to_string(h[0]) + "." + std::to_string(h[1]) + "." + std::to_string(h[2]) +
                                      "." + std::to_string(h[3]),
                                  p[0] * 256 + p[1]);
        }
        handler_(s, line);
    }
    s.CloseData();
    FreeSsl(s.ssl_);
    if (s.passiveListener_ >= 0)
        close(s.passiveListener_);
    close(fd);
}

// Verbs match in upper case only, and "/" is the one folder that CWD accepts. A handler can pass
// on the lines it does not treat itself.
void AnswerLoggedInSteps(FtpSession& s, const std::string& line)
{
    std::string verb = line.substr(0, line.find(' '));
    if (verb == "USER")
        s.Reply("331 Password required");
    else if (verb == "PASS")
        s.Reply("230 Logged in");
    else if (verb == "SYST")
        s.Reply("215 UNIX Type: L8");
    else if (verb == "PWD")
        s.Reply("257 \"/\" is the current directory");
    else if (verb == "CWD")
        s.Reply(line == "CWD /" ? "250 OK" : "550 Not a directory");
    else if (verb == "TYPE" || verb == "PORT")
        s.Reply("200 OK");
    else if (verb == "QUIT")
        s.Reply("221 Bye");
    else
        s.Reply("500 Unknown command.");
}

// True means the line was dealt with, false leaves it to the caller. `cut`, when given, runs once
// the data connection is open and gets the offset; if it returns true, neither the remaining bytes
// nor the 226 is sent here.
bool ServeResumableFile(FtpSession& s, const std::string& line, const std::string& path, const std::string& content,
                        const std::function<bool(FtpSession&, size_t)>& cut)
{
    if (line == "LIST " + path) {
        s.SendOverData("-rw-r--r-- 1 u g " + std::to_string(content.size()) + " Dec  1 10:00 " +
                       path.substr(path.rfind('/') + 1) + "\r\n");
        return true;
    }
    if (line.compare(0, 5, "REST ") == 0) {
        s.state["offset"] = line.substr(5);
        s.Reply("350 Restarting");
        return true;
    }
    if (line != "RETR " + path)
        return false;
    size_t offset = s.state.count("offset") ? std::stoul(s.state["offset"]) : 0;
    // A REST counts for the next RETR only.
    s.state.erase("offset");
    s.Reply("150 Opening data connection");
    if (!s.OpenData(false) || (cut && cut(s, offset)))
        return true;
    // Without the min, an offset past the end would make substr throw; with it nothing is sent.
    s.SendData(content.substr(std::min(offset, content.size())));
    s.CloseData();
    s.Reply("226 Transfer complete");
    return true;
}

// Reads one flat object of strings or string arrays. A missing file gives an empty map, and
// malformed text ends the reading with the entries found so far.
std::map<std::string, std::string> LoadFtpFixture(const std::string& name)
{
    const char* source = getenv("TW_SOURCE_DIR");
    std::ifstream in(std::string(source ? source : ".") + "/tests/filesystems/ftp/fixtures/" + name + ".json");
    std::stringstream all;
    all << in.rdbuf();
    std::string text = all.str();
    std::map<std::string, std::string> replies;
    size_t at = text.find('{');
    if (at == std::string::npos)
        return replies;
    ++at;
    for (;;) {
        SkipBlanks(text, at);
        std::string key, value;
        // The closing brace is no quote, so this is also the normal way out of the loop.
        if (!ReadJsonString(text, at, key))
            break;
        SkipBlanks(text, at);
        if (at < text.size() && text[at] == '[') {
            ++at;
            std::string line;
            for (;;) {
                SkipBlanks(text, at);
                if (at < text.size() && text[at] == ']') {
                    ++at;
                    break;
                }
                if (!ReadJsonString(text, at, line))
                    return replies;
                // Array items are joined by CRLF with none at the end: ["a", "b"] becomes
                // "a\r\nb".
                value += (value.empty() ? "" : "\r\n") + line;
            }
        } else if (!ReadJsonString(text, at, value)) {
            break;
        }
        // Of duplicate keys the last one wins.
        replies[key] = value;
    }
    return replies;
}

}  // namespace twtest
