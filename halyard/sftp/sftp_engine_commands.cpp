// The engine's file-system, listing and transfer commands.
#include <errno.h>
#include <string.h>
#include <time.h>

#include <string>

#include "filesystems/sftp_file_system.h"
#include "foundation/text/utf8_strings.h"
#include "halyard/runtime/local_paths.h"
#include "halyard/sftp/file_transfer_operation.h"
#include "halyard/sftp/recursive_operation.h"
#include "halyard/sftp/scanner.h"
#include "halyard/sftp/sftp_codes.h"
#include "halyard/sftp/sftp_engine.h"
#include "halyard/sftp/sftp_engine_sinks.h"
#include "halyard/sftp/simple_file_system_operation.h"

namespace {

const uint32_t kMsgMoveNeedsFolder = 0xE111000F;
const uint32_t kMsgRemoving = 0xE1110015;
const uint32_t kMsgEntryError = 0xE1110016;
const uint32_t kMsgInvalid = 0xE1110017;
const uint32_t kMsgTargetNotFolder = 0xE1110018;
const uint32_t kMsgNotAFolder = 0xE111001A;
const uint32_t kMsgNotUniqueFolder = 0xE1110045;
const uint32_t kMsgPatternNotFolder = 0xE1110046;
const uint32_t kDetailMask = 0x8000FFFD;

bool IsFolder(const SftpEngine::FileEntry& e) { return e.ErrorCode() == 0 && e.target.type == SSH2::kSftpTypeDirectory; }

VString BaseName(const VString& path)
{
    std::string p(path.GetString());
    size_t slash = p.rfind('/');
    return VString(slash == std::string::npos ? p.c_str() : p.substr(slash + 1).c_str());
}

std::string Mode(const SSH2::SftpAttributes& a)
{
    std::string out;
    if (a.type == SSH2::kSftpTypeDirectory)
        out = "d";
    else if (a.type == SSH2::kSftpTypeSymlink)
        out = "l";
    else if (a.type == SSH2::kSftpTypeRegular && a.HasPermissions())
        out = "-";
    else
        out = " ";
    if (!a.HasPermissions())
        return out + std::string(9, ' ');
    static const char* groups[] = {"---", "--x", "-w-", "-wx", "r--", "r-x", "rw-", "rwx"};
    for (int shift = 6; shift >= 0; shift -= 3)
        out += groups[(a.permissions >> shift) & 7];
    return out;
}

std::string LocalTime(int64_t seconds, const char* format)
{
    time_t t = time_t(seconds);
    struct tm tm;
    if (!localtime_r(&t, &tm))
        return std::string();
    char text[128];
    size_t n = strftime(text, sizeof(text), format, &tm);
    return std::string(text, n);
}

std::string Narrow(const VUnicodeString& s) { return std::string(VString(s).GetString()); }

}  // namespace

// ---- Output helpers ----

std::string SftpEngine::AccessRights(uint32_t mask, uint32_t flags, bool folder)
{
    static const char* names[21][3] = {
        {"read-data", "list-files", "read-data / list-files"},
        {"write-data", "add-files", "write-data / add-files"},
        {"append-data", "add-folder", "append-data / add-folder"},
        {"read-named-attrs", "read-named-attrs", "read-named-attrs"},
        {"write-named-attrs", "write-named-attrs", "write-named-attrs"},
        {"execute", "traverse-folder", "execute / traverse-folder"},
        {nullptr, "delete-child", "delete-child"},
        {"read-attrs", "read-attrs", "read-attrs"},
        {"write-attrs", "write-attrs", "write-attrs"},
        {nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr},
        {nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr},
        {nullptr, nullptr, nullptr},
        {"delete", "delete", "delete"},
        {"read-acl", "read-acl", "read-acl"},
        {"write-acl", "write-acl", "write-acl"},
        {"write-owner", "write-owner", "write-owner"},
        {"synchronize", "synchronize", "synchronize"},
    };
    if ((mask & 0x1F01FF) == 0x1F01FF)
        return "Full Control";
    int variant = 0;
    if (folder) {
        variant = 1;
        if ((flags & 0x1) && !(flags & 0x4))
            variant = 2;
        else if ((flags & 0x8) && !(flags & 0x2))
            variant = 0;
    }
    std::string out;
    auto add = [&](const char* name) { out += (out.empty() ? "" : ", ") + std::string(name); };
    uint32_t left = mask;
    static const struct {
        uint32_t bits;
        const char* name;
    } groups[] = {{0x120089, "Read"}, {0x120116, "Write"}, {0x1200A0, "Execute"}};
    for (const auto& g : groups)
        if ((mask & g.bits) == g.bits) {
            add(g.name);
            left &= ~g.bits;
        }
    for (int bit = 0; bit <= 20; bit++)
        if ((left & (1u << bit)) && names[bit][variant])
            add(names[bit][variant]);
    return out.empty() ? "none" : out;
}

