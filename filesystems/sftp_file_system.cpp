/*
 * Turns file system calls into requests on one shared SFTP channel and hands the replies to the
 * sinks that asked. A request method builds a Request record, takes its own reference to the
 * channel and wraps the record in a relay that the channel answers; the relay passes the reply on
 * with the record's address as context, and the record's kind decides which sink method is called.
 * Hash requests go another way, through a HashSink of their own. The owner list, channel pointer
 * and state flags are shared under m_lock, which is let go before a sink or the channel is called.
 * At the end of a connection an owner is taken off the list before it hears of it, so it hears
 * once.
 */
#include "filesystems/sftp_file_system.h"

#include <cerrno>

#include "config/folder_utils.h"
#include "filesystems/sftp_directory.h"
#include "filesystems/sftp_errors.h"
#include "filesystems/sftp_file.h"
#include "foundation/containers/packet.h"
#include "foundation/runtime/scoped_lock.h"
#include "foundation/text/wildcard.h"
#include "ssh/library_settings.h"

namespace {

// Asked for when a Stat or LStat caller passes 0.
const uint32_t kDefaultStatFlags = 0x3D;
// Clears bit 1 and bits 16 to 30 of a caller's flags: 0x3F is sent as 0x3D.
const uint32_t kStatFlagsMask = 0x8000FFFD;
const wchar_t* const kGoneDown = L"Connection has gone down.";
const wchar_t* const kUnexpectedSuccess = L"Unexpected Success.";

// With no dispatcher given and none from the library, the procedure runs inside this call, so a
// caller must not hold a lock here.
void Queue(IDeferredProcedureDispatcher* dispatcher, IDeferredProcedure* procedure, uintptr_t argument)
{
    // The caller's dispatcher wins; the library's is the fallback.
    if (!dispatcher)
        dispatcher = SSH2::GetDispatcher();
    if (dispatcher)
        dispatcher->Queue(procedure, argument);
    else
        procedure->Execute(argument);
}

}  // namespace

// Returns null for status 0, which sinks receive as success; otherwise a new report that the
// caller must take over. Status 2 gives ENOENT. Status 40 has no entry, so it takes entry 4,
// kFsErrRemoteText. A null or empty text is shown as "General Failure."
VReportMessageParams* MakeSftpStatusReport(uint32_t status, const wchar_t* text, const char* operation,
                                           const char* path)
{
    // Indexed by SFTP status; codes below 0x100 are system error numbers.
    static const uint32_t kCodes[31] = {
        0,                          kFsErrEndOfFile,            ENOENT,                     EACCES,
        kFsErrRemoteText,           kFsErrRemoteText,           kFsErrRemoteText,           SSH2::kSftpErrChannelClosed,
        SSH2::kSftpErrUnsupported,  EBADF,                      ENOENT,                     EEXIST,
        EROFS,                      kFsErrNoMedia,              ENOSPC,                     kFsWarnQuotaExceeded,
        kFsErrNoSuchUser,           kFsErrSharingViolation,     ENOTEMPTY,                  ENOTDIR,
        ENAMETOOLONG,               kFsWarnTooManyLinks,        kFsErrCannotDelete,         kFsErrInvalidParameter,
        kFsErrIsDirectory,          kFsErrLockConflict,         kFsErrLockRefused,          kFsErrDeletePending,
        EIO,                        kFsErrInvalidOwner,         kFsErrInvalidGroup,
    };
    if (status == 0)
        return nullptr;
    // Decided before the clamp below, so an unknown status such as 40 borrows the code of 4 but
    // not its operation and path detail.
    bool generic = status == 4;
    // Keeps the index inside the 31 entries; a longer table needs this limit raised with it.
    if (status > 30)
        status = 4;
    VReportMessageParams* report = new VReportMessageParams(kCodes[status]);
    const wchar_t* shown = text && *text ? text : L"General Failure.";
    // The detail is built as a message of its own and put as finished text into the outer report,
    // which keeps a single argument in both branches.
    if (generic && operation) {
        VReportMessageParams detail(kFsMsgFailureDetail);
        detail.AddArgumentWide(shown);
        detail.AddArgument(operation);
        detail.AddArgument(path ? path : "");
        report->AddTextArgument(detail.GetTextNoNewline());
    } else {
        report->AddArgumentWide(shown);
    }
    return report;
}

// ---- The relay each request is answered through ----

