// Folders of SFTPConnection: listings with link resolution, the change of
// folder and its check, and folder watches.
#include <atomic>
#include <cstring>

#include "config/model/global_config.h"
#include "engine/base/app_services.h"
#include "engine/base/engine_status.h"
#include "engine/os/remote_os.h"
#include "engine/session/session.h"
#include "engine/sftp/sftp_connection.h"
#include "engine/sftp/sftp_connection_internal.h"
#include "engine/sftp/sshcm_transport.h"
#include "filesystems/file_system_attributes.h"
#include "filesystems/listing/file_system_parser.h"
#include "foundation/text/utf8_strings.h"
#include "ssh/transport/remote_capabilities.h"

using namespace sftpconnection;

namespace {

// Entries a listing grows by between two progress calls.
const int32_t kProgressStep = 20;

}  // namespace

// A null name gives an empty string. The loop stops at one character, so the root stays "/", while
// "docs//" becomes "docs".
VString SFTPConnection::StripTrailingSlashes(const char* name)
{
    VString out(name ? name : "");
    while (out.GetLength() > 1 && out.GetString()[out.GetLength() - 1] == '/')
        out = VString(out.GetString(), out.GetLength() - 1, kStringNormal);
    return out;
}

// Takes the first free slot (kind -1) or appends one. The index returned doubles as the folder's
// cookie, which is how callbacks find the slot again. Kinds in use: 0 a listing, 1 the check of a
// new current folder, 2 a watch.
int32_t SFTPConnection::AllocateDirectorySlot(int32_t kind)
{
    size_t index = 0;
    while (index < m_slots.size() && m_slots[index].kind != -1)
        index++;
    if (index == m_slots.size())
        m_slots.emplace_back();
    m_slots[index].Reset();
    // The kind marks the slot as taken; left at -1, the next search would hand out the same slot.
    m_slots[index].kind = kind;
    return int32_t(index);
}

// Maps a callback's folder back to its slot by cookie. Null folders and cookies outside the table
// give null. Only the range is checked, so callers still look at the slot's kind or sink.
SFTPConnection::DirectorySlot* SFTPConnection::SlotOf(IDirectory* directory)
{
    int index = directory ? directory->GetCookie() : -1;
    if (index < 0 || size_t(index) >= m_slots.size())
        return nullptr;
    return &m_slots[size_t(index)];
}

// Creates the folder object and ties it to the slot, but does not open it: the caller does, once
// the sink and cookie are in place for the callbacks. Needs a file system. On null the slot is
// still taken, and the caller must reset it.
IDirectory* SFTPConnection::OpenSlotFolder(int32_t slot)
{
    VUnknownPointer<IDirectory> folder(m_fileSystem->CreateDirectory());
    if (!folder)
        return nullptr;
    folder->SetSink(this);
    folder->SetCookie(slot);
    m_slots[size_t(slot)].folder = folder;
    return folder.Get();
}

// The session's value decides unless it is 2, which defers to the global flag; a missing session
// config counts as 2. So 1 resolves links and 0 does not, whatever the global flag says.
bool SFTPConnection::ResolveLinks()
{
    SessionConfig* config = GetSessionConfig();
    unsigned int setting = config ? (unsigned int)config->m_resolveLinks : 2;
    if (setting == 2) {
        IApp* app = GetApp();
        GlobalConfig* global = app ? app->GetGlobalConfig() : nullptr;
        return global && global->GetFlag("Resolve Symbolic Links");
    }
    return setting == 1;
}

// ---- Listings ----

