/*
 * Runs the client side of one SFTP session over a packet link: version negotiation, a table of
 * outstanding requests and the delivery of replies. Attach sends INIT, OnVersion settles the
 * version and sends the first extension requests, and OnReady goes to the sinks once StepDone has
 * counted `m_pending` down to zero. Afterwards OnPacket finds a request by its id, which is its
 * index in `m_requests`, frees the slot, and DecodeReply passes the result through Route to the
 * request's sink or callback. `m_lock` guards the shared state, while sinks and callbacks are
 * called with it released because they may call back in.
 */
#include "filesystems/sftp_channel.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cctype>
#include <cstring>

#include "filesystems/remote_file_system.h"
#include "filesystems/sftp_channel_internal.h"
#include "filesystems/sftp_errors.h"
#include "foundation/runtime/debug_output.h"
#include "foundation/runtime/scoped_lock.h"
#include "foundation/text/tokenize.h"
#include "foundation/text/utf8_strings.h"
#include "ssh/library_settings.h"
#include "ssh/ssh_errors.h"
#include "ssh/transport/remote_capabilities.h"
#include "ssh/transport/ssh_packet.h"

namespace SSH2 {

const char* const SftpChannel::kDraftVersionName = "draft-ietf-secsh-filexfer-11@" SFTP_MAKER_DOMAIN;

namespace {

// Indexed by protocol version, 0 to 6, so OnVersion must refuse higher versions before using it.
// From version 4 on the uid/gid bit 0x2 is absent, as owners are names there.
const uint32_t kDefaultAttributeMask[7] = {0, 0, 0x0000000F, 0x8000000F, 0x800001FD, 0x800003FD, 0x8000FFFD};

// Lists the requests whose success must bring a handle, data, names or attributes. Extended
// requests are left out because a bare STATUS can be their full answer.
bool ExpectsData(unsigned type)
{
    switch (type) {
    case kFxpOpen: case kFxpRead: case kFxpLStat: case kFxpFStat: case kFxpOpenDir:
    case kFxpReadDir: case kFxpRealPath: case kFxpStat: case kFxpReadLink:
        return true;
    default:
        return false;
    }
}

bool ReplyFits(unsigned reply, unsigned request)
{
    // STATUS may answer any request, and the reply to an extension depends on the extension, so
    // neither can be judged here.
    if (reply == kFxpStatus || request == kFxpExtended)
        return true;
    switch (reply) {
    case kFxpHandle: return request == kFxpOpen || request == kFxpOpenDir;
    case kFxpData: return request == kFxpRead;
    case kFxpAttrs: return request == kFxpLStat || request == kFxpFStat || request == kFxpStat;
    case kFxpName: return request == kFxpReadDir || request == kFxpRealPath || request == kFxpReadLink;
    default: return false;
    }
}

bool ReadUtf8(SSHPacket& packet, VUnicodeString& out)
{
    VString raw;
    if (!packet.GetString(raw))
        return false;
    out = Utf8ToUnicode(raw.GetString(), size_t(raw.GetLength()));
    return true;
}

// Accepts digits only, without sign or blanks, up to 4294967295. `value` is left alone on failure.
bool ParseDecimal(const VString& text, unsigned* value)
{
    if (text.IsEmpty())
        return false;
    uint64_t v = 0;
    for (int i = 0; i < text.GetLength(); i++) {
        char c = text.GetString()[i];
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + unsigned(c - '0');
        // Checked per digit, which keeps the 64-bit `v` from wrapping on a long run of digits.
        if (v > 0xFFFFFFFFULL)
            return false;
    }
    *value = unsigned(v);
    return true;
}

// Cleans a line of the server's error stream.
VString CleanErrorText(const char* data, uint32_t length)
{
    // Leading white space is skipped, so a line of blanks ends up empty and OnExtendedData reports
    // nothing.
    uint32_t i = 0;
    while (i < length && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n' ||
                          data[i] == '\v' || data[i] == '\f'))
        i++;
    VString out;
    for (; i < length; i++) {
        unsigned char c = (unsigned char)data[i];
        // A line feed becomes a space so that words on two lines stay apart, and bytes outside 27
        // to 126 are dropped: "\r\na\tb\nc" becomes "ab c".
        if (c == '\n')
            out += ' ';
        else if (c >= 27 && c <= 126)
            out += char(c);
    }
    return out;
}

}  // namespace

// As sscanf reads them, a word longer than its field going on in the next
// one, without the cost of a scanf per listed entry.
bool LongNameWords(const char* text, char (&words)[4][256])
{
    // Each width leaves room for the terminator in its 256-byte word.
    static const size_t widths[4] = {15, 15, 255, 255};
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    for (int w = 0; w < 4; w++) {
        while (*p && isspace(*p))
            p++;
        if (!*p)
            return false;
        size_t n = 0;
        // Stopping at the width without skipping the rest is what lets a long word go on: 20
        // characters fill word 0 with 15 and word 1 with 5. "-rw-r--r-- 1 alice staff" gives
        // "alice" and "staff" as words 2 and 3.
        while (*p && !isspace(*p) && n < widths[w])
            words[w][n++] = char(*p++);
        words[w][n] = '\0';
    }
    return true;
}

const char* SftpPacketTypeName(unsigned type)
{
    static const char* const low[] = {
        nullptr, "SFTP_INIT", "SFTP_VERSION", "SFTP_OPEN", "SFTP_CLOSE", "SFTP_READ", "SFTP_WRITE",
        "SFTP_LSTAT", "SFTP_FSTAT", "SFTP_SETSTAT", "SFTP_FSETSTAT", "SFTP_OPENDIR", "SFTP_READDIR",
        "SFTP_REMOVE", "SFTP_MKDIR", "SFTP_RMDIR", "SFTP_REALPATH", "SFTP_STAT", "SFTP_RENAME",
        "SFTP_READLINK", "SFTP_SYMLINK", "SFTP_LINK", "SFTP_BLOCK", "SFTP_UNBLOCK"};
    // The table starts with a null entry so that the type number itself is the index.
    if (type >= 1 && type <= 23)
        return low[type];
    switch (type) {
    case 101: return "SFTP_STATUS";
    case 102: return "SFTP_HANDLE";
    case 103: return "SFTP_DATA";
    case 104: return "SFTP_NAME";
    case 105: return "SFTP_ATTRS";
    case 200: return "SFTP_EXTENDED";
    case 201: return "SFTP_EXTENDED_REPLY";
    default: return "UNKNOWN_PACKET_TYPE";
    }
}

// Taken from the steady clock, so values are good only for differences and do not jump when the
// system time is set.
int64_t SftpClockMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

VUnicodeString SftpMessageText(uint32_t code)
{
    VReportMessageParams report(code);
    return VUnicodeString(report.GetTextNoNewline());
}

// `m_pending` starts at 1 for the VERSION reply itself, so the channel cannot count as ready
// before OnVersion has finished.
SftpChannel::SftpChannel(IRemoteCapabilities* capabilities, IDebugOutput* debug)
    : m_lock(new VCriticalSection), m_capabilities(capabilities), m_debug(AddRefPointer(debug)),
      m_sinks(0, 2, 0), m_requests(5, 2, 0), m_pending(1), m_version(0), m_options(9), m_rootFlags(0, 2, 0),
      m_nameEncoding(2), m_receiveWindow(0x40000000), m_maxPacket(0x8000), m_closing(false)
{
}

