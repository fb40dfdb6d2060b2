// Test doubles for port forwarding: a session's forwarding settings with
// forward tables and the default loopback-only filters, a client that
// records what the manager reports, a transport sink that hands the
// channel-type factories the connection's manager, and blocking local
// TCP clients run on threads while the test pumps events.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/addresses/address_factory.h"
#include "ssh/channels/port_forward_item.h"
#include "ssh/forwarding/forwarding_interfaces.h"
#include "ssh_test_helpers.h"
#include "recording_session.h"
#include "sshd_login.h"
#include "support/process.h"

namespace sshtest {

inline bool IsLoopbackHost(const char* host)
{
    VUnknownPointer<IInternetAddress> address(CreateAddressFromNumericHost(host, 0));
    if (!address)
        return false;
    bool loopback = address->IsLoopback();
    address.Reset();
    return loopback;
}

class TestForwardingConfig : public VUnknown<SSH2::IForwardingConfig> {
public:
    bool IsRemoteForwardClientAllowed(const char* host, uint16_t port) override
    {
        return allowRemote ? allowRemote(host, port) : IsLoopbackHost(host);
    }
    bool IsLocalForwardClientAllowed(const char* host, uint16_t port) override
    {
        return allowLocal ? allowLocal(host, port) : IsLoopbackHost(host);
    }
    bool GetRemoteForward(uint32_t index, SSH2::PortForwardItem& item) override
    {
        if (index >= remote.size())
            return false;
        item = remote[index];
        return true;
    }
    bool GetLocalForward(uint32_t index, SSH2::PortForwardItem& item) override
    {
        if (index >= local.size())
            return false;
        item = local[index];
        return true;
    }
    bool RemoteForwardsLoopbackOnly() override { return !allowRemote; }
    bool LocalForwardsLoopbackOnly() override { return !allowLocal; }
    uint32_t GetReceiveWindow() override { return window; }
    uint32_t GetMaxPacket() override { return maxPacket; }
    uint32_t GetBufferCount() override { return bufferCount; }
    uint32_t GetBufferSize() override { return bufferSize; }
    VReportMessageParams LaunchApplication(const SSH2::PortForwardItem& item) override
    {
        launched.push_back(item.application.GetString());
        if (onLaunch)
            onLaunch();
        return VReportMessageParams(0);
    }

