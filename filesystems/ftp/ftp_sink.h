// The FTP engine's callback interface, the protocol-log line it hands out,
// and the source of its sockets.
#pragma once

#include <cstdint>

#include "foundation/base/unknown.h"
#include "foundation/containers/buffer.h"
#include "net/socket.h"

enum FtpLogKind : uint32_t {
    kFtpLogSent = 2,      // a command sent
    kFtpLogReceived = 3,  // a reply line received
    kFtpLogEngine = 4,    // the engine's own message
};

// One protocol-log line; the text is valid only during the call.
struct FtpLogItem {
    const char* text;
    uint32_t length;
    uint32_t kind;
    uint32_t level;
};

// Every status is 0 for success or an engine status (filesystems/ftp/ftp_status.h).
// Exactly one of these is called per reply or connection event, always from
// the thread that drives the engine.
class IFtpSink : public IUnknown {
public:
    virtual bool IsActiveModeAllowed() = 0;
    virtual void OnConnected(uint32_t status, const char* zone) = 0;
    virtual void OnDisconnected(uint32_t status) = 0;
    virtual void OnStructureReply(uint32_t status) = 0;
    virtual void OnModeReply(uint32_t status) = 0;
    virtual void OnLoginReply(uint32_t status) = 0;
    virtual void OnRenameReply(uint32_t status) = 0;
    virtual void OnMakeDirectoryReply(uint32_t status) = 0;
    virtual void OnListingOpened(uint32_t status) = 0;
    virtual void OnListingData(uint32_t status) = 0;
    virtual void OnListingComplete(uint32_t status) = 0;
    virtual void OnRemoveDirectoryReply(uint32_t status) = 0;
    virtual void OnChangeDirectoryReply(uint32_t status) = 0;
    virtual void OnCurrentDirectoryReply(uint32_t status, const char* path) = 0;
    virtual void OnTransferOpened(uint32_t status) = 0;
    // The buffer's data length is the count read: 0 at the end of the data.
    virtual void OnDataRead(uint32_t status, IBuffer* buffer) = 0;
    virtual void OnDataWritten(uint32_t status, IBuffer* buffer, uint32_t bytes) = 0;
    virtual void OnDeleteReply(uint32_t status) = 0;
    virtual void OnTransferClosed(uint32_t status) = 0;
    virtual void OnStatReply(const char* lines, uint32_t status, bool machineFormat, bool utf8) = 0;
    virtual void OnSiteReply(const char* lines, uint32_t status) = 0;
    virtual void OnSystemReply(int systemType, uint32_t status) = 0;
    virtual void OnFeaturesReply() = 0;
    virtual void OnNoopReply(uint32_t status) = 0;
    virtual void OnSizeReply(uint32_t status, uint64_t size) = 0;
    virtual void OnCommandReply(const char* lines, uint32_t status) = 0;
    virtual void OnDataChannelReady(uint32_t status, uint32_t word) = 0;
    virtual void OnLogText(const FtpLogItem* items, uint32_t count) = 0;
    virtual void OnUtf8OptionReply() = 0;
};

// Where the engine gets its sockets; the connection managers implement it.
class IFtpSocketProvider : public IUnknown {
public:
    // A new unconnected socket (one reference for the caller) whose
    // completions go to `sink`, or null.
    virtual ISocket* CreateDataSocket(ISocketSink* sink) = 0;
    virtual void ReleaseSocket(ISocket* socket) = 0;
};