void SftpEngine::PrintEntryError(const char* word, const FileEntry& entry)
{
    VReportMessageParams error(entry.error);
    SetLastError(&error);
    PrintMessage(kMsgEntryError, {VString(word), TerminalSafe(entry.path.GetString()),
                                  TerminalSafe(error.GetTextNoNewline(), true)});
}

VString SftpEngine::DisplayPath(const FileEntry& entry, bool remote) const
{
    VString path = entry.own.type == SSH2::kSftpTypeSymlink && !entry.ownPath.IsEmpty() ? entry.ownPath : entry.path;
    VString relative;
    VString folder = remote ? m_remoteFolder : m_localFolder;
    if (Halyard::GetRelativePath(relative, folder, path, false) && !relative.IsEmpty())
        return relative;
    return path;
}

void SftpEngine::PrintEntryLine(const FileEntry& entry, const VString& name, bool completion)
{
    VString safeName = TerminalSafe(name.GetString());
    bool longForm = !completion && (m_command->flags & kLsLong);
    if (longForm) {
        const SSH2::SftpAttributes& a = entry.own;
        std::string line = Mode(a) + " ";
        auto column = [&](const std::string& text) {
            line += text;
            if (text.size() < 8)
                line += std::string(8 - text.size(), ' ');
            line += " ";
        };
        if (a.HasOwnerGroup()) {
            for (const VUnicodeString* who : {&a.owner, &a.group}) {
                std::string text = Narrow(*who);
                size_t at = text.find('@');
                if (at != std::string::npos && at > 0 && !(m_command->flags & kLsDomain))
                    text.resize(at);
                column(std::string(TerminalSafe(text.c_str()).GetString()));
            }
        } else if (a.HasUidGid()) {
            column(std::to_string(a.uid));
            column(std::to_string(a.gid));
        }
        char size[32];
        snprintf(size, sizeof(size), "%8llu ", (unsigned long long)(a.HasSize() ? a.size : 0));
        line += size;
        std::string when;
        if (a.HasModifyTime())
            when = LocalTime(int64_t(a.times[SSH2::kSftpModifyTime].seconds), "%b %d, %Y %H:%M ");
        line += when.size() == 19 ? when : std::string(19, ' ');
        line += safeName.GetString();
        if (!entry.linkText.IsEmpty())
            line += std::string(" -> ") + TerminalSafe(entry.linkText.GetString()).GetString();
        m_ui->Print("%1\n", line.c_str());
        return;
    }
    std::string shown(safeName.GetString());
    if (completion && entry.own.type == SSH2::kSftpTypeDirectory)
        shown += "/";
    if (!m_ui->ShowsProgress()) {
        m_ui->Print("%1\n", shown.c_str());
        return;
    }
    size_t width = Utf8ToUnicode(shown.c_str(), shown.size()).GetLength();
    if (m_column != 0) {
        size_t next = m_column / 22 * 22 + 22;
        if (m_column <= 65 && next <= 65) {
            m_ui->Print("%1", std::string(next - m_column, ' ').c_str());
            m_column = next;
        } else {
            m_ui->Print("%1", "\n");
            m_column = 0;
        }
    }
    m_ui->Print("%1", shown.c_str());
    m_column += width;
}