uint32_t SFTPConnection::ReadDirectory(uint32_t, const char* path)
{
    ListingReports reports(this);
    if (!m_fileSystem)
        return 107;
    m_listingPosition = 0;
    m_listingComplete = false;
    m_notifiedEntries = 0;
    m_links.clear();
    m_nextLink = 0;
    m_listingStatus = 0;
    int32_t slot = AllocateDirectorySlot(0);
    IDirectory* folder = OpenSlotFolder(slot);
    if (folder == nullptr) {
        m_slots[size_t(slot)].Reset();
        return kEngineFailure;
    }
    // The slot may hold the last other reference, and OnOpen resets the slot on failure. This one
    // keeps the folder alive until Open has returned.
    VUnknownPointer<IDirectory> hold = AddRefPointer(folder);
    m_listingPath = path && *path ? path : m_currentFolder.GetString();
    IOperatingSystem* os = GetOperatingSystem();
    VString absolute;
    // The absolute path is kept because FinishListing later joins link names to it. Without a
    // known current folder the path stays as given.
    if (m_currentFolderKnown && os && os->ResolvePath(m_listingPath.GetString(), m_currentFolder.GetString(), absolute))
        m_listingPath = absolute;
    folder->Open(ToServerPath(m_listingPath.GetString()).GetString());
    return kStatusPending;
}

// Drops the listing and closes its open folders. Pending means that at least one close was asked
// for and that OnClose frees the slot; success means nothing was open.
uint32_t SFTPConnection::ClearListing()
{
    ListingReports reports(this);
    ResetListing();
    bool closed = false;
    for (DirectorySlot& slot : m_slots) {
        if (slot.kind == 0 && slot.folder) {
            // OnClose resets the slot, so the loop holds its own reference across Close.
            VUnknownPointer<IDirectory> folder = slot.folder;
            folder->Close();
            closed = true;
        }
    }
    return closed ? kStatusPending : kStatusSuccess;
}

// Common end of the three kinds of open. A failed open frees the slot here; a successful one goes
// on to read entries, to close the checked folder, or to wait for changes.
void SFTPConnection::OnOpen(IDirectory* directory, IReportMessageParams* report)
{
    ListingReports reports(this);
    DirectorySlot* slot = SlotOf(directory);
    if (slot == nullptr)
        return;
    uint32_t status = MapStatus(report);
    switch (slot->kind) {
    case 0:
        if (m_mode == kScp && GetOperatingSystemType() == 14)
            ResetListing();
        if (status != kStatusSuccess) {
            LogStatusText(report, kLogDebug);
            StopFileIdleTimer();
            slot->Reset();
        } else {
            VUnknownPointer<IDirectory> folder = slot->folder;
            // The first read is asked for before the sink hears of the open. Both run on copies or
            // members, not on the slot, which a callback may have reset by then.
            folder->ReadNext();
        }
        if (m_sink)
            m_sink->OnReadDirectoryComplete(ReportCookie(), status);
        break;
    case 1:
        if (status != kStatusSuccess) {
            VReportMessageParams failed(kMsgOpenFolderFailed);
            failed.AddArgument(FromServerName(m_secondText.GetString()).GetString());
            failed.AddArgument(report ? report->GetTextNoNewline() : "");
            LogMessage(failed, kLogDebug);
            slot->Reset();
        } else {
            // Only now does the current folder change, so a failed open leaves the former one in
            // force. The name comes from m_secondText, stored by OnRealPathResolved before the
            // open.
            m_currentFolderKnown = true;
            m_currentFolder = FromServerName(m_secondText.GetString());
            VReportMessageParams opened(kMsgOpenedFolder);
            opened.AddArgument(m_currentFolder.GetString());
            LogMessage(opened, kLogTextEngine);
            VUnknownPointer<IDirectory> folder = slot->folder;
            // The folder was opened only to prove that it can be. OnClose then frees the slot
            // without any listing report.
            folder->Close();
        }
        if (m_sink)
            m_sink->OnChangeDirectoryComplete(ReportCookie(), status);
        break;
    case 2: {
        // Sink and cookie are copied first, since the failure branch resets the slot before the
        // sink is told.
        VUnknownPointer<IConnectionWatchSink> watch = slot->watchSink;
        uint32_t cookie = slot->cookie;
        VReportMessageParams errors(status);
        if (status != kStatusSuccess) {
            slot->Reset();
        } else {
            VUnknownPointer<IDirectory> folder = slot->folder;
            folder->ReadChanges();
        }
        // The folder's cookie, which is the slot index, goes out as the watch handle;
        // UnwatchDirectory takes the same number back.
        if (watch)
            watch->OnWatchStarted(uint32_t(directory->GetCookie()), cookie, &errors);
        break;
    }
    default: break;
    }
}

