// Socket completions delivered later on a dispatcher's thread, so that a
// layer never calls its sink from inside the caller's own operation.
#pragma once

#include <cstdint>

#include "foundation/runtime/deferred_procedure.h"
#include "net/socket.h"

class VSocketDpc : public VUnknown<IDeferredProcedure> {
public:
    VSocketDpc(ISocketSink* sink, uint32_t cookie, uint32_t status, IBuffer* buffer);
    ~VSocketDpc() override;

    // Queues the procedure on the process's dispatcher and drops the
    // creator's reference.
    void Post();

protected:
    VUnknownPointer<ISocketSink> m_sink;
    uint32_t m_cookie;
    uint32_t m_status;
    VUnknownPointer<IBuffer> m_buffer;
};

class VOnConnectSocketDpc : public VSocketDpc {
public:
    VOnConnectSocketDpc(ISocketSink* sink, uint32_t cookie, uint32_t status)
        : VSocketDpc(sink, cookie, status, nullptr) {}
    void Execute(uintptr_t argument) override;
};

class VOnReadSocketDpc : public VSocketDpc {
public:
    using VSocketDpc::VSocketDpc;
    void Execute(uintptr_t argument) override;
};

class VOnReadOobSocketDpc : public VSocketDpc {
public:
    using VSocketDpc::VSocketDpc;
    void Execute(uintptr_t argument) override;
};

class VOnReadFromSocketDpc : public VSocketDpc {
public:
    VOnReadFromSocketDpc(ISocketSink* sink, uint32_t cookie, uint32_t status, IBuffer* buffer,
                         IInternetAddress* source, uint32_t flags);
    ~VOnReadFromSocketDpc() override;
    // Nothing when the sink is not an IReadFromSocketSink.
    void Execute(uintptr_t argument) override;

private:
    VUnknownPointer<IInternetAddress> m_source;
    uint32_t m_flags;
};

class VOnWriteSocketDpc : public VSocketDpc {
public:
    VOnWriteSocketDpc(ISocketSink* sink, uint32_t cookie, uint32_t status, IBuffer* buffer, uint32_t written)
        : VSocketDpc(sink, cookie, status, buffer), m_written(written) {}
    void Execute(uintptr_t argument) override;

private:
    uint32_t m_written;
};

class VOnWriteOobSocketDpc : public VSocketDpc {
public:
    VOnWriteOobSocketDpc(ISocketSink* sink, uint32_t cookie, uint32_t status, IBuffer* buffer, uint32_t written)
        : VSocketDpc(sink, cookie, status, buffer), m_written(written) {}
    void Execute(uintptr_t argument) override;

private:
    uint32_t m_written;
};

// Shorthands: build the procedure and post it.
void PostOnConnect(ISocketSink* sink, uint32_t cookie, uint32_t status);
void PostOnRead(ISocketSink* sink, uint32_t cookie, uint32_t status, IBuffer* buffer);
void PostOnReadOob(ISocketSink* sink, uint32_t cookie, uint32_t status, IBuffer* buffer);
void PostOnReadFrom(ISocketSink* sink, uint32_t cookie, uint32_t status, IBuffer* buffer);
void PostOnWrite(ISocketSink* sink, uint32_t cookie, uint32_t status, IBuffer* buffer, uint32_t written);
void PostOnWriteOob(ISocketSink* sink, uint32_t cookie, uint32_t status, IBuffer* buffer, uint32_t written);