void SftpEngine::EndColumns()
{
    if (m_column != 0)
        m_ui->Print("%1", "\n");
    m_column = 0;
}

// ---- Folders ----

void SftpEngine::Pwd(bool remote)
{
    ClearLastError();
    m_ui->Print("%1\n", TerminalSafe(Folder(remote).GetString()).GetString());
    RunNextCommand();
}

void SftpEngine::Cd(bool remote)
{
    if (!(m_command->flags & (kCdNewTemp | kCdTemp))) {
        CdResolved(remote);
        return;
    }
    VUnknownPointer<SftpEngine> self = AddRefPointer(this);
    VUnknownPointer<IPathSink> sink(new FunctionPathSink(
        [self, remote](IFileSystem*, IReportMessageParams* error, const char* path, const SSH2::SftpAttributes* a) {
            FileEntry entry;
            if (error || !path) {
                entry.path = VString("<TEMP FOLDER>");
                entry.error.CopyFrom(error);
            } else {
                entry.path = VString(path);
                if (a)
                    entry.target = entry.own = *a;
                entry.target.type = SSH2::kSftpTypeDirectory;
            }
            self->m_resolved.assign(1, entry);
            self->CdResolved(remote);
        }));
    Side(remote)->GetTempFolder(sink, (m_command->flags & kCdNewTemp) != 0, SSH2::SftpAttributes(), remote ? 0 : 1);
}

void SftpEngine::CdResolved(bool remote)
{
    if (m_resolved.size() == 1) {
        const FileEntry& entry = m_resolved[0];
        if (entry.ErrorCode() != 0) {
            VReportMessageParams error(entry.error);
            SetLastError(&error);
            m_ui->PrintMessage(&error);
        } else if (entry.target.type == SSH2::kSftpTypeDirectory) {
            Folder(remote) = entry.path;
            ClearLastError();
        } else {
            VReportMessageParams error(kMsgNotAFolder);
            error.AddArgument(TerminalSafe(entry.path.GetString()).GetString());
            SetLastError(&error);
            m_ui->PrintMessage(&error);
        }
    } else if (!m_resolved.empty()) {
        VReportMessageParams error(IsFolder(m_resolved[0]) ? kMsgNotUniqueFolder : kMsgPatternNotFolder);
        SetLastError(&error);
        m_ui->PrintMessage(&error);
    }
    RunNextCommand();
}

// ---- Changes ----

void SftpEngine::Remove(bool remote)
{
    IFileSystem* fs = Side(remote);
    bool force = (m_command->flags & kRmForce) != 0;
    VReportMessageParams removing(kMsgRemoving);
    for (const FileEntry& entry : m_resolved) {
        if (entry.ErrorCode() != 0) {
            PrintEntryError("rm", entry);
            continue;
        }
        if ((m_command->flags & kCmdFlagRecursive) && entry.own.type == SSH2::kSftpTypeDirectory) {
            VUnknownPointer<DeleteOperator> visitor(new DeleteOperator(m_codec));
            visitor->SetForce(force);
            VUnknownPointer<RecursiveOperation> op(new RecursiveOperation(visitor));
            op->SetReportChildren(true);
            op->SetRoot(fs, entry.path);
            op->SetMessage(removing);
            Queue(op);
            continue;
        }
        if (force) {
            std::unique_ptr<SSH2::SftpAttributes> writable(MakeWritableAttributes(entry.own));
            if (writable) {
                VUnknownPointer<SimpleFileSystemOperation> op(
                    new SimpleFileSystemOperation(SimpleFileSystemOperation::kSetAttributes, fs, entry.path, *writable));
                Queue(op);
            }
        }
        VUnknownPointer<SimpleFileSystemOperation> op(
            new SimpleFileSystemOperation(SimpleFileSystemOperation::kRemoveFile, fs, entry.path));
        op->SetMessage(removing);
        Queue(op);
    }
    EndHandler();
}