// Filters one entry and adds it to the listing, or sets it aside in m_links when it is a link to
// be resolved. Entries without attributes, and those after the listing was cut, are dropped.
void SFTPConnection::OnEntry(IDirectory* directory, const char* name, const SSH2::SftpAttributes* attributes, bool)
{
    ListingReports reports(this);
    if (m_session == nullptr || attributes == nullptr || m_listingCut)
        return;
    // Links set aside are not in m_listing yet, so their number is passed along to be counted too.
    if (!ListingHasRoom(m_links.size())) {
        // Nothing more is read: the close ends the listing.
        VUnknownPointer<IDirectory> folder = AddRefPointer(directory);
        folder->Close();
        return;
    }
    // A name the server's UTF-8 does not decode converts to nothing, or to
    // the part before the first bad byte: another item's name.
    VUnicodeString decoded;
    VString converted = FromServerName(name);
    // Emptiness catches a name that converted to nothing; the second test decodes the raw bytes
    // again to catch one that was only partly converted. It applies only where the connection uses
    // UTF-8.
    if (name != nullptr && *name != '\0' &&
        (converted.IsEmpty() || (UsesUtf8() && !Utf8ToUnicode(name, strlen(name), decoded)))) {
        RefuseUnreadableName(name);
        return;
    }
    // Stripping comes before the comparison below, so "../" is recognised as ".." too.
    VString shortName = StripTrailingSlashes(converted.GetString());
    // A folder's own entries would make every walk loop.
    if (shortName == "." || shortName == ".." || RefuseListedName(shortName.GetString()))
        return;
    FormatEntryForLog(shortName, *attributes);
    // Resolving needs a request per link, so links wait until the folder has been read and closed.
    // They therefore follow the other entries in the listing.
    if (ResolveLinks() && attributes->type == SSH2::kSftpTypeSymlink) {
        m_links.push_back({shortName, *attributes});
        return;
    }
    AddListingEntry(shortName, *attributes);
}

void SFTPConnection::OnEntryRefused(IDirectory*, const std::string& name)
{
    ListingReports reports(this);
    if (m_session == nullptr || m_listingCut)
        return;
    RefuseUnreadableName(name);
}

void SFTPConnection::FormatEntryForLog(const VString& name, const SSH2::SftpAttributes& attributes)
{
    // Checked first, so that nothing is formatted for each entry when the log does not want it.
    if (!WantsLogLevel(1))
        return;
    VString permissions;
    if (attributes.HasPermissions())
        FormatUnixPermissions(attributes.permissions, &permissions);
    uint64_t size = attributes.size;
    uint64_t modified = attributes.HasModifyTime() ? attributes.GetFileTime(SSH2::kSftpModifyTime) : 0;
    // Fields the server did not send are passed as null pointers, which keeps a missing size or
    // time apart from a real zero.
    VString line = FormatListingEntryForLog(name.GetString(), TypeBitsOf(attributes),
                                            attributes.HasPermissions() ? permissions.GetString() : nullptr,
                                            attributes.HasSize() ? &size : nullptr,
                                            attributes.HasModifyTime() ? &modified : nullptr);
    LogLine(line.GetString(), kLogTextReceived, 1);
}

void SFTPConnection::AddListingEntry(const VString& name, const SSH2::SftpAttributes& attributes, bool link)
{
    VUnknownPointer<FileAttributes> entry(new FileAttributes);
    entry->SetName(name.GetString());
    ConvertAttributes(attributes, *entry);
    // Added after the conversion and combined with its bits, so the target's own attributes are
    // kept.
    if (link)
        entry->SetAttributeBits(entry->GetAttributeBits() | FileAttributes::kLink);
    int32_t before = int32_t(m_listing.size());
    m_listing.push_back(std::move(entry));
    // Compares the count before this entry with the one at the last call. From an empty listing
    // the first call comes with the 22nd entry (21 - 0 > 20), the next with the 43rd (42 - 21 >
    // 20).
    if (before - m_notifiedEntries > kProgressStep) {
        m_notifiedEntries = before;
        if (m_sink)
            m_sink->OnDirectoryEntries(ReportCookie(), kStatusSuccess);
    }
}