SftpChannel::~SftpChannel() {}

// ---- configuration and queries ----

void SftpChannel::SetFlags(uint32_t set, uint32_t clear)
{
    ScopedLock lock(m_lock);
    // Clearing comes last, so a bit given in both arguments ends up off.
    m_options = (m_options | set) & ~clear;
}

uint32_t SftpChannel::GetFlags()
{
    ScopedLock lock(m_lock);
    return m_options;
}

void SftpChannel::SetPreferredVersion(const char* text)
{
    // Null or empty text leaves the former preference in place.
    if (!text || !*text)
        return;
    ScopedLock lock(m_lock);
    m_preferred = text;
}

void SftpChannel::SetReceiveWindow(uint32_t n)
{
    ScopedLock lock(m_lock);
    // Zero asks for the largest window and so does anything beyond it; small values are raised to
    // 256.
    if (n == 0 || n > 0x40000000)
        m_receiveWindow = 0x40000000;
    else
        m_receiveWindow = n <= 256 ? 256 : n;
}

void SftpChannel::SetMaxPacketSize(uint16_t n)
{
    ScopedLock lock(m_lock);
    // Zero selects 32768; other values are held between 256 and 35000, so 100 becomes 256 and
    // 40000 becomes 35000.
    if (n == 0)
        m_maxPacket = 0x8000;
    else if (n <= 256)
        m_maxPacket = 256;
    else
        m_maxPacket = n > 35000 ? 35000 : n;
}

uint32_t SftpChannel::GetReceiveWindow()
{
    ScopedLock lock(m_lock);
    return m_receiveWindow;
}

uint16_t SftpChannel::GetMaxPacketSize()
{
    ScopedLock lock(m_lock);
    return m_maxPacket;
}

void SftpChannel::SetNameEncodingMode(unsigned mode)
{
    ScopedLock lock(m_lock);
    m_nameEncoding = mode & 0xFF;
}

// Returns whether negotiation is already complete. A sink that gets true must not wait for
// OnReady, as that round of calls may have gone out before it was added.
bool SftpChannel::AddSink(ISftpChannelSink* sink)
{
    VUnknownPointer<ISftpChannelSink> held = AddRefPointer(sink);
    ScopedLock lock(m_lock);
    bool placed = false;
    for (unsigned i = 0; i < m_sinks.GetCount() && !placed; i++) {
        // Reuses a place emptied by RemoveSink, so the array does not grow with each add and
        // remove.
        if (!m_sinks[i]) {
            m_sinks[i] = std::move(held);
            placed = true;
        }
    }
    if (!placed)
        m_sinks.Add(held);
    return m_pending <= 0;
}

void SftpChannel::RemoveSink(ISftpChannelSink* sink)
{
    // Let go after the unlock: the last reference may run the sink's destructor.
    VUnknownPointer<ISftpChannelSink> removed;
    ScopedLock lock(m_lock);
    for (unsigned i = 0; i < m_sinks.GetCount(); i++) {
        if (m_sinks[i] == sink) {
            removed = std::move(m_sinks[i]);
            break;
        }
    }
    lock.Unlock();
}

// Gives callers their own references, so they can call the sinks without the lock and a sink that
// removes itself during a call does not upset the loop.
VArray<VUnknownPointer<ISftpChannelSink>> SftpChannel::CopySinks()
{
    VArray<VUnknownPointer<ISftpChannelSink>> sinks;
    ScopedLock lock(m_lock);
    for (unsigned i = 0; i < m_sinks.GetCount(); i++)
        if (m_sinks[i])
            sinks.Add(m_sinks[i]);
    return sinks;
}

VUnknownPointer<ISftpPacketLink> SftpChannel::CopyLink()
{
    return CopyUnderLock(m_lock, m_link);
}

// Empties `m_link` in one step, so of several callers closing the channel only one gets the link.
// The caller also releases it outside the lock.
VUnknownPointer<ISftpPacketLink> SftpChannel::TakeLink()
{
    ScopedLock lock(m_lock);
    return std::move(m_link);
}

unsigned SftpChannel::GetVersion()
{
    // Read without the lock, so it can be called from anywhere. It is 0 until a VERSION reply has
    // been accepted.
    return m_version.load(std::memory_order_acquire);
}

VString SftpChannel::GetVersionText()
{
    VString text;
    text.FormatMessage("%1!u!", GetVersion());
    return text;
}

bool SftpChannel::CanRename() { return GetVersion() > 1; }
bool SftpChannel::SupportsLink() { return GetVersion() > 5; }

bool SftpChannel::SupportsTextMode()
{
    ScopedLock lock(m_lock);
    // Bit 0x20 is in the default open flags from version 4 on (0x3F) and not before (0x1F); a
    // server's own "supported" data can change it.
    return (m_supported.openFlags & 0x20) != 0;
}

uint32_t SftpChannel::Quirks()
{
    return m_capabilities ? m_capabilities->GetFlags() : 0;
}

bool SftpChannel::UsesUtf8Names()
{
    ScopedLock lock(m_lock);
    // A name codec counts as UTF-8 as well, since ToWireName and FromWireName then keep the names
    // on this side in UTF-8.
    return m_nameCodec || ServerUsesUtf8Names();
}

void SftpChannel::SetNameCodec(ITextCodec* codec)
{
    ScopedLock lock(m_lock);
    m_nameCodec = AddRefPointer(codec);
}

VUnknownPointer<ITextCodec> SftpChannel::NameCodecInUse()
{
    ScopedLock lock(m_lock);
    // The codec serves only servers that do not use UTF-8 themselves; for the others names pass
    // unconverted.
    return ServerUsesUtf8Names() ? VUnknownPointer<ITextCodec>() : m_nameCodec;
}

// Turns a UTF-8 name into the server's encoding. Without a codec in use, or when the conversion
// fails or does not come back identical, the bytes go out as they are; null gives an empty name.
VString SftpChannel::ToWireName(const char* name)
{
    VUnknownPointer<ITextCodec> codec = NameCodecInUse();
    if (!name || !*name || !codec)
        return VString(name ? name : "");
    VUnicodeString wide;
    VString wire;
    VUnicodeString back;
    // Only a lossless conversion: a replaced character would name another file.
    if (!Utf8ToUnicode(name, strlen(name), wide) || !codec->FromUnicodeString(wire, wide.GetString()) || !codec->ToUnicodeString(back, wire.GetString()) ||
        back != wide)
        return VString(name);
    return wire;
}

VString SftpChannel::FromWireName(const VString& name)
{
    VUnknownPointer<ITextCodec> codec = NameCodecInUse();
    if (name.IsEmpty() || !codec)
        return name;
    VUnicodeString wide;
    VString back;
    // The same round trip as in ToWireName, from the other side: a name that would not convert
    // back to the same bytes is kept raw, so it can still be sent back to open the file.
    if (!codec->ToUnicodeString(wide, name.GetString()) || !codec->FromUnicodeString(back, wide.GetString()) ||
        back != name)
        return name;
    VString utf8;
    if (!UnicodeToUtf8(wide.GetString(), size_t(wide.GetLength()), utf8))
        return name;
    return utf8;
}

// Modes 1 and 0 force the answer. Any other mode, such as the initial 2, lets the server's quirks
// and then the version decide. It takes no lock itself, and its callers here hold it.
bool SftpChannel::ServerUsesUtf8Names()
{
    if (m_nameEncoding == 1)
        return true;
    if (m_nameEncoding == 0)
        return false;
    if (Quirks() & kCapKeepstone)
        return true;
    return m_version > 3;
}