void SftpEngine::SimpleLoop(const char* word, uint32_t kind, bool remote)
{
    IFileSystem* fs = Side(remote);
    for (const FileEntry& entry : m_resolved) {
        if (entry.ErrorCode() != 0) {
            PrintEntryError(word, entry);
            continue;
        }
        SSH2::SftpAttributes attributes;
        if (m_command->code == kCmdChown || m_command->code == kCmdChgrp) {
            attributes.flags = SSH2::kSftpAttrOwnerGroup;
            (m_command->code == kCmdChown ? attributes.owner : attributes.group) = VUnicodeString(m_command->name);
            if (remote && m_remote && m_remote->GetProtocolVersion() < 4) {
                // Version 3 carries ids only: keep the one not changed.
                attributes.flags = SSH2::kSftpAttrUidGid;
                attributes.uid = entry.own.uid;
                attributes.gid = entry.own.gid;
                char* end = nullptr;
                unsigned long id = strtoul(m_command->name.GetString(), &end, 10);
                if (end && *end == '\0' && !m_command->name.IsEmpty())
                    (m_command->code == kCmdChown ? attributes.uid : attributes.gid) = uint32_t(id);
                else
                    attributes.flags = SSH2::kSftpAttrOwnerGroup;
            }
        } else if (m_command->code == kCmdChmod) {
            attributes.flags = SSH2::kSftpAttrPermissions;
            attributes.permissions = m_command->mode;
        }
        VUnknownPointer<SimpleFileSystemOperation> op(
            new SimpleFileSystemOperation(SimpleFileSystemOperation::Kind(kind), fs, entry.path, attributes));
        Queue(op);
    }
    EndHandler();
}

void SftpEngine::Link()
{
    if (m_resolved.size() != 2) {
        VReportMessageParams error(kMsgInvalid);
        SetLastError(&error);
        m_ui->PrintMessage(&error);
        RunNextCommand();
        return;
    }
    if (m_resolved[0].ErrorCode() != 0) {
        PrintEntryError("ln", m_resolved[0]);
        RunNextCommand();
        return;
    }
    bool symbolic = (m_command->flags & kLnSymbolic) != 0;
    VUnknownPointer<SimpleFileSystemOperation> op(new SimpleFileSystemOperation(
        symbolic ? SimpleFileSystemOperation::kSymbolicLink : SimpleFileSystemOperation::kHardLink, m_remote,
        // A symbolic link keeps the text as typed, so a relative link stays relative.
        symbolic ? m_command->paths[0] : m_resolved[0].path));
    op->SetSecondPath(m_resolved[1].path);
    Queue(op);
    EndHandler();
}

void SftpEngine::Move(bool remote, bool copy)
{
    const FileEntry& last = m_resolved.back();
    if (m_resolved.size() > 2 && !IsFolder(last)) {
        VReportMessageParams error(kMsgMoveNeedsFolder);
        SetLastError(&error);
        m_ui->PrintMessage(&error);
        RunNextCommand();
        return;
    }
    IFileSystem* fs = Side(remote);
    for (size_t i = 0; i + 1 < m_resolved.size(); i++) {
        const FileEntry& entry = m_resolved[i];
        if (entry.ErrorCode() != 0) {
            PrintEntryError(copy ? "cp" : "mv", entry);
            continue;
        }
        VString destination = IsFolder(last) ? Scanner::JoinPath(last.path, BaseName(entry.path)) : last.path;
        VUnknownPointer<SimpleFileSystemOperation> op(new SimpleFileSystemOperation(
            copy ? SimpleFileSystemOperation::kCopy : SimpleFileSystemOperation::kRename, fs, entry.path));
        op->SetSecondPath(destination);
        Queue(op);
    }
    EndHandler();
}

// ---- Transfers ----