// End of file, or no report at all, is a normal end; any other code is kept as the listing's
// status. Either way the folder is closed, and OnClose carries on from there.
void SFTPConnection::OnReadEnd(IDirectory* directory, IReportMessageParams* report)
{
    ListingReports reports(this);
    if (report && report->GetCode() != kFsErrEndOfFile)
        m_listingStatus = MapStatus(report);
    VUnknownPointer<IDirectory> folder = AddRefPointer(directory);
    folder->Close();
}

void SFTPConnection::OnClose(IDirectory* directory, IReportMessageParams* report)
{
    ListingReports reports(this);
    DirectorySlot* slot = SlotOf(directory);
    if (slot == nullptr)
        return;
    // The folder may outlive its slot through other references. Without a sink it can no longer
    // call back with a cookie that a later folder may be using.
    if (slot->folder)
        slot->folder->SetSink(nullptr);
    if (slot->kind != 0) {
        slot->Reset();
        return;
    }
    StopFileIdleTimer();
    // The folder holds this connection for its commands: a slot kept after
    // the disconnect would keep both for good.
    slot->Reset();
    // With the session gone, links cannot be resolved, so the listing is marked complete without a
    // report.
    if (m_session == nullptr) {
        m_listingComplete = true;
        return;
    }
    // An error from reading takes precedence over one from closing.
    if (m_listingStatus == kStatusSuccess)
        m_listingStatus = MapStatus(report);
    FinishListing();
}

// Runs once per step: each call sends one link's Stat and returns, and OnLinkStat calls it again.
// Three links take three requests, and the fourth call reports the end. After a failed read no
// link is resolved; all are added as they were listed.
void SFTPConnection::FinishListing()
{
    if (m_listingStatus != kStatusSuccess) {
        for (; m_nextLink < m_links.size(); m_nextLink++)
            AddListingEntry(m_links[m_nextLink].name, m_links[m_nextLink].attributes);
    }
    if (m_nextLink < m_links.size() && m_fileSystem) {
        // Advanced before the request, because the answer leads back into this method. The index
        // travels with the request and tells OnLinkStat which link it is for.
        size_t index = m_nextLink++;
        VUnknownPointer<StatSink> sink(new StatSink(this, &SFTPConnection::OnLinkStat));
        // A link's name is relative to the folder listed, which need not
        // be the current one.
        VString target = m_links[index].name;
        IOperatingSystem* os = GetOperatingSystem();
        VString joined;
        if (os && !m_listingPath.IsEmpty() && os->ResolvePath(target.GetString(), m_listingPath.GetString(), joined))
            target = joined;
        m_fileSystem->Stat(sink, ToServerPath(target.GetString()).GetString(), 0x3D, uint32_t(index));
        return;
    }
    // Reached with links left only when there is no file system to ask; they are added with their
    // own attributes.
    for (; m_nextLink < m_links.size(); m_nextLink++)
        AddListingEntry(m_links[m_nextLink].name, m_links[m_nextLink].attributes);
    // Set before the last report, so that a sink which looks at the listing from its callback
    // finds it complete.
    m_listingComplete = true;
    m_listingStatus = ListingEndStatus(m_listingStatus);
    if (m_sink)
        m_sink->OnDirectoryEntries(ReportCookie(), m_listingStatus);
}

// A failed Stat, such as for a link whose target is gone, still yields an entry, made from the
// link's own attributes. An index beyond m_links is ignored.
void SFTPConnection::OnLinkStat(IReportMessageParams* status, const SSH2::SftpAttributes* attributes, uint32_t index)
{
    ListingReports reports(this);
    if (index >= m_links.size())
        return;
    // A resolved link takes its target's attributes but stays marked as a
    // link, so walks never follow it into a loop.
    if (MapStatus(status) == kStatusSuccess && attributes)
        AddListingEntry(m_links[index].name, *attributes, true);
    else
        AddListingEntry(m_links[index].name, m_links[index].attributes);
    FinishListing();
}

// ---- Change of folder ----