bool SftpChannel::HasExtension(const char* name)
{
    ScopedLock lock(m_lock);
    for (unsigned i = 0; i < m_supported.extensions.GetCount(); i++)
        if (strcmp(m_supported.extensions[i].GetString(), name) == 0)
            return true;
    // Servers of version 3 name their extensions only as VERSION pairs.
    for (unsigned i = 0; i < m_announced.GetCount(); i++)
        if (strcmp(m_announced[i].GetString(), name) == 0)
            return true;
    return false;
}

bool SftpChannel::SupportsSwitchUser() { return HasExtension("sftp-su@" SFTP_MAKER_DOMAIN); }

SftpSupported SftpChannel::GetSupported()
{
    ScopedLock lock(m_lock);
    return m_supported;
}

bool SftpChannel::HasNewline()
{
    ScopedLock lock(m_lock);
    return !m_newline.IsEmpty();
}

VString SftpChannel::GetNewline()
{
    ScopedLock lock(m_lock);
    // Falls back to a line feed; HasNewline tells whether a newline was really given.
    return m_newline.IsEmpty() ? VString("\n") : m_newline;
}

bool SftpChannel::HasRoots()
{
    ScopedLock lock(m_lock);
    return m_roots.GetCount() > 0;
}

unsigned SftpChannel::GetRootCount()
{
    ScopedLock lock(m_lock);
    return m_roots.GetCount();
}

VUnicodeString SftpChannel::GetRoot(unsigned index)
{
    ScopedLock lock(m_lock);
    return m_roots[index];
}

unsigned char SftpChannel::GetRootFlags(unsigned index)
{
    ScopedLock lock(m_lock);
    return m_rootFlags[index];
}

bool SftpChannel::GetDefaultFsAttribs(SftpDefaultFsAttribs* out)
{
    ScopedLock lock(m_lock);
    if (!m_defaultFsAttribs.present)
        return false;
    *out = m_defaultFsAttribs;
    return true;
}

SftpVendor SftpChannel::GetVendor()
{
    ScopedLock lock(m_lock);
    return m_vendor;
}

uint32_t SftpChannel::GetMaxWritePayload()
{
    ScopedLock lock(m_lock);
    // Without a link the limit is 0, so a caller that divides by it or loops in steps of it has to
    // test for that first.
    if (!m_link)
        return 0;
    return std::min(m_link->GetRemoteMaxPayload(), uint32_t(kMaxFileSystemWritePayload));
}

uint32_t SftpChannel::GetMaxReadPayload()
{
    ScopedLock lock(m_lock);
    return m_link ? m_link->GetLocalMaxPayload() : 0;
}

VReportMessageParams SftpChannel::GetLastError()
{
    ScopedLock lock(m_lock);
    return m_lastError;
}

bool SftpChannel::IsReady()
{
    ScopedLock lock(m_lock);
    return m_pending <= 0;
}

// Tells how long the server has kept the oldest unanswered request waiting and what that request
// is. False means there is no link or nothing is awaited, and the outputs are then untouched.
bool SftpChannel::GetServerWait(int64_t* quietMs, VString* awaited)
{
    ScopedLock lock(m_lock);
    if (!m_link)
        return false;
    int64_t since = -1;
    unsigned type = 0;
    // INIT has no request id and so no slot in the table; its send time stands in for one until a
    // VERSION packet arrives.
    if (m_initSentMs != 0 && !m_versionSeen) {
        since = m_initSentMs;
        type = kFxpInit;
    }
    for (unsigned i = 0; i < m_requests.GetCount(); i++) {
        const Request& request = m_requests[i];
        if (!request.IsFree() && (since < 0 || request.sentMs < since)) {
            since = request.sentMs;
            type = request.type;
        }
    }
    if (since < 0)
        return false;
    // Answers to other requests keep it from being a silent server: a READ
    // queued behind much data waits its turn while the data comes.
    if (m_lastPacketMs > since)
        since = m_lastPacketMs;
    // With the oldest request sent at 1000 ms, the last packet at 4000 and the clock at 4500, the
    // result is 500, while `awaited` still names that oldest request.
    if (quietMs)
        *quietMs = SftpClockMs() - since;
    if (awaited) {
        const char* name = SftpPacketTypeName(type);
        *awaited = strncmp(name, "SFTP_", 5) == 0 ? name + 5 : name;
    }
    return true;
}

unsigned SftpChannel::GetOutstandingCount()
{
    ScopedLock lock(m_lock);
    unsigned n = 0;
    for (unsigned i = 0; i < m_requests.GetCount(); i++)
        if (!m_requests[i].IsFree())
            n++;
    return n;
}

uint32_t SftpChannel::ReportTag()
{
    ScopedLock lock(m_lock);
    return m_reportTag;
}

uint32_t SftpChannel::SetReportTag(uint32_t tag)
{
    ScopedLock lock(m_lock);
    uint32_t before = m_reportTag;
    m_reportTag = tag;
    // The former tag is returned so that a caller can put it back when done.
    return before;
}

void SftpChannel::Log(int level, const char* format, ...)
{
    if (!m_debug)
        return;
    va_list args;
    va_start(args, format);
    m_debug->PrintV(level, format, args);
    va_end(args);
}

VString SftpChannel::ShowPath(const char* path)
{
    if (!path)
        return VString();
    if (!UsesUtf8Names())
        return VString(path);
    // Goes through wide characters so that a UTF-8 path is converted for display instead of being
    // shown byte by byte.
    VUnicodeString wide = Utf8ToUnicode(path, strlen(path));
    return VString(wide.GetString());
}

// Gives the version to offer in INIT and the ceiling for SelectVersion. `numeric` is false only if
// the preference is text other than a number, such as a draft name.
unsigned SftpChannel::PreferredVersion(bool* numeric)
{
    ScopedLock lock(m_lock);
    unsigned n = 0;
    bool isNumber = ParseDecimal(m_preferred, &n);
    if (numeric)
        *numeric = isNumber || m_preferred.IsEmpty();
    // Without a usable number the server's quirks decide between 6 and 3.
    if (!isNumber)
        n = (Quirks() & kCapSftpVersion4Capable) ? 6 : 3;
    // Comes last because it overrules the preference too: "6" still yields 4 for such a server.
    if (Quirks() & kCapUseSftpVersion4)
        n = 4;
    return n;
}

// ---- the link ----

void SftpChannel::Attach(ISftpPacketLink* link)
{
    VUnknownPointer<ISftpPacketLink> held = AddRefPointer(link);
    {
        ScopedLock lock(m_lock);
        // Swapped, not assigned, so that the former link is released by `held` after the lock is
        // gone.
        std::swap(m_link, held);
        if (Quirks() & kCapKeepstone)
            m_newline = "\r\n";
    }
    held.Reset();
    // Has to follow the swap, since SendInit sends through the link stored in `m_link`.
    SendInit();
}

void SftpChannel::SendInit()
{
    unsigned n = PreferredVersion(nullptr);
    {
        ScopedLock lock(m_lock);
        // Noted before the packet is queued: a VERSION reply that came in quickly would otherwise
        // have its `m_versionSeen` reset to false.
        m_initSentMs = SftpClockMs();
        m_versionSeen = false;
    }
    VUnknownPointer<VPacket> packet(new VPacket(16));
    packet->WriteUInt32(0);
    packet->WriteUInt8(kFxpInit);
    packet->WriteUInt32(n);
    VUnknownPointer<ISftpPacketLink> link = CopyLink();
    Log(1, "SEND : Client Sftp Version: %1!u!", n);
    if (link)
        link->QueuePacket(packet, nullptr);
}

