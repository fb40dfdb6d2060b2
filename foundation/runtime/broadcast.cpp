/*
 * Lets running copies of a program, and of one sibling program, notify each other through Unix
 * datagram sockets. Each sink's helper binds a socket file in its program's folder, and a sender
 * finds the others by listing that folder. SendBroadcast writes one datagram to each socket found;
 * on the other side OnCanRead checks the sender, then the length, and passes the packet to the
 * owner's OnBroadcast. The socket files are the only registry, so sending also clears away those
 * whose process has gone. A sink needs Init before it can send.
 */
#include "foundation/runtime/broadcast.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <vector>

#include "foundation/files/directory.h"
#include "foundation/files/file_retry.h"
#include "foundation/files/paths.h"
#include "foundation/files/vfile.h"

namespace {

// Tells apart several sinks of one process: process 4711 names its sockets 4711_1, 4711_2 and so
// on.
std::atomic<int> g_socketCounter(0);

void SetError(IReportMessageParams* error, uint32_t code)
{
    if (error)
        error->Reset(code);
}

// The path in the 108-byte field; false when it does not fit.
bool MakeSocketAddress(const VString& path, sockaddr_un& address)
{
    memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // A path of 107 characters still fits, with the terminator left by the memset; one of 108 is
    // refused.
    if ((size_t)path.GetLength() >= sizeof address.sun_path)
        return false;
    memcpy(address.sun_path, path.GetString(), path.GetLength());
    return true;
}

// Fails like sendto, with -1 and errno, so callers handle a path that is too long like any other
// failure. MSG_DONTWAIT turns a receiver's full queue into EAGAIN instead of blocking the sender.
ssize_t SendTo(int fd, const std::vector<uint8_t>& datagram, const VString& path)
{
    sockaddr_un address;
    if (!MakeSocketAddress(path, address)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    return sendto(fd, datagram.data(), datagram.size(), MSG_NOSIGNAL | MSG_DONTWAIT,
                  reinterpret_cast<sockaddr*>(&address), sizeof address);
}

std::vector<uint8_t> Flatten(VPacket* packet)
{
    std::vector<uint8_t> bytes(packet->GetTotalLength());
    // The read position has to be at the start, or the copy would miss the leading bytes.
    packet->ResetRead();
    if (!bytes.empty())
        packet->ReadDataInto(bytes.data(), (uint32_t)bytes.size(), LengthGiven);
    return bytes;
}

// A folder only we can change: our own, not writable by group or others.
bool IsPrivateFolder(const VString& path)
{
    struct stat st;
    // lstat does not follow links, so a symbolic link to a folder fails the S_ISDIR test.
    if (lstat(path.GetString(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool ChangeMode(const char* path, mode_t mode)
{
    return RetryTransient([&] { return chmod(path, mode) == 0; });
}

// Reads (and so drops) the next datagram.
void Discard(int fd)
{
    uint8_t small[4];
    // On a datagram socket one read removes the whole datagram, however small the buffer.
    recv(fd, small, sizeof small, 0);
}

}  // namespace

// The layout is length, version, id, process, instance, flag and then the payload, the order in
// which OnCanRead takes it apart. The caller owns the packet returned.
VPacket* BuildBroadcastDatagram(uint32_t id, uint64_t processId, uint64_t instance, bool flag, IPacket* payload)
{
    VPacket* packet = new VPacket(64);
    // Holds the place of the length, which is known only at the end. The value written there
    // counts these four bytes too: 4+4+4+8+8+1 is 29 without a payload.
    packet->WriteUInt32(0);
    packet->WriteUInt32(kBroadcastVersion);
    packet->WriteUInt32(id);
    packet->WriteUInt64(processId);
    packet->WriteUInt64(instance);
    packet->WriteUInt8(flag ? 1 : 0);
    if (payload) {
        // The payload is sent from its beginning, wherever its reader stood. Saving and restoring
        // the state leaves the caller's read position as it was.
        VUnknownPointer<IPacketState> state(payload->SaveState());
        payload->ResetRead();
        uint32_t n = payload->GetReadableLength();
        std::vector<uint8_t> bytes(n);
        if (n && payload->ReadDataInto(bytes.data(), n, LengthGiven))
            packet->WriteData(bytes.data(), n, LengthGiven);
        payload->RestoreState(state);
    }
    packet->WriteUInt32At(packet->GetWrittenLength(), 0);
    return packet;
}

// Finds live sockets by sending a probe to each. The sending socket is never bound, so a receiver
// drops the probe for its missing address; only the result of the send counts.
int CountRunningInstances(const VString& folder)
{
    VDirectoryReader reader;
    if (reader.Open(folder.GetString()) != 0)
        return 0;
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    std::vector<uint8_t> datagram =
        Flatten(VUnknownPointer<VPacket>(BuildBroadcastDatagram(kBroadcastProbe, 0, 0, false, nullptr)));
    int count = 0;
    VString name;
    while (reader.Next(name)) {
        if (!S_ISSOCK(reader.GetEntryStat().st_mode))
            continue;
        VString path = CombinePath(folder, name);
        // EAGAIN means a full queue, so somebody still holds that socket. After any other failure
        // the file is removed.
        if (SendTo(fd, datagram, path) >= 0 || errno == EAGAIN)
            count++;
        else
            DeleteFile(path.GetString());
    }
    close(fd);
    return count;
}

VBroadcastSinkHelper::VBroadcastSinkHelper(VBroadcastSink* owner, ISelector* selector,
                                           const VString& messagesFolder, const VString& ownName,
                                           const VString& siblingName)
    : m_owner(owner), m_selector(AddRefPointer(selector)), m_messagesFolder(messagesFolder), m_ownName(ownName),
      m_siblingName(siblingName), m_receiveFd(-1), m_identity(owner->GetIdentity())
{
    // The descriptor is -1 up to here. If Bind gives up, the helper stays usable but unbound, and
    // SendBroadcast reports EBADF.
    Bind();
}

void VBroadcastSinkHelper::Bind()
{
    VString folder = CombinePath(m_messagesFolder, m_ownName);
    VFilePermissions privateFolder(0700);
    CreateDirectoryTree(folder, &privateFolder);
    // Anyone who can change these folders could plant or swap our sockets.
    if (!IsPrivateFolder(m_messagesFolder) || !IsPrivateFolder(folder))
        return;

    VString name;
    // Every insert is read from a 64-bit slot.
    name.FormatMessage("%1!d!_%2!d!", (intptr_t)getpid(), (intptr_t)++g_socketCounter);

    VString path = CombinePath(folder, name);
    // A file left by an earlier process with the same number would make bind fail, as bind does
    // not replace an existing path.
    DeleteFile(path.GetString());
    sockaddr_un address;
    bool bound = false;
    m_receiveFd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_receiveFd >= 0 && MakeSocketAddress(path, address)) {
        int on = 1;
        // The kernel then tells us who sent each datagram.
        if (setsockopt(m_receiveFd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) == 0) {
            // With this mask the socket file is created as 0600 (0777 without 0177). The mask
            // applies to the whole process, so it is put back right after the bind.
            mode_t previous = umask(0177);
            bound = bind(m_receiveFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                    ChangeMode(path.GetString(), 0600);
            umask(previous);
        }
    }
    if (!bound) {
        if (m_receiveFd >= 0)
            close(m_receiveFd);
        m_receiveFd = -1;
        DeleteFile(path.GetString());
        return;
    }
    // Set only after a successful bind, so the destructor deletes just a file this helper created.
    m_socketPath = path;
    if (m_selector)
        m_selector->Register(m_receiveFd, this);
    CountRunningInstances(m_messagesFolder);
}

VBroadcastSinkHelper::~VBroadcastSinkHelper()
{
    if (m_receiveFd >= 0)
        close(m_receiveFd);
    m_receiveFd = -1;
    if (!m_socketPath.IsEmpty())
        DeleteFile(m_socketPath.GetString());
    m_socketPath = "";
    m_selector.Reset();
}

void VBroadcastSinkHelper::OnCanWrite(int fd)
{
    // Sends never wait for room, so there is nothing to do when the socket is writable. Leaving
    // write interest on would bring the call back again and again.
    if (m_selector)
        m_selector->EnableWrite(fd, false);
}

bool VBroadcastSinkHelper::IsTrustedSender(const sockaddr_un& address, socklen_t length, const ucred* sender) const
{
    // The kernel's word on the sending process's user.
    if (sender == nullptr || sender->uid != geteuid())
        return false;
    // A socket bound in this user's private folder of either program; an
    // unnamed or abstract socket has no such path.
    size_t pathLength = length > offsetof(sockaddr_un, sun_path) ? length - offsetof(sockaddr_un, sun_path) : 0;
    // An unnamed sender has no path bytes at all, and an abstract address starts with a zero byte.
    if (pathLength == 0 || address.sun_path[0] == '\0')
        return false;
    // The kernel need not terminate the path, so the search for its end is limited to the length
    // it reported.
    VString path(address.sun_path, int(strnlen(address.sun_path, pathLength)), kStringNormal);
    int slash = path.ReverseFind('/');
    // No slash gives a negative position, and a slash at 0 leaves no folder name to compare.
    if (slash <= 0)
        return false;
    VString folder = path.Left(slash);
    // The folder must match exactly: with messages folder /m and own name app, /m/app/4711_1
    // passes and /m/app/x/4711_1 does not.
    if (folder != CombinePath(m_messagesFolder, m_ownName) &&
        (m_siblingName.IsEmpty() || folder != CombinePath(m_messagesFolder, m_siblingName)))
        return false;
    struct stat st;
    return lstat(path.GetString(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == geteuid();
}

void VBroadcastSinkHelper::OnCanRead(int fd)
{
    // Who sent it, before anything of it is read: the sender's address and
    // its credentials ride on the datagram.
    uint8_t head[4];
    iovec peekVector = {head, sizeof head};
    sockaddr_un from;
    memset(&from, 0, sizeof from);
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    msghdr peek = {};
    peek.msg_name = &from;
    peek.msg_namelen = sizeof from;
    peek.msg_iov = &peekVector;
    peek.msg_iovlen = 1;
    peek.msg_control = control;
    peek.msg_controllen = sizeof control;
    // MSG_PEEK leaves the datagram queued for the later read, and MSG_TRUNC makes the result its
    // full size although only four bytes are copied.
    ssize_t waiting = recvmsg(fd, &peek, MSG_PEEK | MSG_TRUNC);
    if (waiting < 0)
        return;
    // Stays null when no credentials came along, which IsTrustedSender refuses.
    const ucred* sender = nullptr;
    for (cmsghdr* c = CMSG_FIRSTHDR(&peek); c; c = CMSG_NXTHDR(&peek, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS &&
            c->cmsg_len == CMSG_LEN(sizeof(ucred)))
            sender = reinterpret_cast<const ucred*>(CMSG_DATA(c));
    if (!IsTrustedSender(from, peek.msg_namelen, sender) || waiting < 4) {
        // A refused datagram must still be taken off the queue. Left there, it would be peeked at
        // again on each call and hold up those behind it.
        Discard(fd);
        return;
    }
    // The length is sent with its highest byte first: 00 00 00 1D gives 29.
    uint32_t length = (uint32_t)head[0] << 24 | (uint32_t)head[1] << 16 | (uint32_t)head[2] << 8 | head[3];
    if (length == 0 || length > (uint32_t)waiting) {
        Discard(fd);  // no buffer of the claimed size
        return;
    }

    std::vector<uint8_t> data(length);
    // MSG_TRUNC: the datagram's real size, so a longer one is seen and dropped.
    ssize_t received = recv(fd, data.data(), length, MSG_TRUNC);
    // A datagram of 40 bytes that claims 29 yields 40 here and is dropped; the read has already
    // removed it from the queue.
    if (received != (ssize_t)length)
        return;

    VUnknownPointer<VPacket> packet(new VPacket(VByteRange{length, data.data()}));
    uint32_t fieldLength, version, id;
    uint64_t processId, instance;
    unsigned char flag;
    bool parsed = packet->ReadUInt32(&fieldLength) && packet->ReadUInt32(&version) && packet->ReadUInt32(&id) &&
                  packet->ReadUInt64(&processId) && packet->ReadUInt64(&instance) && packet->ReadUInt8(&flag);
    // Both process and instance must match, so two sinks in one process still hear each other.
    // Broadcast sends instance 0 when includeSelf is set, so that the sender's own copy is not
    // filtered out here.
    bool ours = parsed && processId == (uint64_t)getpid() && instance == m_identity;
    // The packet's read position now stands behind the flag, so the owner reads the payload
    // directly.
    if (parsed && version == kBroadcastVersion && id != 0 && !ours && m_owner)
        m_owner->OnBroadcast(id, flag != 0, packet);
}

// The first pass covers the program's own folder and the second the sibling's, if there is one.
// With firstOtherOnly the call ends at the first other socket that accepts the datagram and never
// reaches the sibling.
bool VBroadcastSinkHelper::SendBroadcast(uint32_t id, uint64_t processId, uint64_t instance, bool flag,
                                         IPacket* payload, IReportMessageParams* error, bool firstOtherOnly)
{
    if (m_receiveFd < 0) {
        SetError(error, EBADF);
        return false;
    }
    std::vector<uint8_t> datagram =
        Flatten(VUnknownPointer<VPacket>(BuildBroadcastDatagram(id, processId, instance, flag, payload)));

    bool allSent = true;
    VString folder = CombinePath(m_messagesFolder, m_ownName);
    for (int pass = 0; pass < 2; pass++) {
        VDirectoryReader reader;
        int rc = reader.Open(folder.GetString());
        if (rc == ENOENT && pass == 1)
            break;  // the sibling program never ran here: nobody to tell
        if (rc != 0) {
            SetError(error, (uint32_t)rc);
            return false;
        }
        VString name;
        while (reader.Next(name)) {
            const struct stat& st = reader.GetEntryStat();
            // The mode must be exactly 0600, as Bind sets it; 07777 brings the setuid, setgid and
            // sticky bits into the comparison.
            if (!S_ISSOCK(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 07777) != 0600)
                continue;
            VString path = CombinePath(folder, name);
            // Only this mode skips the own socket by path. A normal broadcast is sent to it as
            // well, and OnCanRead decides whether to deliver it.
            if (firstOtherOnly && path == m_socketPath)
                continue;
            if (SendTo(m_receiveFd, datagram, path) < 0) {
                // Go on to the others; a socket whose process is gone is
                // removed on the way.
                int failure = errno;
                // A copy too busy to empty its queue misses this notice, and
                // a socket left by a copy that ended (or went while the folder
                // was read) has nobody to tell: neither is a failure to report.
                if (failure == EAGAIN || failure == ENOENT)
                    continue;
                // The file exists but no process has it bound any more, so it is removed and not
                // counted as a failure.
                if (failure == ECONNREFUSED) {
                    DeleteFile(path.GetString());
                    continue;
                }
                // The error record keeps the first failure; later ones only leave the result
                // false.
                if (allSent)
                    SetError(error, (uint32_t)failure);
                allSent = false;
                continue;
            }
            if (firstOtherOnly)
                return true;
        }
        // No other copy took the datagram. If no send failed, the error record has not been
        // touched, so false alone does not mean it was filled in.
        if (firstOtherOnly)
            return false;
        if (pass == 0) {
            if (m_siblingName.IsEmpty())
                break;
            folder = CombinePath(m_messagesFolder, m_siblingName);
        }
    }
    return allSent;
}

VBroadcastSink::VBroadcastSink() {}

VBroadcastSink::VBroadcastSink(ISelector* selector, const VString& messagesFolder, const VString& ownName,
                               const VString& siblingName)
{
    Init(selector, messagesFolder, ownName, siblingName);
}

void VBroadcastSink::Init(ISelector* selector, const VString& messagesFolder, const VString& ownName,
                          const VString& siblingName)
{
    // A second call changes nothing: the first selector and folders stay in use.
    if (m_helper)
        return;
    m_helper = new VBroadcastSinkHelper(this, selector, messagesFolder, ownName, siblingName);
}

VBroadcastSink::~VBroadcastSink()
{
    // The local reference keeps the helper, and so its open descriptor, alive until Unregister is
    // done. Closing first would leave the selector with a number the system may give to another
    // file.
    VUnknownPointer<VBroadcastSinkHelper> helper = std::move(m_helper);
    if (helper && helper->IsBound()) {
        // Cuts the link to this sink before the selector is touched, as the helper is counted and
        // may outlive its owner.
        helper->Detach();
        if (helper->GetSelector())
            helper->GetSelector()->Unregister(helper->GetReceiveDescriptor());
    }
}

VString VBroadcastSink::GetSocketPath() const
{
    return m_helper ? m_helper->GetSocketPath() : VString();
}

bool VBroadcastSink::Broadcast(uint32_t id, bool flag, bool includeSelf, IReportMessageParams* error)
{
    if (!m_helper)
        return false;
    return m_helper->SendBroadcast(id, (uint64_t)getpid(), includeSelf ? 0 : GetIdentity(), flag, nullptr, error,
                                   false);
}

bool VBroadcastSink::SendToRunningInstance(uint32_t id, IPacket* payload, IReportMessageParams* error)
{
    if (!m_helper)
        return false;
    // True means that one other copy's queue accepted the datagram, not that the copy has read it.
    return m_helper->SendBroadcast(id, (uint64_t)getpid(), GetIdentity(), false, payload, error, true);
}