// The channel holds the relay for as long as the request is outstanding,
// so the record lives through every reply (a name answer may hold several
// names) and is freed with it. A request the channel let go of without an
// answer is failed here, so no caller waits forever.
class SftpFileSystem::RequestRelay : public VUnknown<SSH2::IStatusSink>,
                                     public SSH2::IStatSink,
                                     public SSH2::IVFStatSink,
                                     public SSH2::INameSink,
                                     public SSH2::IExtendedSink {
public:
    // The reference to the file system keeps it alive while a request is outstanding, so a late
    // reply still has an object to land on.
    RequestRelay(SftpFileSystem* fs, std::unique_ptr<Request> request)
        : m_fs(AddRefPointer(fs)), m_request(std::move(request))
    {
    }
    // Runs when the last reference goes. If the channel kept none, that is the local one in the
    // request method, and the sink is then answered before that method returns. The record is
    // still whole here, as members are destroyed after this body.
    ~RequestRelay() override
    {
        if (!m_request->answered)
            m_fs->DeliverStatus(m_request.get(), 4, nullptr);
    }
    RequestRelay(const RequestRelay&) = delete;
    RequestRelay& operator=(const RequestRelay&) = delete;

    // The stat, space and name interfaces are offered to a request of the matching kind alone,
    // while status and extended replies are open to every kind. For anything else p stays null.
    uint32_t QueryInterface(const IID& iid, void** out) override
    {
        void* p = nullptr;
        if (iid == SSH2::IID_ISftpStatusSink)
            p = static_cast<SSH2::IStatusSink*>(this);
        else if (iid == SSH2::IID_ISftpStatSink && m_request->kind == kAttributes)
            p = static_cast<SSH2::IStatSink*>(this);
        else if (iid == SSH2::IID_ISftpVFStatSink && m_request->kind == kSpace)
            p = static_cast<SSH2::IVFStatSink*>(this);
        else if (iid == SSH2::IID_ISftpNameSink && m_request->kind == kName)
            p = static_cast<SSH2::INameSink*>(this);
        else if (iid == SSH2::IID_ISftpExtendedSink)
            p = static_cast<SSH2::IExtendedSink*>(this);
        return AnswerQueryInterface(this, p, out);
    }
    // One pair of overrides serves the calls made through each sink base, so all of them share the
    // single count kept by VUnknown.
    int32_t AddRef() override { return VUnknown<SSH2::IStatusSink>::AddRef(); }
    int32_t Release() override { return VUnknown<SSH2::IStatusSink>::Release(); }

    // The channel's own context is ignored, since requests are sent with 0; the record's address
    // takes its place in this and the other replies.
    void OnStatus(uint32_t status, const wchar_t* text, uintptr_t) override
    {
        m_fs->OnStatus(status, text, Context());
    }
    void OnStat(uint32_t status, const wchar_t* text, const SSH2::SftpAttributes* attributes, uintptr_t) override
    {
        m_fs->OnStat(status, text, attributes, Context());
    }
    void OnVFStat(uint32_t status, const wchar_t* text, const SSH2::SftpFsStats* stats, uintptr_t) override
    {
        m_fs->OnVFStat(status, text, stats, Context());
    }
    void OnName(uint32_t status, const wchar_t* text, const VString* name, const SSH2::SftpAttributes* attributes,
                uintptr_t) override
    {
        m_fs->OnName(status, text, name, attributes, Context());
    }
    void OnExtendedReply(SSH2::SSHPacket* packet, uintptr_t) override { m_fs->OnExtendedReply(packet, Context()); }

private:
    // The address is good only while the relay lives, so the file system must not keep it beyond
    // the reply.
    uintptr_t Context() const { return reinterpret_cast<uintptr_t>(m_request.get()); }

    VUnknownPointer<SftpFileSystem> m_fs;
    // Declared after m_fs and so freed first: the caller's sink is let go while the file system is
    // still referenced.
    std::unique_ptr<Request> m_request;
};

// ---- Construction ----

SftpFileSystem::SftpFileSystem(IDeferredProcedureDispatcher* dispatcher, SSH2::SftpChannel* channel,
                               bool closeChannelOnClose)
    : m_lock(new VCriticalSection()), m_dispatcher(AddRefPointer(dispatcher)), m_channel(AddRefPointer(channel)),
      m_ready(false), m_closeChannelOnClose(closeChannelOnClose), m_closeAsked(false), m_registered(false),
      m_owners(0, 2, 0), m_option(0)
{
    // A file system without a channel is allowed: Connect then refuses owners, queries give empty
    // answers and requests fail.
    if (!m_channel)
        return;
    // Set before AddSink, so that an error arriving from inside that call would still find the
    // registration to undo.
    m_registered = true;
    // True means the channel is already up. No owner can be listed yet, so this OnReady just
    // records the state, and Connect tells owners later.
    if (m_channel->AddSink(this))
        OnReady();
}

SftpFileSystem::~SftpFileSystem()
{
    // Does nothing after LetGoOfChannel, which has emptied m_channel and cleared m_registered.
    if (m_channel && m_registered)
        m_channel->RemoveSink(this);
}

// Unlike the relay, this offers each reply interface whatever the request, but the reply methods
// behind them need a Request address as their context.
uint32_t SftpFileSystem::QueryInterface(const IID& iid, void** out)
{
    void* p = nullptr;
    if (iid == SSH2::IID_ISftpStatusSink)
        p = static_cast<SSH2::IStatusSink*>(this);
    else if (iid == SSH2::IID_ISftpStatSink)
        p = static_cast<SSH2::IStatSink*>(this);
    else if (iid == SSH2::IID_ISftpVFStatSink)
        p = static_cast<SSH2::IVFStatSink*>(this);
    else if (iid == SSH2::IID_ISftpNameSink)
        p = static_cast<SSH2::INameSink*>(this);
    else if (iid == SSH2::IID_ISftpExtendedSink)
        p = static_cast<SSH2::IExtendedSink*>(this);
    return AnswerQueryInterface(this, p, out);
}

// The copy carries its own reference, so the channel outlives the caller's use of it even if
// LetGoOfChannel runs on another thread meanwhile. Null once the channel has been let go.
VUnknownPointer<SSH2::SftpChannel> SftpFileSystem::TakeChannel()
{
    return CopyUnderLock(m_lock, m_channel);
}

// ---- Owners ----

void SftpFileSystem::Connect(IFileSystemStatusSink* status, IFileSystemDebugSink* debug, uint32_t cookie)
{
    if (!status)
        return;
    bool registered = false, ready = false;
    {
        // Adding the owner and reading m_ready must share one locked section, as OnReady sets the
        // flag and copies the list in one. If the owner is added first, OnReady finds it in the
        // list; if the flag is set first, Connect sees it. Split either section and an owner could
        // be told twice or not at all.
        ScopedLock lock(m_lock);
        if (m_channel) {
            m_owners.Add(Owner{AddRefPointer(status), AddRefPointer(debug), cookie});
            registered = true;
            ready = m_ready;
        }
    }
    if (registered) {
        // The owner is told from inside Connect, after the unlock, so it may call back into this
        // object.
        if (ready)
            status->OnConnected(this, cookie);
        return;
    }
    // No channel: the owner was not listed, and hears of the refusal before Connect returns.
    VUnknownPointer<VReportMessageParams> report(new VReportMessageParams(kFsErrNoSftpChannel));
    status->OnDisconnected(this, report, cookie);
}