void SftpChannel::OnExtendedData(const char* data, uint32_t length)
{
    VString text = CleanErrorText(data, length);
    if (text.IsEmpty())
        return;
    VArray<VUnknownPointer<ISftpChannelSink>> sinks = CopySinks();
    for (unsigned i = 0; i < sinks.GetCount(); i++)
        sinks[i]->OnErrorText(text.GetString());
}

void SftpChannel::OnSubsystemRefused()
{
    {
        ScopedLock lock(m_lock);
        // Stored before closing, because OnLinkClosed keeps an error that is already there and
        // uses this code to call OnError instead of OnClosed.
        m_lastError.Reset(kSftpErrSubsystemOpen);
        m_lastError.AddArgument("SFTP");
    }
    Close(false);
}

void SftpChannel::OnOpenFailure(uint32_t /*reason*/, const char* reasonText, const char* serverText)
{
    VReportMessageParams report(kSftpErrChannelOpen);
    report.AddArgument("sftp");
    report.AddArgument(reasonText ? reasonText : "");
    report.AddArgument(serverText ? serverText : "");
    // The link is dropped without a Close, as the channel never opened.
    TakeLink().Reset();
    VArray<VUnknownPointer<ISftpChannelSink>> sinks = CopySinks();
    for (unsigned i = 0; i < sinks.GetCount(); i++)
        sinks[i]->OnError(&report);
}

// Ends the session in a fixed order: settle the error, close the link, fail all outstanding
// requests, then tell the sinks. By the time a sink hears of the close, its own requests have been
// answered.
void SftpChannel::OnLinkClosed(IReportMessageParams* report)
{
    VReportMessageParams stored;
    VUnknownPointer<ISftpPacketLink> link;
    {
        ScopedLock lock(m_lock);
        link = std::move(m_link);
        // The first error stored is the cause and stays; what follows from it must not replace it.
        if (m_lastError.GetCode() == 0) {
            if (report && report->GetCode() != 0)
                m_lastError.CopyFrom(report);
            else if (link) {
                m_lastError.Reset(kSftpErrUnexpectedClose);
                m_lastError.AddArgument("SFTP");
            }
        }
        stored = m_lastError;
    }
    // Copied before FailAll, so a sink removed by one of the failing requests still hears of the
    // close.
    VArray<VUnknownPointer<ISftpChannelSink>> sinks = CopySinks();
    if (link) {
        link->Close(false);
        link.Reset();
    }
    FailAll();
    for (unsigned i = 0; i < sinks.GetCount(); i++) {
        if (stored.GetCode() == kSftpErrSubsystemOpen)
            sinks[i]->OnError(&stored);
        else
            sinks[i]->OnClosed(this, &stored);
    }
}

void SftpChannel::Close(bool force)
{
    // Taking the link makes a second call do nothing. Outstanding requests stay in the table here;
    // OnLinkClosed fails them.
    VUnknownPointer<ISftpPacketLink> link = TakeLink();
    if (!link)
        return;
    link->SendEof();
    link->Close(force);
}

// Moves one request at a time out of the table under the lock and fails it outside. The scan
// starts again from the first slot each round because a callback may have changed the table
// meanwhile.
void SftpChannel::FailAll()
{
    VUnicodeString text = SftpMessageText(kSftpErrChannelClosed);
    for (;;) {
        Request request;
        {
            ScopedLock lock(m_lock);
            unsigned i = 0;
            while (i < m_requests.GetCount() && m_requests[i].IsFree())
                i++;
            if (i == m_requests.GetCount())
                return;
            request = std::move(m_requests[i]);
            m_requests[i] = Request();
        }
        RouteFailure(request, kSftpConnectionLost, text.GetString());
        ReleaseRequest(request);
    }
}

void SftpChannel::RouteFailure(Request& request, uint32_t status, const wchar_t* text)
{
    // Restores the request's own tag while its receiver runs, as OnPacket does for a real answer.
    ReportTagScope tagged(this, request.tag);
    // No packet is passed, so a request with a callback hears of the failure only if
    // `alwaysCallback` is set.
    Route(request, status, text, nullptr);
}

void SftpChannel::ProtocolError(uint32_t code, uint32_t insert, bool withInsert)
{
    {
        ScopedLock lock(m_lock);
        m_lastError.Reset(code);
        if (withInsert)
            m_lastError.AddFormattedArgument("%1!u!", insert);
    }
    // Closing comes after the error is stored, so that OnLinkClosed finds the cause.
    Close(false);
}

void SftpChannel::OnPacketTooLong(uint32_t length)
{
    ProtocolError(kSftpErrPacketTooLong, length, true);
}

// ---- queued failures ----

void SftpChannel::QueueFailure(QueuedFailure* failure)
{
    IDeferredProcedureDispatcher* dispatcher = GetDispatcher();
    if (dispatcher) {
        dispatcher->Queue(this, reinterpret_cast<uintptr_t>(failure));
        return;
    }
    Execute(reinterpret_cast<uintptr_t>(failure));
}

void SftpChannel::Execute(uintptr_t argument)
{
    // Takes ownership back from the queued integer, so the record is freed on every way out.
    std::unique_ptr<QueuedFailure> failure(reinterpret_cast<QueuedFailure*>(argument));
    if (!failure)
        return;
    if (failure->openFailure) {
        // Reason 2 (connect failed), with the failure's text as the detail.
        VString reason = VString(SftpMessageText(kErrOpenConnectFailed).GetString());
        VString detail = VString(failure->text.GetString());
        OnOpenFailure(2, reason.GetString(), detail.GetString());
    } else {
        // This request never had a slot in the table; one is rebuilt from the record so that it
        // fails through the same path as the others.
        Request request;
        request.type = failure->type;
        request.sink = std::move(failure->sink);
        request.callback = failure->callback;
        request.handle = std::move(failure->handle);
        request.context = failure->context;
        request.callerSink = std::move(failure->callerSink);
        request.extra = failure->extra;
        request.alwaysCallback = failure->alwaysCallback;
        request.tag = failure->tag;
        RouteFailure(request, failure->status, failure->text.IsEmpty() ? nullptr : failure->text.GetString());
        ReleaseRequest(request);
    }
}

void SftpChannel::ReleaseRequest(Request& request)
{
    request = Request();
}

// ---- replies ----

unsigned char* SftpChannel::GetDataTarget(const unsigned char* head, uint32_t total, uint32_t* length,
                                          IUnknown** keeper)
{
    // Thirteen bytes come before the data: packet length (4), type (1), request id (4) and data
    // length (4). `head` must hold them all.
    if (total < 13 || head[4] != kFxpData)
        return nullptr;
    auto word = [head](int at) {
        return (uint32_t(head[at]) << 24) | (uint32_t(head[at + 1]) << 16) | (uint32_t(head[at + 2]) << 8) |
               uint32_t(head[at + 3]);
    };
    uint32_t id = word(5), n = word(9);
    // A length past the packet is left to the reply's checks.
    if (n == 0 || n > total - 13)
        return nullptr;
    VUnknownPointer<IUnknown> sink;
    uintptr_t context;
    {
        ScopedLock lock(m_lock);
        if (id >= m_requests.GetCount() || m_requests[id].type != kFxpRead || !m_requests[id].sink)
            return nullptr;
        // A counted reference and a copy of the context, so the reader can be asked without the
        // lock even if the slot changes meanwhile.
        sink = m_requests[id].sink;
        context = m_requests[id].context;
    }
    VUnknownPointer<IDataSink> reader = QuerySink<IDataSink>(sink, IID_ISftpDataSink);
    unsigned char* target = reader ? reader->GetDataTarget(n, context, keeper) : nullptr;
    if (target)
        *length = n;
    return target;
}

