#include "net/socket_dpc.h"

#include "foundation/runtime/dispatcher.h"

VSocketDpc::VSocketDpc(ISocketSink* sink, uint32_t cookie, uint32_t status, IBuffer* buffer)
    : m_sink(AddRefPointer(sink)), m_cookie(cookie), m_status(status), m_buffer(AddRefPointer(buffer))
{
}

VSocketDpc::~VSocketDpc() {}

void VSocketDpc::Post()
{
    IDeferredProcedureDispatcher* dispatcher = GetDeferredProcedureDispatcher();
    if (dispatcher)
        dispatcher->Queue(this, 0);
    Release();
}

void VOnConnectSocketDpc::Execute(uintptr_t)
{
    if (m_sink)
        m_sink->OnConnect(m_cookie, m_status);
}

void VOnReadSocketDpc::Execute(uintptr_t)
{
    if (m_sink)
        m_sink->OnRead(m_cookie, m_status, m_buffer);
}

void VOnReadOobSocketDpc::Execute(uintptr_t)
{
    if (m_sink)
        m_sink->OnReadOob(m_cookie, m_status, m_buffer);
}

VOnReadFromSocketDpc::VOnReadFromSocketDpc(ISocketSink* sink, uint32_t cookie, uint32_t status, IBuffer* buffer,
                                           IInternetAddress* source, uint32_t flags)
    : VSocketDpc(sink, cookie, status, buffer), m_source(AddRefPointer(source)), m_flags(flags)
{
}

VOnReadFromSocketDpc::~VOnReadFromSocketDpc() {}

void VOnReadFromSocketDpc::Execute(uintptr_t)
{
    if (IReadFromSocketSink* sink = AsReadFromSink(m_sink))
        sink->OnReadFrom(m_cookie, m_status, m_buffer, m_source, m_flags);
}

void VOnWriteSocketDpc::Execute(uintptr_t)
{
    if (m_sink)
        m_sink->OnWrite(m_cookie, m_status, m_buffer, m_written);
}

void VOnWriteOobSocketDpc::Execute(uintptr_t)
{
    if (m_sink)
        m_sink->OnWriteOob(m_cookie, m_status, m_buffer, m_written);
}

void PostOnConnect(ISocketSink* sink, uint32_t cookie, uint32_t status)
{
    (new VOnConnectSocketDpc(sink, cookie, status))->Post();
}

void PostOnRead(ISocketSink* sink, uint32_t cookie, uint32_t status, IBuffer* buffer)
{
    (new VOnReadSocketDpc(sink, cookie, status, buffer))->Post();
}

void PostOnReadOob(ISocketSink* sink, uint32_t cookie, uint32_t status, IBuffer* buffer)
{
    (new VOnReadOobSocketDpc(sink, cookie, status, buffer))->Post();
}

void PostOnReadFrom(ISocketSink* sink, uint32_t cookie, uint32_t status, IBuffer* buffer)
{
    (new VOnReadFromSocketDpc(sink, cookie, status, buffer, nullptr, 0))->Post();
}

void PostOnWrite(ISocketSink* sink, uint32_t cookie, uint32_t status, IBuffer* buffer, uint32_t written)
{
    (new VOnWriteSocketDpc(sink, cookie, status, buffer, written))->Post();
}

void PostOnWriteOob(ISocketSink* sink, uint32_t cookie, uint32_t status, IBuffer* buffer, uint32_t written)
{
    (new VOnWriteOobSocketDpc(sink, cookie, status, buffer, written))->Post();
}