    std::vector<SSH2::PortForwardItem> local, remote;
    std::function<bool(const char*, uint16_t)> allowLocal, allowRemote;
    uint32_t window = 0, maxPacket = 0, bufferCount = 0, bufferSize = 0;
    std::vector<std::string> launched;
    std::function<void()> onLaunch;
};

struct Report {
    uint32_t code;
    std::string text;
};

class RecordingForwardClient : public VUnknown<SSH2::IPortForwardManagerClient> {
public:
    void ReportError(const VReportMessageParams& report) override { errors.push_back(Copy(report)); }
    void ReportInfo(const VReportMessageParams& report) override { infos.push_back(Copy(report)); }
    bool HasError(uint32_t code) const
    {
        for (const Report& r : errors)
            if (r.code == code)
                return true;
        return false;
    }
    std::string All() const
    {
        std::string all;
        for (const Report& r : errors)
            all += "error: " + r.text;
        for (const Report& r : infos)
            all += "info: " + r.text;
        return all;
    }
    std::vector<Report> errors, infos;

private:
    static Report Copy(const VReportMessageParams& report)
    {
        VReportMessageParams copy(report);
        return Report{copy.GetCode(), copy.GetText()};
    }
};

class RecordingForwardSink : public VUnknown<SSH2::IRemoteForwardSink> {
public:
    void OnRemoteForwardResult(const VString& name, uint16_t port, const VReportMessageParams& result) override
    {
        VReportMessageParams copy(result);
        results.push_back({name.GetString(), port, copy.GetCode()});
    }
    struct Result {
        std::string name;
        uint16_t port;
        uint32_t code;
    };
    std::vector<Result> results;
};

class TestX11Config : public VUnknown<SSH2::IX11Config> {
public:
    bool IsAuthenticationEnforced() override { return enforced; }
    void GetSessionCookie(VString& name, std::string& data) override
    {
        name = protocol.c_str();
        data = cookie;
    }
    bool GetAuthorityFilePath(VString& path) override
    {
        path = authorityFile.c_str();
        return !authorityFile.empty();
    }
    bool enforced = true;
    std::string protocol = "MIT-MAGIC-COOKIE-1";
    std::string cookie = std::string("0123456789abcdef", 16);
    std::string authorityFile;
};

// The application connection object's part: finds the manager.
class ForwardingSource : public VUnknown<SSH2::IPortForwardManagerSource> {
public:
    SSH2::IPortForwardManager* GetPortForwardManager() override
    {
        if (manager)
            manager->AddRef();
        return manager;
    }
    bool IsAgentForwardingOn() override { return agent; }
    SSH2::IX11Config* GetX11Config() override
    {
        if (x11)
            x11->AddRef();
        return x11;
    }
    SSH2::IPortForwardManager* manager = nullptr;  // not held
    SSH2::IX11Config* x11 = nullptr;               // not held
    bool agent = false;
};

class ForwardingAuthSink : public AuthSink {
public:
    explicit ForwardingAuthSink(AuthScript& script) : AuthSink(script), source(new ForwardingSource) {}
    uint32_t QueryInterface(const IID& iid, void** out) override
    {
        if (iid == SSH2::IID_IPortForwardManagerSource)
            return AnswerQueryInterface(source.Get(), static_cast<SSH2::IPortForwardManagerSource*>(source.Get()), out);
        return AuthSink::QueryInterface(iid, out);
    }
    VUnknownPointer<ForwardingSource> source;
};

// A fresh item; port 0 with autoPort lets the system choose.
inline SSH2::PortForwardItem ForwardItem(const std::string& name, const std::string& bind, uint16_t listenPort,
                                         const std::string& destHost, uint16_t destPort)
{
    SSH2::PortForwardItem item;
    item.name = name.c_str();
    item.bindAddress = bind.c_str();
    item.listenPort = listenPort;
    item.listenPortText = std::to_string(listenPort).c_str();
    item.autoPort = listenPort == 0;
    item.useDestHost = 1;
    item.destHost = destHost.c_str();
    item.destPort = destPort;
    item.destPortText = std::to_string(destPort).c_str();
    return item;
}

// Connects to host (IPv4 or IPv6 text) and port; -1 on failure.
inline int ConnectLoopback(const std::string& host, int port)
{
    bool v6 = host.find(':') != std::string::npos;
    int fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    int rc;
    if (v6) {
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_port = htons((uint16_t)port);
        inet_pton(AF_INET6, host.c_str(), &a.sin6_addr);
        rc = connect(fd, (sockaddr*)&a, sizeof a);
    } else {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons((uint16_t)port);
        inet_pton(AF_INET, host.c_str(), &a.sin_addr);
        rc = connect(fd, (sockaddr*)&a, sizeof a);
    }
    if (rc != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// On its own thread: sends `input`, shuts its write side down, and reads
// until the end of stream, `readDelayMs` between reads of `readSize`. A run still
// going when it is destroyed fails the test and has its socket shut down,
// so that a stuck peer cannot keep the test waiting for the thread.
class TcpClientRun {
public:
    TcpClientRun(const std::string& host, int port, std::string input, size_t readSize = 65536,
                 int readDelayMs = 0)
        : input_(std::move(input))
    {
        thread_ = std::thread([=] {
            int fd = ConnectLoopback(host, port);
            if (fd < 0 || !Publish(fd)) {
                connectFailed = fd < 0;
                if (fd >= 0)
                    close(fd);
                done = true;
                return;
            }
            std::thread writer([&] {
                size_t sent = 0;
                while (sent < input_.size()) {
                    ssize_t n = send(fd, input_.data() + sent, input_.size() - sent, MSG_NOSIGNAL);
                    if (n <= 0)
                        break;
                    sent += (size_t)n;
                }
                shutdown(fd, SHUT_WR);
            });
            std::vector<char> buffer(readSize);
            for (;;) {
                ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
                if (n <= 0)
                    break;
                output.append(buffer.data(), (size_t)n);
                received_ += (size_t)n;
                if (readDelayMs)
                    std::this_thread::sleep_for(std::chrono::milliseconds(readDelayMs));
            }
            writer.join();
            {
                std::lock_guard<std::mutex> guard(fdMutex_);
                fd_ = -1;
                close(fd);
            }
            done = true;
        });
    }
    ~TcpClientRun()
    {
        if (!done) {
            ADD_FAILURE() << "the local client was cut off after receiving " << received_.load() << " of "
                          << input_.size() << " bytes";
            std::lock_guard<std::mutex> guard(fdMutex_);
            cut_ = true;
            if (fd_ >= 0)
                shutdown(fd_, SHUT_RDWR);
        }
        thread_.join();
    }
    TcpClientRun(const TcpClientRun&) = delete;
    TcpClientRun& operator=(const TcpClientRun&) = delete;

    std::atomic<bool> done{false};
    std::atomic<bool> connectFailed{false};
    std::string output;  // read only once done

private:
    // Makes the connected socket reachable to the destructor; false when the
    // run was cut off before it connected.
    bool Publish(int fd)
    {
        std::lock_guard<std::mutex> guard(fdMutex_);
        if (cut_)
            return false;
        fd_ = fd;
        return true;
    }

    std::string input_;
    std::atomic<size_t> received_{0};
    std::mutex fdMutex_;
    int fd_ = -1;
    bool cut_ = false;
    std::thread thread_;
};

}  // namespace sshtest