void SftpChannel::OnPacket(SSHPacket* packet, const unsigned char* data, uint32_t dataLength)
{
    SSHPacketNoThrowGuard guard(*packet);
    // Starts at the packet's own length field, so the type is always at offset 4; OnRootsReply and
    // OnOpenExReply rely on that.
    packet->SetReadPosition(0);
    uint32_t length = 0, id = 0;
    unsigned char type = 0;
    // The packet's arrival is noted with whatever else its kind reads under the lock.
    bool parsed = packet->GetUInt32(length) && packet->GetByte(type) && (type == kFxpVersion || packet->GetUInt32(id));
    ScopedLock held(m_lock);
    m_lastPacketMs = SftpClockMs();
    // A packet too short for its header cannot be tied to a request, so the whole channel is given
    // up.
    if (!parsed) {
        held.Unlock();
        ProtocolError(kSftpErrParse, 0, false);
        return;
    }
    if (type == kFxpVersion) {
        m_versionSeen = true;
        held.Unlock();
        OnVersion(*packet);
        return;
    }
    Request request;
    unsigned version = m_version;
    // The id comes from the server, so it is checked against the table before use. An answer to no
    // request means both sides have lost step, and the channel closes.
    if (id >= m_requests.GetCount() || m_requests[id].IsFree()) {
        held.Unlock();
        ProtocolError(kSftpErrInvalidRequestId, 0, false);
        return;
    }
    Request& slot = m_requests[id];
    bool known = type == kFxpStatus || type == kFxpHandle || type == kFxpData || type == kFxpName ||
                 type == kFxpAttrs || type == kFxpExtendedReply;
    // The slot stays taken here, so a fitting reply to the same request can still be delivered.
    if (known && !ReplyFits(type, slot.type)) {
        unsigned char requestType = slot.type;
        held.Unlock();
        Log(1, "Discarding packet of type %1; not appropriate for request %2.", SftpPacketTypeName(type),
            SftpPacketTypeName(requestType));
        return;
    }
    // Moved out and freed before the reply is handled: receivers may send new requests, which can
    // reuse this slot or make the table grow. `slot` is a reference into the table and must not be
    // used once the lock is released.
    request = std::move(slot);
    slot = Request();
    // The answer is handled under its request's tag, put back after.
    ReportTagScope tagged(this, request.tag);
    held.Unlock();
    // On failure the request still gets an answer, a parse error, before the channel closes; being
    // out of the table already, it would be missed by FailAll.
    if (!DecodeReply(type, version, request, *packet, data, dataLength)) {
        VUnicodeString text = SftpMessageText(kSftpErrParse);
        {
            ScopedLock lock(m_lock);
            m_lastError.Reset(kSftpErrParse);
        }
        Route(request, kSftpErrParse, text.GetString(), nullptr);
        ReleaseRequest(request);
        Close(false);
        return;
    }
    ReleaseRequest(request);
}