uint32_t SFTPConnection::SetOption(uint32_t kind, uintptr_t value)
{
    if (kind != kOptionListingCookie)
        return Connection::SetOption(kind, value);
    // Told apart only where the channel tags what it logs.
    if (value != 0 && (!m_channel || m_mode != kSftp))
        return kEngineFailure;
    // Set again for the same listing (its close), its tag stays.
    if (value != 0 && m_listingTag != 0 && m_listingCookie == uint32_t(value))
        return kStatusSuccess;
    // Shared by all connections and atomic, so two of them do not draw the same tag, even from
    // different threads.
    static std::atomic<uint32_t> s_lastTag{0};
    m_listingCookie = uint32_t(value);
    m_listingTag = 0;
    // Zero means no tag, so the loop draws once more if the counter wraps around to it.
    if (value != 0)
        while (m_listingTag == 0)
            m_listingTag = ++s_lastTag;
    return kStatusSuccess;
}

// Picks the cookie for a report to the sink. With a tag set, the listing's cookie is used inside a
// ListingReports scope or while the channel's report tag is the listing's; otherwise it is
// m_cookie.
uint32_t SFTPConnection::ReportCookie() const
{
    if (m_listingTag == 0)
        return m_cookie;
    bool listing = m_listingScopes > 0 || (m_channel && m_channel->ReportTag() == m_listingTag);
    return listing ? m_listingCookie : m_cookie;
}

// Holds the connection, so that a callback which releases it cannot destroy it before the scope
// ends. Scopes nest when one callback leads to another, hence a count and not a flag. Without a
// tag the channel is left alone.
SFTPConnection::ListingReports::ListingReports(SFTPConnection* connection)
    : m_connection(AddRefPointer(connection)),
      m_tagged(connection->m_listingTag != 0 ? connection->m_channel.Get() : nullptr, connection->m_listingTag)
{
    ++connection->m_listingScopes;
}

// The body runs before the members are destroyed, so the connection is still held when its count
// is lowered.
SFTPConnection::ListingReports::~ListingReports() { --m_connection->m_listingScopes; }

// Returns 2 and an empty string until a change of folder has succeeded.
uint32_t SFTPConnection::GetCurrentDirectory(VString& out)
{
    if (m_currentFolderKnown) {
        out = m_currentFolder;
        return kStatusSuccess;
    }
    out.Empty();
    return 2;
}

// Asks the server for the real path; OnRealPathResolved goes on with the answer, and the sink
// hears the result later. The flags travel with the request and come back there.
uint32_t SFTPConnection::ChangeDirectory(const char* path, uint32_t flags)
{
    ListingReports reports(this);
    if (!m_fileSystem)
        return 107;
    VUnknownPointer<PathSink> sink(new PathSink(this, &SFTPConnection::OnRealPathResolved));
    VString base = m_currentFolderKnown ? ToServerName(m_currentFolder.GetString()) : VString();
    VString target = ToServerName(path);
    OperatingSystem* os = m_session ? m_session->GetRemoteOperatingSystem() : nullptr;
    // Without a remote system, a path is relative unless it starts with "/". With the current
    // folder "/home/a", "b" is resolved from "/home/a", while "/tmp" is its own base. A null or
    // empty path does not count as relative.
    bool relative = path && *path && (os ? os->IsRelativePath(path) : path[0] != '/');
    if (!relative)
        base = target;
    VArray<VString> compose;
    compose.Add(target);
    unsigned char control = SSH2::SftpChannel::kRealPathStatAlways;
    if (m_mode != kScp && (flags & kChangeToKnownFolder))
        control |= SSH2::SftpChannel::kRealPathFolderExpected;
    m_fileSystem->RealPath(sink, base.GetString(), &compose, control, flags);
    return kStatusPending;
}

