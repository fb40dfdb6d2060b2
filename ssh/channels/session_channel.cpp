/*
 * Drives one session channel from its opening to its end, for protocol 1 and 2. Once the channel
 * is confirmed, Advance steps m_phase through terminal, X11 and agent forwarding to the shell,
 * command or subsystem; it sends one request, stops, and is resumed by Reply when the answer
 * comes. Window sizes given before the session runs are held back and sent once it does, and
 * ConsumeData gives receive window back as output is used up. The pointers, the phase and the
 * sizes are kept under m_lock, and most calls to other objects are made on copies taken under it.
 * Finish is the common end: it tells the owner and drops the references.
 */
#include "ssh/channels/session_channel.h"

#include "foundation/containers/buffer.h"
#include "foundation/runtime/debug_output.h"
#include "foundation/text/istring.h"
#include "foundation/runtime/scoped_lock.h"
#include "foundation/text/vunicode_string.h"
#include "ssh/channels/connection_service.h"
#include "ssh/ssh_errors.h"
#include "ssh/transport/ssh_packet.h"
#include "ssh/transport/transport_interfaces.h"

namespace SSH2 {

namespace {

// Protocol-1 message numbers of the session steps.
enum : unsigned char {
    SSH1_CMSG_REQUEST_PTY = 10,
    SSH1_CMSG_WINDOW_SIZE = 11,
    SSH1_CMSG_EXEC_SHELL = 12,
    SSH1_CMSG_EXEC_CMD = 13,
    SSH1_CMSG_X11_REQUEST_FORWARDING = 34,
    SSH1_CMSG_AGENT_REQUEST_FORWARDING = 30,
};

// Codes that mean the connection simply ended. OnClose turns them into an empty report, so the
// owner sees no error.
bool IsTransportEnd(uint32_t code) { return code == 0 || code == kErrChannelsOpenAtCleanClose || code == kErrTransportDownChannelsClosing; }

}  // namespace

SessionChannel::SessionChannel()
    : m_lock(new VCriticalSection), m_localId(0), m_phase(kUnconfirmed), m_window(kInitialWindow), m_maxPacket(kMaxPacket), m_owed(0),
      m_rows(0), m_columns(0), m_width(0), m_height(0), m_sizePending(false), m_ssh1(false)
{
}

SessionChannel::~SessionChannel()
{
    // The processor let go of us as its sink, or we would not be here.
    // The processor and the owner go first; the rest in reverse order.
    m_processor.Reset();
    m_owner.Reset();
}

void SessionChannel::Log(int level, const char* format, ...)
{
    // Finish takes m_output away, so anything logged after that is silently dropped.
    VUnknownPointer<IDebugOutput> output = CopyUnderLock(m_lock, m_output);
    if (!output)
        return;
    va_list args;
    va_start(args, format);
    output->PrintV(level, format, args);
    va_end(args);
}

int SessionChannel::GetPhase()
{
    ScopedLock lock(m_lock);
    return m_phase;
}

bool SessionChannel::IsSsh1()
{
    ScopedLock lock(m_lock);
    return m_ssh1;
}

// The pointer comes without a reference for the caller, which is why SendThrough adds one of its
// own. Null once the channel has been closed.
IChannelProcessor* SessionChannel::GetChannelProcessor()
{
    ScopedLock lock(m_lock);
    return m_processor;
}

const char* SessionChannel::GetTargetName()
{
    ScopedLock lock(m_lock);
    // Points into m_targetName, so it holds until Open assigns the name again or this object goes.
    return m_targetName.GetString();
}

void SessionChannel::GetChannelType(IString* type) { type->AssignNarrow("session", 0); }

bool SessionChannel::Open(IPacketPump* pump, ISessionControl* owner, IDebugOutput* output)
{
    if (!pump || !owner)
        return false;
    ITransportConfig* config = pump->GetConfig();
    if (!config)
        return false;
    VString host;
    uint16_t port = 0;
    config->GetHostAndPort(&host, &port);
    if (!output)
        output = QueryHeldInterface<IDebugOutput>(pump, IID_IDebugOutput);
    IChannelProcessor* processor = CreateChannelProcessor(pump);
    if (!processor)
        return false;
    {
        // All members are filled in before SetSink below, because callbacks may come from then on
        // and they read these members.
        ScopedLock lock(m_lock);
        m_pump = AddRefPointer(pump);
        m_owner = AddRefPointer(owner);
        m_output = AddRefPointer(output);
        m_ssh1 = pump->GetProtocolVersion() == 1;
        m_targetName = host;
        m_processor = processor;
    }
    processor->SetSink(this);
    SSHPacket* packet = processor->Open("session", m_window, m_maxPacket);
    // The SSH1 session opens without a message.
    if (!packet)
        return IsSsh1() && processor->IsOpen();
    uint32_t id = processor->GetLocalChannelId();
    {
        ScopedLock lock(m_lock);
        // The id is stored before the open packet leaves, since the handlers for the server's
        // answer log it.
        m_localId = id;
    }
    processor->SendPacket(packet);
    Log(1, "SEND[%1!u!]: SSH_MSG_CHANNEL_OPEN('session')", id);
    return true;
}

SSHPacket* SessionChannel::NewRequest(const char* name, bool wantReply)
{
    // Builds the common head of a protocol-2 request; callers append the fields of their request
    // type. Null after CloseChannel, OnEof or Finish has taken the processor, which callers treat
    // as "not sent".
    IChannelProcessor* processor = GetChannelProcessor();
    if (!processor)
        return nullptr;
    SSHPacket* packet = new SSHPacket(128, false);
    packet->BeginMessage(SSH_MSG_CHANNEL_REQUEST);
    packet->PutUInt32(processor->GetRemoteChannelId());
    packet->PutCString(name);
    packet->PutBoolean(wantReply);
    return packet;
}

static void SendThrough(SessionChannel* channel, SSHPacket* packet)
{
    VUnknownPointer<SSHPacket> owned(packet);  // the caller's, dropped when there is no processor
    VUnknownPointer<IChannelProcessor> processor = AddRefPointer(channel->GetChannelProcessor());
    // Detach passes the packet's reference on to SendPacket; without it the packet would be
    // released a second time here.
    if (processor)
        processor->SendPacket(owned.Detach());
}

// Builds the request up to, but not including, the terminal modes. The encoder handed back must be
// used for those modes, because the two protocols write them differently.
SSHPacket* SessionChannel::BuildPtyRequest(const char* terminal, uint32_t rows, uint32_t columns, uint32_t width,
                                           uint32_t height, ModeEncoder* encoder)
{
    bool ssh1;
    {
        ScopedLock lock(m_lock);
        if (!m_processor)
            return nullptr;
        m_rows = rows;
        m_columns = columns;
        m_width = width;
        m_height = height;
        // This request carries the current size, so an earlier pending change is settled. A size
        // that arrives later, before the session runs, sets the flag again.
        m_sizePending = false;
        ssh1 = m_ssh1;
    }
    SSHPacket* packet;
    if (ssh1) {
        packet = new SSHPacket(128, false);
        packet->PutMessageType(SSH1_CMSG_REQUEST_PTY);
        packet->PutCString(terminal);
        packet->PutUInt32(rows);
        packet->PutUInt32(columns);
        packet->PutUInt32(width);
        packet->PutUInt32(height);
        if (encoder)
            *encoder = EncodeModeSsh1;
    } else {
        packet = NewRequest("pty-req", true);
        packet->PutCString(terminal);
        // Protocol 2 wants columns before rows, protocol 1 rows before columns. Swapping them
        // gives a terminal with its sides exchanged and no error.
        packet->PutUInt32(columns);
        packet->PutUInt32(rows);
        packet->PutUInt32(width);
        packet->PutUInt32(height);
        if (encoder)
            *encoder = EncodeModeSsh2;
    }
    return packet;
}

void SessionChannel::EncodeModeSsh2(SSHPacket* modes, unsigned char opcode, uint32_t value)
{
    modes->PutByte(opcode);
    modes->PutUInt32(value);
}

void SessionChannel::EncodeModeSsh1(SSHPacket* modes, unsigned char opcode, uint32_t value)
{
    // Protocol 1 numbers these two opcodes differently: 128 is sent as 192 and 129 as 193, each
    // with a four-byte value. Opcodes below 128 take a single byte, so opcode 3 with value 127
    // becomes the bytes 3 and 127, and a value over 255 keeps its low byte.
    if (opcode == 128 || opcode == 129) {
        modes->PutByte(opcode == 128 ? 192 : 193);
        modes->PutUInt32(value);
    } else if (opcode < 128) {
        modes->PutByte(opcode);
        modes->PutByte((unsigned char)value);
    } else {
        modes->PutByte(opcode);
        modes->PutUInt32(value);
    }
}

bool SessionChannel::SendAgentForwardingRequest()
{
    SSHPacket* packet;
    if (IsSsh1()) {
        packet = new SSHPacket(8, false);
        packet->PutMessageType(SSH1_CMSG_AGENT_REQUEST_FORWARDING);
    } else {
        packet = NewRequest("auth-agent-req@openssh.com", true);
    }
    if (!packet)
        return false;
    VUnknownPointer<IPacketPump> pump;
    {
        ScopedLock lock(m_lock);
        // The phase is set and the request noted before the packet leaves, because the answer may
        // arrive at once and Reply goes by the phase alone.
        m_phase = kAwaitAgent;
        pump = m_pump;
    }
    NoteForwardingRequest(pump.Get(), ConnectionService::kRequestedAgent);
    SendThrough(this, packet);
    Log(1, "SEND[%1!u!]: agent forwarding request", m_localId);
    return true;
}

bool SessionChannel::SendX11Request()
{
    VUnknownPointer<ISessionControl> owner;
    {
        ScopedLock lock(m_lock);
        // Set even if nothing is sent in the end. That does no harm, as Advance then falls through
        // to the next step, which sets its own phase.
        m_phase = kAwaitX11;
        owner = m_owner;
        if (!owner)
            return false;
    }
    VStringI protocol;
    VUnknownPointer<VBasicBuffer> cookie(new VBasicBuffer(0));
    // Called without the lock, on a reference of our own, since the owner's code may call back
    // into this channel.
    owner->GetX11AuthData(&protocol, cookie);
    owner.Reset();
    bool sent = false;
    // With no cookie there is nothing for the server to present, so the request is left out and
    // the session goes on without X11.
    if (cookie->GetDataLength() == 0) {
        Log(1, "SEND[%1!u!]: X11 forwarding disabled because we were unable to generate X11 auth data", m_localId);
    } else {
        static const char kDigits[] = "0123456789abcdef";
        VString hex;
        const unsigned char* bytes = static_cast<const unsigned char*>(cookie->GetData());
        for (uint32_t i = 0; i < cookie->GetDataLength(); i++) {
            // The cookie travels as text, two lowercase digits per byte with the high half first:
            // 0xA7 becomes "a7".
            hex += kDigits[bytes[i] >> 4];
            hex += kDigits[bytes[i] & 15];
        }
        SSHPacket* packet;
        if (IsSsh1()) {
            packet = new SSHPacket(128, false);
            packet->PutMessageType(SSH1_CMSG_X11_REQUEST_FORWARDING);
        } else {
            packet = NewRequest("x11-req", true);
            // False for "single connection": the server may forward more than one X11 client.
            if (packet)
                packet->PutBoolean(false);
        }
        if (packet) {
            packet->PutString(protocol);
            packet->PutString(hex);
            packet->PutUInt32(0);
            NoteForwardingRequest(CopyUnderLock(m_lock.Get(), m_pump).Get(), ConnectionService::kRequestedX11);
            SendThrough(this, packet);
            Log(1, "SEND[%1!u!]: x11 forwarding request", m_localId);
            sent = true;
        }
    }
    return sent;
}

void SessionChannel::SendStartRequest()
{
    VUnknownPointer<ISessionControl> owner;
    {
        ScopedLock lock(m_lock);
        owner = m_owner;
        if (!owner)
            return;
    }
    VStringI subsystem, command;
    bool ssh1 = IsSsh1();
    // A subsystem comes before a command, and a command before the shell. Protocol 1 has no
    // subsystems, so there the owner is not even asked for one.
    bool isSubsystem = !ssh1 && owner->GetSubsystem(&subsystem);
    bool isCommand = !isSubsystem && owner->GetCommand(&command);
    owner.Reset();
    SSHPacket* packet;
    int phase;
    if (ssh1) {
        packet = new SSHPacket(128, false);
        packet->PutMessageType(isCommand ? SSH1_CMSG_EXEC_CMD : SSH1_CMSG_EXEC_SHELL);
        if (isCommand)
            packet->PutString(command);
        phase = isCommand ? kAwaitExec : kAwaitShell;
    } else if (isSubsystem) {
        packet = NewRequest("subsystem", true);
        if (packet)
            packet->PutString(subsystem);
        phase = kAwaitSubsystem;
    } else if (isCommand) {
        packet = NewRequest("exec", true);
        if (packet)
            packet->PutString(command);
        phase = kAwaitExec;
    } else {
        packet = NewRequest("shell", true);
        phase = kAwaitShell;
    }
    if (!packet)
        return;
    {
        ScopedLock lock(m_lock);
        // Set before sending, so that a quick reply is matched to this request.
        m_phase = phase;
    }
    SendThrough(this, packet);
    if (phase == kAwaitSubsystem)
        Log(1, "SEND[%1!u!]: subsystem request: %2", m_localId, subsystem.GetString());
    else if (phase == kAwaitExec)
        Log(1, "SEND[%1!u!]: exec request: %2", m_localId, command.GetString());
    else
        Log(1, "SEND[%1!u!]: shell request", m_localId);
    // Protocol 1 has no reply: carry on as if accepted.
    if (ssh1)
        Advance(true);
}

// Each case is the step whose answer has just come, and the code below it picks the next one. A
// `break` means a request is out and its reply is awaited; falling through means the step was not
// wanted or could not be sent. If just agent forwarding is wanted, kStarting falls past terminal
// and X11 and sends the agent request, and its reply enters at kAwaitAgent and starts the shell. A
// refused terminal or forwarding does not stop the session; `accepted` counts in the last step
// alone.
void SessionChannel::Advance(bool accepted)
{
    int phase = GetPhase();
    VUnknownPointer<ISessionControl> owner;
    {
        ScopedLock lock(m_lock);
        owner = m_owner;
        if (!owner)
            return;
    }
    switch (phase) {
    case kStarting:
        if (owner->WantsPty()) {
            {
                ScopedLock lock(m_lock);
                m_phase = kAwaitPty;
            }
            if (SendPtyRequest())
                break;
        }
        // fall through
    case kAwaitPty:
        if (owner->WantsX11() && SendX11Request())
            break;
        // fall through
    case kAwaitX11:
        if (owner->WantsAgentForwarding() && SendAgentForwardingRequest())
            break;
        // fall through
    case kAwaitAgent:
        SendStartRequest();
        break;
    case kAwaitShell:
    case kAwaitExec:
    case kAwaitSubsystem: {
        bool pending;
        {
            ScopedLock lock(m_lock);
            // The phase changes and the flag is read under one lock. SetWindowSize therefore
            // either sees kRunning and sends the size itself, or has left the flag for this code;
            // no size falls in between.
            m_phase = kRunning;
            pending = m_sizePending;
        }
        if (pending)
            SendWindowChange();
        owner.Reset();
        OnStarted(accepted);
        return;
    }
    default: break;
    }
    owner.Reset();
}

void SessionChannel::OnOpenConfirmation()
{
    {
        ScopedLock lock(m_lock);
        m_phase = kStarting;
    }
    Advance(true);
}

void SessionChannel::Reply(bool success)
{
    // Success and failure messages do not name the request they answer, so the phase is the one
    // clue. This works because a single request with a reply is out at a time.
    int phase = GetPhase();
    const char* word = success ? "succeeded" : "failed";
    switch (phase) {
    case kUnconfirmed: Log(1, "RECV[%1!u!]: Error: receive \"%2\" response for unknown state", m_localId, word); break;
    case kStarting: Log(1, "RECV[%1!u!]: Error: receive \"%2\" response for start state", m_localId, word); break;
    case kAwaitPty: Log(1, "RECV[%1!u!]: pty request %2", m_localId, word); break;
    case kAwaitX11: Log(1, "RECV[%1!u!]: x11 request %2", m_localId, word); break;
    case kAwaitAgent: Log(1, "RECV[%1!u!]: agent request %2", m_localId, word); break;
    case kAwaitShell: Log(1, "RECV[%1!u!]: shell request %2", m_localId, word); break;
    case kAwaitExec: Log(1, "RECV[%1!u!]: exec request %2", m_localId, word); break;
    case kAwaitSubsystem: Log(1, "RECV[%1!u!]: subsystem request %2", m_localId, word); break;
    default: Log(1, "RECV[%1!u!]: Error: receive \"%2\" response for unknown request", m_localId, word); break;
    }
    // Of all the refusals, only those of the final request are errors for the owner.
    if (!success && (phase == kAwaitShell || phase == kAwaitExec || phase == kAwaitSubsystem)) {
        uint32_t code = phase == kAwaitShell ? kErrShellRefused : phase == kAwaitExec ? kErrCommandRefused : kErrSubsystemRefused;
        VUnknownPointer<ISessionControl> owner;
        {
            ScopedLock lock(m_lock);
            owner = m_owner;
        }
        if (owner) {
            // The owner keeps the error to the channel's end: it must live on the heap.
            VUnknownPointer<VReportMessageParams> error(new VReportMessageParams(code));
            // The error code doubles as the exit status, so a refused start does not look like a
            // command that ended with 0.
            owner->SetExitStatus(code);
            owner->SetError(error);
            owner.Reset();
        }
        // A refused command or subsystem leaves nothing to run, so the channel closes. A refused
        // shell goes on to Advance, which marks the channel running and passes false to OnStarted.
        if (phase != kAwaitShell) {
            CloseChannel();
            return;
        }
    }
    Advance(success);
}

void SessionChannel::OnRequestSuccess() { Reply(true); }
void SessionChannel::OnRequestFailure() { Reply(false); }

void SessionChannel::SetWindowSize(uint32_t rows, uint32_t columns, uint32_t width, uint32_t height)
{
    bool now;
    {
        ScopedLock lock(m_lock);
        m_rows = rows;
        m_columns = columns;
        m_width = width;
        m_height = height;
        // Before the session runs the size is just kept, and of several early sizes the last one
        // is sent.
        now = m_phase == kRunning;
        if (!now)
            m_sizePending = true;
    }
    if (now)
        SendWindowChange();
}

void SessionChannel::SendWindowChange()
{
    VUnknownPointer<ISessionControl> owner;
    uint32_t rows, columns, width, height;
    bool ssh1;
    {
        ScopedLock lock(m_lock);
        owner = m_owner;
        if (!owner || !m_processor)
            return;
        rows = m_rows;
        columns = m_columns;
        width = m_width;
        height = m_height;
        ssh1 = m_ssh1;
    }
    bool wantsPty = owner->WantsPty();
    owner.Reset();
    // Without a terminal there is no window to resize; the pending flag is left as it was.
    if (!wantsPty)
        return;
    {
        ScopedLock lock(m_lock);
        m_sizePending = false;
    }
    SSHPacket* packet;
    if (ssh1) {
        packet = new SSHPacket(128, false);
        packet->PutMessageType(SSH1_CMSG_WINDOW_SIZE);
        packet->PutUInt32(rows);
        packet->PutUInt32(columns);
    } else {
        // No reply is requested: Reply matches answers by phase, and no phase stands for this
        // request.
        packet = NewRequest("window-change", false);
        if (!packet)
            return;
        packet->PutUInt32(columns);
        packet->PutUInt32(rows);
    }
    packet->PutUInt32(width);
    packet->PutUInt32(height);
    SendThrough(this, packet);
    Log(1, "SEND[%1!u!]: window-change (rows: %2!d!, cols: %3!d!)", m_localId, rows, columns);
}

void SessionChannel::SendBreak()
{
    SSHPacket* packet = NewRequest("break", false);
    if (!packet)
        return;
    // A length of 0 leaves the duration of the break to the server.
    packet->PutUInt32(0);
    SendThrough(this, packet);
    Log(1, "SEND[%1!u!]: Send Break (false, 0)", m_localId);
}

void SessionChannel::ConsumeData(uint32_t n, bool lockHeld)
{
    // `lockHeld` says that the caller already has m_lock; the lock is then neither taken nor
    // released here.
    ScopedLock lock(m_lock, !lockHeld);
    if (!m_processor || !m_pump || !m_owner)
        return;
    m_owed += n;
    // Credit is saved up until half the window is used, which spares an adjust message for each
    // small read.
    if (m_owed < m_window / 2)
        return;
    uint32_t owed = m_owed;
    m_owed = 0;
    // Half a window consumed: the window doubles with this acknowledgement
    // until it reaches its largest size (SSH1's emulated window stays).
    if (!m_ssh1 && m_window < kMaxWindow) {
        // The growth is capped by the room left, and comparing against the difference avoids
        // overflow from doubling. With a window of 1000 and a maximum of 1500, 500 bytes consumed
        // give a growth of 500: the window becomes 1500 and 1000 is granted, 500 of it for the
        // data and 500 as growth.
        uint32_t growth = m_window < kMaxWindow - m_window ? m_window : kMaxWindow - m_window;
        m_window += growth;
        owed += growth;
    }
    VUnknownPointer<IChannelProcessor> processor = m_processor;
    // The adjust message goes out without the lock if it was taken here; the local reference keeps
    // the processor alive meanwhile.
    if (!lockHeld)
        lock.Unlock();
    processor->AdjustWindow(owed);
    processor.Reset();
}

bool SessionChannel::CloseChannel()
{
    VUnknownPointer<IChannelProcessor> processor;
    {
        ScopedLock lock(m_lock);
        // Whoever moves the pointer out does the closing: CloseChannel, OnEof and Finish all take
        // it this way, so the later ones find null and the processor is closed once. The owner
        // stays, so that exit reports and the final notice still reach it.
        processor = std::move(m_processor);
    }
    if (!processor)
        return false;
    processor->Close(false);
    return true;
}

void SessionChannel::OnRequest(const char* name, bool wantReply, SSHPacket* packet)
{
    // Exit reports may come after the peer's EOF, when the processor is no
    // longer ours: they need only the owner.
    SSHPacketNoThrowGuard guard(*packet);
    VString request(name);
    if (request == "exit-status") {
        uint32_t status;
        if (!packet->GetUInt32(status))
            return;
        // Statuses with the top bit set are easier to recognise in hex: 0xC0000005 would otherwise
        // be logged as 3221225477.
        if (status & 0x80000000u)
            Log(1, "RECV[%1!u!]: remote process exit-status: 0x%2!08x!", m_localId, status);
        else
            Log(1, "RECV[%1!u!]: remote process exit-status: %2!u!", m_localId, status);
        VUnknownPointer<ISessionControl> owner;
        {
            ScopedLock lock(m_lock);
            owner = m_owner;
        }
        if (owner) {
            owner->SetExitStatus(status);
            owner.Reset();
        }
        return;
    }
    if (request == "exit-signal") {
        // Remembered so that the same bytes can be read again in the older layout if the standard
        // one does not fit.
        int32_t start = packet->GetReadPosition();
        VString signal;
        bool core = false;
        VUnicodeString message;
        VString language;
        bool ok = packet->GetString(signal) && packet->GetBoolean(core) && packet->GetUtf8String(message, true) &&
                  packet->GetString(language);
        if (!ok) {
            // The older layout: a signal number.
            packet->SetReadPosition(start);
            uint32_t number = 0;
            // The failed first attempt may have filled these in, so they are cleared before the
            // second reading.
            core = false;
            message = VUnicodeString();
            if (!packet->GetUInt32(number))
                return;
            signal.FormatMessage("%1!u!", number);
            // The signal number is enough. The chain stops at the first field that is absent, and
            // the rest keep their empty values.
            packet->GetBoolean(core) && packet->GetUtf8String(message, true) && packet->GetString(language);
        }
        Log(1, "RECV[%1!u!]: remote process exit-signal: %2!hs!", m_localId, signal.GetString());
        if (core)
            Log(1, "      remote process dumped core");
        if (!message.IsEmpty())
            Log(1, "      %1!ls!", message.GetString());
        // No exit status follows: without this the command's end, its
        // output cut anywhere, would read as a success.
        if (VUnknownPointer<ISessionControl> owner = CopyUnderLock(m_lock, m_owner)) {
            VUnknownPointer<VReportMessageParams> error(new VReportMessageParams(kErrEndedBySignal));
            error->AddArgument(signal.GetString());
            owner->SetError(error);
        }
        return;
    }
    packet->SkipToEnd();
    Log(1, "RECV[%1!u!]: Unknown CHANNEL_REQUEST: %2!hs!", m_localId, name);
    // An answer is owed only when the peer asked for one, and it can be sent only while the
    // processor is still held.
    if (wantReply) {
        if (VUnknownPointer<IChannelProcessor> processor = CopyUnderLock(m_lock, m_processor)) {
            processor->SendFailure(true);
            processor.Reset();
            Log(1, "SEND[%1!u!]: CHANNEL_FAILURE", m_localId);
        }
    }
}

void SessionChannel::OnEof()
{
    Log(1, "RECV[%1!u!]: channel eof", m_localId);
    VUnknownPointer<IChannelProcessor> processor;
    {
        ScopedLock lock(m_lock);
        // The peer sends no more data, so this side answers with its own end of data and then
        // closes, in that order because nothing may follow the close. The owner is told later,
        // through OnClose.
        processor = std::move(m_processor);
    }
    if (!processor)
        return;
    processor->SendEof();
    processor->Close(false);
}

void SessionChannel::Finish(IReportMessageParams* reason)
{
    // The owner may drop its last reference to us when told.
    VUnknownPointer<IChannelSink> self = AddRefPointer<IChannelSink>(this);
    VUnknownPointer<IChannelProcessor> processor;
    VUnknownPointer<ISessionControl> owner;
    {
        ScopedLock lock(m_lock);
        processor = std::move(m_processor);
        // Copied here and not moved, because the owner may still call methods that need m_owner
        // while it handles OnChannelClosed.
        owner = m_owner;
    }
    if (processor) {
        processor->Close(false);
        processor.Reset();
    }
    if (owner) {
        owner->OnChannelClosed(this, reason);
        owner.Reset();
    }
    VUnknownPointer<ISessionControl> oldOwner;
    VUnknownPointer<IPacketPump> pump;
    VUnknownPointer<IDebugOutput> output;
    {
        // Taking the references out of the members undoes the mutual hold between owner and
        // channel. They go to locals so that the releases, which can run other destructors, happen
        // after the lock is let go.
        ScopedLock lock(m_lock);
        oldOwner = std::move(m_owner);
        pump = std::move(m_pump);
        output = std::move(m_output);
    }
    // Released in reverse: output, pump, then the owner.
}

void SessionChannel::OnClose(IReportMessageParams* reason)
{
    // Stays empty for a plain end of the connection, so the owner gets a report object either way
    // and tells the cases apart by its code.
    VReportMessageParams passed;
    if (reason && !IsTransportEnd(reason->GetCode()))
        passed.CopyFrom(reason);
    Finish(&passed);
}

void SessionChannel::OnOpenFailure(uint32_t code, const wchar_t* description, const char*)
{
    // The failure code is itself used as a message code, and its text is nested in the general
    // error next to the server's description, or an empty one. Finish then ends the channel as for
    // any close.
    VReportMessageParams why(code);
    VReportMessageParams error(kErrSessionOpenFailed);
    error.AddTextArgument(why.GetTextNoNewline());
    error.AddArgumentWide(description ? description : L"");
    Finish(&error);
}

}  // namespace SSH2
