// The client side of the SFTP protocol, versions 3 to 6: version
// negotiation with its extensions, the table of outstanding requests, the
// request builders and the checks and routing of every reply.
//
// The channel rides on a packet link (a session channel running the "sftp"
// subsystem, carrying length-prefixed packets). Attach is called once the
// subsystem is running; the link hands every whole packet to OnPacket and
// reports its end through OnLinkClosed.
#pragma once

#include <atomic>
#include <cstdint>

#include "filesystems/sftp_attributes.h"
#include "filesystems/sftp_sinks.h"
#include "foundation/runtime/critical_section.h"
#include "foundation/runtime/deferred_procedure.h"
#include "foundation/reports/report_message.h"
#include "foundation/base/unknown.h"
#include "foundation/containers/varray.h"
#include "foundation/text/text_codec.h"
#include "foundation/text/vstring.h"
#include "foundation/text/vunicode_string.h"

class IBuffer;
class IPacket;

namespace SSH2 {

class IDebugOutput;
class IPacketPump;
class IRemoteCapabilities;
class SSHPacket;
class SftpChannel;

// The packet face of the channel underneath.
class ISftpPacketLink : public IUnknown {
public:
    // Fills the length slot (the first 4 bytes) and sends; `sendSink` is
    // told when the packet has gone out, when given.
    virtual void QueuePacket(IPacket* packet, IUnknown* sendSink) = 0;
    // Acknowledges n received bytes plus those still owed.
    virtual void AdjustWindow(uint32_t n) = 0;
    virtual uint32_t GetRemoteMaxPayload() = 0;
    virtual uint32_t GetLocalMaxPayload() = 0;
    virtual void SendEof() = 0;
    virtual void Close(bool force) = 0;
};

// What the owners of a channel hear.
class ISftpChannelSink : public IUnknown {
public:
    virtual void OnReady() = 0;
    // The session channel or the subsystem could not be opened.
    virtual void OnError(IReportMessageParams* report) = 0;
    // Every outstanding request has already been failed.
    virtual void OnClosed(SftpChannel* channel, IReportMessageParams* report) = 0;
    virtual void OnErrorText(const char* text) = 0;
};

// What the server said it supports.
struct SftpSupported {
    int kind = 0;   // 0 none, 1 "supported", 2 "supported2"
    uint32_t attributeMask = 0;
    uint32_t attributeBits = 0;
    uint32_t openFlags = 0;
    uint32_t accessMask = 0;
    uint32_t maxReadSize = 0;
    uint16_t openBlockVector = 0;
    uint16_t blockVector = 0;
    VArray<VString> extensions;
    VArray<VString> attributeExtensions;
};

struct SftpDefaultFsAttribs {
    bool present = false;
    uint32_t value = 0;
    VUnicodeString text;   // characters the server does not allow in names
    VArray<VUnicodeString> list;
};

struct SftpVendor {
    VUnicodeString vendorName;
    VUnicodeString productName;
    VUnicodeString productVersion;
    uint64_t build = 0;
};

// The maker's domain of the extension names.
#define SFTP_MAKER_DOMAIN "tarnwick.example"

namespace Interface {
class SftpChannel : public IDeferredProcedure {};
}  // namespace Interface

class SftpChannel : public VUnknown<Interface::SftpChannel> {
public:
    enum OptionFlag : uint32_t {
        kOptionMultipleRoots = 0x1,
        kOptionOpenEx = 0x4,
        kOptionInitialRequests = 0x8,
    };
    enum RealPathControl : unsigned char {
        kRealPathNoCheck = 1,
        kRealPathStatIf = 2,
        kRealPathStatAlways = 3,
        // The caller has the path typed as a folder (by a listing): below
        // version 6 the REALPATH that follows the STAT of a folder goes out
        // with it instead of after its answer.
        kRealPathFolderExpected = 0x40,
        kRealPathPlain = 0x80,
    };
    enum { kRenameOverwrite = 0x1 };
    static const char* const kDraftVersionName;