// Takes the server's answer, decides whether it names a folder, and then adopts it or opens it as
// a check. An answer that comes after the session has gone is dropped without a report.
void SFTPConnection::OnRealPathResolved(IReportMessageParams* status, const char* path,
                                        const SSH2::SftpAttributes* attributes, uint32_t flags)
{
    if (m_session == nullptr)
        return;
    ListingReports reports(this);
    uint32_t code = MapStatus(status);
    VReportMessageParams message(0);
    bool resolved = false;
    VString serverPath = path ? path : "";
    if (code != kStatusSuccess || path == nullptr) {
        // The unmapped code is needed both for the comparison below and for the log message.
        uint32_t raw = status ? status->GetCode() : code;
        if (raw == 0xE1110040 && m_mode == kScp && GetOperatingSystemType() == 13 && !(flags & 0x80) &&
            m_fileSystem) {
            // The device changed folder without printing it: ask where it is.
            SessionConfig* config = GetSessionConfig();
            bool suppressStat = config && bool(config->m_suppressStatOnCwd);
            VUnknownPointer<PathSink> again(new PathSink(this, &SFTPConnection::OnRealPathResolved));
            // The added 0x80 bit comes back with the second answer and stops the condition above
            // from holding again, so this question is asked at most once.
            m_fileSystem->RealPath(again, ".", nullptr, suppressStat ? 130 : 2, flags | 0x80);
            return;
        }
        // Success without a path is still a failure; left as it is, the code below would go on
        // with an empty name.
        if (code == kStatusSuccess)
            code = kEngineFailure;
        message.Reset(kMsgRealPathFailed);
        message.AddFormattedArgument("0x%1!08x!", raw);
        message.AddArgument(status ? status->GetTextNoNewline() : "");
    } else {
        int type = attributes ? attributes->type : 0;
        if (m_mode == kScp && GetOperatingSystemType() == 14) {
            OperatingSystem* os = m_session->GetRemoteOperatingSystem();
            IFileSystemParser* parser = os ? os->GetListingParser() : nullptr;
            FileSystemObjectAttributes entry;
            uint32_t parseFlags = 0;
            VUnicodeString line(serverPath.GetString());
            // Here the answer is a line of a listing, not a path. It must parse and describe a
            // folder, and the parsed name then replaces the line.
            if (parser && parser->ParseLine(line.GetString(), &entry, &parseFlags) && entry.IsDirectory()) {
                serverPath = VString(entry.GetName());
                resolved = true;
            }
        } else {
            SSH2::IRemoteCapabilities* capabilities = m_transport ? m_transport->GetRemoteCapabilities() : nullptr;
            bool untrusted = capabilities && !capabilities->SendsValidStatAttributes();
            // Where the server's attributes cannot be relied on, the type is not held against the
            // path, and the open that follows is the real check unless flag 1 skips it.
            resolved = untrusted || type == SSH2::kSftpTypeDirectory;
        }
        if (resolved) {
            message.Reset(kMsgResolved);
            message.AddArgument(FromServerName(serverPath.GetString()).GetString());
        } else {
            message.Reset(kMsgNotAFolder);
            message.AddArgument(FromServerName(serverPath.GetString()).GetString());
            message.AddFormattedArgument("0x%1!02x!", uint32_t(type));
            code = 2;
        }
    }
    LogMessage(message, kLogTextEngine);
    if (code != kStatusSuccess) {
        if (m_sink)
            m_sink->OnChangeDirectoryComplete(ReportCookie(), code);
        return;
    }
    // Kept in the server's encoding for the open below, and set before it because OnOpen reads it
    // to form the new current folder.
    m_secondText = serverPath;
    // Flag 1 adopts the folder without opening it, as does a missing file system, which leaves
    // nothing to open with.
    if ((flags & 1) || !m_fileSystem) {
        m_currentFolderKnown = true;
        m_currentFolder = FromServerName(m_secondText.GetString());
        if (m_sink)
            m_sink->OnChangeDirectoryComplete(ReportCookie(), kStatusSuccess);
        return;
    }
    int32_t slot = AllocateDirectorySlot(1);
    IDirectory* folder = OpenSlotFolder(slot);
    if (folder == nullptr) {
        m_slots[size_t(slot)].Reset();
        if (m_sink)
            m_sink->OnChangeDirectoryComplete(ReportCookie(), kEngineFailure);
        return;
    }
    VUnknownPointer<IDirectory> hold = AddRefPointer(folder);
    folder->Open(m_secondText.GetString());
}

// ---- Watches ----

