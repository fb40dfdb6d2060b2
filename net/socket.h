// The socket interfaces every network layer offers its owner, and the
// callback interfaces through which the results come back.
//
// Operations that move data or wait for the network take a cookie chosen by
// the caller and complete later on the sink with the same cookie and a
// status: 0 for success, an errno value below 0x10000, or a message code.
#pragma once

#include <sys/socket.h>

#include <cstdint>

#include "foundation/containers/buffer.h"
#include "foundation/addresses/internet_address.h"
#include "foundation/runtime/resolver.h"
#include "foundation/base/unknown.h"

class IInputOutputSink;

class IInputOutput : public IUnknown {
public:
    virtual void Read(uint32_t cookie, IBuffer* buffer) = 0;
    virtual void Write(uint32_t cookie, IBuffer* buffer) = 0;
    // Every queued operation completes with kStatusNetNameDeleted.
    virtual void Close() = 0;
};

class ISocketSink;
class IListenSocketSink;

class ISocket : public IInputOutput {
public:
    virtual void SetSink(ISocketSink* sink) = 0;
    virtual void SetListenSink(IListenSocketSink* sink) = 0;
    // A descriptor of the template's family, socket type and protocol.
    virtual uint32_t Create(IInternetAddress* templateAddress) = 0;
    virtual uint32_t Bind(uint32_t cookie, IInternetAddress* address) = 0;
    virtual uint32_t Listen(int backlog) = 0;
    virtual void Accept(uint32_t cookie) = 0;
    virtual void Connect(uint32_t cookie, IInternetAddress* address) = 0;
    // A numeric host goes to Connect, a name to ConnectByName.
    virtual void ConnectToHost(uint32_t cookie, const char* host, uint16_t port,
                               IHostnameResolverSink* observer) = 0;
    virtual void ConnectByName(uint32_t cookie, const char* host, uint16_t port,
                               IHostnameResolverSink* observer) = 0;
    virtual uint32_t Shutdown(int how) = 0;
    virtual uint32_t SetInheritable(bool inherit) = 0;
    virtual uint32_t SetOption(int option, const void* value, socklen_t length, int level) = 0;
    virtual uint32_t GetOption(int option, void* value, socklen_t* length, int level) = 0;
    // One reference for the caller in *address.
    virtual uint32_t GetPeerAddress(IInternetAddress** address) = 0;
    virtual uint32_t GetLocalAddress(IInternetAddress** address) = 0;
    virtual void ReadOob(uint32_t cookie, IBuffer* buffer) = 0;
    virtual void WriteOob(uint32_t cookie, IBuffer* buffer) = 0;
    // The destination comes before the buffer.
    virtual void WriteTo(uint32_t cookie, IInternetAddress* destination, IBuffer* buffer) = 0;
    virtual void ReadFrom(uint32_t cookie, IBuffer* buffer) = 0;
};

class IInputOutputSink : public IUnknown {
public:
    // The buffer's data length is the count read: 0 at end of stream or on failure.
    virtual void OnRead(uint32_t cookie, uint32_t status, IBuffer* buffer) = 0;
    virtual void OnWrite(uint32_t cookie, uint32_t status, IBuffer* buffer, uint32_t written) = 0;
};

class ISocketSink : public IInputOutputSink {
public:
    virtual void OnReadOob(uint32_t cookie, uint32_t status, IBuffer* buffer) = 0;
    virtual void OnWriteOob(uint32_t cookie, uint32_t status, IBuffer* buffer, uint32_t written) = 0;
    virtual void OnConnect(uint32_t cookie, uint32_t status) = 0;
};

class IReadFromSocketSink : public ISocketSink {
public:
    // flags is always 0.
    virtual void OnReadFrom(uint32_t cookie, uint32_t status, IBuffer* buffer, IInternetAddress* source,
                            uint32_t flags) = 0;
};

class IBindSocketSink : public IUnknown {
public:
    virtual void OnBind(uint32_t cookie, uint32_t status) = 0;
};

class IListenSocketSink : public IUnknown {
public:
    // On failure the three pointers are null; the callee adds references to
    // what it keeps.
    virtual void OnAccept(uint32_t cookie, uint32_t status, ISocket* accepted, IInternetAddress* local,
                          IInternetAddress* peer) = 0;
};

class IShutdownSocketSink : public IUnknown {
public:
    virtual void OnShutdown(uint32_t status) = 0;
};

// A stream socket that can put a write on the wire inside the call.
class IImmediateWrite : public IUnknown {
public:
    // As Write, but when nothing is queued or being sent the bytes go to the
    // descriptor at once. True when all of them went: no OnWrite follows
    // and the buffer is the caller's again.
    virtual bool WriteNow(uint32_t cookie, IBuffer* buffer) = 0;
};

inline const IID IID_IReadFromSocketSink = {0x1f6a2c30, 0x8d41, 0x4b7e,
                                            {0xa5, 0x3c, 0x20, 0x9e, 0x71, 0x0b, 0x6d, 0x01}};
inline const IID IID_IBindSocketSink = {0x1f6a2c30, 0x8d41, 0x4b7e, {0xa5, 0x3c, 0x20, 0x9e, 0x71, 0x0b, 0x6d, 0x02}};
inline const IID IID_IShutdownSocketSink = {0x1f6a2c30, 0x8d41, 0x4b7e,
                                            {0xa5, 0x3c, 0x20, 0x9e, 0x71, 0x0b, 0x6d, 0x03}};
inline const IID IID_IImmediateWrite = {0x1f6a2c30, 0x8d41, 0x4b7e, {0xa5, 0x3c, 0x20, 0x9e, 0x71, 0x0b, 0x6d, 0x04}};

// The further sink interfaces a sink answers QueryInterface for, or null;
// no reference is added (the socket holds the sink).
inline IReadFromSocketSink* AsReadFromSink(IUnknown* sink)
{
    return QueryHeldInterface<IReadFromSocketSink>(sink, IID_IReadFromSocketSink);
}
inline IBindSocketSink* AsBindSink(IUnknown* sink)
{
    return QueryHeldInterface<IBindSocketSink>(sink, IID_IBindSocketSink);
}
inline IImmediateWrite* AsImmediateWrite(IUnknown* socket)
{
    return QueryHeldInterface<IImmediateWrite>(socket, IID_IImmediateWrite);
}
inline IShutdownSocketSink* AsShutdownSink(IUnknown* sink)
{
    return QueryHeldInterface<IShutdownSocketSink>(sink, IID_IShutdownSocketSink);
}
