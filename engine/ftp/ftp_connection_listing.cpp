// The FTP connection's listings and attribute requests: listing lines into
// entries, links resolved by MLST, and the entry of a STAT or MLST reply.
#include <algorithm>
#include <cstring>

#include "engine/base/engine_status.h"
#include "engine/ftp/ftp_connection.h"
#include "engine/ftp/ftp_connection_internal.h"
#include "engine/os/operating_system_types.h"
#include "engine/replies/server_replies.h"
#include "engine/session/session.h"
#include "filesystems/listing/file_system_parser.h"

using namespace ftpconnection;

namespace {

// An entry's name as its listing line printed it, with the folder part the
// parser split off put back. OS/400 members are printed under the file
// that holds them ("QGPL.FILE/MBR.MBR"): there the name alone is listed.
VString ListedName(const FileAttributes& entry, int osType)
{
    VString name(entry.GetName() ? entry.GetName() : "");
    const char* folder = entry.GetParentPath();
    if (folder == nullptr || *folder == '\0' || osType == kOsOs400)
        return name;
    VString full(folder);
    if (full[full.GetLength() - 1] != '/')
        full += "/";
    return full + name;
}

// The name in a line that cannot be listed as it is (bytes the conversion
// cannot read, or a NUL), parsed by its bytes with the parser of readable
// lines. Empty when the line is no entry, or when its name is sound and
// the bad bytes are elsewhere: the line is then named whole.
std::string UnreadableName(const std::string& line, bool machine, bool utf8, OperatingSystem* os, uint32_t* extra)
{
    // The parsers read C strings: each NUL goes in as another byte, and the
    // name is taken back from the line where the parser found it.
    std::string parsed = line;
    std::replace(parsed.begin(), parsed.end(), '\0', '\x01');
    VUnknownPointer<FileAttributes> entry(new FileAttributes);
    if (machine ? !ParseFtpMachineLine(parsed, false, *entry)
                : os == nullptr || !ParserParseLineBytes(os->GetListingParser(), parsed.c_str(), *entry, extra))
        return std::string();
    VString listed = ListedName(*entry, machine ? kOsUnix : os->GetType());
    std::string name(listed.GetString(), size_t(listed.GetLength()));
    size_t at = parsed.rfind(name);
    if (at != std::string::npos)
        name = line.substr(at, name.size());
    if (name.find('\0') == std::string::npos && IFileSystemParser::IsReadable(name.data(), name.size(), utf8))
        return std::string();
    return name;
}

}  // namespace

bool ParseFtpMachineLine(const std::string& line, bool utf8, FileAttributes& entry)
{
    if (ParseMachineListingLine(line.c_str(), utf8, entry))
        return true;
    size_t blank = line.find(' ', line[0] == ' ' ? 1 : 0);
    std::string facts = line.substr(0, blank == std::string::npos ? 0 : blank);
    std::string lower = facts;
    for (char& c : lower)
        c = char(tolower(static_cast<unsigned char>(c)));
    size_t at = lower.find("type=os.unix=s");
    if (at == std::string::npos || (at > 0 && lower[at - 1] != ';' && lower[at - 1] != ' '))
        return false;
    size_t end = facts.find(';', at);
    if (end == std::string::npos)
        return false;
    std::string kind = lower.substr(at + 5, end - at - 5);
    if (kind != "os.unix=symlink" && kind.compare(0, 14, "os.unix=slink:") != 0 && kind != "os.unix=slink")
        return false;
    std::string plain = line.substr(0, at) + "type=file" + line.substr(end);
    entry.Reset();
    if (!ParseMachineListingLine(plain.c_str(), utf8, entry))
        return false;
    entry.ChangeAttributeBits(0, FileAttributes::kLink);
    return true;
}

bool FtpConnection::ResolvesLinks() const
{
    unsigned int setting = m_session->GetConfig()->m_resolveLinks;
    if (setting == 2) {
        GlobalConfig* global = GetGlobal();
        return global && global->GetFlag("Resolve Symbolic Links");
    }
    return setting == 1;
}

void FtpConnection::OnEngineListing(uint32_t status, bool complete)
{
    if (m_pending != Pending::List)
        return;
    // Why it failed, for the owner told below (the engine's own time-out
    // names what it waited for).
    if (status != 0)
        SetLastError(status);
    TakeListingLines();
    IConnectionSink* sink = m_sink;
    if (!complete && status == 0) {
        m_listingOpened = true;
        if (sink)
            sink->OnReadDirectoryComplete(m_cookie, 0);
        return;
    }
    if (!m_listingOpened) {
        m_pending = Pending::None;
        m_listingComplete = true;
        m_listingStatus = status == FtpReplyCode(550) ? kStatusNoSuchFile : status ? status : kEngineFailure;
        m_links.clear();
        if (sink)
            sink->OnReadDirectoryComplete(m_cookie, m_listingStatus);
        return;
    }
    m_listingStatus = status;
    m_linkIndex = 0;
    ResolveNextLink();
}