// Takes off the first entry with this status sink, so a sink connected twice must be removed
// twice. An unknown sink changes nothing.
void SftpFileSystem::RemoveSink(IFileSystemStatusSink* status)
{
    // Let go after the unlock: the last reference may run the owner's destructor.
    Owner removed;
    ScopedLock lock(m_lock);
    for (unsigned i = 0; i < m_owners.GetCount(); i++) {
        if (m_owners[i].status == status) {
            removed = std::move(m_owners[i]);
            m_owners.RemoveAt(i);
            break;
        }
    }
    lock.Unlock();
}

// Takes one owner at a time and looks at the list afresh each round, so a callback may remove
// other owners, and those are then not called. A null report stands for an orderly end.
void SftpFileSystem::DisconnectOwners(IReportMessageParams* report)
{
    for (;;) {
        Owner owner;
        {
            ScopedLock lock(m_lock);
            if (m_owners.GetCount() == 0)
                return;
            // Moving the entry out keeps its sink referenced through the callback, though the list
            // no longer holds it.
            owner = std::move(m_owners[0]);
            m_owners.RemoveAt(0);
        }
        owner.status->OnDisconnected(this, report, owner.cookie);
    }
}

// May be called repeatedly: the first caller moves the channel out under the lock and later ones
// find null. RemoveSink is called after the unlock, so the channel's own locking cannot tangle
// with m_lock.
void SftpFileSystem::LetGoOfChannel()
{
    VUnknownPointer<SSH2::SftpChannel> channel;
    bool registered;
    {
        ScopedLock lock(m_lock);
        channel = std::move(m_channel);
        registered = m_registered;
        m_registered = false;
    }
    if (channel && registered)
        channel->RemoveSink(this);
}

void SftpFileSystem::Close()
{
    // An owner may drop its last reference to this object from its callback; this one keeps it
    // alive until the method returns.
    VUnknownPointer<IFileSystem> self = AddRefPointer(static_cast<IFileSystem*>(this));
    bool closeChannel;
    {
        ScopedLock lock(m_lock);
        m_ready = false;
        // Must be set before the channel is closed, because OnClosed reads it to tell a requested
        // end from a lost connection.
        m_closeAsked = true;
        closeChannel = m_closeChannelOnClose;
    }
    if (closeChannel) {
        // The owners hear of the end when the channel has closed.
        VUnknownPointer<SSH2::SftpChannel> channel(TakeChannel());
        if (channel) {
            channel->Close(false);
            return;
        }
    }
    // Reached when the channel is to stay open or is already gone. It is let go first, so an owner
    // that calls Connect from its OnDisconnected is refused instead of joining the list being
    // emptied.
    LetGoOfChannel();
    DisconnectOwners(nullptr);
}

void SftpFileSystem::OnReady()
{
    SSH2::SftpDefaultFsAttribs attribs;
    VUnknownPointer<SSH2::SftpChannel> channel(TakeChannel());
    bool haveAttribs = channel && channel->GetDefaultFsAttribs(&attribs) && attribs.present;
    // The owners are copied so they can be called without the lock; the copies hold references, so
    // an owner removed meanwhile stays valid through its call.
    VArray<Owner> owners(0, 2, 0);
    {
        ScopedLock lock(m_lock);
        m_ready = true;
        for (unsigned i = 0; i < m_owners.GetCount(); i++)
            owners.Add(m_owners[i]);
    }
    if (haveAttribs) {
        // "/" separates names: it is never a forbidden character.
        VUnicodeString kept;
        // A server text of "/:*" leaves ":*" as the forbidden set.
        const wchar_t* p = attribs.text.GetString();
        for (int i = 0; i < attribs.text.GetLength(); i++)
            if (p[i] != L'/')
                kept += p[i];
        ScopedLock lock(m_lock);
        m_forbiddenCharacters = kept;
    }
    // Comes last, so an owner that sanitizes a name from inside OnConnected already gets the
    // server's characters.
    for (unsigned i = 0; i < owners.GetCount(); i++)
        owners[i].status->OnConnected(this, owners[i].cookie);
}

void SftpFileSystem::OnError(IReportMessageParams* report)
{
    VUnknownPointer<IFileSystem> self = AddRefPointer(static_cast<IFileSystem*>(this));
    VUnknownPointer<VReportMessageParams> copy;
    // A missing report or one with code 0 leaves the copy null, and owners take that as an end
    // without an error.
    if (report && report->GetCode() != 0) {
        copy = new VReportMessageParams();
        copy->CopyFrom(report);
    }
    {
        // Cleared before the owners are told, so one that connects again during the callbacks is
        // not greeted as connected.
        ScopedLock lock(m_lock);
        m_ready = false;
    }
    // The channel is still held while the owners hear of the end, and is let go after the last of
    // them.
    DisconnectOwners(copy);
    LetGoOfChannel();
}

void SftpFileSystem::OnClosed(SSH2::SftpChannel*, IReportMessageParams* report)
{
    // Copied out under the lock because OnError takes m_lock itself and calls owners.
    bool asked;
    {
        ScopedLock lock(m_lock);
        asked = m_closeAsked;
    }
    // Only the end an owner asked for is orderly: a lost connection, a
    // timeout or a subsystem that ended by itself keeps its reason.
    if (!asked && report && report->GetCode() != 0) {
        OnError(report);
        return;
    }
    VReportMessageParams empty;
    OnError(&empty);
}