    // `capabilities` (the server's quirks; may be null) must outlive the channel.
    SftpChannel(IRemoteCapabilities* capabilities, IDebugOutput* debug);
    ~SftpChannel() override;
    SftpChannel(const SftpChannel&) = delete;
    SftpChannel& operator=(const SftpChannel&) = delete;

    // Configuration.
    void SetFlags(uint32_t set, uint32_t clear);
    uint32_t GetFlags();
    void SetPreferredVersion(const char* text);
    void SetReceiveWindow(uint32_t n);
    void SetMaxPacketSize(uint16_t n);
    uint32_t GetReceiveWindow();
    uint16_t GetMaxPacketSize();
    void SetNameEncodingMode(unsigned mode);
    // Names a server keeps in another encoding than UTF-8 are converted with
    // `codec` on the wire, so above the channel they are UTF-8 (and
    // UsesUtf8Names answers true). Null: names pass as they are.
    void SetNameCodec(ITextCodec* codec);
    // A UTF-8 name as the server spells it, and back; a name the codec
    // cannot carry both ways passes unchanged.
    VString ToWireName(const char* name);
    VString ToWireName(const VString& name) { return ToWireName(name.GetString()); }
    VString FromWireName(const VString& name);
    // True when the channel is ready already (no OnReady follows).
    bool AddSink(ISftpChannelSink* sink);
    void RemoveSink(ISftpChannelSink* sink);

    // Opens a session channel on the connection and asks for the "sftp"
    // subsystem (sftp_session_link.cpp); the owners hear OnReady or OnError.
    void Open(IPacketPump* pump);

    // The link's events.
    void Attach(ISftpPacketLink* link);    // the subsystem runs: INIT goes out
    // With `data`, the data of a DATA reply arrived there (`dataLength`
    // bytes, see GetDataTarget) and the packet holds the rest.
    void OnPacket(SSHPacket* packet, const unsigned char* data = nullptr, uint32_t dataLength = 0);
    // For a DATA reply whose first 13 bytes are `head` (of `total`): where
    // its reader takes the data, or null.
    unsigned char* GetDataTarget(const unsigned char* head, uint32_t total, uint32_t* length, IUnknown** keeper);
    void OnExtendedData(const char* data, uint32_t length);
    void OnSubsystemRefused();
    void OnOpenFailure(uint32_t reason, const char* reasonText, const char* serverText);
    void OnLinkClosed(IReportMessageParams* report);
    // A reply longer than any packet may be: the channel closes naming it.
    void OnPacketTooLong(uint32_t length);
    void Close(bool force);

    // Queries.
    unsigned GetVersion();
    VString GetVersionText();
    bool CanRename();
    bool SupportsLink();
    bool SupportsTextMode();
    bool UsesUtf8Names();
    bool HasExtension(const char* name);
    bool SupportsSwitchUser();
    SftpSupported GetSupported();
    bool HasNewline();
    VString GetNewline();
    bool HasRoots();
    unsigned GetRootCount();
    VUnicodeString GetRoot(unsigned index);
    unsigned char GetRootFlags(unsigned index);
    bool GetDefaultFsAttribs(SftpDefaultFsAttribs* out);
    SftpVendor GetVendor();
    uint32_t GetMaxWritePayload();
    uint32_t GetMaxReadPayload();
    VReportMessageParams GetLastError();
    bool IsReady();
    unsigned GetOutstandingCount();
    // A tag the requests begun while it is set carry (0: none). While an
    // answer is handled the tag is its request's, so what the answer logs
    // and what it begins in turn keep the tag of the call that began it:
    // a caller with two kinds of work on the channel tells their reports
    // apart by it. Set and read on the thread that handles the answers.
    uint32_t ReportTag();
    uint32_t SetReportTag(uint32_t tag);   // returns the one before
    // Sets the tag for its lifetime (on no channel: nothing).
    class ReportTagScope {
    public:
        ReportTagScope(SftpChannel* channel, uint32_t tag) : m_channel(AddRefPointer(channel))
        {
            if (m_channel)
                m_before = m_channel->SetReportTag(tag);
        }
        ~ReportTagScope()
        {
            if (m_channel)
                m_channel->SetReportTag(m_before);
        }
        ReportTagScope(const ReportTagScope&) = delete;
        ReportTagScope& operator=(const ReportTagScope&) = delete;

