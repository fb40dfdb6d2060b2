// Packet links for running the SFTP channel: over a child process's
// standard input and output (a server program run directly), or in memory
// with the test handing over each reply; and a sink that records every
// result the channel delivers.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ssh/transport/ssh_packet.h"

#include "filesystems/sftp_channel.h"

namespace twtest {

// Drives an SFTP channel from a test and collects what comes out of it. Requests leave the channel
// through QueuePacket on a link, which keeps a copy of the bytes. Replies go back in through
// OnPacket, and the channel's callbacks end up as entries in a RecordingSink. With a child process
// nothing moves by itself: queued bytes wait until the test pumps, and replies are cut into
// packets and delivered inside that pump. Both links hold the channel as a plain pointer, so it
// must still exist whenever a link calls into it.
class PipeLink : public VUnknown<SSH2::ISftpPacketLink> {
public:
    // Starts argv with its standard input and output as the link.
    PipeLink(SSH2::SftpChannel* channel, const std::vector<std::string>& argv,
             const std::string& workingDirectory = std::string());
    // Goes through Kill rather than Close, so destroying the link never calls into the channel.
    ~PipeLink() override;

    // True from a successful fork until Kill. It does not tell whether the program could be
    // executed: a failed execv shows up later, as the end of the child's output.
    bool Started() const { return m_pid > 0; }
    // Moves bytes both ways until `done` is true or `ms` pass; false on timeout.
    template <class Done>
    bool PumpUntil(Done done, int ms = 10000);
    // Does one poll and handles what is ready. False means that nothing was ready within `ms`, or
    // that the link is closed or has just ended.
    bool PumpOnce(int ms);
    void Kill();
    // Ends the server as a crash would; the link sees the end of its output.
    void KillServer() { if (m_pid > 0) kill(m_pid, SIGKILL); }

    // Every packet sent, length slot filled in.
    const std::vector<std::string>& Sent() const { return m_sent; }

    void QueuePacket(IPacket* packet, IUnknown* sendSink) override;
    void AdjustWindow(uint32_t) override {}
    uint32_t GetRemoteMaxPayload() override { return 32768; }
    uint32_t GetLocalMaxPayload() override { return 32768; }
    void SendEof() override;
    void Close(bool force) override;

private:
    void Closed();

    // Not counted here: the channel must outlive every pump and Close on this link.
    SSH2::SftpChannel* m_channel;
    // -1 while there is no child to signal or reap.
    pid_t m_pid;
    int m_in;
    int m_out;
    // Bytes the pipe has not accepted yet; a partial write removes just the part that went out.
    std::string m_outgoing;
    // Bytes read but not yet delivered; between pumps of an open link this is at most the start of
    // one packet.
    std::string m_incoming;
    std::vector<std::string> m_sent;
    // Set once and never cleared. It stops pumping and keeps OnLinkClosed to a single call.
    bool m_closed;
};

template <class Done>
bool PipeLink::PumpUntil(Done done, int ms)
{
    // By the clock: a pump returns early whenever bytes are ready, and a
    // server writing one byte at a time makes thousands of them.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The condition is tested before the clock, so one that already holds gives true even with
    // `ms` at 0.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        // Short slices bound an idle wait, so the deadline is overrun by about 10 ms of polling at
        // most.
        PumpOnce(10);
    }
    return true;
}

// What the channel queued, its length slot filled in.
inline std::string SentPacketBytes(IPacket* packet)
{
    uint32_t length = packet->GetWrittenLength();
    // The slot counts the bytes after itself: with 13 bytes written it gets 9. The packet must
    // therefore already have its four slot bytes.
    packet->WriteUInt32At(length - 4, 0);
    packet->ResetRead();
    std::string bytes(length, '\0');
    packet->ReadDataInto(&bytes[0], length, LengthGiven);
    return bytes;
}

// A link with no server behind it: it keeps what the channel sends, and the
// caller hands the channel each reply.
class MemoryLink : public VUnknown<SSH2::ISftpPacketLink> {
public:
    explicit MemoryLink(SSH2::SftpChannel* channel) : m_channel(channel) {}

    // Both lists grow by one for each packet, so secure[i] belongs to sent[i]. A packet that is
    // not a VPacket counts as not secure.
    void QueuePacket(IPacket* packet, IUnknown*) override
    {
        VPacket* built = dynamic_cast<VPacket*>(packet);
        secure.push_back(built && built->IsSecure());
        sent.push_back(SentPacketBytes(packet));
    }
    void AdjustWindow(uint32_t) override {}
    uint32_t GetRemoteMaxPayload() override { return remoteMaxPayload; }
    uint32_t GetLocalMaxPayload() override { return 32768; }
    void SendEof() override {}
    // Only noted: the channel gets no OnLinkClosed from here, whereas PipeLink's Close does call
    // it.
    void Close(bool) override { closed = true; }