// The debug sink is optional for an owner, so those without one are passed over. The rest are
// copied with references and called after the unlock.
void SftpFileSystem::OnErrorText(const char* text)
{
    VArray<VUnknownPointer<IFileSystemDebugSink>> sinks(0, 2, 0);
    {
        ScopedLock lock(m_lock);
        for (unsigned i = 0; i < m_owners.GetCount(); i++)
            if (m_owners[i].debug)
                sinks.Add(m_owners[i].debug);
    }
    for (unsigned i = 0; i < sinks.GetCount(); i++)
        sinks[i]->OnDebugText(this, text);
}

// ---- Queries ----

IFile* SftpFileSystem::CreateFile()
{
    // The file works on the channel directly and not through this object's requests. Null when the
    // channel is gone, so callers must check.
    VUnknownPointer<SSH2::SftpChannel> channel(TakeChannel());
    if (!channel)
        return nullptr;
    return new SftpFile(channel);
}

IDirectory* SftpFileSystem::CreateDirectory()
{
    VUnknownPointer<SSH2::SftpChannel> channel(TakeChannel());
    if (!channel)
        return nullptr;
    return new SftpDirectory(channel);
}

// Gives 0 without a channel, so a caller that steps through data by this size must check it first.
int SftpFileSystem::GetMaxWritePayload()
{
    VUnknownPointer<SSH2::SftpChannel> channel(TakeChannel());
    return channel ? int(channel->GetMaxWritePayload()) : 0;
}

int SftpFileSystem::GetMaxReadPayload()
{
    VUnknownPointer<SSH2::SftpChannel> channel(TakeChannel());
    return channel ? int(channel->GetMaxReadPayload()) : 0;
}

// Without a channel the result is false and `out` is left as it was.
bool SftpFileSystem::GetDefaultFsAttribs(SSH2::SftpDefaultFsAttribs* out)
{
    VUnknownPointer<SSH2::SftpChannel> channel(TakeChannel());
    return channel && channel->GetDefaultFsAttribs(out);
}

bool SftpFileSystem::HasServerNewline()
{
    VUnknownPointer<SSH2::SftpChannel> channel(TakeChannel());
    return channel && channel->HasNewline();
}

// Empty without a channel, but "\n" when the channel has no newline of its own; HasServerNewline
// tells a server's "\n" from this default.
VString SftpFileSystem::GetNewline()
{
    VUnknownPointer<SSH2::SftpChannel> channel(TakeChannel());
    if (!channel)
        return VString();
    VString newline = channel->GetNewline();
    return newline.IsEmpty() ? VString("\n") : newline;
}

// Resets the report and fills it in one of three ways: no channel, a version alone, or vendor,
// product and version. The arguments are positional, so their order must match the message.
void SftpFileSystem::GetServerDescription(VReportMessageParams* report)
{
    VUnknownPointer<SSH2::SftpChannel> channel(TakeChannel());
    if (!channel) {
        report->Reset(kFsMsgNoServerVendor);
        report->AddArgument("<Unknown>");
        return;
    }
    SSH2::SftpVendor vendor = channel->GetVendor();
    unsigned version = channel->GetVersion();
    if (vendor.vendorName.IsEmpty()) {
        report->Reset(kFsMsgNoServerVendor);
        report->AddFormattedArgument("%1!u!", version);
        return;
    }
    report->Reset(kFsMsgServerVendor);
    report->AddArgumentWide(vendor.vendorName.GetString());
    report->AddArgumentWide(vendor.productName.GetString());
    report->AddArgumentWide(vendor.productVersion.GetString());
    // The 64-bit build goes out as two halves of eight hex digits, high half first: 0x100000002
    // becomes 00000001 and 00000002.
    report->AddFormattedArgument("%1!08x!", uint32_t(vendor.build >> 32));
    report->AddFormattedArgument("%1!08x!", uint32_t(vendor.build));
    report->AddFormattedArgument("%1!u!", version);
}

// Works on a copy of the set, taken under the lock because OnReady may replace it. Until the
// server's characters arrive the set is empty. A null name is treated as an empty one.
VUnicodeString SftpFileSystem::SanitizeFileName(const wchar_t* name)
{
    VUnicodeString forbidden;
    {
        ScopedLock lock(m_lock);
        forbidden = m_forbiddenCharacters;
    }
    return ReplaceCharsWithUnderscore(VUnicodeString(name ? name : L""), forbidden);
}

bool SftpFileSystem::SupportsCopyFile()
{
    VUnknownPointer<SSH2::SftpChannel> channel(TakeChannel());
    return channel && channel->HasExtension("copy-file");
}

VString SftpFileSystem::GetReceiptHashAlgorithms()
{
    // The channel learns no receipt algorithms from the server.
    return VString();
}

bool SftpFileSystem::HasVersionAbove1()
{
    VUnknownPointer<SSH2::SftpChannel> channel(TakeChannel());
    return channel && channel->GetVersion() > 1;
}

bool SftpFileSystem::UsesUtf8Names()
{
    VUnknownPointer<SSH2::SftpChannel> channel(TakeChannel());
    return channel && channel->UsesUtf8Names();
}

void SftpFileSystem::SetNameEncodingMode(unsigned char mode)
{
    VUnknownPointer<SSH2::SftpChannel> channel(TakeChannel());
    if (channel)
        channel->SetNameEncodingMode(mode);
}

uint32_t SftpFileSystem::GetSupportedAttributeMask()
{
    VUnknownPointer<SSH2::SftpChannel> channel(TakeChannel());
    return channel ? channel->GetSupported().attributeMask : 0;
}

int SftpFileSystem::GetProtocolVersion()
{
    VUnknownPointer<SSH2::SftpChannel> channel(TakeChannel());
    return channel ? int(channel->GetVersion()) : 0;
}