    private:
        VUnknownPointer<SftpChannel> m_channel;
        uint32_t m_before = 0;
    };
    // Whether the channel waits on the server: for its VERSION, or for the
    // answer of a request. When it does, how long nothing has come since
    // the wait began (in milliseconds) and what is awaited: "INIT" or the
    // oldest outstanding request ("OPENDIR", "READ"...).
    bool GetServerWait(int64_t* quietMs, VString* awaited);

    // Requests. Each is answered once on `sink` (or, on a handle, the
    // handle's owner when no sink is given).
    void OpenFile(const char* path, uint32_t pflags, const SftpAttributes* attributes, IUnknown* sink,
                  uintptr_t context);
    void OpenFileEx(const char* path, uint32_t access, uint32_t flags, const SftpAttributes* attributes,
                    IUnknown* sink, uintptr_t context);
    // Takes the caller's reference to the handle.
    void CloseHandle(SftpHandle* handle, IUnknown* sink, uintptr_t context);
    void Read(SftpHandle* handle, uint64_t offset, uint32_t length, IUnknown* sink, uintptr_t context);
    void Write(SftpHandle* handle, uint64_t offset, const void* data, uint32_t length, IUnknown* sink,
               uintptr_t context);
    void WriteBuffer(SftpHandle* handle, uint64_t offset, IBuffer* buffer, IUnknown* sink, uintptr_t context);
    void LStat(const char* path, uint32_t flags, IUnknown* sink, uintptr_t context);
    void FStat(SftpHandle* handle, uint32_t flags, IUnknown* sink, uintptr_t context);
    void Stat(const char* path, uint32_t flags, IUnknown* sink, uintptr_t context);
    void SetStat(const char* path, const SftpAttributes& attributes, IUnknown* sink, uintptr_t context);
    void FSetStat(SftpHandle* handle, const SftpAttributes& attributes, IUnknown* sink, uintptr_t context);
    void OpenDirectory(const char* path, IUnknown* sink, uintptr_t context);
    void ReadDirectory(SftpHandle* handle, IUnknown* sink, uintptr_t context);
    void Remove(const char* path, IUnknown* sink, uintptr_t context);
    void MakeDirectory(const char* path, const SftpAttributes* attributes, IUnknown* sink, uintptr_t context);
    void RemoveDirectory(const char* path, IUnknown* sink, uintptr_t context);
    void RealPath(const char* path, const VArray<VString>* compose, unsigned control, IUnknown* sink,
                  uintptr_t context);
    void Rename(const char* oldPath, const char* newPath, uint32_t flags, IUnknown* sink, uintptr_t context);
    void ReadLink(const char* path, IUnknown* sink, uintptr_t context);
    void Link(const char* linkPath, const char* targetPath, bool symbolic, IUnknown* sink, uintptr_t context);
    void Block(SftpHandle* handle, uint64_t offset, uint64_t length, uint32_t mask, IUnknown* sink,
               uintptr_t context);
    void Unblock(SftpHandle* handle, uint64_t offset, uint64_t length, IUnknown* sink, uintptr_t context);