// Reads the body of one reply and routes the outcome. False means the packet could not be read and
// leaves answering the request to OnPacket; true means it has been dealt with, even if as a
// failure.
bool SftpChannel::DecodeReply(unsigned char type, unsigned version, Request& request, SSHPacket& packet,
                              const unsigned char* taken, uint32_t takenLength)
{
    switch (type) {
    case kFxpStatus: {
        uint32_t code;
        if (!packet.GetUInt32(code))
            return false;
        VUnicodeString message;
        // Text and language follow the code from version 3 on. Their reads are not checked, so a
        // server that leaves them out still gets its status delivered, with null text.
        if (version > 2) {
            VString language;
            ReadUtf8(packet, message);
            packet.GetString(language);
            if (version > 4 && code == 16) {
                VString principal;
                // Strings after the language are read only to move past them, so that the receiver
                // gets the packet at its end.
                while (packet.GetString(principal)) {
                }
            }
        }
        if (!(code == 0 && request.type == kFxpWrite))
            Log(5, "RECV : Status %1!u!, Text: %2!ls!", code, message.GetString());
        // A STATUS OK is no answer to a request that expects data.
        if (code == 0 && ExpectsData(request.type))
            code = kSftpFailure;
        Route(request, code, message.IsEmpty() ? nullptr : message.GetString(), &packet);
        return true;
    }
    case kFxpHandle: {
        VString bytes;
        if (!packet.GetString(bytes))
            return false;
        VUnknownPointer<SftpHandle> handle(new SftpHandle(bytes, request.sink));
        SftpAttributes attributes(version);
        bool haveAttributes = false;
        unsigned char replyByte;
        // Some handle replies go on with a byte and an attribute block. This is tried, and if it
        // fails the position goes back so that the receiver sees the remaining bytes unread.
        int32_t mark = packet.GetReadPosition();
        if (packet.GetByte(replyByte) && attributes.Decode(packet)) {
            attributes.hasOpenReply = true;
            attributes.openReplyByte = replyByte;
            haveAttributes = true;
        } else {
            packet.SetReadPosition(mark);
        }
        Log(5, "RECV : Handle[%1!08x!]", handle->GetId());
        Route(request, 0, nullptr, &packet, haveAttributes ? &attributes : nullptr, nullptr, handle);
        return true;
    }
    case kFxpData: {
        uint32_t length;
        if (!packet.GetUInt32(length))
            return false;
        if (taken) {
            // The data went to the reader's memory on the way in.
            if (length != takenLength)
                return false;
            Route(request, 0, nullptr, &packet, nullptr, nullptr, nullptr, length, taken);
            return true;
        }
        // Compared in 64 bits, so a length above 2^31 cannot turn negative and pass. `data` points
        // into the packet and is valid only as long as the packet is.
        if (int64_t(length) > int64_t(packet.GetRemaining()))
            return false;
        const char* data = nullptr;
        packet.GetBytesPointer(data, int32_t(length));
        Route(request, 0, nullptr, &packet, nullptr, nullptr, nullptr, length, data);
        return true;
    }
    case kFxpName: {
        uint32_t count;
        if (!packet.GetUInt32(count))
            return false;
        Log(5, "RECV : Names, count %1!u!", count);
        // Each entry takes at least its name's length, a long name's length
        // up to version 3, the attribute flags and from version 4 the type.
        const uint32_t smallestEntry = version <= 3 ? 12 : 9;
        // Refuses a count the packet cannot hold before any entry is delivered: with 100 bytes
        // left in version 3, 100 / 12 allows 8 entries, so 9 fail.
        if (count > uint32_t(std::max<int32_t>(packet.GetRemaining(), 0)) / smallestEntry)
            return false;
        // Version 3 attributes carry no owner names, so for servers whose long names look like
        // `ls` output they are taken from words 2 and 3 of that line.
        bool ownersFromLongName = version <= 3 && (Quirks() & kCapLsStyleLongNames);
        // Only a listing has more than one name; any other request hears
        // the first, once, after the whole reply was read.
        const bool listing = request.type == kFxpReadDir;
        VString firstName;
        SftpAttributes firstAttributes(version);
        for (uint32_t i = 0; i < count; i++) {
            VString name, longName;
            SftpAttributes attributes(version);
            if (!packet.GetString(name))
                return false;
            if (version <= 3 && !packet.GetString(longName))
                return false;
            if (!attributes.Decode(packet))
                return false;
            if (ownersFromLongName) {
                char words[4][256];
                if (LongNameWords(longName.GetString(), words)) {
                    attributes.owner = VUnicodeString(words[2]);
                    attributes.group = VUnicodeString(words[3]);
                    attributes.flags |= kSftpAttrOwnerGroup;
                }
            }
            // A name holding a NUL byte would be cut where it is used as a
            // path and so name another file: a listing hands it over whole
            // as a failed entry for its reader to name, any other answer
            // fails.
            if (memchr(name.GetString(), 0, size_t(name.GetLength())) != nullptr) {
                Log(1, "RECV : a name holding a NUL byte is refused");
                // Route takes the request by reference and hands it to callbacks, so each delivery
                // gets a copy; the original is still needed for the next entry and for
                // ReadDirectory.
                Request copy = request;
                if (listing) {
                    int32_t next = packet.GetReadPosition();
                    Route(copy, kSftpErrParse, nullptr, &packet, nullptr, &name);
                    packet.SetReadPosition(next);
                    continue;
                }
                VUnicodeString text = SftpMessageText(kSftpErrParse);
                Route(copy, kSftpErrParse, text.GetString(), nullptr);
                return true;
            }
            // Only after the NUL check, since the codec reads the name as a terminated string.
            name = FromWireName(name);
            if (!listing) {
                if (i == 0) {
                    firstName = name;
                    firstAttributes = attributes;
                }
                continue;
            }
            // A callback may read the packet again: the next entry starts
            // where this one ended, whatever it did.
            int32_t next = packet.GetReadPosition();
            Request copy = request;
            Route(copy, 0, nullptr, &packet, &attributes, &name);
            packet.SetReadPosition(next);
        }
        bool endOfList;
        // The end flag is optional. When it is missing, an empty reply counts as the end, which
        // keeps a server without the flag from being asked forever.
        if (!packet.GetBoolean(endOfList))
            endOfList = count == 0;
        if (!listing) {
            Request copy = request;
            if (count == 0) {
                VUnicodeString text = SftpMessageText(kSftpErrParse);
                Route(copy, kSftpErrParse, text.GetString(), &packet);
            } else {
                Route(copy, 0, nullptr, &packet, &firstAttributes, &firstName);
            }
            return true;
        }
        // The end of a listing is reported as a separate kSftpEof without a name, after the last
        // entry.
        if (endOfList) {
            Request copy = request;
            // The next part is asked for only once all entries of this one were delivered. A
            // receiver stops the listing by closing the handle.
            Route(copy, kSftpEof, nullptr, nullptr);
        } else if (request.handle && !request.handle->IsClosed()) {
            ReadDirectory(request.handle, request.sink, request.context);
        }
        return true;
    }
    case kFxpAttrs: {
        SftpAttributes attributes(version);
        if (!attributes.Decode(packet))
            return false;
        Log(5, "RECV : Attrs, flags = %1!08x!", attributes.flags);
        Route(request, 0, nullptr, &packet, &attributes);
        return true;
    }
    case kFxpExtendedReply: {
        Log(5, "RECV : extended reply");
        // Goes around Route, as an extension's own reply has a sink interface of its own and is
        // handed over unread.
        if (request.sink) {
            if (VUnknownPointer<IExtendedSink> sink = QuerySink<IExtendedSink>(request.sink, IID_ISftpExtendedSink))
                sink->OnExtendedReply(&packet, request.context);
        } else if (request.callback) {
            (this->*request.callback)(request, 0, nullptr, &packet);
        }
        packet.SkipToEnd();
        return true;
    }
    default: {
        {
            ScopedLock lock(m_lock);
            m_lastError.Reset(kSftpErrInvalidPacketType);
            m_lastError.AddFormattedArgument("%1!d!", type);
        }
        if (m_debug)
            packet.LogDump(1, "RECV : Invalid SFTP packet", m_debug);
        // The request is lost with the channel: it fails with the others.
        {
            ScopedLock lock(m_lock);
            unsigned i = 0;
            while (i < m_requests.GetCount() && !m_requests[i].IsFree())
                i++;
            if (i == m_requests.GetCount())
                m_requests.Add(request);
            else
                m_requests[i] = std::move(request);
            request = Request();
        }
        Close(false);
        return true;
    }
    }
}

// Delivers one outcome to the request's sink, or to its callback if it has no sink. The request
// type picks the interface, and a sink without that interface hears nothing. Handles, data and
// attributes are passed on only with status 0, so receivers must expect null on failure.
void SftpChannel::Route(Request& request, uint32_t status, const wchar_t* text, SSHPacket* packet,
                        const SftpAttributes* attributes, const VString* name, SftpHandle* handle,
                        uint32_t dataLength, const void* data)
{
    unsigned type = request.type;
    bool ok = status == 0;
    if (request.sink) {
        IUnknown* sink = request.sink;
        switch (type) {
        case kFxpOpen:
        case kFxpOpenDir: {
            if (VUnknownPointer<IHandleSink> s = QuerySink<IHandleSink>(sink, IID_ISftpHandleSink))
                s->OnHandle(status, text, ok ? handle : nullptr, ok ? attributes : nullptr, request.context);
            return;
        }
        case kFxpRead: {
            if (VUnknownPointer<IDataSink> s = QuerySink<IDataSink>(sink, IID_ISftpDataSink))
                s->OnData(status, text, ok ? dataLength : 0, ok ? data : nullptr, request.context);
            return;
        }
        case kFxpLStat:
        case kFxpFStat:
        case kFxpStat: {
            if (VUnknownPointer<IStatSink> s = QuerySink<IStatSink>(sink, IID_ISftpStatSink))
                s->OnStat(status, text, ok ? attributes : nullptr, request.context);
            return;
        }
        case kFxpReadDir:
        case kFxpRealPath:
        case kFxpReadLink: {
            // Unlike the attributes, the name is passed on failure as well: that is how a listing
            // reports an entry whose name was refused.
            if (VUnknownPointer<INameSink> s = QuerySink<INameSink>(sink, IID_ISftpNameSink))
                s->OnName(status, text, name, ok ? attributes : nullptr, request.context);
            return;
        }
        default:
            // An extension answered with names (home-directory and the like).
            if (type == kFxpExtended && name) {
                if (VUnknownPointer<INameSink> s = QuerySink<INameSink>(sink, IID_ISftpNameSink)) {
                    s->OnName(status, text, name, attributes, request.context);
                    return;
                }
            }
            if ((type >= 3 && type <= 23) || type == kFxpExtended) {
                if (VUnknownPointer<IStatusSink> s = QuerySink<IStatusSink>(sink, IID_ISftpStatusSink))
                    s->OnStatus(status, text, request.context);
            }
            return;
        }
    }
    // Without a packet, as when the channel fails, a callback runs only if the request asked for
    // it.
    if (request.callback && (packet || request.alwaysCallback))
        (this->*request.callback)(request, status, text, packet);
}

// ---- negotiation ----

