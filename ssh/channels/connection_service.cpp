/*
 * Keeps the table of channels for one SSH connection, where a slot's index is the local channel
 * id, and the queue of global requests awaiting an answer. Messages from the transport enter at
 * HandleMessage, which answers global requests, gives replies to the queued requesters, builds a
 * processor for a peer's open and routes the rest by id. One lock guards the table, the queue, the
 * service's own factories and the closing flag; calls to sinks, factories and the pump are made
 * after it is released. Closing starts with Stop and ends when the last channel and last reply are
 * gone, at which point CheckClosing tells the pump.
 */
#include "ssh/channels/connection_service.h"

#include <vector>

#include "foundation/runtime/debug_output.h"
#include "foundation/runtime/scoped_lock.h"
#include "ssh/channels/channel_processor.h"
#include "ssh/ssh_errors.h"
#include "ssh/transport/ssh_packet.h"
#include "ssh/transport/transport_errors.h"

namespace SSH2 {

namespace {

VMap<VString, ChannelFactory>& ChannelTypes()
{
    // Built on the first call, so a registration made during static initialisation in another
    // source finds the map ready.
    static VMap<VString, ChannelFactory> map;
    return map;
}

}  // namespace

// Registering a type again replaces its factory; the former one is returned, so a caller can put
// it back.
ChannelFactory RegisterChannelType(const char* type, ChannelFactory factory)
{
    VMap<VString, ChannelFactory>::Entry* entry = ChannelTypes().FindOrAdd(VString(type));
    ChannelFactory old = entry->value;
    entry->value = factory;
    return old;
}

void ClearChannelTypes() { ChannelTypes().RemoveAll(); }

ConnectionService* CreateConnectionService(IPacketPump* pump) { return new ConnectionService(pump); }

const IID IID_ConnectionService = {0x6e0b3f52, 0x1c4a, 0x4d97, {0xb2, 0x18, 0x7f, 0x40, 0x5d, 0x9e, 0x21, 0x01}};

// The result carries the reference that QueryInterface took, so callers put it in a
// VUnknownPointer. The pointer starts as null because a service of another kind may leave it
// untouched.
ConnectionService* GetConnectionService(IPacketPump* pump)
{
    if (!pump)
        return nullptr;
    VUnknownPointer<Service> service(pump->GetService());
    if (!service)
        return nullptr;
    void* connection = nullptr;
    service->QueryInterface(IID_ConnectionService, &connection);
    return static_cast<ConnectionService*>(connection);
}

void NoteForwardingRequest(IPacketPump* pump, unsigned request)
{
    VUnknownPointer<ConnectionService> service(GetConnectionService(pump));
    if (service)
        service->NoteForwardingRequest(request);
}

// Without a connection service on the pump the answer is false, just as if the request had not
// been noted.
bool WasForwardingRequested(IPacketPump* pump, unsigned request)
{
    VUnknownPointer<ConnectionService> service(GetConnectionService(pump));
    return service && service->WasForwardingRequested(request);
}

uint32_t ConnectionService::QueryInterface(const IID& iid, void** out)
{
    return AnswerQueryInterface(this, iid == IID_ConnectionService ? this : nullptr, out);
}

ConnectionService::ConnectionService(IPacketPump* pump)
    : m_pump(AddRefPointer(pump)), m_lock(new VCriticalSection), m_channels(3, 2, 0), m_closing(false)
{
    // The table must start with no slots: AllocateId returns the index of the slot it fills, and
    // the first one added has to be 0.
    m_channels.RemoveAll();
}

// Empties the table before closing anything, so a processor that calls Remove from its Close finds
// no slot and the table's reference is not given back twice.
ConnectionService::~ConnectionService()
{
    VArray<IChannelProcessor*> left;
    for (Channel& channel : m_channels)
        if (channel.processor)
            left.Add(channel.processor);
    m_channels.RemoveAll();
    for (IChannelProcessor* processor : left) {
        VUnknownPointer<IChannelProcessor> held(processor);  // the table's reference
        held->Close(true);
    }
    while (!m_replies.IsEmpty()) {
        Reply reply = m_replies.RemoveHead();
        VUnknownPointer<IGlobalResponseSink> requester(reply.requester);  // the one queued
        // Requesters still queued get a failure with a null packet, so OnFailure must not count on
        // having one.
        requester->OnFailure(nullptr, reply.context);
    }
}

void ConnectionService::Log(int level, const char* format, ...)
{
    IDebugOutput* output = QueryHeldInterface<IDebugOutput>(m_pump, IID_IDebugOutput);
    if (!output)
        return;
    va_list args;
    va_start(args, format);
    output->PrintV(level, format, args);
    va_end(args);
}

bool ConnectionService::IsClosing()
{
    ScopedLock lock(m_lock);
    return m_closing;
}

// Takes the lowest slot with no processor and no flags, else adds one. With slot 0 in use, 1
// retired and 2 empty, the new id is 2; were 2 in use as well, it would be 3. The reference added
// here belongs to the table.
uint32_t ConnectionService::AllocateId(IChannelProcessor* processor)
{
    ScopedLock lock(m_lock);
    processor->AddRef();
    for (unsigned i = 0; i < m_channels.GetCount(); i++) {
        Channel& channel = m_channels[i];
        if (!channel.processor && channel.flags == 0) {
            channel.processor = processor;
            return i;
        }
    }
    Channel channel;
    channel.processor = processor;
    return m_channels.Add(channel);
}

// Frees the slot of a processor. With retire set the id is not handed out again, and
// RouteChannelMessage swallows what the peer still sends to it; otherwise the slot can be reused,
// unless it is reserved.
void ConnectionService::Remove(IChannelProcessor* processor, bool retire)
{
    VUnknownPointer<IChannelProcessor> old;  // given back outside the lock
    {
        ScopedLock lock(m_lock);
        uint32_t id = processor->GetLocalChannelId();
        // The pointer is compared too, since the processor may never have been put in the table,
        // or its id may by now belong to another one.
        if (id < m_channels.GetCount() && m_channels[id].processor == processor) {
            old = m_channels[id].processor;
            m_channels[id].processor = nullptr;
            if (retire)
                m_channels[id].flags |= kRetired;
            else
                m_channels[id].flags &= ~(uint32_t)kRetired;
        }
    }
    // Dropped before CheckClosing, so the table's hold on the processor is gone by the time the
    // pump may hear that the service has stopped.
    old.Reset();
    CheckClosing();
}

// A slot that is merely retired or reserved does not count, as it has no processor.
bool ConnectionService::HasChannel(uint32_t id)
{
    ScopedLock lock(m_lock);
    return id < m_channels.GetCount() && m_channels[id].processor;
}

bool ConnectionService::IsReserved(uint32_t id)
{
    ScopedLock lock(m_lock);
    return id < m_channels.GetCount() && (m_channels[id].flags & kReserved);
}

// Keeps AllocateId away from an id that PutAt can fill later. Reserving 5 in a table of two slots
// adds slots 2 to 5, of which 2, 3 and 4 stay free for ordinary channels.
void ConnectionService::Reserve(uint32_t id)
{
    ScopedLock lock(m_lock);
    while (m_channels.GetCount() <= id)
        m_channels.Add(Channel());
    m_channels[id].flags |= kReserved;
}

// Puts a processor at the id it already has, so that id must be set beforehand; any flags on the
// slot stay.
void ConnectionService::PutAt(IChannelProcessor* processor)
{
    uint32_t id = processor->GetLocalChannelId();
    VUnknownPointer<IChannelProcessor> old;  // given back outside the lock
    {
        ScopedLock lock(m_lock);
        while (m_channels.GetCount() <= id)
            m_channels.Add(Channel());
        // Added before the old reference is dropped, so putting the same processor in its own slot
        // again cannot destroy it.
        processor->AddRef();
        old = m_channels[id].processor;
        m_channels[id].processor = processor;
    }
}

// Run after each event that may end the wait begun by Stop: a channel removed or a global reply
// delivered. The pump is told only when closing has begun, no reply is due and no slot holds a
// processor.
void ConnectionService::CheckClosing()
{
    {
        ScopedLock lock(m_lock);
        if (!m_closing || !m_replies.IsEmpty())
            return;
        for (Channel& channel : m_channels)
            if (channel.processor)
                return;
    }
    m_pump->ServiceStopped();
}

// Returns true if nothing was open or awaited at the moment of the call; Stop itself then makes no
// ServiceStopped call. On false that call comes through CheckClosing, possibly before Stop
// returns, if closing the channels removes the last of them.
bool ConnectionService::Stop()
{
    std::vector<VUnknownPointer<IChannelProcessor>> open;
    bool idle;
    {
        ScopedLock lock(m_lock);
        m_closing = true;
        // References are collected under the lock and closed outside it, because Close can lead
        // back into Remove, which changes the table.
        for (Channel& channel : m_channels)
            if (channel.processor)
                open.push_back(AddRefPointer(channel.processor));
        idle = open.empty() && m_replies.IsEmpty();
    }
    for (auto& processor : open) {
        processor->Close(false);
        processor.Reset();
    }
    return idle;
}

void ConnectionService::OnTransportClosed(IReportMessageParams* reason)
{
    VReportMessageParams notice;
    // A missing reason and one with code 0 both count as a clean close; otherwise the transport's
    // code and text are passed on inside the notice.
    if (reason && reason->GetCode()) {
        notice.Reset(kErrTransportDownChannelsClosing);
        notice.AddFormattedArgument("%1!d!", reason->GetCode());
        notice.AddTextArgument(reason->GetText());
    } else {
        notice.Reset(kErrChannelsOpenAtCleanClose);
    }
    // A user told of the end may open another channel at once; it is told
    // too, else it would wait for an answer that never comes. The told ones
    // are held till the end, so that no new one can take an old address.
    std::vector<VUnknownPointer<IChannelProcessor>> told;
    // Each round tells only processors not yet told. If A's user opens C while A and B are being
    // told, the second round tells C and the third finds nothing and ends the loop.
    for (;;) {
        std::vector<VUnknownPointer<IChannelProcessor>> fresh;
        {
            ScopedLock lock(m_lock);
            for (Channel& channel : m_channels) {
                bool known = false;
                for (const auto& t : told)
                    known = known || t.Get() == channel.processor;
                if (channel.processor && !known)
                    fresh.push_back(AddRefPointer(channel.processor));
            }
        }
        if (fresh.empty())
            break;
        for (auto& processor : fresh) {
            processor->OnTransportClosed(&notice);
            told.push_back(std::move(processor));
        }
    }
    // The table's references, given back outside the lock.
    std::vector<VUnknownPointer<IChannelProcessor>> held;
    {
        ScopedLock lock(m_lock);
        for (Channel& channel : m_channels)
            if (channel.processor)
                held.emplace_back(channel.processor);
        // Clears the flags along with the slots, so retired and reserved ids are forgotten too.
        m_channels.RemoveAll();
    }
}

// A null requester suits only a packet that asks for no reply: replies carry no id and are matched
// by order, so an unexpected one would go to whoever is first in the queue.
void ConnectionService::SendGlobalRequest(SSHPacket* packet, IGlobalResponseSink* requester, uint32_t context)
{
    if (requester) {
        requester->AddRef();
        ScopedLock lock(m_lock);
        // Queued before the packet is sent, since the reply could otherwise arrive and find no
        // entry.
        m_replies.AddTail(Reply{requester, context});
    }
    m_pump->SendPacket(packet);
}

// The first type registered here makes this service ignore the shared table altogether, even for
// types it lacks itself.
void ConnectionService::RegisterChannelType(const char* type, ChannelFactory factory)
{
    ScopedLock lock(m_lock);
    m_factories.FindOrAdd(VString(type))->value = factory;
}

bool ConnectionService::HandleMessage(SSHPacket* packet)
{
    unsigned char type = 0;
    if (!packet->GetMessageType(type))
        return false;
    // In SSH these numbers belong to user authentication; here they are consumed without effect.
    if (type >= 50 && type <= 79) {
        packet->SkipToEnd();
        return true;
    }
    SSHPacketNoThrowGuard guard(*packet);
    switch (type) {
    case SSH_MSG_GLOBAL_REQUEST: HandleGlobalRequest(packet); return true;
    case SSH_MSG_REQUEST_SUCCESS: HandleGlobalReply(packet, true); return true;
    case SSH_MSG_REQUEST_FAILURE: HandleGlobalReply(packet, false); return true;
    case SSH_MSG_CHANNEL_OPEN: return HandleChannelOpen(packet);
    // Every other type is taken to be a channel message that starts with the recipient's channel
    // id.
    default: return RouteChannelMessage(packet);
    }
}

// Refuses whatever the peer asks for: the name is read just to reach the reply flag, and the data
// after it is skipped. A failure is sent only if a reply was wanted.
void ConnectionService::HandleGlobalRequest(SSHPacket* packet)
{
    VString name;
    bool wantReply = false;
    if (!packet->GetString(name) || !packet->GetBoolean(wantReply)) {
        m_pump->ProtocolError(packet);
        return;
    }
    packet->SkipToEnd();
    if (wantReply) {
        SSHPacket* reply = new SSHPacket(128, false);
        reply->BeginMessage(SSH_MSG_REQUEST_FAILURE);
        m_pump->SendPacket(reply);
    }
}

// The oldest queued request gets the answer, as SSH replies come in the order of the requests. A
// reply nobody waits for is ignored.
void ConnectionService::HandleGlobalReply(SSHPacket* packet, bool success)
{
    Reply reply;
    {
        ScopedLock lock(m_lock);
        if (m_replies.IsEmpty())
            return;
        reply = m_replies.RemoveHead();
    }
    VUnknownPointer<IGlobalResponseSink> requester(reply.requester);  // the one queued
    if (success)
        requester->OnSuccess(packet, reply.context);
    else
        requester->OnFailure(packet, reply.context);
    requester.Reset();
    CheckClosing();
}

void ConnectionService::RefuseOpen(IChannelProcessor* processor, uint32_t reason, uint32_t code,
                                   const char* insert)
{
    VReportMessageParams text(code);
    if (insert)
        text.AddArgument(insert);
    processor->SendOpenFailure(reason, &text);
}

// Reads only the channel type; the remaining fields are left in the packet for the processor.
bool ConnectionService::HandleChannelOpen(SSHPacket* packet)
{
    VString type;
    if (!packet->GetString(type)) {
        m_pump->ProtocolError(packet);
        return true;
    }
    Log(1, "RECV: CHANNEL_OPEN[%1!hs!]", type.GetString());
    VUnknownPointer<ChannelProcessor> processor(new ChannelProcessor(m_pump));
    return OpenIncoming(processor, type, packet);
}

// The result is that of ProcessMessage, whether or not the channel is then refused.
bool ConnectionService::OpenIncoming(IChannelProcessor* processor, const VString& type, SSHPacket* packet)
{
    bool handled;
    if (IsClosing()) {
        // The open is processed before it is refused, because the failure message has to name the
        // peer's channel id, which comes from this packet.
        handled = processor->ProcessMessage(packet);
        RefuseOpen(processor, 1, kErrConnectionClosing, nullptr);
        return handled;
    }
    ChannelFactory factory = nullptr;
    {
        ScopedLock lock(m_lock);
        if (m_factories.GetCount() > 0) {
            if (auto* entry = m_factories.Find(type))
                factory = entry->value;
        } else if (auto* entry = ChannelTypes().Find(type)) {
            factory = entry->value;
        }
    }
    VUnknownPointer<IChannelSink> sink;
    if (factory)
        sink = factory(m_pump->GetTransportSink(), m_pump, processor);
    handled = processor->ProcessMessage(packet);
    if (sink) {
        // Asked again because Stop may have run while the factory or the processor was at work.
        if (IsClosing())
            RefuseOpen(processor, 1, kErrConnectionClosing, nullptr);
        sink.Reset();
    } else {
        // Reached when no factory is known for the type and also when the factory returned no
        // sink.
        if (auto* unsupported = QueryHeldInterface<IUnsupportedChannelSink>(m_pump->GetTransportSink(),
                                                                            IID_IUnsupportedChannelSink))
            unsupported->OnUnsupportedChannel(type.GetString());
        RefuseOpen(processor, 3, kErrRejectedChannelType, type.GetString());
    }
    return handled;
}

// Finds the processor by the id at the head of the message. An unreadable id, or one that is
// neither in use nor retired, disconnects with SSH reason 2, a protocol error; both cases still
// return true.
bool ConnectionService::RouteChannelMessage(SSHPacket* packet)
{
    uint32_t id;
    if (!packet->GetUInt32(id)) {
        VReportMessageParams status(kErrInvalidPacketStructure);
        VReportMessageParams detail;
        m_pump->Disconnect(2, &status, &detail, false);
        packet->LogText(QueryHeldInterface<IDebugOutput>(m_pump, IID_IDebugOutput));
        return true;
    }
    VUnknownPointer<IChannelProcessor> processor;
    bool retired = false;
    {
        ScopedLock lock(m_lock);
        if (id < m_channels.GetCount()) {
            // The reference is taken under the lock, so a Remove on another thread cannot destroy
            // the processor while it handles the message.
            processor = AddRefPointer(m_channels[id].processor);
            retired = (m_channels[id].flags & kRetired) != 0;
        }
    }
    if (!processor) {
        // The peer may have sent this before it learned that the channel was gone, so it is
        // dropped and the connection goes on.
        if (retired) {
            packet->SkipToEnd();
            return true;
        }
        VReportMessageParams status(kErrInvalidChannel);
        status.AddFormattedArgument("%1!d!", id);
        VReportMessageParams detail;
        m_pump->Disconnect(2, &status, &detail, false);
        packet->LogText(QueryHeldInterface<IDebugOutput>(m_pump, IID_IDebugOutput));
        return true;
    }
    // The reference goes also when the processor's sink throws.
    return processor->ProcessMessage(packet);
}

}  // namespace SSH2
