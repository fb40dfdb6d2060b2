// A layer that runs a local command before it connects: the connect goes to
// the lower socket only when the command exits with 0. Data passes through.
#pragma once

#include "foundation/runtime/debug_output.h"
#include "foundation/runtime/threaded_command.h"
#include "foundation/text/vstring.h"
#include "net/socket.h"

namespace Interface {
class VCommandSocket : public ISocket, public ISocketSink, public IShutdownSocketSink, public IThreadedCommandSink {};
}  // namespace Interface

// The cookie of every connect result the command socket reports.
const uint32_t kCommandSocketCookie = 777;

class VCommandSocket : public VUnknown<Interface::VCommandSocket> {
public:
    VCommandSocket(ISocket* lower, IDeferredProcedureDispatcher* dispatcher, SSH2::IDebugOutput* log,
                   const char* command);
    ~VCommandSocket() override;
    // Answers IID_IShutdownSocketSink.
    uint32_t QueryInterface(const IID& iid, void** out) override;
    VCommandSocket(const VCommandSocket&) = delete;
    VCommandSocket& operator=(const VCommandSocket&) = delete;

    // ISocket
    void Read(uint32_t cookie, IBuffer* buffer) override;
    void Write(uint32_t cookie, IBuffer* buffer) override;
    void Close() override;
    void SetSink(ISocketSink* sink) override;
    void SetListenSink(IListenSocketSink* sink) override;
    uint32_t Create(IInternetAddress* templateAddress) override;
    uint32_t Bind(uint32_t cookie, IInternetAddress* address) override;
    uint32_t Listen(int backlog) override;
    void Accept(uint32_t cookie) override;
    void Connect(uint32_t cookie, IInternetAddress* address) override;
    void ConnectToHost(uint32_t cookie, const char* host, uint16_t port, IHostnameResolverSink* observer) override;
    void ConnectByName(uint32_t cookie, const char* host, uint16_t port, IHostnameResolverSink* observer) override;
    uint32_t Shutdown(int how) override;
    uint32_t SetInheritable(bool inherit) override;
    uint32_t SetOption(int option, const void* value, socklen_t length, int level) override;
    uint32_t GetOption(int option, void* value, socklen_t* length, int level) override;
    uint32_t GetPeerAddress(IInternetAddress** address) override;
    uint32_t GetLocalAddress(IInternetAddress** address) override;
    void ReadOob(uint32_t cookie, IBuffer* buffer) override;
    void WriteOob(uint32_t cookie, IBuffer* buffer) override;
    void WriteTo(uint32_t cookie, IInternetAddress* destination, IBuffer* buffer) override;
    void ReadFrom(uint32_t cookie, IBuffer* buffer) override;

    // ISocketSink, from the lower socket
    void OnRead(uint32_t cookie, uint32_t status, IBuffer* buffer) override;
    void OnWrite(uint32_t cookie, uint32_t status, IBuffer* buffer, uint32_t written) override;
    void OnReadOob(uint32_t cookie, uint32_t status, IBuffer* buffer) override;
    void OnWriteOob(uint32_t cookie, uint32_t status, IBuffer* buffer, uint32_t written) override;
    void OnConnect(uint32_t cookie, uint32_t status) override;

    void OnShutdown(uint32_t status) override;

    // The command has ended; runs on the dispatcher's thread.
    void OnCommandComplete(VThreadedCommand::CompletionInfo* info) override;

private:
    struct PendingConnect;
    void Start(PendingConnect* pending);

    VUnknownPointer<ISocket> m_lower;
    VUnknownPointer<ISocketSink> m_sink;
    VString m_command;
    VUnknownPointer<VThreadedCommand> m_runner;
};
