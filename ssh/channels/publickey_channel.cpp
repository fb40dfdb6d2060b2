/*
 * Runs the client side of the public-key subsystem as a chain of callbacks. Open sends the channel
 * open, its confirmation leads to the subsystem request, success leads to the version message, and
 * the server's version reply leads to OnReady. From then on Add, Remove and List queue requests,
 * and OnPacket hands the responses to the sink. The version, the subsystem name, the first error
 * and the pointers are shared under m_lock; methods take a reference under the lock and call the
 * sink or the channel after letting it go. An error found on the way is stored, the channel is
 * closed, and OnClose reports it.
 */
#include "ssh/channels/publickey_channel.h"

#include <cstdarg>
#include <cwchar>
#include <memory>
#include <string>

#include "foundation/runtime/debug_output.h"
#include "foundation/runtime/scoped_lock.h"
#include "foundation/text/istring.h"
#include "foundation/text/utf8_strings.h"
#include "foundation/text/vunicode_string.h"
#include "ssh/keyfiles/key_file.h"
#include "ssh/keys/key_model.h"
#include "ssh/ssh_errors.h"
#include "ssh/transport/ssh_packet.h"
#include "ssh/transport/transport_interfaces.h"

namespace SSH2 {

namespace {

const char kMakerSubsystem[] = "publickey@tarnwick.example";
const char kStandardSubsystem[] = "publickey";
const char kDisplayName[] = "publickey assistant";

const uint32_t kErrInvalidStructure = 0xE1100037;
const uint32_t kErrOpenChannel = 0xE1100059;
const uint32_t kErrOpenSubsystem = 0xE110005A;
const uint32_t kErrProtocol = 0xE1100081;
const uint32_t kErrUnknownResponse = 0xE1100082;
const uint32_t kErrBadVersion = 0xE1100083;
const uint32_t kErrKeyNotLoaded = 0xE11000D1;
const uint32_t kErrNotAPublicKey = 0xE11000D2;

// Channel-open failure reasons 1 to 4 and their texts.
const uint32_t kOpenFailureBase = 0xE110004A;

SSHPacket* NewRequest(const char* name, int32_t room)
{
    SSHPacket* request = new SSHPacket(room, false);
    request->PutUInt32(0);  // the packet channel fills in the length
    request->PutCString(name);
    return request;
}

// Writes the type name and then the blob. A key with no blob fails before anything is written, and
// the callers then drop the request unsent.
bool PutKey(SSHPacket& request, PublicKey* key)
{
    SSHPacket* blob = key->GetBlob();
    return blob && request.PutCString(key->GetTypeName()) && request.PutPacketAsString(*blob);
}

VString CommentOf(PublicKey* key)
{
    VStringI comment;
    key->GetAttribute("Comment", &comment);
    return LocalToUtf8(VString(comment.GetString()));
}

}  // namespace

IPublicKeyChannel* CreatePublicKeyChannel(IPacketPump* pump) { return new PublicKeyChannel(pump); }

PublicKeyChannel::PublicKeyChannel(IPacketPump* pump)
    : m_version(0), m_subsystem(kMakerSubsystem), m_closing(false)
{
    // Supplies the reference that m_pump will own, because assigning a raw pointer takes a
    // reference over without adding one.
    pump->AddRef();
    m_pump = pump;
    ISynchObject* lock = nullptr;
    pump->GetLock(&lock);
    // The pump's own lock is used when it offers one, so a section under m_lock may also hold up
    // the pump; keep such sections short.
    m_lock = lock ? lock : new VCriticalSection;
    m_channel = CreatePacketChannel(pump, nullptr);
    if (m_channel)
        m_channel->SetSink(static_cast<IChannelSink*>(this));
}

PublicKeyChannel::~PublicKeyChannel() {}

uint32_t PublicKeyChannel::QueryInterface(const IID& iid, void** out)
{
    // The object has several interface bases, each with its own pointer value, so the cast must
    // name the base that was asked for.
    if (iid == IID_IPacketChannelSink) {
        *out = static_cast<IPacketChannelSink*>(this);
        AddRef();
        return S_OK;
    }
    return VUnknown<Interface::PublicKeyChannel>::QueryInterface(iid, out);
}

void PublicKeyChannel::Log(const char* format, ...)
{
    IDebugOutput* output = QueryHeldInterface<IDebugOutput>(m_pump.Get(), IID_IDebugOutput);
    if (!output)
        return;
    va_list args;
    va_start(args, format);
    output->PrintV(1, format, args);
    va_end(args);
}

// The reference is added while the lock is held, so a SetSink on another thread can't free the
// sink between the read and its use. The caller owns that reference; the result is null when no
// sink is set.
IPublicKeyChannelSink* PublicKeyChannel::TakeSink()
{
    ScopedLock lock(m_lock);
    IPublicKeyChannelSink* sink = m_sink.Get();
    if (sink)
        sink->AddRef();
    return sink;
}

IPacketChannel* PublicKeyChannel::TakeChannel()
{
    ScopedLock lock(m_lock);
    IPacketChannel* channel = m_channel.Get();
    if (channel)
        channel->AddRef();
    return channel;
}

uint32_t PublicKeyChannel::GetVersion()
{
    ScopedLock lock(m_lock);
    return m_version;
}

void PublicKeyChannel::SetSink(IPublicKeyChannelSink* sink)
{
    // The new sink is referenced before it is stored. Null detaches the current sink.
    if (sink)
        sink->AddRef();
    ScopedLock lock(m_lock);
    m_sink = sink;
}

void PublicKeyChannel::GetChannelType(IString* type) { type->AssignNarrow("publickey", 0); }

void PublicKeyChannel::Open()
{
    // The channel is also gone after OnOpenFailure or OnClose, and nothing creates another, so a
    // later Open on the same object ends in OnStartFailed.
    VUnknownPointer<IPacketChannel> channel(TakeChannel());
    SSHPacket* open = channel ? channel->Open("session", 8192, 2048) : nullptr;
    if (!open) {
        VUnknownPointer<IPublicKeyChannelSink> sink(TakeSink());
        VReportMessageParams error(kErrConnectionClosing);
        if (sink)
            sink->OnStartFailed(&error);
        return;
    }
    Log("SEND: CHANNEL_OPEN[session, public-key subsystem]");
    channel->SendPacket(open);
}

// Called once when the channel is confirmed and again when the first name is refused; m_subsystem
// decides which name goes out.
void PublicKeyChannel::RequestSubsystem()
{
    VUnknownPointer<IPacketChannel> channel(TakeChannel());
    if (!channel)
        return;
    VString name;
    {
        ScopedLock lock(m_lock);
        name = m_subsystem;
    }
    Log("SEND: Request %1!hs! subsystem", name.GetString());
    SSHPacket* request = new SSHPacket(64, false);
    request->BeginMessage(SSH_MSG_CHANNEL_REQUEST);
    request->PutUInt32(channel->GetRemoteChannelId());
    request->PutCString("subsystem");
    // A reply must be requested: it is what calls OnRequestSuccess or OnRequestFailure, and
    // without it the handshake would stop here.
    request->PutBoolean(true);
    request->PutString(name);
    channel->SendPacket(request);
}

void PublicKeyChannel::OnOpenConfirmation() { RequestSubsystem(); }

void PublicKeyChannel::OnRequestFailure()
{
    bool retry;
    {
        ScopedLock lock(m_lock);
        // The stored name also serves as the retry state. The first refusal changes it to the
        // standard name, so a second refusal no longer matches and the channel closes instead of
        // asking again.
        retry = m_subsystem == kMakerSubsystem;
        if (retry)
            m_subsystem = kStandardSubsystem;
        else if (m_error.GetCode() == 0) {
            // Code 0 means no error so far. OnClose looks for this very code to report a failed
            // start rather than a closed channel.
            m_error = VReportMessageParams(kErrOpenSubsystem);
            m_error.AddArgument(kDisplayName);
        }
    }
    if (retry) {
        Log("RECV: subsystem request for %1!hs! failed", kMakerSubsystem);
        RequestSubsystem();
        return;
    }
    Close();
}

void PublicKeyChannel::OnRequestSuccess()
{
    {
        ScopedLock lock(m_lock);
        // A success that arrives after Close must not begin the handshake.
        if (m_closing)
            return;
    }
    Log("RECV: public-key subsystem is running");
    SSHPacket* request = NewRequest("version", 128);
    // Offers version 2. The server's reply sets m_version, which selects the layouts used in Add
    // and ReadResponse.
    request->PutUInt32(2);
    Queue(request);
}

void PublicKeyChannel::Queue(SSHPacket* request)
{
    // Drops the caller's reference on return, whether or not there was a channel to queue on.
    // Callers must therefore give their reference up, as Add and Remove do with Detach.
    VUnknownPointer<SSHPacket> held(request);
    VUnknownPointer<IPacketChannel> channel(TakeChannel());
    if (channel)
        channel->QueuePacket(request, nullptr);
}

void PublicKeyChannel::List() { Queue(NewRequest("list", 128)); }

bool PublicKeyChannel::Add(PublicKey* key)
{
    if (!key)
        return false;
    VUnknownPointer<SSHPacket> request(NewRequest("add", 512));
    SSHPacketNoThrowGuard guard(*request);
    bool ok;
    // Version 1 sends the comment ahead of the key. The later layout sends the key, a false
    // overwrite flag and a count of one attribute, which is the comment marked as not critical.
    // The count must match the attributes that follow.
    if (GetVersion() == 1) {
        ok = request->PutString(CommentOf(key)) && PutKey(*request, key);
    } else {
        ok = PutKey(*request, key) && request->PutBoolean(false) && request->PutUInt32(1) &&
             request->PutCString("comment") && request->PutString(CommentOf(key)) && request->PutBoolean(false);
    }
    // The guard refers to the packet, so it has to let go before Queue gives the packet away;
    // Remove does the same with an inner block.
    guard.Release();
    if (ok)
        Queue(request.Detach());
    return ok;
}

bool PublicKeyChannel::Remove(PublicKey* key)
{
    if (!key)
        return false;
    VUnknownPointer<SSHPacket> request(NewRequest("remove", 512));
    bool ok;
    {
        SSHPacketNoThrowGuard guard(*request);
        ok = PutKey(*request, key);
    }
    if (ok)
        Queue(request.Detach());
    return ok;
}

void PublicKeyChannel::Close()
{
    // The channel pointer stays in place, because the end is reported later through OnClose. The
    // flag is set before the channel is told to close, so a late subsystem success is ignored.
    VUnknownPointer<IPacketChannel> channel(TakeChannel());
    {
        ScopedLock lock(m_lock);
        m_closing = true;
    }
    if (channel)
        channel->Close(false);
}

void PublicKeyChannel::ProtocolError(const VReportMessageParams& inner)
{
    {
        ScopedLock lock(m_lock);
        // The first error wins: a later one is usually a result of it. The inner text becomes an
        // argument of the general protocol error, and the sink hears of it in OnClose.
        if (m_error.GetCode() == 0) {
            VReportMessageParams text(inner);
            m_error = VReportMessageParams(kErrProtocol);
            m_error.AddArgument(kDisplayName);
            m_error.AddTextArgument(text.GetTextNoNewline());
        }
    }
    Close();
}

void PublicKeyChannel::OnPacket(SSHPacket* packet)
{
    // Preset for responses that are cut short, so ReadResponse can return false on a failed read
    // without setting an error; it replaces this one only for a bad version or an unknown response
    // name.
    VReportMessageParams inner(kErrInvalidStructure);
    bool ok;
    {
        SSHPacketNoThrowGuard guard(*packet);
        ok = ReadResponse(*packet, inner);
    }
    if (!ok)
        ProtocolError(inner);
}

bool PublicKeyChannel::ReadResponse(SSHPacket& packet, VReportMessageParams& inner)
{
    uint32_t length;
    VString name;
    // The length is read just to step over it to the response name.
    if (!packet.GetUInt32(length) || !packet.GetString(name))
        return false;
    VUnknownPointer<IPublicKeyChannelSink> sink(TakeSink());
    if (name == "version") {
        uint32_t version;
        if (!packet.GetUInt32(version))
            return false;
        {
            // Stored before OnReady is called, so a sink that calls Add from inside that callback
            // gets the right layout.
            ScopedLock lock(m_lock);
            m_version = version;
        }
        Log("RECV: public-key subsystem, version handshake complete: %1!u!", version);
        if (version == 0) {
            inner = VReportMessageParams(kErrBadVersion);
            inner.AddFormattedArgument("%1!u!", version);
            return false;
        }
        if (sink)
            sink->OnReady();
        return true;
    }
    if (name == "status") {
        uint32_t code;
        VUnicodeString description;
        VString language;
        if (!packet.GetUInt32(code) || !packet.GetUtf8String(description, true) || !packet.GetString(language))
            return false;
        if (sink)
            sink->OnStatus(code, description.GetString(), language.GetString());
        return true;
    }
    if (name != "publickey") {
        inner = VReportMessageParams(kErrUnknownResponse);
        inner.AddArgument(name.GetString());
        return false;
    }
    VUnicodeString comment;
    VString algorithm;
    SSHPacket blob;
    // Version 1 puts the comment in front of the key; in later versions it is one of the
    // attributes behind it.
    bool first = GetVersion() == 1;
    if (first && !packet.GetUtf8String(comment, true))
        return false;
    if (!packet.GetString(algorithm) || !packet.GetStringAsPacket(blob))
        return false;
    // An algorithm without a key class leaves `key` null, and reading goes on so that the sink
    // still hears of the entry. A known algorithm whose blob does not load is a protocol error
    // instead.
    std::unique_ptr<PublicKey> key(CreatePublicKey(algorithm.GetString()));
    if (key && !key->LoadBlob(blob))
        return false;
    if (!first) {
        uint32_t count;
        if (!packet.GetUInt32(count))
            return false;
        // The count comes from the server. One larger than the packet can hold ends at the first
        // failed read, as a protocol error. If "comment" occurs twice, the last value is used.
        for (uint32_t i = 0; i < count; i++) {
            VString attribute;
            VUnicodeString value;
            if (!packet.GetString(attribute) || !packet.GetUtf8String(value, true))
                return false;
            // Restrictions on the key ("from", "command-override"...) do not
            // matter to a key list.
            if (attribute == "comment")
                comment = value;
        }
    }
    if (!key) {
        if (sink)
            sink->OnUnsupportedKey(algorithm.GetString(), first ? comment.GetString() : L"");
        return true;
    }
    key->SetAttribute("Comment", VString(comment.GetString()).GetString());
    if (sink)
        sink->OnKey(key.get());
    return true;
}

void PublicKeyChannel::OnOpenFailure(uint32_t code, const wchar_t* description, const char*)
{
    // Reasons 1 to 4 have consecutive texts: reason 2 gives 0xE110004A + 2 = 0xE110004C. Other
    // codes fall back to the closing-connection text.
    VReportMessageParams reason(code >= 1 && code <= 4 ? kOpenFailureBase + code : kErrConnectionClosing);
    VReportMessageParams error(kErrOpenChannel);
    error.AddArgument(m_subsystem.GetString());
    error.AddTextArgument(reason.GetTextNoNewline());
    error.AddArgumentWide(description ? description : L"");
    VUnknownPointer<IPublicKeyChannelSink> sink(TakeSink());
    VUnknownPointer<IPacketChannel> channel;
    VUnknownPointer<IPacketPump> pump;
    {
        // Both pointers move to locals, so the members are already empty when the sink is called,
        // and the last releases happen outside the lock on return.
        ScopedLock lock(m_lock);
        channel = std::move(m_channel);
        pump = std::move(m_pump);
    }
    // Unhooked before the sink is told, so the channel no longer refers to this object.
    if (channel)
        channel->SetSink(nullptr);
    if (sink)
        sink->OnStartFailed(&error);
}

void PublicKeyChannel::OnClose(IReportMessageParams* reason)
{
    Log("RECV: CHANNEL_CLOSE[public-key subsystem]");
    VReportMessageParams error;
    VUnknownPointer<IPacketChannel> channel;
    {
        ScopedLock lock(m_lock);
        // An error recorded earlier outranks the channel's own reason, which is often just the
        // effect of the Close that followed that error.
        if (m_error.GetCode() == 0 && reason)
            m_error.CopyFrom(reason);
        error = m_error;
        channel = std::move(m_channel);
        m_closing = true;
    }
    VUnknownPointer<IPublicKeyChannelSink> sink(TakeSink());
    if (channel)
        channel->SetSink(nullptr);
    if (sink) {
        // A refused subsystem closes a channel that did open, but for the sink it is still a
        // failed start.
        if (error.GetCode() == kErrOpenSubsystem)
            sink->OnStartFailed(&error);
        else
            sink->OnClosed(&error);
    }
    ScopedLock lock(m_lock);
    m_pump.Reset();
}

void PublicKeyChannel::OnEof()
{
    Log("RECV : publickey channel EOF");
    // No response can follow the server's end of data, so the channel is closed from this side.
    Close();
}

void PublicKeyChannel::OnExtendedData(uint32_t, const unsigned char* data, uint32_t length, SSHPacket*)
{
    std::string text;
    uint32_t i = 0;
    // Leading blanks are skipped, line feeds become spaces, and tabs, carriage returns and bytes
    // above 126 are dropped: "\r\nNo\nkey\r\n" arrives as "No key " with one trailing space. A
    // block that leaves nothing is not reported.
    while (i < length && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n'))
        i++;
    for (; i < length; i++) {
        unsigned char c = data[i] == '\n' ? ' ' : data[i];
        if (c >= 27 && c <= 126)
            text += (char)c;
    }
    if (text.empty())
        return;
    VUnknownPointer<IPublicKeyChannelSink> sink(TakeSink());
    if (sink)
        sink->OnServerText(text.c_str());
}

// The server has no request to make that this client serves, so each one is refused; the flag goes
// along because a request sent without wantReply expects no answer.
void PublicKeyChannel::OnRequest(const char*, bool wantReply, SSHPacket*)
{
    VUnknownPointer<IPacketChannel> channel(TakeChannel());
    if (channel)
        channel->SendFailure(wantReply);
}

void PublicKeyStatusMessage(uint32_t code, const wchar_t* description, VReportMessageParams& message)
{
    // Indexed by the subsystem's status code less one.
    static const uint32_t kTexts[] = {kErrPublicKeyAccessDenied,    kErrPublicKeyStorageExceeded,
                                      kErrPublicKeyFeatureUnsupported, kErrPublicKeyNotFound,
                                      kErrPublicKeyTypeUnsupported, kErrPublicKeyRequestFailed};
    // Keeps the index within the table: code 4 reads entry 3, kErrPublicKeyNotFound.
    if (code < 1 || code > 6)
        return;
    message = VReportMessageParams(kTexts[code - 1]);
    // Of the six texts, this is the one given an argument here, so it needs a fallback when the
    // server sends no description.
    if (code == 6) {
        if (description && *description)
            message.AddArgumentWide(description);
        else
            message.AddArgument("No further information available from server.");
    }
}

PublicKey* LoadPublicKeyFile(const char* fileName, bool rawKey, VReportMessageParams& message)
{
    VReportMessageParams error;
    // The reason for a failed open goes into a local report first and is then nested in the
    // message that names the file.
    VUnknownPointer<KeyStore> store(OpenKeyFile(fileName, error, rawKey));
    if (!store) {
        message = VReportMessageParams(kErrKeyNotLoaded);
        message.AddArgument(fileName);
        message.AddTextArgument(error.GetTextNoNewline());
        return nullptr;
    }
    // Takes the store's first key and ignores further ones. A store that opens but yields no
    // public key gets its own error.
    PublicKey* key = store->MoveNext() ? store->GetPublicKey() : nullptr;
    if (!key) {
        message = VReportMessageParams(kErrNotAPublicKey);
        message.AddArgument(fileName);
    }
    return key;
}

}  // namespace SSH2
