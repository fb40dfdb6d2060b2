/*
 * Talks to an ssh-agent as its client, one request at a time. A request records its kind in
 * m_pending, builds a packet with an empty length slot and hands it to Send. Bytes coming back
 * pass through OnRead, which gathers them in m_receive until a reply is whole, and Dispatch then
 * picks the handler by the type byte. Complete turns the outcome into the sink call for the
 * pending kind, while identity lists go to the sink key by key. Connect has to succeed first:
 * until then the requests fail at once, from inside the call.
 */
#include "ssh/agent/agent_client.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/addresses/address_family.h"
#include "foundation/runtime/debug_output.h"
#include "foundation/text/istring.h"
#include "net/net_status.h"
#include "net/listen_socket.h"
#include "ssh/keyfiles/key_file.h"
#include "ssh/keys/key_model.h"
#include "ssh/keys/rsa_adapter.h"
#include "ssh/keys/rsa_key.h"
#include "ssh/transport/ssh_packet.h"

namespace SSH2 {

namespace {

enum : unsigned char {
    SSH1_AGENTC_REQUEST_RSA_IDENTITIES = 1,
    SSH1_AGENT_RSA_IDENTITIES_ANSWER = 2,
    SSH1_AGENTC_RSA_CHALLENGE = 3,
    SSH1_AGENT_RSA_RESPONSE = 4,
    SSH_AGENT_FAILURE = 5,
    SSH_AGENT_SUCCESS = 6,
    SSH1_AGENTC_ADD_RSA_IDENTITY = 7,
    SSH1_AGENTC_REMOVE_RSA_IDENTITY = 8,
    SSH2_AGENTC_REQUEST_IDENTITIES = 11,
    SSH2_AGENT_IDENTITIES_ANSWER = 12,
    SSH2_AGENTC_SIGN_REQUEST = 13,
    SSH2_AGENT_SIGN_RESPONSE = 14,
    SSH2_AGENTC_ADD_IDENTITY = 17,
    SSH2_AGENTC_REMOVE_IDENTITY = 18,
};

// Sign-request flags.
const uint32_t kAgentRsaSha2_256 = 2;
const uint32_t kAgentRsaSha2_512 = 4;

// The size of one read, not a limit on replies: longer ones are put together in m_receive over
// several reads.
const uint32_t kReadBufferSize = 2048;

// Shared by all clients in the process. Null makes Connect use NewSelectSocketAsSocket; a change
// affects only sockets made afterwards.
ISocket* (*g_makeSocket)() = nullptr;

// A request with its length slot; secure, since add-identity carries a
// private key.
SSHPacket* NewRequest(unsigned char type)
{
    SSHPacket* message = new SSHPacket(512, true);
    // Keeps the first four bytes free for the length, which Send writes once the body is finished.
    message->PutUInt32(0);
    message->PutByte(type);
    return message;
}

// An SSH1 integer: bit count (the byte length times 8), then the magnitude.
bool PutMpint1(SSHPacket& out, const unsigned char* bytes, uint32_t length)
{
    // Leading zero bytes are not sent: 00 01 00 01 goes out as a count of 24 and the bytes 01 00
    // 01. A value of only zeros becomes a count of 0 with no bytes.
    while (length > 0 && bytes[0] == 0) {
        bytes++;
        length--;
    }
    // The bit count has 16 bits. The limit is 8191 bytes, giving 65528; 8192 bytes would give
    // 65536 and wrap to 0.
    if (length > 0xFFFF / 8)
        return false;
    return out.PutUInt16((uint16_t)(length * 8)) && out.PutRawBytes(bytes, (int32_t)length);
}

bool GetMpint1(SSHPacket& in, std::vector<unsigned char>& bytes)
{
    uint16_t bits;
    const char* p;
    if (!in.GetUInt16(bits))
        return false;
    // Rounded up, because a peer may send the exact bit count: 17 bits give (17 + 7) / 8 = 3
    // bytes. The largest count, 65535, gives 8192 bytes.
    uint32_t n = (bits + 7u) / 8u;
    if (!in.GetBytesPointer(p, (int32_t)n))
        return false;
    bytes.assign(p, p + n);
    return true;
}

// The bytes of one SSH string, in place.
bool GetStringBytes(SSHPacket& in, const unsigned char*& bytes, uint32_t& length)
{
    const char* p;
    if (!in.GetUInt32(length) || !in.GetBytesPointer(p, (int32_t)length))
        return false;
    bytes = reinterpret_cast<const unsigned char*>(p);
    return true;
}

VString CommentOf(PrivateKey* key)
{
    VStringI comment;
    // The private key's own comment wins; the public half is asked only when there is none.
    if (!key->GetAttribute("Comment", &comment) && key->GetPublicKey())
        key->GetPublicKey()->GetAttribute("Comment", &comment);
    return VString(comment.GetString());
}

// The RSA numbers of an SSH1 request.
bool ExportRsa(PublicKey* key, SSH1::RsaAdapter& adapter)
{
    // A null key and a key that is not RSA both end up as false here, so callers need no test of
    // their own.
    auto* rsa = key ? key->AsRSA() : nullptr;
    return rsa && rsa->ExportToAdapter(&adapter) && adapter.GetModulusLength() > 0;
}

const char* TextOf(uint32_t status, VReportMessageParams& holder)
{
    // The text is obtained from the caller's holder, which therefore has to outlive the use of the
    // returned pointer.
    holder = VReportMessageParams(status);
    return holder.GetTextNoNewline();
}

}  // namespace

bool HasAgentSocket()
{
    const char* path = getenv("SSH_AUTH_SOCK");
    // A variable that is set but empty counts as no agent.
    return path && *path;
}

IAgent* CreateAgentClient(IDebugOutput* output)
{
    if (!HasAgentSocket())
        return nullptr;
    return new AgentClient(output);
}

AgentClient::AgentClient(IDebugOutput* output) : m_connected(false), m_pending(kNone)
{
    // m_output takes over a reference without adding one, so it is added here first.
    if (output)
        output->AddRef();
    m_output = output;
}

AgentClient::~AgentClient()
{
    // The sink goes first and the socket is silenced before it is closed, so that nothing raised
    // by Close calls into a half-destroyed client.
    m_sink.Reset();
    if (m_socket) {
        m_socket->SetSink(nullptr);
        m_socket->Close();
    }
}

void AgentClient::Log(const char* format, ...)
{
    if (!m_output)
        return;
    va_list args;
    va_start(args, format);
    m_output->PrintV(3, format, args);
    va_end(args);
}

IAgentSink* AgentClient::TakeSink()
{
    // The extra reference keeps the sink alive through a callback that itself calls SetSink or
    // Disconnect. The caller has to release it.
    IAgentSink* sink = m_sink.Get();
    if (sink)
        sink->AddRef();
    return sink;
}

void AgentClient::SetSocketMaker(ISocket* (*maker)()) { g_makeSocket = maker; }

void AgentClient::SetSink(IAgentSink* sink)
{
    // Referenced before the assignment drops the old sink, so setting the same sink again cannot
    // free it in between.
    if (sink)
        sink->AddRef();
    m_sink = sink;
}

void AgentClient::BeginRequest(Kind kind)
{
    // There is a single pending slot. Overwriting it would leave the earlier caller without its
    // completion, so that request is failed first.
    if (m_pending != kNone)
        Complete(kAgentOperationFailed);
    m_pending = kind;
}

void AgentClient::Complete(uint32_t status)
{
    // The state moves into locals before the sink is called, so the sink may start its next
    // request from inside the callback. With nothing pending, kNone makes the call a no-op apart
    // from dropping m_reply.
    Kind kind = m_pending;
    m_pending = kNone;
    VUnknownPointer<SSHPacket> reply(m_reply.Detach());
    VUnknownPointer<IAgentSink> sink(TakeSink());
    if (!sink)
        return;
    switch (kind) {
    case kNone: break;
    case kConnect: sink->OnConnected(status); break;
    case kAdd: sink->OnIdentityAdded(status); break;
    case kRemove: sink->OnIdentityRemoved(status); break;
    // Lists that arrive are delivered by ReadSsh1Identities and ReadSsh2Identities, which clear
    // m_pending; this is for a list request that got some other outcome.
    case kList: sink->OnIdentity(status, nullptr); break;
    // A general failure is reported as a missing key, while other codes, such as a socket's write
    // error, pass unchanged.
    case kSign: sink->OnSignature(status == kAgentOperationFailed ? kAgentKeyNotFound : status, reply); break;
    case kSsh1Challenge: sink->OnSsh1Response(status, reply); break;
    case kUnsupported: sink->OnUnsupported(status); break;
    }
}

void AgentClient::Connect()
{
    if (m_connected) {
        Log("[Agent] : Already connected.");
        BeginRequest(kConnect);
        Complete(0);
        return;
    }
    // Recorded before the checks below, so that their failures reach OnConnected.
    BeginRequest(kConnect);
    const char* path = getenv("SSH_AUTH_SOCK");
    if (!path || !*path) {
        Log("[Agent] : Failed: %1!hs! environment variable not set.", "SSH_AUTH_SOCK");
        Complete(kAgentOperationFailed);
        return;
    }
    VUnknownPointer<VAddressUnix> address(new VAddressUnix);
    if (!address->SetPath(path)) {
        Log("[Agent] : Failed to connect to agent: %1!hs!", path);
        Complete(kAgentOperationFailed);
        return;
    }
    // A socket can be left from an attempt that failed or a connection that broke, since those
    // paths only clear m_connected. It is silenced before closing so its events are not taken for
    // the new one's.
    if (m_socket) {
        m_socket->SetSink(nullptr);
        m_socket->Close();
    }
    m_socket = g_makeSocket ? g_makeSocket() : NewSelectSocketAsSocket();
    m_socket->SetSink(this);
    uint32_t status = m_socket->Create(address);
    if (status != 0) {
        VReportMessageParams text;
        Log("[Agent] : Failed to create socket: %1!hs!", TextOf(status, text));
        m_socket->SetSink(nullptr);
        m_socket.Reset();
        Complete(status);
        return;
    }
    Log("[Agent] : Connecting to agent...");
    m_socket->Connect(0, address);
}

void AgentClient::OnConnect(uint32_t, uint32_t status)
{
    // The sink may drop the last outside reference during Complete; this one keeps the object
    // until the method is done. OnRead and OnWrite do the same.
    AddRef();
    if (status != 0) {
        VReportMessageParams text;
        Log("[Agent] : Failed to connect to agent: %1!hs!", TextOf(status, text));
        Complete(status);
    } else {
        // The flag and the first read come before Complete, because the sink may send a request
        // straight from OnConnected and would be refused while the flag is false.
        m_connected = true;
        m_readBuffer = new VBasicBuffer(kReadBufferSize);
        m_socket->Read(0, m_readBuffer);
        Complete(0);
    }
    Release();
}

void AgentClient::Send(SSHPacket* message)
{
    // Takes over the caller's reference, so the packet is released on return.
    VUnknownPointer<SSHPacket> held(message);
    // The length leaves out its own four bytes and goes out high byte first. An SSH2 identity
    // request is a 5-byte packet, sent as 00 00 00 01 0B.
    uint32_t length = (uint32_t)message->GetLength() - 4;
    unsigned char* slot = message->GetPointerAt(0);
    slot[0] = (unsigned char)(length >> 24);
    slot[1] = (unsigned char)(length >> 16);
    slot[2] = (unsigned char)(length >> 8);
    slot[3] = (unsigned char)length;
    VUnknownPointer<IBuffer> buffer(new VBasicBuffer(message->GetPointerAt(0), (uint32_t)message->GetLength(), true));
    m_socket->Write(0, buffer);
}

void AgentClient::RequestIdentities(bool ssh1)
{
    BeginRequest(kList);
    if (!m_connected) {
        // The completion runs before this method returns, so a caller has to be ready for its sink
        // to be called during the request.
        Complete(kAgentOperationFailed);
        return;
    }
    Send(NewRequest(ssh1 ? SSH1_AGENTC_REQUEST_RSA_IDENTITIES : SSH2_AGENTC_REQUEST_IDENTITIES));
}

void AgentClient::AddIdentity(PrivateKey* key, bool ssh1)
{
    BeginRequest(kAdd);
    if (!m_connected || !key) {
        Complete(kAgentOperationFailed);
        return;
    }
    VUnknownPointer<SSHPacket> encoding(key->NewPrivateBlob());
    if (!encoding) {
        Complete(kAgentOperationFailed);
        return;
    }
    VUnknownPointer<SSHPacket> message(NewRequest(ssh1 ? SSH1_AGENTC_ADD_RSA_IDENTITY : SSH2_AGENTC_ADD_IDENTITY));
    bool ok;
    {
    // The guard refers to the packet, so this block ends before Send takes the packet over and
    // releases it.
    SSHPacketNoThrowGuard guard(*message);
    if (!ssh1) {
        // The SSH2 form takes the private blob unchanged, right after the type byte; the comment
        // string below ends both forms.
        ok = message->PutRawBytes(encoding->GetPointerAt(0), encoding->GetLength());
    } else {
        // From string type, mpint n, e, d, iqmp, p, q: n e d iqmp q p.
        SSHPacketNoThrowGuard readGuard(*encoding);
        encoding->SetReadPosition(0);
        VString type;
        const unsigned char* numbers[6];
        uint32_t lengths[6];
        ok = encoding->GetString(type) && type == "ssh-rsa";
        for (int i = 0; ok && i < 6; i++)
            ok = GetStringBytes(*encoding, numbers[i], lengths[i]);
        // SSH2 keeps the inverse of q modulo p, SSH1 that of its first prime modulo its second.
        // Swapping the primes (index 5 is q, 4 is p) lets the same number serve.
        static const int kOrder[6] = {0, 1, 2, 3, 5, 4};
        ok = ok && message->PutUInt32(0);
        for (int i = 0; ok && i < 6; i++)
            ok = PutMpint1(*message, numbers[kOrder[i]], lengths[kOrder[i]]);
    }
    ok = ok && message->PutString(CommentOf(key));
    }
    if (!ok) {
        Complete(kAgentOperationFailed);
        return;
    }
    Send(message.Detach());
}

void AgentClient::RemoveIdentity(PublicKey* key, bool ssh1)
{
    BeginRequest(kRemove);
    SSHPacket* blob = key ? key->GetBlob() : nullptr;
    if (!m_connected || !blob) {
        Complete(kAgentOperationFailed);
        return;
    }
    VUnknownPointer<SSHPacket> message(NewRequest(ssh1 ? SSH1_AGENTC_REMOVE_RSA_IDENTITY : SSH2_AGENTC_REMOVE_IDENTITY));
    if (ssh1) {
        SSH1::RsaAdapter adapter;
        // SSH1 names a key by bit size, exponent and modulus, in that order. The size is counted
        // in whole bytes: a 128-byte modulus is announced as 1024.
        if (!ExportRsa(key, adapter) || !message->PutUInt32((uint32_t)adapter.GetModulusLength() * 8) ||
            !PutMpint1(*message, adapter.GetExponent(), adapter.GetExponentLength()) ||
            !PutMpint1(*message, adapter.GetModulus(), adapter.GetModulusLength())) {
            Complete(kAgentOperationFailed);
            return;
        }
    } else {
        message->PutPacketAsString(*blob);
    }
    Send(message.Detach());
}

void AgentClient::Sign(PublicKey* key, const unsigned char* data, uint32_t length, SSHPacket* reply)
{
    BeginRequest(kSign);
    if (reply)
        reply->AddRef();
    // Set after BeginRequest, since completing an earlier request detaches m_reply and would hand
    // this packet to the wrong completion.
    m_reply = reply;
    SSHPacket* blob = key ? key->GetBlob() : nullptr;
    if (!m_connected || !blob) {
        Complete(kAgentOperationFailed);
        return;
    }
    SSHPacket* message = NewRequest(SSH2_AGENTC_SIGN_REQUEST);
    message->PutPacketAsString(*blob);
    message->PutStringBytes(data, (int32_t)length);
    // An RSA key's SHA-2 signature is asked for by flag (the agent protocol's
    // SSH_AGENT_RSA_SHA2_256 and _512).
    const char* algorithm = key->GetSignatureAlgorithm();
    // Stays 0 for other algorithm names, which asks for no particular hash.
    uint32_t flags = 0;
    if (strcmp(algorithm, "rsa-sha2-256") == 0)
        flags = kAgentRsaSha2_256;
    else if (strcmp(algorithm, "rsa-sha2-512") == 0)
        flags = kAgentRsaSha2_512;
    message->PutUInt32(flags);
    Send(message);
}

void AgentClient::Ssh1Challenge(RSAPublicKey* key, const unsigned char* sessionId, const unsigned char* challenge,
                                uint32_t challengeLength, SSHPacket* reply)
{
    BeginRequest(kSsh1Challenge);
    if (reply)
        reply->AddRef();
    m_reply = reply;
    SSH1::RsaAdapter adapter;
    if (!m_connected || !ExportRsa(key, adapter)) {
        Complete(kAgentOperationFailed);
        return;
    }
    SSHPacket* message = NewRequest(SSH1_AGENTC_RSA_CHALLENGE);
    message->PutUInt32(0);
    PutMpint1(*message, adapter.GetExponent(), adapter.GetExponentLength());
    PutMpint1(*message, adapter.GetModulus(), adapter.GetModulusLength());
    PutMpint1(*message, challenge, challengeLength);
    // The session id goes in raw with no length, so the caller must supply at least 16 bytes. The
    // 1 after it is the response type.
    message->PutRawBytes(sessionId, 16);
    message->PutUInt32(1);
    Send(message);
}

void AgentClient::Unsupported()
{
    BeginRequest(kUnsupported);
    Complete(kAgentOperationFailed);
}

void AgentClient::Disconnect()
{
    if (!m_socket)
        return;
    // With the sink gone first, a request still pending ends without a callback. A client used
    // again needs SetSink before Connect.
    m_sink.Reset();
    m_socket->SetSink(nullptr);
    m_socket->Close();
    // An empty m_socket also tells an OnRead further up the stack that the sink disconnected
    // during Dispatch.
    m_socket.Reset();
    m_receive.Reset();
    m_connected = false;
}

void AgentClient::OnWrite(uint32_t, uint32_t status, IBuffer*, uint32_t)
{
    // A successful write completes nothing, because the agent's reply does that; only an error
    // ends the request here.
    if (status != 0 && m_pending != kNone) {
        AddRef();
        Complete(status);
        Release();
    }
}

void AgentClient::Fail(const char* format, uint32_t value)
{
    Log(format, value);
    // Later requests are refused until a new Connect. The partial packet is dropped so its bytes
    // are not mixed with a new stream.
    m_connected = false;
    m_receive.Reset();
    Complete(kAgentOperationFailed);
}

void AgentClient::OnRead(uint32_t, uint32_t status, IBuffer* buffer)
{
    AddRef();
    uint32_t length = buffer ? buffer->GetDataLength() : 0;
    if (status != 0 || length == 0) {
        VReportMessageParams text;
        // End of stream comes as status 0 with no data, so the log borrows kStatusNetNameDeleted.
        // The sink gets kAgentOperationFailed either way.
        Log("[Agent] : Read failed (or eof): %1!hs!", TextOf(status ? status : kStatusNetNameDeleted, text));
        m_connected = false;
        m_receive.Reset();
        Complete(kAgentOperationFailed);
        Release();
        return;
    }
    Log("[Agent] : Received %1!u! bytes of data", length);
    const unsigned char* data = buffer->GetData();
    uint32_t done = 0;
    // One read may bring part of a reply or several replies. m_receive outlives the call, so a
    // split reply goes on with the next read, and done marks where the next reply starts.
    while (done < length) {
        if (!m_receive) {
            m_receive = new SSHPacket(4, false);
            m_receive->SetSecure(true);
        }
        done += (uint32_t)m_receive->Feed(data + done, (int32_t)(length - done));
        if (m_receive->GetLength() < 4)
            break;
        uint32_t announced;
        m_receive->SetReadPosition(0);
        {
            SSHPacketNoThrowGuard guard(*m_receive);
            m_receive->GetUInt32(announced);
        }
        // A length of exactly 0x40000 still passes; 0x40001 fails the connection.
        if (announced > kMaxReplyLength) {
            // Nothing this long is ever a reply: waiting for it would hang.
            Fail("[Agent] : Failed: Invalid packet, packet length: 0x%1!08x!", announced);
            Release();
            return;
        }
        if (!m_receive->IsComplete())
            break;
        // Detached before Dispatch, so a sink that disconnects cannot free the packet being read,
        // and the next reply starts a fresh one.
        VUnknownPointer<SSHPacket> reply(m_receive.Detach());
        reply->SetReadPosition(4);
        Dispatch(*reply);
        // Set to null when the sink disconnected; the bytes left over are dropped. Under ReadReply
        // without a connection it is null from the start, so one call handles at most one whole
        // reply.
        if (!m_socket) {
            Release();
            return;
        }
    }
    // The next read waits until the loop is over, because it reuses the buffer that was just being
    // parsed.
    if (m_socket && m_connected) {
        buffer->SetDataLength(0);
        m_socket->Read(0, buffer);
    }
    Release();
}

void AgentClient::ReadReply(Kind kind, SSHPacket* reply, const unsigned char* data, uint32_t length)
{
    if (reply)
        reply->AddRef();
    // The state is set directly, without BeginRequest, so a request already pending is replaced
    // and not completed.
    m_reply = reply;
    m_pending = kind;
    VUnknownPointer<IBuffer> buffer(new VBasicBuffer(data, length));
    OnRead(0, 0, buffer);
}

void AgentClient::Dispatch(SSHPacket& reply)
{
    unsigned char type;
    SSHPacketNoThrowGuard guard(reply);
    // An announced length of 0 is a whole packet with no type byte, and it fails the pending
    // request.
    if (!reply.GetByte(type)) {
        Log("[Agent] : Failed (bad packet, no type)");
        Complete(kAgentOperationFailed);
        return;
    }
    // Has to come before the switch: the identity readers call the sink without a null test.
    if (!m_sink) {
        m_pending = kNone;
        m_reply.Reset();
        return;
    }
    switch (type) {
    case SSH1_AGENT_RSA_IDENTITIES_ANSWER:
        Log("[Agent] : Received SSH1_AGENT_RSA_IDENTITIES_ANSWER");
        ReadSsh1Identities(reply);
        break;
    case SSH2_AGENT_IDENTITIES_ANSWER:
        Log("[Agent] : Received SSH2_AGENT_IDENTITIES_ANSWER");
        ReadSsh2Identities(reply);
        break;
    case SSH2_AGENT_SIGN_RESPONSE: {
        Log("[Agent] : Received SSH2_AGENT_SIGN_RESPONSE");
        const unsigned char* signature;
        uint32_t n;
        // A signature counts only while a Sign waits. At any other time the pending request,
        // whatever its kind, fails.
        bool ok = m_pending == kSign && m_reply && GetStringBytes(reply, signature, n);
        if (ok) {
            SSHPacketNoThrowGuard out(*m_reply);
            ok = m_reply->PutStringBytes(signature, (int32_t)n);
        }
        Complete(ok ? 0 : kAgentOperationFailed);
        break;
    }
    case SSH1_AGENT_RSA_RESPONSE: {
        Log("[Agent] : Received SSH1_AGENT_RSA_RESPONSE");
        const char* response;
        // The answer is an MD5 digest, 16 raw bytes with no length in front.
        bool ok = m_pending == kSsh1Challenge && m_reply && reply.GetBytesPointer(response, 16);
        if (ok) {
            SSHPacketNoThrowGuard out(*m_reply);
            ok = m_reply->PutRawBytes(response, 16);
        }
        Complete(ok ? 0 : kAgentOperationFailed);
        break;
    }
    case SSH_AGENT_SUCCESS:
        Log("[Agent] : Received SSH_AGENT_SUCCESS");
        // The reply does not say what succeeded; m_pending decides whether the sink hears of an
        // add or a remove.
        Complete(0);
        break;
    case SSH_AGENT_FAILURE:
        Log("[Agent] : Received SSH_AGENT_FAILURE");
        Complete(kAgentOperationFailed);
        break;
    default:
        Log("[Agent] : Received unknown packet type: %1!u!", (unsigned)type);
        Complete(kAgentOperationFailed);
        break;
    }
}

void AgentClient::ReadSsh2Identities(SSHPacket& reply)
{
    // Cleared before the sink is called, so a request begun from OnIdentity does not fail this
    // list first. A request of another kind stays pending.
    if (m_pending == kList)
        m_pending = kNone;
    VUnknownPointer<IAgentSink> sink(TakeSink());
    uint32_t count = 0;
    reply.GetUInt32(count);
    for (uint32_t i = 0; i < count; i++) {
        SSHPacket blob;
        VString comment;
        // The count is only an upper bound: the first entry that cannot be read ends the loop, and
        // the end of the list is still reported.
        if (!reply.GetStringAsPacket(blob) || !reply.GetString(comment))
            break;
        // Used when the blob has no readable type name at its start.
        VString type("x509v3-sign-rsa");
        {
            SSHPacketNoThrowGuard typeGuard(blob);
            VString named;
            if (blob.GetString(named))
                type = named;
            // Reading the name moved the position, and LoadBlob needs the blob from its beginning.
            blob.SetReadPosition(0);
        }
        std::unique_ptr<PublicKey> key(CreatePublicKey(type.GetString()));
        // A key of unknown type or with a bad blob is skipped, and the list goes on.
        if (key && key->LoadBlob(blob)) {
            // What the agent's user named the key, as a key file names it.
            key->SetAttribute("Comment", comment.GetString());
            sink->OnIdentity(0, key.get());
        }
    }
    sink->OnIdentity(kAgentEndOfList, nullptr);
}

void AgentClient::ReadSsh1Identities(SSHPacket& reply)
{
    if (m_pending == kList)
        m_pending = kNone;
    VUnknownPointer<IAgentSink> sink(TakeSink());
    uint32_t count = 0;
    reply.GetUInt32(count);
    for (uint32_t i = 0; i < count; i++) {
        uint32_t bits;
        std::vector<unsigned char> e, n;
        VString comment;
        // The bit size is read only to get past it; the modulus itself gives the length.
        if (!reply.GetUInt32(bits) || !GetMpint1(reply, e) || !GetMpint1(reply, n) || !reply.GetString(comment))
            break;
        SSH1::RsaAdapter adapter;
        adapter.SetExponent(e.data(), (uint16_t)e.size());
        adapter.SetModulus(n.data(), (uint16_t)n.size());
        RSAPublicKey key;
        // The whole entry has been read by now, so skipping it leaves the position at the next
        // one.
        if (e.empty() || n.empty() || !key.SetFromAdapter(&adapter))
            continue;
        key.SetAttribute("Comment", Utf8ToLocal(comment.GetString(), comment.GetLength()).GetString());
        sink->OnIdentity(0, &key);
    }
    sink->OnIdentity(kAgentEndOfList, nullptr);
}

}  // namespace SSH2