bool SftpFileSystem::HasRoots()
{
    VUnknownPointer<SSH2::SftpChannel> channel(TakeChannel());
    return channel && channel->HasRoots();
}

int SftpFileSystem::GetRootCount()
{
    VUnknownPointer<SSH2::SftpChannel> channel(TakeChannel());
    return channel ? int(channel->GetRootCount()) : 0;
}

VUnicodeString SftpFileSystem::GetRoot(int index)
{
    VUnknownPointer<SSH2::SftpChannel> channel(TakeChannel());
    // Negative values are stopped before the cast, which would turn -1 into 4294967295. The upper
    // end is left to the channel.
    if (!channel || index < 0)
        return VUnicodeString();
    return channel->GetRoot(unsigned(index));
}

unsigned char SftpFileSystem::GetRootFlags(int index)
{
    VUnknownPointer<SSH2::SftpChannel> channel(TakeChannel());
    if (!channel || index < 0)
        return 0;
    return channel->GetRootFlags(unsigned(index));
}

bool SftpFileSystem::SupportsSwitchUser()
{
    VUnknownPointer<SSH2::SftpChannel> channel(TakeChannel());
    return channel && channel->SupportsSwitchUser();
}

// The channel learns no receipt requirements from the server.
bool SftpFileSystem::QueryReceiptRequirement1(bool* a)
{
    // The outputs are optional, and those given are cleared, so a caller that reads them without
    // looking at the result still finds false.
    if (a)
        *a = false;
    return false;
}

bool SftpFileSystem::QueryReceiptRequirement2(bool* a)
{
    return QueryReceiptRequirement1(a);
}

bool SftpFileSystem::QueryReceiptRequirement3(bool* a, bool* b)
{
    if (b)
        *b = false;
    return QueryReceiptRequirement1(a);
}

bool SftpFileSystem::QueryReceiptRequirement4(bool* a)
{
    return QueryReceiptRequirement1(a);
}

bool SftpFileSystem::QueryReceiptRequirement5(bool* a)
{
    return QueryReceiptRequirement1(a);
}

void SftpFileSystem::SetOption(unsigned char value)
{
    ScopedLock lock(m_lock);
    m_option = value;
}

unsigned char SftpFileSystem::GetOption()
{
    ScopedLock lock(m_lock);
    return m_option;
}

// ---- Requests ----

std::unique_ptr<SftpFileSystem::Request> SftpFileSystem::NewRequest(RequestKind kind, IUnknown* sink, uint32_t cookie)
{
    // No sink means no request: the calling method returns without sending anything, even for an
    // operation such as a removal.
    if (!sink)
        return nullptr;
    // The record references the sink until it is freed, so the caller may let go of it right after
    // asking.
    return std::unique_ptr<Request>(new Request{kind, AddRefPointer(sink), cookie, false, nullptr, VString()});
}

// The operation is kept as a bare pointer and must outlive the request, which is why callers pass
// literals. The path is copied.
void SftpFileSystem::Describe(Request* request, const char* operation, const char* path)
{
    request->operation = operation;
    request->path = path ? path : "";
}

// Ownership of the record moves into the relay. The cast through IStatusSink picks one of the
// several bases that lead to IUnknown.
VUnknownPointer<IUnknown> SftpFileSystem::MakeRelay(std::unique_ptr<Request> request)
{
    return VUnknownPointer<IUnknown>(static_cast<SSH2::IStatusSink*>(new RequestRelay(this, std::move(request))));
}

// Without a channel the record travels to Execute as a plain integer and `request` is left empty;
// Execute takes ownership back. With a channel the record stays with the caller.
VUnknownPointer<SSH2::SftpChannel> SftpFileSystem::Begin(std::unique_ptr<Request>& request)
{
    VUnknownPointer<SSH2::SftpChannel> channel = TakeChannel();
    if (!channel) {
        // Failed from the dispatcher, never inside the caller's call.
        Queue(m_dispatcher, this, reinterpret_cast<uintptr_t>(request.release()));
    }
    return channel;
}

// Runs `send` with the channel and the request's relay, or fails the
// request later when there is no channel.
#define SFTP_FS_REQUEST(kind, sink, cookie, send)                                   \
    do {                                                                            \
        std::unique_ptr<Request> owned = NewRequest(kind, sink, cookie);            \
        if (!owned)                                                                 \
            return;                                                                 \
        Request* request = owned.get();                                             \
        (void)request;                                                              \
        VUnknownPointer<SSH2::SftpChannel> channel = Begin(owned);                  \
        if (!channel)                                                               \
            return;                                                                 \
        VUnknownPointer<IUnknown> relay = MakeRelay(std::move(owned));              \
        send;                                                                       \
    } while (0)

void SftpFileSystem::MkDir(IFileSystemSink* sink, const char* path, const SSH2::SftpAttributes& attributes,
                           uint32_t cookie)
{
    // `request` stays usable after the record has moved into the relay, as the relay holds the
    // same object. The block is a macro argument, so a comma in it must stand inside parentheses
    // or it would split the argument. The attributes are copied because SetVersion fits them to
    // this channel and the caller's are const.
    SFTP_FS_REQUEST(kStatus, sink, cookie, {
        Describe(request, "mkdir", path);
        SSH2::SftpAttributes attrs(attributes);
        attrs.SetVersion(channel);
        channel->MakeDirectory(path, &attrs, relay, 0);
    });
}

void SftpFileSystem::Stat(::IStatSink* sink, const char* path, uint32_t flags, uint32_t cookie)
{
    // 0 selects the default set; other values are masked, so 0x3F goes out as 0x3D.
    flags = flags ? flags & kStatFlagsMask : kDefaultStatFlags;
    SFTP_FS_REQUEST(kAttributes, sink, cookie, channel->Stat(path, flags, relay, 0));
}