void FtpConnection::ResolveNextLink()
{
    // Each link is asked about with MLST; what cannot be resolved stays as listed.
    if (m_listingStatus == 0 && m_ftp && m_ftp->CanUseMachineListing() && m_linkIndex < m_links.size()) {
        m_step = kStepLinks;
        std::string name = m_links[m_linkIndex]->GetName();
        uint32_t sent = Run(Pending::List, [&] { return m_ftp->Stat(name.c_str(), 0); });
        if (sent == kStatusPending)
            return;
        m_step = kStepIdle;
    }
    FinishListing();
}

void FtpConnection::FinishListing()
{
    m_step = kStepIdle;
    for (VUnknownPointer<FileAttributes>& link : m_links)
        m_listing.push_back(std::move(link));
    m_links.clear();
    m_pending = Pending::None;
    m_listingComplete = true;
    m_listingStatus = ListingEndStatus(m_listingStatus);
    if (m_sink)
        m_sink->OnDirectoryEntries(m_cookie, m_listingStatus);
}

void FtpConnection::OnEngineListingData()
{
    // Lines that come inside a request wait in the engine for the next call.
    if (m_pending != Pending::List || m_inRequest || m_step == kStepLinks)
        return;
    size_t before = m_listing.size();
    TakeListingLines();
    // Progress: "more to come" counts as success for the owner.
    if (m_listing.size() > before && m_sink)
        m_sink->OnDirectoryEntries(m_cookie, kStatusSuccess);
}

uint32_t FtpConnection::TakeListingLines()
{
    OperatingSystem* os = m_session->GetRemoteOperatingSystem();
    if (os && !os->HasListingParser())
        DetectRemoteOperatingSystem(nullptr);
    bool links = ResolvesLinks();
    bool alwaysUtf8 = m_session->GetConfig()->m_filenamesUtf8;
    std::string line;
    bool machine = false, utf8 = false;
    uint32_t status;
    while (m_ftp && (status = m_ftp->NextListingLine(line, machine, utf8)) == 0) {
        // Past the bound the lines are read to the end and left out.
        if (m_listingCut || !ListingHasRoom(m_links.size()))
            continue;
        // Left out unread, its entry would be missed without a word; a NUL
        // would cut the name short and name another file.
        if (line.find('\0') != std::string::npos ||
            !IFileSystemParser::IsReadable(line.data(), line.size(), utf8 || alwaysUtf8)) {
            std::string name = UnreadableName(line, machine, utf8 || alwaysUtf8, os, &m_listingExtra);
            RefuseUnreadableName(name.empty() ? line : name);
            continue;
        }
        VUnknownPointer<FileAttributes> entry(new FileAttributes);
        if (machine) {
            if (!ParseFtpMachineLine(line, utf8 || alwaysUtf8, *entry))
                continue;
        } else {
            if (os == nullptr || !os->HasListingParser())
                continue;
            if (os->ParseListingLine(line.c_str(), utf8 || alwaysUtf8, *entry, &m_listingExtra) != 0)
                continue;
        }
        // A listing line that printed a path was split into folder and name.
        VString listed = ListedName(*entry, machine ? kOsUnix : m_session->GetOperatingSystemType());
        const char* name = entry->GetName();
        if (!name || !*name || strcmp(name, ".") == 0 || strcmp(name, "..") == 0 ||
            RefuseListedName(listed.GetString()) || !IsSafeArgument(name))
            continue;
        if (entry->IsLink() && links)
            m_links.push_back(std::move(entry));
        else
            m_listing.push_back(std::move(entry));
    }
    return m_ftp ? status : kEngineNoMoreEntries;
}