void SftpChannel::OnVersion(SSHPacket& packet)
{
    uint32_t version;
    if (!packet.GetUInt32(version)) {
        ProtocolError(kSftpErrParse, 0, false);
        return;
    }
    Log(1, "RECV : Server Sftp Version: %1!u!", version);
    if (version > 6) {
        // No layout is known for it: nothing the server sends could be read.
        ProtocolError(kSftpErrVersionTooHigh, version, true);
        return;
    }
    {
        ScopedLock lock(m_lock);
        m_version = version;
        // Cleared along with `m_announced`, so nothing from an earlier VERSION remains. The
        // defaults must be in place before the pairs are read, which may replace them.
        m_supported = SftpSupported();
        m_announced.RemoveAll();
        m_supported.attributeMask = kDefaultAttributeMask[version];
        m_supported.attributeBits = 0;
        m_supported.openFlags = version <= 3 ? 0x1F : 0x3F;
        m_supported.accessMask = 0x1F01FF;
        m_supported.maxReadSize = 0xFFFF;
    }
    if (version > 2) {
        // The pairs have no count; the first read that fails, normally at the packet's end, ends
        // the loop.
        for (;;) {
            VString name;
            SSHPacket data;
            if (!packet.GetString(name) || !packet.GetStringAsPacket(data))
                break;
            {
                ScopedLock lock(m_lock);
                m_announced.Add(name);
            }
            HandleExtensionData(name, data);
        }
    }
    bool initial;
    {
        ScopedLock lock(m_lock);
        initial = (Quirks() & kCapUnknownSftpExtensions) && (m_options & kOptionInitialRequests);
    }
    // Sent before StepDone below: these requests raise `m_pending`, so the count cannot reach zero
    // while they are open.
    if (initial)
        SendInitialRequests();
    StepDone();
}

void SftpChannel::HandleExtensionData(const VString& name, SSHPacket& data)
{
    SSHPacketNoThrowGuard guard(data);
    const char* n = name.GetString();
    if (strcmp(n, "newline@" SFTP_MAKER_DOMAIN) == 0) {
        VString text;
        // The newline may come bare or as a string with a length. A bare "\r\n" is 2 bytes and is
        // taken as it is; with its 4-byte length it is 6 and is read as a string.
        if (data.GetLength() > 4)
            data.GetString(text);
        else
            text = VString(reinterpret_cast<const char*>(data.GetPointerAt(0)), data.GetLength(), kStringNormal);
        ScopedLock lock(m_lock);
        m_newline = text;
    } else if (strcmp(n, "newline") == 0) {
        ScopedLock lock(m_lock);
        m_newline = VString(reinterpret_cast<const char*>(data.GetPointerAt(0)), data.GetLength(), kStringNormal);
    } else if (strcmp(n, "fs-roots@" SFTP_MAKER_DOMAIN) == 0) {
        ScopedLock lock(m_lock);
        m_roots.RemoveAll();
        m_rootFlags.RemoveAll();
        // ReadRoots locks again while the lock is held here, so `m_lock` has to allow the same
        // thread in twice.
        if (m_options & kOptionMultipleRoots)
            ReadRoots(data);
    } else if (strcmp(n, "default-fs-attribs@" SFTP_MAKER_DOMAIN) == 0) {
        SftpDefaultFsAttribs record;
        uint32_t count = 0;
        if (data.GetUInt32(record.value) && ReadUtf8(data, record.text) && data.GetUInt32(count)) {
            VUnicodeString entry;
            for (uint32_t i = 0; i < count && ReadUtf8(data, entry); i++)
                record.list.Add(entry);
            // The record is filled locally and stored in one step, so GetDefaultFsAttribs never
            // sees a half-read one.
            record.present = true;
            ScopedLock lock(m_lock);
            m_defaultFsAttribs = record;
        }
    } else if (strcmp(n, "supported") == 0 || strcmp(n, "supported2") == 0) {
        // "supported" is 9 characters long, so index 9 is either the terminator or the "2".
        bool second = n[9] == '2';
        ScopedLock lock(m_lock);
        // The later form outranks the earlier in whichever order they come: once kind is 2, a
        // "supported" pair is ignored, and so is a repeat of the same form.
        if (m_supported.kind >= (second ? 2 : 1))
            return;
        uint32_t* words[5] = {&m_supported.attributeMask, &m_supported.attributeBits, &m_supported.openFlags,
                              &m_supported.accessMask, &m_supported.maxReadSize};
        for (uint32_t* word : words)
            if (!data.GetUInt32(*word))
                return;
        // The three lowest open flags are taken as present even if the server leaves them out.
        m_supported.openFlags |= 0x7;
        m_supported.extensions.RemoveAll();
        VString entry;
        if (!second) {
            // The earlier form has no count, so names are read until the data ends.
            while (data.GetString(entry))
                m_supported.extensions.Add(entry);
            m_supported.kind = 1;
            return;
        }
        uint32_t count;
        if (!data.GetUInt16(m_supported.openBlockVector) || !data.GetUInt16(m_supported.blockVector) ||
            !data.GetUInt32(count))
            return;
        m_supported.attributeExtensions.RemoveAll();
        for (uint32_t i = 0; i < count; i++) {
            if (!data.GetString(entry))
                return;
            m_supported.attributeExtensions.Add(entry);
        }
        if (!data.GetUInt32(count))
            return;
        for (uint32_t i = 0; i < count; i++) {
            if (!data.GetString(entry))
                return;
            m_supported.extensions.Add(entry);
        }
        m_supported.kind = 2;
    } else if (strcmp(n, "vendor-id") == 0) {
        SftpVendor vendor;
        // The vendor is stored only if all four fields could be read; a partial one leaves the
        // former value.
        if (ReadUtf8(data, vendor.vendorName) && ReadUtf8(data, vendor.productName) &&
            ReadUtf8(data, vendor.productVersion) && data.GetUInt64(vendor.build)) {
            Log(1, "VENDOR-NAME: %1!ls!", vendor.vendorName.GetString());
            Log(1, "PRODUCT-NAME: %1!ls!", vendor.productName.GetString());
            Log(1, "PRODUCT-VERSION: %1!ls!", vendor.productVersion.GetString());
            Log(1, "PRODUCT-BUILD: %1!08x!%2!08x!", uint32_t(vendor.build >> 32), uint32_t(vendor.build));
            ScopedLock lock(m_lock);
            m_vendor = vendor;
        }
    } else if (strcmp(n, "versions") == 0) {
        SelectVersion(data);
    }
}

void SftpChannel::ReadRoots(SSHPacket& data)
{
    SSHPacketNoThrowGuard guard(data);
    ScopedLock lock(m_lock);
    m_roots.RemoveAll();
    m_rootFlags.RemoveAll();
    for (;;) {
        VUnicodeString root;
        unsigned char flags;
        // An empty root ends the list. The flags are read before anything is added, so `m_roots`
        // and `m_rootFlags` stay the same length and share their index.
        if (!ReadUtf8(data, root) || root.IsEmpty() || !data.GetByte(flags))
            return;
        m_roots.Add(root);
        m_rootFlags.Add(flags);
    }
}