    // One reply (type and body; the length is added) from a block of exactly
    // its size, so that a read past its end shows under the sanitizers.
    void Deliver(const std::string& reply)
    {
        std::unique_ptr<unsigned char[]> block(new unsigned char[reply.size() + 4]);
        uint32_t n = uint32_t(reply.size());
        // Big-endian, as PumpOnce reads it: a reply of 300 bytes (0x012C) gets 00 00 01 2C in
        // front and makes a block of 304 bytes.
        const unsigned char length[4] = {(unsigned char)(n >> 24), (unsigned char)(n >> 16), (unsigned char)(n >> 8),
                                         (unsigned char)n};
        memcpy(block.get(), length, 4);
        memcpy(block.get() + 4, reply.data(), reply.size());
        VUnknownPointer<SSH2::SSHPacket> packet(new SSH2::SSHPacket(block.get(), int32_t(reply.size() + 4)));
        m_channel->OnPacket(packet);
    }

    std::vector<std::string> sent;
    std::vector<bool> secure;   // whether each request is wiped when freed
    bool closed = false;
    // What the server allows in one packet, less the channel overhead.
    uint32_t remoteMaxPayload = 32768;

private:
    SSH2::SftpChannel* m_channel;
};

// One delivered result.
struct SftpResult {
    std::string kind;   // "status", "stat", "name", "handle", "data", "vfstat", "hash", "change", "extended"
    // For "hash" this is the index of the hash; "extended" and "change" leave it at 0.
    uint32_t status = 0;
    std::wstring text;
    // Holds the algorithm for "hash" and a phrase such as "renamed a b" for "change".
    std::string name;
    std::string data;
    // Also set for "vfstat", where it means that `stats` was filled in.
    bool hasAttributes = false;
    SSH2::SftpAttributes attributes;
    SSH2::SftpFsStats stats;
    // The entry in RecordingSink::results owns one reference; copies of the entry carry the bare
    // pointer without one.
    SSH2::SftpHandle* handle = nullptr;
    // Stays 0 for "change", which answers no request.
    uintptr_t context = 0;
};

// Receives every kind of result in one object, so `results` shows the order across kinds.
// Everything passed in is copied, except handles, which are kept by reference.
class RecordingSink : public VUnknown<SSH2::ISftpChannelSink>,
                      public SSH2::IStatusSink,
                      public SSH2::IStatSink,
                      public SSH2::INameSink,
                      public SSH2::IHandleSink,
                      public SSH2::IDataSink,
                      public SSH2::IExtendedSink,
                      public SSH2::IVFStatSink,
                      public SSH2::IHashSink,
                      public SSH2::IDirectoryChangeSink {
public:
    ~RecordingSink() override;
    uint32_t QueryInterface(const IID& iid, void** out) override;
    // One override serves all the inherited interfaces, so whichever of them a caller holds, it
    // counts on the same object.
    int32_t AddRef() override { return VUnknown<SSH2::ISftpChannelSink>::AddRef(); }
    int32_t Release() override { return VUnknown<SSH2::ISftpChannelSink>::Release(); }

    void OnReady() override { ready++; }
    void OnError(IReportMessageParams* report) override
    {
        // A null report is recorded as code 0 with empty text. The two lists grow together, so the
        // same index gives code and text of one error.
        errors.push_back(report ? report->GetCode() : 0);
        errorReports.push_back(report ? report->GetText() : "");
    }
    void OnClosed(SSH2::SftpChannel*, IReportMessageParams* report) override
    {
        closed.push_back(report ? report->GetCode() : 0);
    }
    void OnErrorText(const char* text) override { errorTexts.push_back(text); }

    void OnStatus(uint32_t status, const wchar_t* text, uintptr_t context) override;
    void OnStat(uint32_t status, const wchar_t* text, const SSH2::SftpAttributes* attributes,
                uintptr_t context) override;
    void OnName(uint32_t status, const wchar_t* text, const VString* name, const SSH2::SftpAttributes* attributes,
                uintptr_t context) override;
    void OnHandle(uint32_t status, const wchar_t* text, SSH2::SftpHandle* handle,
                  const SSH2::SftpAttributes* attributes, uintptr_t context) override;
    void OnData(uint32_t status, const wchar_t* text, uint32_t length, const void* data,
                uintptr_t context) override;
    void OnExtendedReply(SSH2::SSHPacket* packet, uintptr_t context) override;
    void OnVFStat(uint32_t status, const wchar_t* text, const SSH2::SftpFsStats* stats, uintptr_t context) override;
    void OnHash(uint32_t index, const char* algorithm, const unsigned char* hash, uint32_t length,
                uintptr_t context) override;
    void OnEntryAdded(const VString& name) override { Change("added " + std::string(name.GetString())); }
    void OnEntryRemoved(const VString& name) override { Change("removed " + std::string(name.GetString())); }
    void OnEntryModified(const VString& name) override { Change("modified " + std::string(name.GetString())); }
    void OnEntryRenamed(const VString& a, const VString& b) override
    {
        Change("renamed " + std::string(a.GetString()) + " " + b.GetString());
    }
    void OnUnnamedChange() override { Change("unnamed"); }
    void OnOtherChange(const VString& name) override { Change("other " + std::string(name.GetString())); }

    // Handles hold their owner: let them go before the last release.
    void DropHandles()
    {
        // Clearing the pointer keeps the destructor from releasing the same reference again, and
        // makes a second call harmless.
        for (SftpResult& r : results)
            if (r.handle) {
                r.handle->Release();
                r.handle = nullptr;
            }
    }
    // Results with this context, in arrival order.
    std::vector<SftpResult> For(uintptr_t context) const;
    // The handle of the first successful OnHandle (kept with a reference).
    SSH2::SftpHandle* TakeHandle(uintptr_t context);

    int ready = 0;
    std::vector<uint32_t> errors;
    std::vector<std::string> errorReports;   // the full text of each OnError
    std::vector<uint32_t> closed;
    std::vector<std::string> errorTexts;
    std::vector<SftpResult> results;

private:
    void Change(const std::string& what);
};