void SftpEngine::Transfer(bool get)
{
    uint32_t flags = m_command->flags;
    IFileSystem* sourceFs = Side(get);
    IFileSystem* destinationFs = Side(!get);
    const FileEntry destination = m_resolved.back();
    bool toFolder = IsFolder(destination);
    size_t sources = m_resolved.size() - 1;
    if (!toFolder && ((flags & kXferDestMustBeFolder) || sources > 1)) {
        VReportMessageParams error(kMsgTargetNotFolder);
        SetLastError(&error);
        m_ui->PrintMessage(&error);
        RunNextCommand();
        return;
    }
    bool text = (flags & kXferAscii) ? true : (flags & kXferBinary) ? false : m_asciiDefault;
    uint32_t request = !(flags & kXferRequestReceipt) ? 0 : (flags & kXferRequestSigned) ? 2 : 1;
    uint32_t send = !(flags & kXferSendReceipt) ? 0 : (flags & kXferSendSigned) ? 2 : 1;
    m_signedReceiptsIn = request == 2;
    VReportMessageParams status(get ? kMsgDownloading : kMsgUploading);
    for (size_t i = 0; i < sources; i++) {
        const FileEntry& entry = m_resolved[i];
        const char* word = get ? "get" : "put";
        if (entry.ErrorCode() != 0) {
            PrintEntryError(word, entry);
            continue;
        }
        VString base = BaseName(entry.path);
        if (toFolder && (base.IsEmpty() || base == VString(".") || base == VString(".."))) {
            VReportMessageParams warning(kWarnBadEntryName);
            warning.AddArgument(TerminalSafe(entry.path.GetString()).GetString());
            SetLastError(&warning);
            m_ui->PrintMessage(&warning);
            continue;
        }
        VString target = destination.ErrorCode() != 0 && !destination.ownPath.IsEmpty() ? destination.ownPath
                                                                                      : destination.path;
        if (toFolder) {
            VUnicodeString wide(base);
            VString valid(destinationFs->SanitizeFileName(wide.GetString()));
            if (valid.IsEmpty() || valid == VString(".") || valid == VString("..") || strchr(valid.GetString(), '/'))
                valid = base;
            target = Scanner::JoinPath(destination.path, valid);
        }
        unsigned char kind = entry.target.type;
        if (kind == SSH2::kSftpTypeRegular || (get && kind == SSH2::kSftpTypeUnknown)) {
            VUnknownPointer<FileTransferOperation> op(new FileTransferOperation(m_lock, m_codec));
            op->SetPaths(entry.path, target);
            op->SetSourceFileSystem(sourceFs);
            op->SetDestinationFileSystem(destinationFs);
            op->SetAttributes(entry.target);
            op->SetOverwrite((flags & kXferOverwrite) != 0);
            op->SetPreserveTimestamps((flags & kXferPreserveTimes) != 0);
            op->SetPreservePermissions((flags & kXferPreservePermissions) != 0);
            op->SetTextMode(text);
            op->SetMove((flags & kXferMove) != 0);
            op->SetMaxOutstandingRequests(uint32_t(m_outstanding));
            op->SetNoLock((flags & kXferNoLock) != 0);
            op->SetSourceReceipt(get ? request : send);
            op->SetDestinationReceipt(get ? send : request);
            op->SetMessage(status);
            Queue(op);
        } else if (kind != SSH2::kSftpTypeDirectory) {
            VReportMessageParams warning(kWarnSkippingSpecial);
            warning.AddArgument(TerminalSafe(entry.path.GetString()).GetString());
            SetLastError(&warning);
            m_ui->PrintMessage(&warning);
        } else if (!(flags & kCmdFlagRecursive)) {
            VReportMessageParams warning(kWarnSkippingDirectory);
            warning.AddArgument(TerminalSafe(entry.path.GetString()).GetString());
            SetLastError(&warning);
            m_ui->PrintMessage(&warning);
        } else if (!toFolder) {
            VReportMessageParams error(kMsgTargetNotFolder);
            SetLastError(&error);
            m_ui->PrintMessage(&error);
        } else {
            uint32_t options = Scanner::kRecursive;
            if (flags & kXferPreserveTimes)
                options |= Scanner::kPreserveTimestamps;
            if (flags & kXferUpdateIfNewer)
                options |= Scanner::kUpdateIfNewer;
            if (flags & kXferPreservePermissions)
                options |= Scanner::kPreservePermissions;
            if (flags & kXferOverwrite)
                options |= Scanner::kOverwrite;
            if (text)
                options |= Scanner::kTextMode;
            bool remoteDestination = destinationFs == m_remote.Get();
            if (flags & kXferRequestReceipt)
                options |= remoteDestination ? Scanner::kDestinationReceipt : Scanner::kSourceReceipt;
            if (flags & kXferSendReceipt)
                options |= remoteDestination ? Scanner::kSourceReceipt : Scanner::kDestinationReceipt;
            if (flags & (kXferRequestSigned | kXferSendSigned))
                options |= Scanner::kSignedReceipts;
            if (flags & kXferMove)
                options |= Scanner::kMove;
            VUnknownPointer<Scanner> scanner(new Scanner(m_lock, m_codec));
            scanner->SetSource(sourceFs, entry.path);
            scanner->SetDestination(destinationFs, target);
            scanner->SetFileMessage(status);
            scanner->SetOptions(options);
            scanner->SetMaxOutstandingRequests(uint32_t(m_outstanding));
            Queue(scanner);
        }
    }
    EndHandler();
}