bool SFTPConnection::WatchDirectory(const char* path, IConnectionWatchSink* sink, uint32_t cookie, uint32_t*,
                                    VReportMessageParams* errors)
{
    uint32_t code = kStatusPending;
    if (m_mode == kScp) {
        code = 95;
    } else if (!m_fileSystem) {
        code = 107;
    } else {
        int32_t slot = AllocateDirectorySlot(2);
        m_slots[size_t(slot)].path = path ? path : "";
        // Sink and cookie are stored before the open, since OnOpen takes both from the slot.
        m_slots[size_t(slot)].watchSink = AddRefPointer(sink);
        m_slots[size_t(slot)].cookie = cookie;
        IDirectory* folder = OpenSlotFolder(slot);
        if (folder == nullptr) {
            m_slots[size_t(slot)].Reset();
            code = kEngineFailure;
        } else {
            VUnknownPointer<IDirectory> hold = AddRefPointer(folder);
            folder->OpenChangeWatch(ToServerPath(path).GetString(), true, 31, 0);
        }
    }
    if (errors)
        errors->Reset(code);
    return false;
}

// Handles with kPolledWatchBit belong to the polled watches and are passed on. Others are slot
// indexes and must name a slot of kind 2, so a handle cannot close a listing.
bool SFTPConnection::UnwatchDirectory(uint32_t handle, VReportMessageParams* errors)
{
    if (handle & kPolledWatchBit)
        return RemoveDirectoryWatch(handle, errors);
    if (handle < m_slots.size() && m_slots[handle].kind == 2) {
        DirectorySlot& slot = m_slots[handle];
        // Dropped before the close, so changes that still arrive find no sink in ForwardChange and
        // go no further.
        slot.watchSink.Reset();
        if (slot.folder) {
            VUnknownPointer<IDirectory> folder = slot.folder;
            folder->Close();
        } else {
            slot.Reset();
        }
        return true;
    }
    if (errors)
        errors->Reset(kEngineBadParameter);
    return false;
}

// Sends one change to the watch's sink with the slot index as handle. Kinds 1 to 3 carry one name,
// 4 the old and new names, 5 a name or none, and 6 says that reading changes failed. Null names
// become empty strings.
uint32_t SFTPConnection::ForwardChange(uint32_t kind, IDirectory* directory, const char* first, const char* second)
{
    DirectorySlot* slot = SlotOf(directory);
    int index = directory ? directory->GetCookie() : -1;
    if (slot == nullptr || !slot->watchSink)
        return uint32_t(index);
    // The sink may end its watch from within the callback, which clears the slot's reference; this
    // copy keeps the sink alive until the call returns.
    VUnknownPointer<IConnectionWatchSink> sink = slot->watchSink;
    sink->OnDirectoryChanged(uint32_t(index), kind, first ? first : "", second ? second : "", slot->cookie, 0);
    return uint32_t(index);
}

void SFTPConnection::OnAction1(IDirectory* directory, const char* name) { ForwardChange(1, directory, name, nullptr); }
void SFTPConnection::OnAction2(IDirectory* directory, const char* name) { ForwardChange(2, directory, name, nullptr); }
void SFTPConnection::OnAction3(IDirectory* directory, const char* name) { ForwardChange(3, directory, name, nullptr); }
void SFTPConnection::OnRenameAction(IDirectory* directory, const char* oldName, const char* newName)
{
    ForwardChange(4, directory, oldName, newName);
}
void SFTPConnection::OnAction254(IDirectory* directory) { ForwardChange(5, directory, nullptr, nullptr); }
void SFTPConnection::OnOtherAction(IDirectory* directory, const char* name)
{
    ForwardChange(5, directory, name, nullptr);
}

// Each read must be followed by another for the watch to go on. After an error the sink gets kind
// 6 and no further read is asked for; the slot stays taken until the folder is closed.
void SFTPConnection::OnChangesRead(IDirectory* directory, IReportMessageParams* report)
{
    if (report && report->GetCode() != 0) {
        ForwardChange(6, directory, nullptr, nullptr);
        return;
    }
    VUnknownPointer<IDirectory> folder = AddRefPointer(directory);
    folder->ReadChanges();
}
