// Notifications between running programs over per-process Unix datagram
// sockets in a private folder of the user.
//
// Each sink binds one socket, "<pid>_<n>", in messages folder/program name
// and receives on the main thread through a selector. Sending writes one
// datagram from that socket to every socket of the program's folder (and of
// the sibling program's). A datagram is read only when the kernel names
// this user as its sender and it came from a socket in one of those two
// folders; anything else is dropped unread.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include <cstdint>

#include "foundation/containers/packet.h"
#include "foundation/reports/report_message.h"
#include "foundation/runtime/selector.h"
#include "foundation/base/unknown.h"
#include "foundation/text/vstring.h"

// Message ids.
enum BroadcastId : uint32_t {
    kBroadcastProbe = 0,               // counting instances; ignored
    kBroadcastSessionsChanged = 512,   // flag: the global configuration too
    kBroadcastGlobalConfigChanged = 1024,
    kBroadcastCommandLine = 2048,      // payload: 32-bit count and UTF-8 text
};

// Header: length (4), version (4), id (4), sender process id (8), sender
// instance (8), flag (1); big-endian; the payload follows.
const uint32_t kBroadcastHeaderLength = 29;
const uint32_t kBroadcastVersion = 2;

class VBroadcastSinkHelper;

class VBroadcastSink {
public:
    // No socket yet: Init makes it later.
    VBroadcastSink();
    VBroadcastSink(ISelector* selector, const VString& messagesFolder, const VString& ownName,
                   const VString& siblingName);
    virtual ~VBroadcastSink();
    VBroadcastSink(const VBroadcastSink&) = delete;
    VBroadcastSink& operator=(const VBroadcastSink&) = delete;

    void Init(ISelector* selector, const VString& messagesFolder, const VString& ownName,
              const VString& siblingName);

    // One datagram; the packet is positioned after the header and released
    // when the call returns.
    virtual void OnBroadcast(uint32_t id, bool flag, IPacket* packet) = 0;

    // To every socket of the own and the sibling program's folder. With
    // includeSelf this sink receives it too. True when every socket found
    // was sent to; a failure goes to *error and the others are still tried.
    bool Broadcast(uint32_t id, bool flag, bool includeSelf, IReportMessageParams* error);
    // To the first other instance of the own program that takes it.
    bool SendToRunningInstance(uint32_t id, IPacket* payload, IReportMessageParams* error);

    // The value that tells this sink's datagrams apart within its process.
    uint64_t GetIdentity() const { return (uint64_t)(uintptr_t)this; }
    // The bound socket's path; empty when binding failed.
    VString GetSocketPath() const;

private:
    VUnknownPointer<VBroadcastSinkHelper> m_helper;
};

// The socket object of a sink.
class VBroadcastSinkHelper : public VUnknown<ISelectable> {
public:
    VBroadcastSinkHelper(VBroadcastSink* owner, ISelector* selector, const VString& messagesFolder,
                         const VString& ownName, const VString& siblingName);
    ~VBroadcastSinkHelper() override;

    void OnCanRead(int fd) override;
    void OnCanWrite(int fd) override;
    void OnException(int) override {}

    bool IsBound() const { return !m_socketPath.IsEmpty(); }
    const VString& GetSocketPath() const { return m_socketPath; }
    int GetReceiveDescriptor() const { return m_receiveFd; }
    ISelector* GetSelector() const { return m_selector.Get(); }
    void Detach() { m_owner = nullptr; }

    bool SendBroadcast(uint32_t id, uint64_t processId, uint64_t instance, bool flag, IPacket* payload,
                       IReportMessageParams* error, bool firstOtherOnly);

private:
    void Bind();
    bool IsTrustedSender(const sockaddr_un& address, socklen_t length, const ucred* sender) const;

    VBroadcastSink* m_owner;
    VUnknownPointer<ISelector> m_selector;
    VString m_messagesFolder;
    VString m_socketPath;
    VString m_ownName;
    VString m_siblingName;
    int m_receiveFd;
    uint64_t m_identity;
};

// The number of sockets in the folder that take a probe; the socket files
// of processes that are gone are removed.
int CountRunningInstances(const VString& folder);

// The datagram for a message: header with its length, then the payload's
// bytes from their start (the payload's cursors are left as they were).
VPacket* BuildBroadcastDatagram(uint32_t id, uint64_t processId, uint64_t instance, bool flag, IPacket* payload);