// ---- implementation (the test folder builds only its *_test.cpp files) ----

inline PipeLink::PipeLink(SSH2::SftpChannel* channel, const std::vector<std::string>& argv,
                          const std::string& workingDirectory)
    : m_channel(channel), m_pid(-1), m_in(-1), m_out(-1), m_closed(false)
{
    // In each pair, index 0 is the read end and index 1 the write end.
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0)
        return;
    m_pid = fork();
    if (m_pid == 0) {
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        // If the child kept this write end of its own input, it would never see end of file after
        // SendEof.
        close(toChild[1]);
        close(fromChild[0]);
        if (!workingDirectory.empty() && chdir(workingDirectory.c_str()) != 0)
            _exit(126);
        // The pointers refer to the strings in argv, which stay in place until execv replaces the
        // process image.
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // No PATH search is done, so argv[0] must be a path. The call returns only on failure.
        execv(args[0], args.data());
        // _exit skips the exit handlers and stdio buffers copied from the test process, which
        // would otherwise run or be flushed twice.
        _exit(127);
    }
    close(toChild[0]);
    // With this write end still open in the parent, reading m_out would never report the end after
    // the child dies.
    close(fromChild[1]);
    m_in = toChild[1];
    m_out = fromChild[0];
    // A blocking write to a full pipe could wait for a server that itself waits for its output to
    // be read. Non-blocking, the write takes what fits and the rest stays in m_outgoing.
    fcntl(m_in, F_SETFL, O_NONBLOCK);
    fcntl(m_out, F_SETFL, O_NONBLOCK);
    // Writing to a server that has died would otherwise end the whole test process; now write just
    // returns an error. The setting holds process-wide and is not restored.
    signal(SIGPIPE, SIG_IGN);
}

inline PipeLink::~PipeLink()
{
    Kill();
}

// Does not call the channel or set m_closed, so the channel hears nothing when a test calls this
// directly. Later pumps find no descriptor and return false.
inline void PipeLink::Kill()
{
    if (m_in >= 0)
        close(m_in);
    if (m_out >= 0)
        close(m_out);
    // Marks both ends as gone, so a repeated Kill, as from Close and then the destructor, does not
    // close a descriptor number that has since been reused.
    m_in = m_out = -1;
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        // Reaps the child, also one that KillServer already ended; until then its pid stays
        // reserved, so the signal above cannot reach another process.
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
}

// Only buffers: the bytes go out in a later PumpOnce. After the link has closed, a packet is still
// recorded in m_sent but no longer queued. The send sink is not used.
inline void PipeLink::QueuePacket(IPacket* packet, IUnknown*)
{
    std::string bytes = SentPacketBytes(packet);
    m_sent.push_back(bytes);
    if (!m_closed)
        m_outgoing += bytes;
}