// ---- Listings ----

void SftpEngine::Ls(bool remote)
{
    m_listingRunning = true;
    m_listingRemote = remote;
    bool asEntries = (m_command->flags & kLsDirectory) != 0;
    m_column = 0;
    for (const FileEntry& entry : m_resolved)
        if (entry.ErrorCode() != 0) {
            VReportMessageParams error(entry.error);
            SetLastError(&error);
            PrintMessage(kMsgEntryError, {VString("ls"), TerminalSafe(DisplayPath(entry, remote).GetString()),
                                          TerminalSafe(error.GetTextNoNewline(), true)});
        }
    for (const FileEntry& entry : m_resolved)
        if (entry.ErrorCode() == 0 && (asEntries || entry.own.type != SSH2::kSftpTypeDirectory))
            PrintEntryLine(entry, DisplayPath(entry, remote), false);
    EndColumns();
    m_folderIndex = 0;
    ListNextFolder();
}

void SftpEngine::ListNextFolder()
{
    bool asEntries = (m_command->flags & kLsDirectory) != 0;
    for (; m_folderIndex < m_resolved.size(); m_folderIndex++) {
        const FileEntry& entry = m_resolved[m_folderIndex];
        if (entry.ErrorCode() != 0 || entry.own.type != SSH2::kSftpTypeDirectory || asEntries)
            continue;
        if (m_resolved.size() > 1)
            m_ui->Print("\n%1:\n", TerminalSafe(DisplayPath(entry, m_listingRemote).GetString()).GetString());
        StartListing(Side(m_listingRemote), entry.path, kListLs);
        return;
    }
    m_listingRunning = false;
    RunNextCommand();
}

void SftpEngine::Detail(bool remote, size_t index)
{
    if (index >= m_resolved.size()) {
        RunNextCommand();
        return;
    }
    const FileEntry& entry = m_resolved[index];
    if (entry.ErrorCode() != 0) {
        PrintEntryError("detail", entry);
        Detail(remote, index + 1);
        return;
    }
    m_listingRemote = remote;
    Side(remote)->Stat(this, entry.path.GetString(), kDetailMask, uint32_t(index));
}

void SftpEngine::OnStatError(IFileSystem*, IReportMessageParams* report, uint32_t cookie)
{
    FileEntry entry = m_resolved[cookie];
    entry.error.CopyFrom(report);
    PrintEntryError("detail", entry);
    Detail(m_listingRemote, cookie + 1);
}

