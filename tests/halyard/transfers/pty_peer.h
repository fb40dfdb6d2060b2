// The transfer engines' test bed: the session's side as an engine sees it,
// and a peer program on one end of a socat pty pair with the engine on the
// other.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "halyard/streams/term_data_buffer.h"
#include "halyard/transfers/transfer_host.h"
#include "support/process.h"
#include "support/socat_peer.h"
#include "support/temp_dir.h"

namespace transfertest {

using Halyard::ITransferHost;
using Halyard::TermDataBuffer;
using Clock = std::chrono::steady_clock;


inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteAll(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string RandomBytes(size_t size)
{
    std::mt19937 rng(86);
    std::string s(size, '\0');
    for (char& c : s)
        c = static_cast<char>(rng());
    return s;
}

inline std::string AllByteValues()
{
    std::string s;
    for (int round = 0; round < 4; ++round)
        for (int i = 0; i < 256; ++i)
            s.push_back(static_cast<char>(i));
    return s;
}

// The session's side as the engine sees it: bytes to a descriptor (or
// kept), screen text and reports kept, timers run by the loop.
class Host : public ITransferHost {
public:
    int fd = -1;
    std::string sent;
    std::string screen;
    std::vector<uint32_t> reports;
    std::vector<std::string> reportTexts;
    std::map<int, Clock::time_point> timers;
    std::map<int, int> delays;  // each timer's last delay, in ms
    int suppressed = 0;
    int traceLevel = 0;
    int crc32Headers = 0;
    // Subpackets per OnCanSend, so the peer's answers are read in between.
    int room = 0;

    void Send(const std::string& bytes) override
    {
        if (bytes.compare(0, 3, "*\x18" "C") == 0)
            ++crc32Headers;
        if (fd < 0) {
            sent += bytes;
            return;
        }
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
            } else {
                pollfd p{fd, POLLOUT, 0};
                poll(&p, 1, 100);
            }
        }
    }
    bool CanSend() override { return room-- > 0; }
    void Show(const std::string& text) override { screen += text; }
    void Report(uint32_t message, const std::string& text) override
    {
        reports.push_back(message);
        reportTexts.push_back(text);
    }
    void SuppressCancelEcho() override { ++suppressed; }
    void SetTimer(int id, int ms) override
    {
        timers[id] = Clock::now() + std::chrono::milliseconds(ms);
        delays[id] = ms;
    }
    void KillTimer(int id) override { timers.erase(id); }
    // What the upload list dialog would give, and how often it was asked.
    std::deque<std::string> chosen;
    int asked = 0;
    bool ChooseUploads(std::deque<std::string>* uploads, bool*) override
    {
        ++asked;
        *uploads = chosen;
        return !chosen.empty();
    }
    int TraceLevel() override { return traceLevel; }
    bool passWanted = false;
    void RunPass() override { passWanted = true; }
    // The host's last bytes the screen took before the transfer began.
    std::string shownTail;
    std::string ShownTail() override { return shownTail; }
};

// An lrzsz program on one end of a pty pair, our engine on the other.
class PtyPeerTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!twtest::HaveProgram(Program()))
            TW_SKIP_WITHOUT_PEER(std::string(Program()) + " is not installed");
        pair = std::make_unique<twtest::SocatPeer>(twtest::SocatPeer::Mode::PtyPair);
        TW_START_PEER_OR_SKIP((*pair));
        host.fd = open(pair->ptyPath(0).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(host.fd, 0);
        mkdir(Path("in").c_str(), 0700);
        mkdir(Path("out").c_str(), 0700);
    }
    void TearDown() override
    {
        if (pid > 0) {
            kill(-pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (host.fd >= 0)
            close(host.fd);
    }

    std::string Path(const std::string& name) { return dir.File(name); }
    // The peer program the tests need.
    virtual const char* Program() { return "sz"; }

    // Runs `command` (in `folder`) with the pty's other end as its input and output.
    void StartPeer(const std::string& folder, const std::string& command)
    {
        std::string line = pair->ptyPath(1);
        // The shell stays, as at a prompt: the line stays open after the peer's last bytes.
        pid = twtest::SpawnProcess({"sh", "-c", "cd '" + folder + "' && " + command + " <" + line + " >" + line +
                                                    "; code=$?; echo >" + line + "; exit $code"},
                                   Path("peer.log"));
        ASSERT_GT(pid, 0);
    }

    // Drives the engine until it finishes and the peer exits; the peer's exit code, or -1.
    template <class Transfer>
    int Run(Transfer& transfer, const std::function<void()>& eachTurn = nullptr, Host* engineHost = nullptr)
    {
        Host& host = engineHost ? *engineHost : this->host;
        TermDataBuffer buffer;
        auto deadline = Clock::now() + std::chrono::seconds(180);
        int status = -1;
        bool exited = false;
        while (Clock::now() < deadline) {
            // Wakes for the peer's bytes or the engine's next timer, whichever is first.
            int wait = 20;
            for (const auto& timer : host.timers)
                wait = std::min<int>(wait, std::max<int>(0, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                  timer.second - Clock::now()).count())));
            pollfd p{host.fd, POLLIN, 0};
            poll(&p, 1, wait);
            char bytes[4096];
            ssize_t n;
            bool arrived = false;
            while ((n = read(host.fd, bytes, sizeof bytes)) > 0) {
                buffer.Append(bytes, static_cast<int>(n));
                arrived = true;
            }
            // As the session does: a pass when bytes arrive or the engine asks.
            if ((arrived || host.passWanted) && !transfer.IsFinished()) {
                host.passWanted = false;
                transfer.ProcessReceived(buffer);
            }
            host.room = 16;
            transfer.OnCanSend();
            for (auto it = host.timers.begin(); it != host.timers.end();) {
                int id = it->first;
                bool due = it->second <= Clock::now();
                ++it;
                if (due)
                    transfer.OnTimer(id);
            }
            if (eachTurn)
                eachTurn();
            if (!exited && waitpid(pid, &status, WNOHANG) == pid) {
                exited = true;
                pid = -1;
            }
            if (exited && transfer.IsFinished())
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        ADD_FAILURE() << "no end: state " << transfer.GetState() << ", peer log " << ReadAll(Path("peer.log"));
        return -1;
    }

    // A turn of Run that does `action` once, when `name` has passed 200 kB.
    std::function<void()> OnceArrived(const std::string& name, bool* done, std::function<void()> action)
    {
        std::string path = Path(name);
        return [path, done, action] {
            struct stat st;
            if (!*done && stat(path.c_str(), &st) == 0 && st.st_size > 200000) {
                *done = true;
                action();
            }
        };
    }

    twtest::TempDir dir;
    std::unique_ptr<twtest::SocatPeer> pair;
    Host host;
    pid_t pid = -1;
};

}  // namespace transfertest