    // Extended requests.
    void CheckFileHandle(SftpHandle* handle, const char* algorithms, uint64_t start, uint64_t length,
                         uint32_t blockSize, IUnknown* sink, uintptr_t context);
    void CheckFileName(const char* path, const char* algorithms, uint64_t start, uint64_t length,
                       uint32_t blockSize, IUnknown* sink, uintptr_t context);
    void GetSpaceAvailable(const char* path, IUnknown* sink, uintptr_t context);
    // Entries are appended to `list`, which must live until the sink is told.
    void GetVolumeInformation(const char* path, VArray<SftpVolumeInfo>* list, IUnknown* sink, uintptr_t context);
    void OpenDirectoryChange(const char* path, bool flag, uint32_t value1, uint32_t value2, IUnknown* sink,
                             uintptr_t context);
    void ReadDirectoryChanges(SftpHandle* handle, IUnknown* sink, uintptr_t context);
    void SwitchUser(const VUnicodeString& user, const VUnicodeString& password, IUnknown* sink, uintptr_t context);
    void RevertUser(IUnknown* sink, uintptr_t context);
    void RequestReceipt(SftpHandle* handle, const VString& text, bool flag, IUnknown* sink, uintptr_t context);
    void SendReceipt(SftpHandle* handle, const VString& data, IUnknown* sink, uintptr_t context);
    void SendExtended(const char* name, IPacket* data, bool raw, IUnknown* sink, uintptr_t context);

    // IDeferredProcedure: delivers a queued failure.
    void Execute(uintptr_t argument) override;

    struct Request;
    typedef void (SftpChannel::*Callback)(Request& request, uint32_t status, const wchar_t* text,
                                          SSHPacket* packet);
    struct Request {
        unsigned char type = 0;
        VUnknownPointer<IUnknown> sink;
        Callback callback = nullptr;
        VUnknownPointer<SftpHandle> handle;
        uintptr_t context = 0;
        // For the channel's own decoders: the caller's sink and a value.
        VUnknownPointer<IUnknown> callerSink;
        void* extra = nullptr;
        // The callback also hears failures that come without a reply.
        bool alwaysCallback = false;
        int64_t sentMs = 0;   // on the channel's clock (see GetServerWait)
        uint32_t tag = 0;     // see ReportTag
        bool IsFree() const { return !sink && !callback; }
    };

private:
    struct QueuedFailure;
    class BuiltRequest;

    // Sending.
    bool Begin(BuiltRequest& built, unsigned char type, IUnknown* sink, Callback callback, SftpHandle* handle,
               uintptr_t context, IUnknown* callerSink = nullptr, void* extra = nullptr,
               bool alwaysCallback = false);
    void Send(BuiltRequest& built, IUnknown* sendSink = nullptr);
    void Refuse(unsigned char type, IUnknown* sink, SftpHandle* handle, uintptr_t context, uint32_t status,
                uint32_t textCode);
    void QueueFailure(QueuedFailure* failure);
    IUnknown* SinkFor(IUnknown* sink, SftpHandle* handle);
    void SendInit();
    void SendExtendedRaw(const char* name, const void* data, uint32_t length, IUnknown* sink, Callback callback,
                         SftpHandle* handle, uintptr_t context, IUnknown* callerSink, void* extra, int level,
                         const char* logLine, bool secure = false);

    // Replies.
    bool DecodeReply(unsigned char type, unsigned version, Request& request, SSHPacket& packet, const unsigned char* data,
                     uint32_t dataLength);
    // Route for a failure that comes without a reply, under the request's tag.
    void RouteFailure(Request& request, uint32_t status, const wchar_t* text);
    void Route(Request& request, uint32_t status, const wchar_t* text, SSHPacket* packet,
               const SftpAttributes* attributes = nullptr, const VString* name = nullptr,
               SftpHandle* handle = nullptr, uint32_t dataLength = 0, const void* data = nullptr);
    void ReleaseRequest(Request& request);
    // Counted copies of the sinks, for calling them with no lock held.
    VArray<VUnknownPointer<ISftpChannelSink>> CopySinks();
    VUnknownPointer<ISftpPacketLink> CopyLink();
    VUnknownPointer<ISftpPacketLink> TakeLink();
    void OnVersion(SSHPacket& packet);
    void HandleExtensionData(const VString& name, SSHPacket& data);
    void SelectVersion(SSHPacket& data);
    void SendInitialRequests();
    void StepDone();
    void FailAll();
    void ProtocolError(uint32_t code, uint32_t insert, bool withInsert);