void SftpEngine::OnStat(IFileSystem*, const SSH2::SftpAttributes* attributes, uint32_t cookie)
{
    static const char* kinds[] = {"Unspecified", "Regular File", "Directory", "Symbolic Link", "Special",
                                  "Unknown", "Unix Domain Socket", "Character Device", "Block Device", "Fifo"};
    static const char* hints[] = {"Known to be text", "Appears to be text", "Known to be binary",
                                  "Appears to be binary"};
    static const struct {
        uint32_t bit;
        const char* name;
    } bits[] = {{0x1, "read-only"}, {0x2, "system"}, {0x4, "hidden"}, {0x10, "archive"},
                {0x20, "encrypted-on-disk"}, {0x40, "compressed-on-disk"}, {0x80, "sparse"},
                {0x100, "append-only"}, {0x200, "immutable"}, {0x400, "sync-after-write"}};
    const SSH2::SftpAttributes& a = *attributes;
    IUserInterface* ui = m_ui;
    ui->Print("%1:\n", TerminalSafe(m_resolved[cookie].path.GetString()).GetString());
    ui->Print("  Type: %1\n", a.type <= 9 ? kinds[a.type] : "Unknown");
    // Sizes are 64 bits wide: a 32-bit insert would show 4 GiB as 0.
    if (a.HasSize()) {
        if (a.HasAllocationSize())
            ui->Print("  Size: %1!I64u!/%2!I64u!\n", uint64_t(a.size), uint64_t(a.allocationSize));
        else
            ui->Print("  Size: %1!I64u!\n", uint64_t(a.size));
    }
    if (a.HasUidGid())
        ui->Print("  uid/gid: %1!u!/%2!u!\n", uint64_t(a.uid), uint64_t(a.gid));
    struct {
        bool present;
        SSH2::SftpTimeKind kind;
        const char* format;
    } times[] = {{a.HasCreateTime(), SSH2::kSftpCreateTime, "  Create Time           : %1\n"},
                 {a.HasModifyTime(), SSH2::kSftpModifyTime, "  Last Modification Time: %1\n"},
                 {a.HasAccessTime(), SSH2::kSftpAccessTime, "  Last Access Time      : %1\n"}};
    for (const auto& t : times) {
        if (!t.present)
            continue;
        std::string when = LocalTime(int64_t(a.times[t.kind].seconds), "%B %d, %Y %H:%M:%S ");
        if (!when.empty())
            ui->Print(t.format, when.c_str());
    }
    if (a.HasBits()) {
        std::string names;
        for (const auto& b : bits)
            if (a.attribBits & b.bit)
                names += (names.empty() ? "" : ", ") + std::string(b.name);
        ui->Print("  File Attributes: %1\n", names.empty() ? "no-attributes" : names.c_str());
    }
    if (a.HasLinkCount())
        ui->Print("  Link Count: %1!u!\n", uint64_t(a.linkCount));
    if (a.HasTextHint() && a.textHint <= 3)
        ui->Print("  Text-hint: %1\n", hints[a.textHint]);
    if (a.HasMimeType())
        ui->Print("  Mime-type: %1\n", TerminalSafe(a.mimeType.GetString()).GetString());
    if (a.HasPermissions())
        ui->Print("  Permissions: %1\n", Mode(a).c_str());
    if (a.HasOwnerGroup()) {
        if (!a.owner.IsEmpty())
            ui->Print("  Owner: %1\n", TerminalSafe(Narrow(a.owner).c_str()).GetString());
        if (!a.group.IsEmpty())
            ui->Print("  Group: %1\n", TerminalSafe(Narrow(a.group).c_str()).GetString());
    }
    if (a.HasAcl()) {
        static const char* types[] = {"Allowed", "Denied", "Audit", "System Alarm"};
        ui->Print("%1", "  Access Control List:\n");
        for (unsigned i = 0; i < a.acl.GetCount(); i++) {
            const SSH2::SftpAce& ace = a.acl[i];
            if (ace.type > 3)
                continue;
            char who[64];
            snprintf(who, sizeof(who), "%-30s", TerminalSafe(Narrow(ace.who).c_str()).GetString());
            ui->Print("    %1%2\n", who, types[ace.type]);
            ui->Print("        %1\n",
                      AccessRights(ace.mask, ace.flag, a.type == SSH2::kSftpTypeDirectory).c_str());
        }
    }
    Detail(m_listingRemote, cookie + 1);
}