// Closes only the server's input. Its output stays open, so replies still on the way can be
// pumped.
inline void PipeLink::SendEof()
{
    if (m_in >= 0)
        close(m_in);
    m_in = -1;
}

inline void PipeLink::Close(bool)
{
    if (m_closed)
        return;
    // The child and both pipes are gone before the channel is told. `force` makes no difference
    // here.
    Kill();
    Closed();
}

inline void PipeLink::Closed()
{
    if (m_closed)
        return;
    // Set before the call, so a channel that calls Close from OnLinkClosed returns at once instead
    // of being told twice.
    m_closed = true;
    // The channel hears of the end as from the packet channel: after the call.
    m_channel->OnLinkClosed(nullptr);
}

inline bool PipeLink::PumpOnce(int ms)
{
    if (m_closed)
        return false;
    struct pollfd fds[2];
    int n = 0;
    if (m_out >= 0)
        fds[n++] = {m_out, POLLIN, 0};
    // Asked for only with bytes waiting: an empty pipe is always writable, so poll would return
    // immediately on every pump.
    if (m_in >= 0 && !m_outgoing.empty())
        fds[n++] = {m_in, POLLOUT, 0};
    if (n == 0 || poll(fds, nfds_t(n), ms) <= 0)
        return false;
    for (int i = 0; i < n; i++) {
        // Compared with the member as it is now: the output entry comes first in the array, and if
        // a packet delivered from it leads to SendEof, m_in is -1 and this entry is skipped.
        if (fds[i].fd == m_in && (fds[i].revents & (POLLOUT | POLLERR))) {
            ssize_t w = write(m_in, m_outgoing.data(), m_outgoing.size());
            if (w > 0)
                m_outgoing.erase(0, size_t(w));
        }
        if (fds[i].fd == m_out && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
            char buffer[65536];
            ssize_t r = read(m_out, buffer, sizeof(buffer));
            // Output still in the pipe is read before the end shows as 0, so a dying server's last
            // complete packets are delivered first. An unfinished packet is dropped.
            if (r <= 0) {
                Kill();
                Closed();
                return false;
            }
            m_incoming.append(buffer, size_t(r));
            // One read may bring part of a packet or several. After 00 00 00 05 a packet is 9
            // bytes in all: with 8 there it waits for the next read, with 12 the last 3 stay
            // behind as the start of the next.
            while (m_incoming.size() >= 4) {
                const unsigned char* p = reinterpret_cast<const unsigned char*>(m_incoming.data());
                uint32_t length = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
                if (m_incoming.size() < length + 4)
                    break;
                std::string whole = m_incoming.substr(0, length + 4);
                // Removed before delivery, so a pump started from inside OnPacket begins at the
                // following packet.
                m_incoming.erase(0, length + 4);
                VUnknownPointer<SSH2::SSHPacket> packet(new SSH2::SSHPacket(whole.data(), int32_t(whole.size())));
                m_channel->OnPacket(packet);
                packet.Reset();
                // The channel may have closed the link while handling the packet; packets read
                // after it are then not delivered.
                if (m_closed)
                    return true;
            }
        }
    }
    return true;
}

inline RecordingSink::~RecordingSink()
{
    // Releases whatever DropHandles has not already let go.
    for (SftpResult& r : results)
        if (r.handle)
            r.handle->Release();
}