    // The channel's own reply handlers.
    void OnRootsReply(Request&, uint32_t, const wchar_t*, SSHPacket*);
    void OnOpenExReply(Request&, uint32_t, const wchar_t*, SSHPacket*);
    void OnIgnoredReply(Request&, uint32_t, const wchar_t*, SSHPacket*);
    void OnVersionSelectReply(Request&, uint32_t, const wchar_t*, SSHPacket*);
    void OnSpaceReply(Request&, uint32_t, const wchar_t*, SSHPacket*);
    void OnVolumeReply(Request&, uint32_t, const wchar_t*, SSHPacket*);
    void OnDirectoryChangesReply(Request&, uint32_t, const wchar_t*, SSHPacket*);
    void OnRealPathStat(Request&, uint32_t, const wchar_t*, SSHPacket*);
    void OnRealPathName(Request&, uint32_t, const wchar_t*, SSHPacket*);
    void OnRealPathEarlyName(Request&, uint32_t, const wchar_t*, SSHPacket*);
    void SendRealPathOf(const VString& target, Callback callback, IUnknown* state);
    // An overwriting rename without posix-rename, one step per reply.
    void SendRenameStep(const VString& from, const VString& to, Callback callback, IUnknown* state);
    void SendRenameLStat(const VString& path, Callback callback, IUnknown* state);
    unsigned ReplyFileType(uint32_t status, SSHPacket* packet);
    void OnRenameTargetStat(Request&, uint32_t, const wchar_t*, SSHPacket*);
    void OnRenameSourceStat(Request&, uint32_t, const wchar_t*, SSHPacket*);
    void LogKeptAside(const VString& target, const VString& aside);
    void OnRenameAside(Request&, uint32_t, const wchar_t*, SSHPacket*);
    void OnRenameDone(Request&, uint32_t, const wchar_t*, SSHPacket*);
    void OnRenameAsideRemoved(Request&, uint32_t, const wchar_t*, SSHPacket*);
    void OnRenameUndone(Request&, uint32_t, const wchar_t*, SSHPacket*);
    void OnRenameRestored(Request&, uint32_t, const wchar_t*, SSHPacket*);
    void ReadRoots(SSHPacket& data);

    unsigned PreferredVersion(bool* numeric);
    uint32_t Quirks();
    VString ShowPath(const char* path);
    // Under m_lock: its callers read the name codec with the same lock.
    bool ServerUsesUtf8Names();
    // The name codec while the server's names are not UTF-8, else null.
    VUnknownPointer<ITextCodec> NameCodecInUse();
    void Log(int level, const char* format, ...);

    VUnknownPointer<VCriticalSection> m_lock;
    IRemoteCapabilities* m_capabilities;   // outlives the channel, see the constructor
    VUnknownPointer<IDebugOutput> m_debug;
    VUnknownPointer<ISftpPacketLink> m_link;
    VArray<VUnknownPointer<ISftpChannelSink>> m_sinks;
    VArray<Request> m_requests;
    int32_t m_pending;
    uint32_t m_reportTag = 0;
    // Written under m_lock; read without it where nothing else is read with it.
    std::atomic<unsigned> m_version;
    // The waits on the server, on a monotonic clock in milliseconds: INIT
    // sent (0 before), its VERSION come, the last packet that arrived.
    int64_t m_initSentMs = 0;
    bool m_versionSeen = false;
    int64_t m_lastPacketMs = 0;
    VString m_preferred;
    SftpSupported m_supported;
    VArray<VString> m_announced;   // names of the VERSION extension pairs
    SftpVendor m_vendor;
    VString m_newline;
    uint32_t m_options;
    VArray<VUnicodeString> m_roots;
    VArray<unsigned char> m_rootFlags;
    SftpDefaultFsAttribs m_defaultFsAttribs;
    unsigned m_nameEncoding;
    VUnknownPointer<ITextCodec> m_nameCodec;
    VReportMessageParams m_lastError;
    uint32_t m_receiveWindow;
    uint16_t m_maxPacket;
    bool m_closing;
};

}  // namespace SSH2