void SftpFileSystem::LStat(::IStatSink* sink, const char* path, uint32_t flags, uint32_t cookie)
{
    flags = flags ? flags & kStatFlagsMask : kDefaultStatFlags;
    SFTP_FS_REQUEST(kAttributes, sink, cookie, channel->LStat(path, flags, relay, 0));
}

void SftpFileSystem::Remove(IFileSystemSink* sink, const char* path, uint32_t cookie)
{
    SFTP_FS_REQUEST(kStatus, sink, cookie, {
        Describe(request, "remove", path);
        channel->Remove(path, relay, 0);
    });
}

void SftpFileSystem::RmDir(IFileSystemSink* sink, const char* path, uint32_t cookie)
{
    SFTP_FS_REQUEST(kStatus, sink, cookie, {
        Describe(request, "rmdir", path);
        channel->RemoveDirectory(path, relay, 0);
    });
}

void SftpFileSystem::SetStat(IFileSystemSink* sink, const char* path, const SSH2::SftpAttributes& attributes,
                             uint32_t cookie)
{
    SFTP_FS_REQUEST(kStatus, sink, cookie, {
        Describe(request, "setstat", path);
        SSH2::SftpAttributes attrs(attributes);
        attrs.SetVersion(channel);
        channel->SetStat(path, attrs, relay, 0);
    });
}

void SftpFileSystem::Link(IFileSystemSink* sink, const char* linkPath, const char* existingPath, bool symbolic,
                          uint32_t cookie)
{
    // Not described, so a generic failure shows the server's text without an operation or path.
    SFTP_FS_REQUEST(kStatus, sink, cookie, channel->Link(linkPath, existingPath, symbolic, relay, 0));
}

void SftpFileSystem::Rename(IFileSystemSink* sink, const char* oldPath, const char* newPath, uint32_t flags,
                            uint32_t cookie)
{
    // A generic failure names the new path; the old one does not appear in it.
    SFTP_FS_REQUEST(kStatus, sink, cookie, {
        Describe(request, "rename", newPath);
        channel->Rename(oldPath, newPath, flags, relay, 0);
    });
}

void SftpFileSystem::RealPath(IPathSink* sink, const char* path, const VArray<VString>* compose,
                              unsigned char control, uint32_t cookie)
{
    SFTP_FS_REQUEST(kName, sink, cookie, channel->RealPath(path, compose, control, relay, 0));
}

void SftpFileSystem::ReadLink(IPathSink* sink, const char* path, uint32_t cookie)
{
    SFTP_FS_REQUEST(kName, sink, cookie, channel->ReadLink(path, relay, 0));
}

void SftpFileSystem::CopyFile(IFileSystemSink* sink, const char* source, const char* destination, bool overwrite,
                              const SSH2::SftpAttributes& attributes, uint32_t cookie)
{
    // The order of the writes is the layout of the request: source, destination, the overwrite
    // byte, then the attributes. Both names go through ToWireName first, so they reach the server
    // in its name encoding and not the caller's.
    SFTP_FS_REQUEST(kStatus, sink, cookie, {
        VUnknownPointer<VPacket> data(new VPacket(256));
        data->WriteString(channel->ToWireName(source).GetString(), LengthUInt32);
        data->WriteString(channel->ToWireName(destination).GetString(), LengthUInt32);
        data->WriteBool(overwrite);
        SSH2::SftpAttributes attrs(attributes);
        attrs.SetVersion(channel);
        attrs.Encode(data.Get());
        channel->SendExtended("copy-file", data, true, relay, 0);
    });
}

void SftpFileSystem::GetTempFolder(IPathSink* sink, bool create, const SSH2::SftpAttributes& attributes,
                                   uint32_t cookie)
{
    // The answer must come as a name. An extended reply or a bare success is turned into an
    // "Unexpected Success." failure by DeliverStatus.
    SFTP_FS_REQUEST(kName, sink, cookie, {
        if (create) {
            // The attributes are sent only when a folder is to be made; otherwise they are ignored
            // and the request carries no data.
            VUnknownPointer<VPacket> data(new VPacket(64));
            SSH2::SftpAttributes attrs(attributes);
            attrs.SetVersion(channel);
            attrs.Encode(data.Get());
            channel->SendExtended("make-temp-folder", data, true, relay, 0);
        } else {
            channel->SendExtended("get-temp-folder", nullptr, true, relay, 0);
        }
    });
}

void SftpFileSystem::GetHomeDirectory(IPathSink* sink, const wchar_t* user, uint32_t cookie)
{
    // With no user named, the home is found by resolving ".", and the answer reaches the same sink
    // with the same cookie.
    if (!user || !*user) {
        RealPath(sink, ".", nullptr, SSH2::SftpChannel::kRealPathStatAlways, cookie);
        return;
    }
    SFTP_FS_REQUEST(kName, sink, cookie, {
        VUnknownPointer<VPacket> data(new VPacket(64));
        data->WriteUtf8String(user, LengthUInt32);
        channel->SendExtended("home-directory", data, true, relay, 0);
    });
}

void SftpFileSystem::GetSpaceAvailable(::IVFStatSink* sink, const char* path, uint32_t cookie)
{
    SFTP_FS_REQUEST(kSpace, sink, cookie, channel->GetSpaceAvailable(path, relay, 0));
}

void SftpFileSystem::GetVolumeInformation(IFileSystemSink* sink, const char* path,
                                          VArray<SSH2::SftpVolumeInfo>* list, uint32_t cookie)
{
    // The channel gets the caller's own array, not a copy, so it must stay valid until the sink
    // has been answered.
    SFTP_FS_REQUEST(kStatus, sink, cookie, channel->GetVolumeInformation(path, list, relay, 0));
}

