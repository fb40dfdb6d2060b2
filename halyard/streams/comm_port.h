// An asynchronous port over one non-blocking descriptor (a serial line, a
// named pipe, a pseudo-terminal master), driven by the poll thread: reads
// and writes are queued and served when the descriptor is ready, and each
// completes on the sink with its cookie.
#pragma once

#include <termios.h>

#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "foundation/base/unknown.h"
#include "foundation/containers/buffer.h"
#include "foundation/runtime/critical_section.h"
#include "foundation/runtime/selector.h"
#include "net/descriptor_calls.h"

namespace Halyard {

class ICommPortSink : public IUnknown {
public:
    // Poll thread. status is 0 or an errno value; the buffer's data length
    // is the count read (0 at end of data or on failure).
    virtual void OnReadCompleted(uint32_t cookie, uint32_t status, IBuffer* buffer) = 0;
    virtual void OnWriteCompleted(uint32_t cookie, uint32_t status, IBuffer* buffer, uint32_t written) = 0;
};

class CommPort : public VUnknown<ISelectable> {
public:
    CommPort();
    ~CommPort() override;

    // Takes over `fd` and registers it with the poll thread; false (with
    // errno) when it cannot be watched.
    bool Attach(int fd, ICommPortSink* sink);
    int GetDescriptor();
    // Several reads queued at once, in their order: none of them completes
    // (and is queued again ahead of the rest) before the last is queued.
    void Read(const std::vector<std::pair<uint32_t, VUnknownPointer<IBuffer>>>& reads);
    void Write(uint32_t cookie, IBuffer* buffer);
    // Unregisters and closes the descriptor and lets go of the sink; queued
    // requests are dropped.
    void Close();
    // 8 data bits, no parity, one stop bit while on; the old settings back
    // when off, each once the queued writes are out (waited for up to
    // kModeChangeWaitMs). Nothing for a descriptor that is not a terminal.
    bool SetTransparent(bool on);
    static const int kModeChangeWaitMs = 10000;
    bool IsTransparent();
    bool SendBreak(int milliseconds);

    void OnCanRead(int fd) override;
    void OnCanWrite(int fd) override;
    void OnException(int) override {}

private:
    struct Request {
        VUnknownPointer<IBuffer> buffer;
        uint32_t cookie;
    };
    // Interest in readiness follows the queues; re-checked after switching
    // off, since another thread may have queued meanwhile.
    void Watch(bool read, bool on);
    // Until the write queue is empty or the port closed; false at the limit.
    bool WaitForWrites(int milliseconds);

    // Closes what a finished read or write hands back (a close deferred for
    // it); nothing for -1.
    static void CloseIfLast(int fd);

    VCriticalSection m_lock;
    DescriptorCalls m_descriptorCalls;
    VUnknownPointer<ICommPortSink> m_sink;
    VUnknownPointer<ISelector> m_selector;
    int m_fd;
    std::deque<Request> m_reads;
    std::deque<Request> m_writes;
    uint32_t m_headWritten;
    bool m_transparent;
    termios m_saved;
};

}  // namespace Halyard
