// What the SFTP tab's transfer tests share: a dispatcher that runs queued
// work only when asked, a recorder for operation outcomes and queue
// events, and file helpers (trees, digests, status).
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "foundation/runtime/deferred_procedure.h"
#include "halyard/sftp/transfer_queue.h"
#include "ssh/crypto/hashes.h"

namespace sftptab {

// Runs queued procedures only when asked, so "later" can be told from "now".
class StepDispatcher : public VUnknown<IDeferredProcedureDispatcher> {
public:
    void Queue(IDeferredProcedure* procedure, uintptr_t argument) override
    {
        m_queue.push_back({AddRefPointer(procedure), argument});
    }
    void Close() override { RunAll(); }
    // True when anything ran. At most `most` procedures when it is not 0,
    // so a test can act between the steps of a transfer.
    bool RunAll(size_t most = 0)
    {
        bool ran = false;
        for (size_t n = 0; !m_queue.empty() && (most == 0 || n < most); n++) {
            auto item = std::move(m_queue.front());
            m_queue.pop_front();
            item.first->Execute(item.second);
            ran = true;
        }
        return ran;
    }
    size_t Pending() const { return m_queue.size(); }

private:
    std::deque<std::pair<VUnknownPointer<IDeferredProcedure>, uintptr_t>> m_queue;
};

struct OutcomeEvent {
    std::string what;   // "complete", "failed", "cancelled", "warning", "idle", "starting"
    VUnknownPointer<ITransferOperation> operation;   // held: it may be gone otherwise
    uint32_t code = 0;
    std::string text;
    std::string name;   // the operation's name
};

// The sink of every operation and of the queue: records what arrives.
class Recorder : public VUnknown<ITransferOperationSink>, public ITransferQueueSink {
public:
    void OnComplete(ITransferOperation* op) override { Add("complete", op, nullptr); }
    void OnProgress(ITransferOperation*, uint64_t done, uint64_t total) override
    {
        progress++;
        lastDone = done;
        lastTotal = total;
    }
    void OnWarning(ITransferOperation* op, IReportMessageParams* message) override { Add("warning", op, message); }
    void OnFailed(ITransferOperation* op, IReportMessageParams* error) override { Add("failed", op, error); }
    void OnCancelled(ITransferOperation* op) override { Add("cancelled", op, nullptr); }
    void OnQueueIdle() override { Add("idle", nullptr, nullptr); }
    void OnOperationStarting(ITransferOperation* op) override
    {
        Add("starting", op, nullptr);
        op->SetSink(this);
    }

    // Outcomes only (complete, failed, cancelled).
    std::vector<OutcomeEvent> Outcomes() const
    {
        std::vector<OutcomeEvent> out;
        for (const OutcomeEvent& e : events)
            if (e.what == "complete" || e.what == "failed" || e.what == "cancelled")
                out.push_back(e);
        return out;
    }
    size_t Count(const std::string& what) const
    {
        size_t n = 0;
        for (const OutcomeEvent& e : events)
            n += e.what == what;
        return n;
    }
    std::string Dump() const
    {
        std::string out;
        for (const OutcomeEvent& e : events)
            out += e.what + " " + e.name + " " + e.text + "\n";
        return out;
    }

    std::vector<OutcomeEvent> events;
    size_t progress = 0;
    uint64_t lastDone = 0, lastTotal = 0;

private:
    void Add(const char* what, ITransferOperation* op, IReportMessageParams* message)
    {
        OutcomeEvent e;
        e.what = what;
        e.operation = AddRefPointer(op);
        if (message) {
            e.code = message->GetCode();
            e.text = message->GetOneLineTextTrimmed();
        }
        if (op)
            e.name = op->GetName().GetString();
        events.push_back(e);
    }
};

inline std::string Sha256Hex(const std::string& bytes)
{
    VReportMessageParams error;
    VUnknownPointer<SSH2::IHasher> hasher(SSH2::CreateHasher("sha256", &error));
    if (!hasher) {
        // The programs register the hashes at start-up; a test does it here.
        SSH2::RegisterBuiltinHashers();
        hasher = SSH2::CreateHasher("sha256", &error);
    }
    hasher->Update(bytes.data(), unsigned(bytes.size()), &error);
    unsigned char digest[32];
    hasher->Final(digest, sizeof(digest), &error);
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : digest) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteAll(const std::string& path, const std::string& bytes, int mode = 0644)
{
    std::ofstream(path, std::ios::binary) << bytes;
    chmod(path.c_str(), mode_t(mode));
}

// Bytes that differ at every offset of a block, so a block out of place shows.
inline std::string Pattern(size_t size, unsigned seed = 1)
{
    std::string out(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; i++) {
        x = x * 1103515245u + 12345u;
        out[i] = char(x >> 24);
    }
    return out;
}

inline bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

inline struct stat StatOf(const std::string& path)
{
    struct stat st = {};
    lstat(path.c_str(), &st);
    return st;
}

// The shell's exit status of a command line.
inline int Shell(const std::string& command) { return system(command.c_str()); }

}  // namespace sftptab