void SftpFileSystem::SwitchUser(IFileSystemSink* sink, const wchar_t* user, const wchar_t* password)
{
    // SwitchUser takes no cookie from its caller. It answers with 0 and RevertUser with 1, which
    // lets one sink tell the two apart.
    SFTP_FS_REQUEST(kStatus, sink, 0, {
        channel->SwitchUser(VUnicodeString(user ? user : L""), VUnicodeString(password ? password : L""), relay,
                            0);
    });
}

void SftpFileSystem::RevertUser(IFileSystemSink* sink)
{
    SFTP_FS_REQUEST(kStatus, sink, 1, channel->RevertUser(relay, 0));
}

#undef SFTP_FS_REQUEST

void SftpFileSystem::CheckFileName(IFileHashSink* sink, const char* path, const char* algorithms, uint64_t start,
                                   uint64_t length, uint32_t blockSize, uint32_t cookie)
{
    if (!sink)
        return;
    // Hash replies carry an index and data that a Request has no place for, so this object stands
    // in for both record and relay. It holds the sink, the file system and the cookie.
    VUnknownPointer<HashSink> relay(new HashSink(sink, this, cookie));
    VUnknownPointer<SSH2::SftpChannel> channel(TakeChannel());
    // The HashSink is its own procedure: its Execute reports the failure and needs no argument.
    if (!channel) {
        Queue(m_dispatcher, relay.Get(), 0);
        return;
    }
    channel->CheckFileName(path, algorithms ? algorithms : "", start, length, blockSize,
                           static_cast<SSH2::IHashSink*>(relay.Get()), 0);
}

// The argument must be a record released by Begin, and each may be run once, since it is freed on
// return.
void SftpFileSystem::Execute(uintptr_t argument)
{
    std::unique_ptr<Request> request(reinterpret_cast<Request*>(argument));
    // Begin fails before a request is described, so the report shows this text alone, with no
    // operation or path.
    DeliverStatus(request.get(), 4, kGoneDown);
}

// ---- Replies ----

void SftpFileSystem::DeliverStatus(Request* request, uint32_t status, const wchar_t* text)
{
    // Drops a status that follows an answer, such as one sent after the names of a name reply.
    if (request->answered)
        return;
    // Set before the sink is called: if the callback leads to the relay's release, its destructor
    // must not answer a second time.
    request->answered = true;
    // Named only in the server's own generic failure.
    const char* operation = status == 4 ? request->operation : nullptr;
    // Only status requests take a bare success as their answer.
    if (status == 0 && request->kind != kStatus) {
        // Trace of a RealPath answered with status 0: the operation was chosen as null while the
        // status was still 0, so the sink gets a failure reading "Unexpected Success." and no
        // detail.
        status = 4;
        text = kUnexpectedSuccess;
    }
    // Null for status 0, which by now can only be a status request; its OnComplete reads that as
    // success.
    VUnknownPointer<VReportMessageParams> report(
        MakeSftpStatusReport(status, text, operation, request->path.GetString()));
    // The sink is stored as IUnknown and cast back by kind alone, so the kind given to NewRequest
    // must match the sink's real type. A new kind needs a case here, or its failures reach nobody.
    switch (request->kind) {
    case kAttributes: static_cast<::IStatSink*>(request->sink.Get())->OnStatError(this, report, request->cookie); break;
    case kSpace: static_cast<::IVFStatSink*>(request->sink.Get())->OnVFStatError(this, report, request->cookie); break;
    case kStatus:
        static_cast<IFileSystemSink*>(request->sink.Get())->OnComplete(this, report, request->cookie);
        break;
    case kName:
        static_cast<IPathSink*>(request->sink.Get())->OnPath(this, report, nullptr, nullptr, request->cookie);
        break;
    default: break;
    }
}

void SftpFileSystem::OnStatus(uint32_t status, const wchar_t* text, uintptr_t context)
{
    DeliverStatus(reinterpret_cast<Request*>(context), status, text);
}

void SftpFileSystem::OnStat(uint32_t status, const wchar_t* text, const SSH2::SftpAttributes* attributes,
                            uintptr_t context)
{
    Request* request = reinterpret_cast<Request*>(context);
    // A reply of the wrong kind, an error or missing attributes ends as a status. Status 0 without
    // attributes becomes "Unexpected Success."
    if (request->kind != kAttributes || status != 0 || !attributes) {
        DeliverStatus(request, status, text);
        return;
    }
    // Stops the relay's destructor from reporting a failure after this success.
    request->answered = true;
    static_cast<::IStatSink*>(request->sink.Get())->OnStat(this, attributes, request->cookie);
}

void SftpFileSystem::OnVFStat(uint32_t status, const wchar_t* text, const SSH2::SftpFsStats* stats,
                              uintptr_t context)
{
    Request* request = reinterpret_cast<Request*>(context);
    // As for OnStat: only a successful reply with its data reaches OnVFStat.
    if (request->kind != kSpace || status != 0 || !stats) {
        DeliverStatus(request, status, text);
        return;
    }
    request->answered = true;
    static_cast<::IVFStatSink*>(request->sink.Get())->OnVFStat(this, stats, request->cookie);
}

void SftpFileSystem::OnName(uint32_t status, const wchar_t* text, const VString* name,
                            const SSH2::SftpAttributes* attributes, uintptr_t context)
{
    Request* request = reinterpret_cast<Request*>(context);
    if (request->kind != kName || status != 0 || !name) {
        DeliverStatus(request, status, text);
        return;
    }
    // Marks the request without testing the mark, so each name of a reply with several reaches the
    // sink; the mark holds back a later status.
    request->answered = true;
    // The name points into the channel's string, so a sink that needs it after the call must copy
    // it.
    static_cast<IPathSink*>(request->sink.Get())->OnPath(this, nullptr, name->GetString(), attributes, request->cookie);
}

