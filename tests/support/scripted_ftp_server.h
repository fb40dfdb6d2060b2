// An FTP server inside the test, on a loopback port, for what a live
// server will not show on demand: each command line goes to the test's
// handler, which answers through the session (replies, data connections,
// TLS on and off, silence, hanging up). Fixture replies captured from real
// servers can be loaded to answer with.
//
//     twtest::ScriptedFtpServer server([](twtest::FtpSession& s, const std::string& line) {
//         s.Reply(line == "SYST" ? "215 UNIX Type: L8" : "500 Unknown command.");
//     });
//     ASSERT_TRUE(server.Start());
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace twtest {

class FtpSession {
public:
    // Text lines joined with CR LF; a final CR LF is added.
    void Reply(const std::string& text);
    // The same one byte at a time, `intervalMs` apart.
    void Drip(const std::string& text, int intervalMs);
    // Raw bytes on the control connection.
    void SendRaw(const std::string& bytes);
    // Server side of a TLS handshake on the control connection (AUTH TLS).
    bool StartTls();
    // CCC: a TLS shutdown that keeps the TCP connection.
    bool EndTls();
    bool tls() const { return ssl_ != nullptr; }
    // Listens for one passive data connection; its port.
    int ListenPassive();
    // Listens and answers "227 Entering Passive Mode (127,0,0,1,p1,p2)".
    void ReplyPassive();
    // A transfer command's whole answer: 150, the bytes over the data
    // connection (TLS when `tls`), 226.
    void SendOverData(const std::string& bytes, bool tls = false);
    // Accepts the passive connection, or connects to the PORT address;
    // with TLS when `tls`. False when none came within 5 s.
    bool OpenData(bool tls);
    bool dataTls() const { return dataSsl_ != nullptr; }
    void SendData(const std::string& bytes);
    std::string ReceiveData();
    void CloseData();
    // Ends the data connection with a reset instead of an orderly close.
    void ResetData();
    void Hangup();
    // The address of the last PORT command.
    void SetActiveTarget(const std::string& host, int port);
    // The local address active data connections come from ("127.0.0.2"...).
    void SetActiveSource(const std::string& host) { activeSource_ = host; }

    std::map<std::string, std::string> state;  // for the handler's own use

private:
    friend class ScriptedFtpServer;
    int control_ = -1;
    SSL* ssl_ = nullptr;
    SSL_CTX* context_ = nullptr;
    int passiveListener_ = -1;
    int data_ = -1;
    SSL* dataSsl_ = nullptr;
    std::string activeHost_;
    std::string activeSource_;
    int activePort_ = 0;
    bool hungUp_ = false;
};

class ScriptedFtpServer {
public:
    using Handler = std::function<void(FtpSession&, const std::string& line)>;
    struct Options {
        std::string greeting = "220 Scripted FTP server ready.";   // empty: silence
        int greetingByteMs = 0;   // above 0: the greeting dripped
        bool implicitTls = false;
        std::string certPath;  // for AUTH TLS and implicit TLS
        std::string keyPath;
    };

    explicit ScriptedFtpServer(Handler handler);
    ScriptedFtpServer(Handler handler, Options options);
    ~ScriptedFtpServer();
    ScriptedFtpServer(const ScriptedFtpServer&) = delete;
    ScriptedFtpServer& operator=(const ScriptedFtpServer&) = delete;

    // On `port`, or on a free one when it is 0.
    bool Start(int port = 0);
    void Stop();
    int port() const { return port_; }
    // Every command line received so far, in order.
    std::vector<std::string> commands() const;
    bool Received(const std::string& line) const;

private:
    void Run();
    void Serve(int fd);

    Handler handler_;
    Options options_;
    SSL_CTX* context_ = nullptr;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> commands_;
};

// The login (any user and password) and the steps around a transfer in "/"
// of a UNIX server: SYST, PWD, CWD /, TYPE, PORT, QUIT; 500 for the rest.
void AnswerLoggedInSteps(FtpSession& s, const std::string& line);

// One file at `path` that downloads with resume: its LIST line, REST and
// RETR, answered and true; false for any other line. A RETR opens the data
// connection and, unless `cut` (given the offset asked for) ended the
// transfer its own way, sends the rest of the file and 226.
bool ServeResumableFile(FtpSession& s, const std::string& line, const std::string& path, const std::string& content,
                        const std::function<bool(FtpSession&, size_t offset)>& cut = {});

// The replies of a fixture file (tests/filesystems/ftp/fixtures/NAME.json): each
// key's string, or its array's lines joined with CR LF.
std::map<std::string, std::string> LoadFtpFixture(const std::string& name);

}  // namespace twtest