uint32_t FtpConnection::FindAttributes(const std::string& lines, bool machine, bool utf8, FileAttributes& entry)
{
    bool alwaysUtf8 = m_session->GetConfig()->m_filenamesUtf8;
    VStringArray replyLines = ReplyLines(lines.c_str());
    if (machine) {
        // The facts line of an MLST reply is the one that starts with a blank.
        for (uint32_t i = 0; i < replyLines.GetCount(); ++i) {
            const char* line = replyLines[i].GetString();
            if (line[0] == ' ')
                return ParseFtpMachineLine(line, utf8 || alwaysUtf8, entry) ? kStatusSuccess : kEngineNoInformation;
        }
        return replyLines.GetCount() == 0 ? kStatusNoSuchFile : kEngineNoInformation;
    }
    if (replyLines.GetCount() == 0)
        return kStatusNoSuchFile;
    OperatingSystem* os = m_session->GetRemoteOperatingSystem();
    if (os == nullptr || !os->HasListingParser())
        return kEngineNoInformation;
    bool onlyTotal = false;
    std::string wanted = m_attributesPath;
    std::string base = wanted.substr(wanted.find_last_of('/') == std::string::npos ? 0 : wanted.find_last_of('/') + 1);
    uint32_t extra = 0;
    bool othersListed = false;
    for (uint32_t i = 0; i < replyLines.GetCount(); ++i) {
        const char* line = replyLines[i].GetString();
        VUnknownPointer<FileAttributes> candidate(new FileAttributes);
        if (os->ParseListingLine(line, utf8 || alwaysUtf8, *candidate, &extra) != 0) {
            if (os->CheckEmptyListing(line, utf8 || alwaysUtf8) == kStatusNoSuchFile)
                return kStatusNoSuchFile;
            if (strncmp(line, "total ", 6) == 0)
                onlyTotal = replyLines.GetCount() == 1;
            continue;
        }
        const char* name = candidate->GetName();
        if (!IsSafeArgument(name))
            continue;
        if (os->PathsEqual(name, wanted.c_str(), true) || (!base.empty() && base == name)) {
            entry.CopyFrom(*candidate);
            return kStatusSuccess;
        }
        othersListed = true;
    }
    // A server that lists a folder's entries even under "LIST -d": other
    // names than the one asked for are what is in a folder of that name.
    if (othersListed && (m_attributesFlags & kAttributesOfFolderItself) && !base.empty()) {
        entry.SetName(base.c_str());
        entry.SetAttributeBits(FileAttributes::kFolder);
        return kStatusSuccess;
    }
    return onlyTotal ? kStatusNoSuchFile : kEngineNoInformation;
}

void FtpConnection::OnEngineStat(const std::string& lines, uint32_t status, bool machine, bool utf8)
{
    int step = m_step;
    m_step = kStepIdle;
    VUnknownPointer<FileAttributes> entry(new FileAttributes);
    // A server that answers 550 for a path it does not have says what an
    // empty listing of it says.
    if (status == 0)
        status = FindAttributes(lines, machine, utf8, *entry);
    else if (status == FtpReplyCode(550))
        status = kStatusNoSuchFile;
    if (step == kStepLinks && m_pending == Pending::List) {
        if (status == 0 && m_linkIndex < m_links.size() && IsSafeArgument(entry->GetName())) {
            // The target's attributes under the link's own name.
            entry->SetName(m_links[m_linkIndex]->GetName());
            m_links[m_linkIndex] = std::move(entry);
        }
        ++m_linkIndex;
        ResolveNextLink();
        return;
    }
    if (m_probeFor != Pending::None) {
        FinishMissingProbe(status);
        return;
    }
    if (m_pending != Pending::Stat)
        return;
    m_pending = Pending::None;
    if (status != 0) {
        SetLastError(status);
        entry = VUnknownPointer<FileAttributes>(new FileAttributes);
    }
    if (m_sink)
        m_sink->OnGetAttributesComplete(m_cookie, status, entry);
}

bool FtpConnection::StartMissingProbe(Pending pending, uint32_t status)
{
    // 550 and its kin; a reply of 4xx is a passing failure, told as it is.
    if ((status & 0xFFFFFF00u) != 0xE0000500u || m_operationPath.empty() || !m_ftp || !m_ftp->IsConnected())
        return false;
    m_probeFor = pending;
    m_probedStatus = status;
    m_probedError = m_lastError;
    m_attributesPath = m_operationPath;
    m_attributesFlags = 0;
    m_pending = pending;
    if (m_ftp->Stat(m_operationPath.c_str(), 0) == kFtpPending)
        return true;
    m_probeFor = Pending::None;
    m_pending = Pending::None;
    m_lastError = m_probedError;
    return false;
}

void FtpConnection::FinishMissingProbe(uint32_t statStatus)
{
    Pending pending = m_probeFor;
    m_probeFor = Pending::None;
    m_pending = Pending::None;
    m_lastError = m_probedError;
    uint32_t status = statStatus == kStatusNoSuchFile ? kStatusNoSuchFile : m_probedStatus;
    if (m_sink == nullptr)
        return;
    if (pending == Pending::Dele)
        m_sink->OnDeleteFileComplete(m_cookie, status);
    else
        m_sink->OnRenameComplete(m_cookie, status);
}