// The packet is not read. For a status request this counts as success; for other kinds it becomes
// the "Unexpected Success." failure.
void SftpFileSystem::OnExtendedReply(SSH2::SSHPacket*, uintptr_t context)
{
    // None of the file system's requests expects data of its own.
    DeliverStatus(reinterpret_cast<Request*>(context), 0, nullptr);
}

// ---- HashSink ----

HashSink::HashSink(IFileHashSink* sink, IFileSystem* fs, uint32_t cookie)
    : m_sink(AddRefPointer(sink)), m_fs(AddRefPointer(fs)), m_cookie(cookie)
{
}

HashSink::~HashSink() {}

uint32_t HashSink::QueryInterface(const IID& iid, void** out)
{
    void* p = nullptr;
    if (iid == SSH2::IID_ISftpHashSink)
        p = static_cast<SSH2::IHashSink*>(this);
    else if (iid == SSH2::IID_ISftpStatusSink)
        p = static_cast<SSH2::IStatusSink*>(this);
    return AnswerQueryInterface(this, p, out);
}

// Called per hash, so nothing is finished here; the end comes through OnStatus.
void HashSink::OnHash(uint32_t index, const char* algorithm, const unsigned char* hash, uint32_t length, uintptr_t)
{
    m_sink->OnHash(m_fs, int(index), algorithm, hash, int(length), m_cookie);
}

void HashSink::OnStatus(uint32_t status, const wchar_t* text, uintptr_t)
{
    // Status 1, end of file in the table above, is the normal end of the hashes and not an error.
    if (status == 1) {
        m_sink->OnHashesDone(m_fs, m_cookie);
        return;
    }
    VUnknownPointer<VReportMessageParams> report(MakeSftpStatusReport(status, text));
    m_sink->OnHashError(m_fs, report, m_cookie);
}

void HashSink::Execute(uintptr_t)
{
    // Sent through OnStatus so that a missing channel is reported like a failure from the server.
    OnStatus(4, kGoneDown, 0);
}

// ---- Helpers of the SFTP commands ----

bool SplitWildcardPath(VUnicodeString& path, VUnicodeString& directory, VUnicodeString& pattern)
{
    // Both outputs are cleared first, so what is not set below comes back empty. They must not be
    // the same object as `path`, which is read afterwards.
    directory = VUnicodeString();
    pattern = VUnicodeString();
    const wchar_t* p = path.GetString();
    int wildcard = FindUnescapedWildcard(p);
    // No wildcard: the path itself is unescaped in place and is ready to use as a literal name. In
    // the other cases `path` is left unchanged.
    if (wildcard < 0) {
        UnescapeWildcardText(path);
        return true;
    }
    int slash = -1;
    for (int i = 0; p[i]; i++)
        if (p[i] == L'/')
            slash = i;
    // A bare "*.txt" is all pattern, and the empty directory leaves the choice of folder to the
    // caller.
    if (slash < 0) {
        pattern = path;
        return true;
    }
    if (wildcard < slash)
        return false;
    pattern = VUnicodeString(p + slash + 1);
    if (slash == 0) {
        directory = VUnicodeString(L"/");
    } else {
        // "/a/b*.txt" gives the directory "/a/", with its slash kept, and the pattern "b*.txt".
        // The directory is used as a literal name and so is unescaped; the pattern keeps its
        // escapes for the matching.
        directory = VUnicodeString(p, slash + 1, kStringNormal);
        UnescapeWildcardText(directory);
    }
    return true;
}

// Returns a new object that the caller owns. It carries just the changes needed to make the file
// writable, not a copy of the input, and is left as constructed when none is needed.
SSH2::SftpAttributes* MakeWritableAttributes(const SSH2::SftpAttributes& attributes)
{
    SSH2::SftpAttributes* out = new SSH2::SftpAttributes();
    const uint32_t kReadOnly = 0x1;
    // The bit counts only if the server marked it as valid; a set but invalid bit is ignored.
    if (attributes.HasBits() && (attributes.attribBitsValid & kReadOnly) && (attributes.attribBits & kReadOnly)) {
        out->flags |= SSH2::kSftpAttrBits;
        // Marks this one bit as valid, so the cleared value is applied to it and the other bits
        // are not claimed.
        out->attribBitsValid |= kReadOnly;
        out->attribBits &= ~kReadOnly;
    }
    // Looks at owner and other write, not group write. 0444 becomes 0644 and 0464 becomes 0664,
    // while 0446 needs no change.
    if (attributes.HasPermissions() && !(attributes.permissions & 0202))
        out->SetPermissions(attributes.permissions | 0200);
    return out;
}

bool MatchListingEntry(int mode, const wchar_t* pattern, const wchar_t* literal, const wchar_t* name,
                       const SSH2::SftpAttributes& attributes, bool caseSensitive)
{
    // Without a pattern, or with a literal name given, each entry passes, and neither its name nor
    // the mode is looked at.
    if (!pattern || !*pattern || (literal && *literal))
        return true;
    if (!MatchWildcard(pattern, name ? name : L"", caseSensitive))
        return false;
    // Anything not typed as a directory, a link included, counts as a file for the modes below.
    bool directory = attributes.type == SSH2::kSftpTypeDirectory;
    // Mode 0 leaves directories out, 1 takes them alone, and other values accept both.
    if (mode == 0)
        return !directory;
    if (mode == 1)
        return directory;
    return true;
}

// Null parts are skipped, and `text` itself is not changed.
VUnicodeString ConcatenateTexts(const VUnicodeString& text, const wchar_t* a, const wchar_t* b)
{
    VUnicodeString out(text);
    if (a)
        out += VUnicodeString(a);
    if (b)
        out += VUnicodeString(b);
    return out;
}