// Picks the best version out of the server's comma-separated list and asks for it. With version 3
// in use, a limit of 6 and the list "3,4,5,6", `chosen` climbs through 4 and 5 to 6; with a limit
// of 3 nothing is selected and no request is sent.
void SftpChannel::SelectVersion(SSHPacket& data)
{
    VString list;
    data.SetReadPosition(0);
    // The list may come with or without a length in front. It counts as a string only if that
    // length covers the data exactly; otherwise the raw bytes are the list.
    if (!data.GetString(list) || data.GetRemaining() != 0)
        list = VString(reinterpret_cast<const char*>(data.GetPointerAt(0)), data.GetLength(), kStringNormal);
    Log(1, "SERVER-SUPPORTED-VERSIONS: %1!hs!", list.GetString());
    bool numeric = false;
    unsigned limit = PreferredVersion(&numeric);
    VString preferred;
    unsigned chosen;
    {
        ScopedLock lock(m_lock);
        preferred = m_preferred;
        chosen = m_version;
    }
    VString selected;
    VArray<VString> entries;
    SplitString(list.GetString(), entries, ',');
    for (unsigned i = 0; i < entries.GetCount(); i++) {
        const VString& entry = entries[i];
        unsigned v;
        // An entry equal to the preferred text ends the search at once, whatever was picked before
        // it.
        if (!preferred.IsEmpty() && preferred == entry) {
            selected = entry;
            if (numeric)
                chosen = limit;
            else if (preferred == kDraftVersionName)
                chosen = 6;
            break;
        }
        if (entry == kDraftVersionName && chosen <= 5) {
            selected = entry;
            chosen = 6;
        } else if (ParseDecimal(entry, &v) && chosen < v && v <= limit) {
            selected = entry;
            chosen = v;
        }
    }
    if (selected.IsEmpty())
        return;
    Log(1, "SELECT-NEW-VERSION: %1!hs!", selected.GetString());
    {
        ScopedLock lock(m_lock);
        if (!m_link)
            return;
        // The new version holds from here on, without waiting for the server's consent:
        // OnVersionSelectReply only logs. Later replies are therefore read in the new layout.
        m_version = chosen;
        // What the server announced outranks the new version's defaults.
        if (m_supported.kind == 0) {
            m_supported.attributeMask = kDefaultAttributeMask[chosen];
            m_supported.openFlags = chosen <= 3 ? 0x1F : 0x3F;
        }
    }
    SSHPacket payload;
    payload.PutString(selected);
    SendExtendedRaw("version-select", payload.GetPointerAt(0), uint32_t(payload.GetLength()), nullptr,
                    &SftpChannel::OnVersionSelectReply, nullptr, 0, nullptr, nullptr, 1, nullptr);
}

void SftpChannel::OnVersionSelectReply(Request&, uint32_t, const wchar_t* text, SSHPacket*)
{
    Log(1, "RECV : version-select-reply: %1!ls!", text ? text : L"");
}

void SftpChannel::SendInitialRequests()
{
    uint32_t options;
    {
        ScopedLock lock(m_lock);
        options = m_options;
    }
    // Raised before each request goes out. If it came after, a quick reply could bring the count
    // to zero too early and announce the channel as ready.
    AtomicIncrement(&m_pending);
    unsigned char flag = (options & kOptionMultipleRoots) ? 1 : 0;
    SendExtendedRaw("fs-multiple-roots-supported@" SFTP_MAKER_DOMAIN, &flag, 1, nullptr, &SftpChannel::OnRootsReply,
                    nullptr, 0, nullptr, nullptr, 0, nullptr);
    Log(1, "SEND : fs-multiple-roots-supported request[%1]", flag ? "On" : "Off");
    if (options & kOptionOpenEx) {
        AtomicIncrement(&m_pending);
        SendExtendedRaw("openex@" SFTP_MAKER_DOMAIN, nullptr, 0, nullptr, &SftpChannel::OnOpenExReply, nullptr, 0,
                        nullptr, nullptr, 0, nullptr);
        Log(1, "SEND : openex@" SFTP_MAKER_DOMAIN " request");
    }
    // vendor-id: our name, the product identity, the library's version numbers.
    VString product, productVersion, comment;
    GetProductIdentity(&product, &productVersion, &comment);
    LibraryVersion library;
    memset(&library, 0, sizeof(library));
    GetLibraryVersion(&library);
    SSHPacket data;
    VUnicodeString vendorName(L"Tarnwick Software, Inc.");
    VString vendorUtf8 = UnicodeToUtf8(vendorName.GetString(), size_t(vendorName.GetLength()));
    data.PutString(vendorUtf8);
    data.PutString(product);
    data.PutString(LocaleToUtf8(productVersion.GetString(), size_t(productVersion.GetLength())));
    // The two 16-bit numbers and the 32-bit build fill the same 8 bytes that HandleExtensionData
    // reads as one 64-bit build: 5, 2 and 7 make 0x0005000200000007.
    data.PutUInt16(uint16_t(library.major));
    data.PutUInt16(uint16_t(library.minor));
    data.PutUInt32(library.build);
    // Not counted in `m_pending`, as nothing depends on the answer; OnIgnoredReply drops it.
    SendExtendedRaw("vendor-id", data.GetPointerAt(0), uint32_t(data.GetLength()), nullptr,
                    &SftpChannel::OnIgnoredReply, nullptr, 0, nullptr, nullptr, 0, nullptr);
    Log(1, "SEND : vendor-id request");
}

void SftpChannel::OnRootsReply(Request& request, uint32_t status, const wchar_t*, SSHPacket* packet)
{
    Log(1, "RECV : fs-multiple-roots-supported reply: %1!u!", status);
    unsigned char type = 0;
    if (packet) {
        // Looks up the packet type at offset 4 and puts the position back, so that ReadRoots goes
        // on after the request id.
        int32_t mark = packet->GetReadPosition();
        packet->SetReadPosition(4);
        packet->GetByte(type);
        packet->SetReadPosition(mark);
    }
    // A plain STATUS OK also arrives with status 0 but brings no roots, so the packet type has to
    // be checked too.
    if (status == 0 && packet && type == kFxpExtendedReply) {
        ReadRoots(*packet);
    } else {
        ScopedLock lock(m_lock);
        // The option is switched off, so that `m_options` shows what the server really supports; a
        // later fs-roots pair is then not read either.
        m_options &= ~kOptionMultipleRoots;
    }
    (void)request;
    StepDone();
}

void SftpChannel::OnOpenExReply(Request&, uint32_t status, const wchar_t*, SSHPacket* packet)
{
    unsigned char type = 0;
    if (packet) {
        int32_t mark = packet->GetReadPosition();
        packet->SetReadPosition(4);
        packet->GetByte(type);
        packet->SetReadPosition(mark);
    }
    // As with the roots, only a real extended reply counts as support. Otherwise the option goes
    // off for the rest of the session.
    if (!(status == 0 && type == kFxpExtendedReply)) {
        ScopedLock lock(m_lock);
        m_options &= ~kOptionOpenEx;
    }
    StepDone();
}

void SftpChannel::OnIgnoredReply(Request&, uint32_t, const wchar_t*, SSHPacket*) {}

// Each counted step calls this once: OnVersion, the roots reply and, if it was sent, the openex
// reply. With all three the count goes 3, 2, 1, 0, in whatever order they finish, and the last one
// tells the sinks.
void SftpChannel::StepDone()
{
    if (AtomicDecrement(&m_pending) > 0)
        return;
    VArray<VUnknownPointer<ISftpChannelSink>> sinks = CopySinks();
    for (unsigned i = 0; i < sinks.GetCount(); i++)
        sinks[i]->OnReady();
}

}  // namespace SSH2