inline uint32_t RecordingSink::QueryInterface(const IID& iid, void** out)
{
    using namespace SSH2;
    // Each interface is a separate base at its own address, so the pointer must be cast to that
    // base before it is stored in a void*. ISftpChannelSink is not among those answered.
    if (iid == IID_ISftpStatusSink)
        *out = static_cast<IStatusSink*>(this);
    else if (iid == IID_ISftpStatSink)
        *out = static_cast<IStatSink*>(this);
    else if (iid == IID_ISftpNameSink)
        *out = static_cast<INameSink*>(this);
    else if (iid == IID_ISftpHandleSink)
        *out = static_cast<IHandleSink*>(this);
    else if (iid == IID_ISftpDataSink)
        *out = static_cast<IDataSink*>(this);
    else if (iid == IID_ISftpExtendedSink)
        *out = static_cast<IExtendedSink*>(this);
    else if (iid == IID_ISftpVFStatSink)
        *out = static_cast<IVFStatSink*>(this);
    else if (iid == IID_ISftpHashSink)
        *out = static_cast<IHashSink*>(this);
    else if (iid == IID_ISftpDirectoryChangeSink)
        *out = static_cast<IDirectoryChangeSink*>(this);
    else {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The caller receives a reference of its own and must release it.
    AddRef();
    return S_OK;
}

inline void RecordingSink::OnStatus(uint32_t status, const wchar_t* text, uintptr_t context)
{
    SftpResult r;
    r.kind = "status";
    r.status = status;
    // Null text is stored as an empty string, so a test cannot tell the two apart.
    r.text = text ? text : L"";
    r.context = context;
    results.push_back(r);
}

inline void RecordingSink::OnStat(uint32_t status, const wchar_t* text, const SSH2::SftpAttributes* attributes,
                                  uintptr_t context)
{
    SftpResult r;
    r.kind = "stat";
    r.status = status;
    r.text = text ? text : L"";
    r.context = context;
    if (attributes) {
        r.hasAttributes = true;
        r.attributes = *attributes;
    }
    results.push_back(r);
}

inline void RecordingSink::OnName(uint32_t status, const wchar_t* text, const VString* name,
                                  const SSH2::SftpAttributes* attributes, uintptr_t context)
{
    SftpResult r;
    r.kind = "name";
    r.status = status;
    r.text = text ? text : L"";
    r.context = context;
    // Copied by length, so a zero byte inside the name is kept.
    if (name)
        r.name = std::string(name->GetString(), size_t(name->GetLength()));
    if (attributes) {
        r.hasAttributes = true;
        r.attributes = *attributes;
    }
    results.push_back(r);
}

inline void RecordingSink::OnHandle(uint32_t status, const wchar_t* text, SSH2::SftpHandle* handle,
                                    const SSH2::SftpAttributes* attributes, uintptr_t context)
{
    SftpResult r;
    r.kind = "handle";
    r.status = status;
    r.text = text ? text : L"";
    r.context = context;
    r.handle = handle;
    // This reference keeps the handle alive after the callback; it belongs to the entry stored in
    // results.
    if (handle)
        handle->AddRef();
    if (attributes) {
        r.hasAttributes = true;
        r.attributes = *attributes;
    }
    results.push_back(r);
}

inline void RecordingSink::OnData(uint32_t status, const wchar_t* text, uint32_t length, const void* data,
                                  uintptr_t context)
{
    SftpResult r;
    r.kind = "data";
    r.status = status;
    r.text = text ? text : L"";
    r.context = context;
    // Null data leaves the string empty, whatever `length` says.
    if (data)
        r.data.assign(static_cast<const char*>(data), length);
    results.push_back(r);
}

inline void RecordingSink::OnExtendedReply(SSH2::SSHPacket* packet, uintptr_t context)
{
    SftpResult r;
    r.kind = "extended";
    r.context = context;
    // Copies from the packet's current read position to its end; anything the channel has already
    // read is not included.
    r.data.assign(reinterpret_cast<const char*>(packet->GetReadPointer()), size_t(packet->GetRemaining()));
    results.push_back(r);
}

inline void RecordingSink::OnVFStat(uint32_t status, const wchar_t* text, const SSH2::SftpFsStats* stats,
                                    uintptr_t context)
{
    SftpResult r;
    r.kind = "vfstat";
    r.status = status;
    r.text = text ? text : L"";
    r.context = context;
    if (stats) {
        r.stats = *stats;
        r.hasAttributes = true;
    }
    results.push_back(r);
}

inline void RecordingSink::OnHash(uint32_t index, const char* algorithm, const unsigned char* hash,
                                  uint32_t length, uintptr_t context)
{
    SftpResult r;
    r.kind = "hash";
    // There is no status for a hash, so the field carries its index.
    r.status = index;
    r.name = algorithm;
    r.data.assign(reinterpret_cast<const char*>(hash), length);
    r.context = context;
    results.push_back(r);
}

inline void RecordingSink::Change(const std::string& what)
{
    SftpResult r;
    r.kind = "change";
    r.name = what;
    results.push_back(r);
}

inline std::vector<SftpResult> RecordingSink::For(uintptr_t context) const
{
    std::vector<SftpResult> out;
    // Changes are left out because their context is 0 and they would mix with the results of a
    // request using context 0. Handles in the returned copies are borrowed from `results`.
    for (const SftpResult& r : results)
        if (r.context == context && r.kind != "change")
            out.push_back(r);
    return out;
}

// Adds no reference despite the name: the caller must not release the pointer, and it is backed
// only until DropHandles or the sink's end, unless the caller adds a reference. Entries with a
// null handle are skipped; the status is not looked at.
inline SSH2::SftpHandle* RecordingSink::TakeHandle(uintptr_t context)
{
    for (SftpResult& r : results)
        if (r.context == context && r.kind == "handle" && r.handle)
            return r.handle;
    return nullptr;
}

}  // namespace twtest
