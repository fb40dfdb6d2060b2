// Algorithm negotiation, key exchange, NEWKEYS and rekeying (RFC 4253
// sections 7 and 9).
#include <cstring>

#include "foundation/text/istring.h"
#include "foundation/runtime/scoped_lock.h"
#include "foundation/text/tokenize.h"
#include "ssh/crypto/algorithm_registry.h"
#include "ssh/crypto/ciphers.h"
#include "ssh/crypto/compression.h"
#include "ssh/kex/kex_framework.h"
#include "ssh/library_settings.h"
#include "ssh/crypto/macs.h"
#include "ssh/ssh_errors.h"
#include "ssh/transport/fixed_key_test_kex.h"
#include "ssh/transport/extension_info.h"
#include "ssh/transport/transport.h"
#include "ssh/transport/transport_errors.h"

namespace SSH2 {

namespace {

// Carries a key exchange from the two KEXINIT messages to new keys in both directions, for the
// first exchange and for rekeys. SendKexInit checks which configured methods are usable, which may
// end later through KexFilterComplete; the last answer sends our KEXINIT and then handles a peer
// KEXINIT held meanwhile. HandleKexInit settles the algorithms and starts the method, which
// reports back through KexComplete and SendNewKeys. ChangeSendKeys and HandleNewKeys then switch
// one direction each. The steps are tied together by m_state, m_hold and m_pendingFilters.
const char kDelayedZlib[] = "zlib@openssh.com";

// Turns a filter that writes to an IString into one that returns a VString, so that it can be used
// inside an expression.
VString Filtered(void (*filter)(const char*, IString*), const VString& list)
{
    VStringI out;
    filter(list.GetString(), &out);
    return out;
}

}  // namespace

// m_hold is set when our KEXINIT is built and cleared by SendNewKeys, so a request made in between
// is dropped without an error.
void Transport::StartRekey()
{
    {
        ScopedLock guard(m_lock);
        if (m_hold || m_state != STATE_CONNECTION)
            return;
    }
    SendKexInit();
}

void Transport::TestRekey()
{
    bool start;
    {
        ScopedLock guard(m_lock);
        uint64_t limit = GetRekeyLimit();
        // A limit of 0 turns automatic rekeying off. With a limit of 1000 the exchange starts once
        // the counter reaches 1000. StartRekey tests state and hold again, since the lock is
        // released in between.
        start = limit != 0 && m_rekeyCounter >= limit && (m_capabilityWord & kCapCanRekey) &&
                m_state == STATE_CONNECTION && !m_hold;
    }
    if (start)
        StartRekey();
}

void Transport::SendKexInit()
{
    {
        ScopedLock guard(m_lock);
        // The round already running will send the KEXINIT when it ends; a second round would clear
        // its lists.
        if (m_pendingFilters > 0) {
            Log(3, "SEND-KEXINIT : %1!d! filters still pending.", m_pendingFilters);
            return;
        }
    }
    RunKexFilters();
}

void Transport::RunKexFilters()
{
    ScopedLock guard(m_lock);
    if (!m_config)
        return;
    m_nullHostKey = false;
    // Starts at 1 for the loop itself, so that methods answering early cannot end the round before
    // all names are looked at. With one available and one pending method the count goes 1, 2, 1,
    // 2; FinishKexFilter at the end makes it 1 and waits, and the late KexFilterComplete makes it
    // 0 and sends.
    m_pendingFilters = 1;
    VString configured;
    m_config->GetKexAlgorithms(&configured);
    VString implemented = KeepFixedKeyTestKex(configured, Filtered(FilterImplementedKex, configured));
    VArray<VString> names;
    SplitString(implemented.GetString(), names, ',');
    m_filterNames.RemoveAll();
    for (unsigned i = 0; i < names.GetCount(); ++i) {
        const VString& name = names[i];
        if (name.IsEmpty())
            continue;
        // The flag comes from the peer's identification, so that must have been read before the
        // filters run.
        if (!(m_capabilityWord & kCapNewGexMessages) && name == "diffie-hellman-group-exchange-sha1") {
            VReportMessageParams note = MakeSshError(kMsgGexSha1Filtered);
            Log(1, "%1", note.GetTextNoNewline());
            continue;
        }
        VUnknownPointer<IKexMethod> method(CreateKexMethod(name.GetString(), this));
        if (!method) {
            VReportMessageParams note = MakeSshError(kMsgKexNotRecognized);
            note.AddArgument(name.GetString());
            Log(1, "%1", note.GetTextNoNewline());
            continue;
        }
        // A reference of its own keeps the configuration alive while the lock is released.
        VUnknownPointer<ITransportConfig> config = m_config;
        guard.Unlock();
        bool configured = method->SetConfiguration(config);
        config.Reset();
        // Refusing the configuration ends the connection, not just this method's place in the
        // list, and the round stops before FinishKexFilter.
        if (!configured) {
            method.Reset();
            m_pendingFilters = 0;
            DisconnectWith(kDisconnectKeyExchangeFailed, kErrUserCanceled);
            return;
        }
        guard.Lock();
        // Counted before the lock is released for the check, so that the round cannot end while
        // this method is still answering.
        m_pendingFilters++;
        guard.Unlock();
        int availability = method->CheckAvailability();
        guard.Lock();
        // The name goes into the list at once, which keeps the configured order of preference;
        // KexFilterComplete takes it out again if the method is discarded. m_pendingFilterNames
        // and m_filterMethods are parallel arrays and must grow and shrink together.
        if (availability == IKexMethod::kPending) {
            m_filterNames.Add(name);
            m_pendingFilterNames.Add(name);
            m_filterMethods.Add(method);
            continue;
        }
        m_pendingFilters--;
        if (availability == IKexMethod::kAvailable) {
            // One usable method that allows a null host key is enough to set the flag for the
            // whole round.
            if (method->AllowsNullHostKey())
                m_nullHostKey = true;
            m_filterNames.Add(name);
        } else {
            VReportMessageParams note = MakeSshError(kMsgKexNotSupported);
            note.AddArgument(name.GetString());
            Log(1, "%1", note.GetTextNoNewline());
        }
        // This may be the last reference, and the method's destructor should not run under the
        // lock.
        guard.Unlock();
        method.Reset();
        guard.Lock();
    }
    guard.Unlock();
    // Gives back the count of 1 that the loop held for itself.
    FinishKexFilter();
}

// The late answer of a method whose CheckAvailability returned kPending. The method's reference is
// moved to a local one, so that it is released after the lock.
void Transport::KexFilterComplete(const char* name, bool include)
{
    VUnknownPointer<IKexMethod> method;
    {
        ScopedLock guard(m_lock);
        Log(3, "Kex filter %1!hs! completes: %2", name, include ? "INCLUDE" : "DISCARD");
        for (unsigned i = 0; i < m_pendingFilterNames.GetCount(); ++i) {
            if (m_pendingFilterNames[i] == name) {
                method = m_filterMethods[i];
                m_filterMethods.RemoveAt(i);
                m_pendingFilterNames.RemoveAt(i);
                break;
            }
        }
        if (!include) {
            for (unsigned i = 0; i < m_filterNames.GetCount(); ++i) {
                if (m_filterNames[i] == name) {
                    m_filterNames.RemoveAt(i);
                    break;
                }
            }
        } else if (method && method->AllowsNullHostKey()) {
            m_nullHostKey = true;
        }
    }
    method.Reset();
    FinishKexFilter();
}

void Transport::FinishKexFilter()
{
    VUnknownPointer<SSHPacket> held;
    {
        ScopedLock guard(m_lock);
        m_pendingFilters--;
        Log(3, "Pending Kex Filters: %1!d!", m_pendingFilters);
        // Other methods have yet to answer; whichever comes last goes on from here.
        if (m_pendingFilters > 0)
            return;
        m_pendingFilters = 0;
        VString list;
        for (unsigned i = 0; i < m_filterNames.GetCount(); ++i) {
            if (i)
                list += ",";
            list += m_filterNames[i];
        }
        m_kexList = list;
    }
    // Ours must go first: HandleKexInit needs m_ownKexInit and m_hold, which this call sets.
    SendOwnKexInit();
    {
        ScopedLock guard(m_lock);
        held = std::move(m_heldPeerKexInit);
    }
    if (held) {
        bool ok;
        // This call does not come from the reading of a packet, so a packet error is caught here
        // and treated like a false return instead of passing into the method that reported its
        // availability.
        try {
            ok = HandleKexInit(held);
        } catch (const SSHPacketError&) {
            ok = false;
        }
        if (!ok)
            ProtocolError(held);
    }
}

void Transport::SendOwnKexInit()
{
    SSHPacket* packet;
    {
        ScopedLock guard(m_lock);
        if (!m_config)
            return;
        Log(1, "SEND : KEXINIT");
        Log(3, "SEND [KEX] : %1!hs!", m_kexList.GetString());
        VString hostKeys;
        guard.Unlock();
        BuildHostKeyAlgorithmList(&hostKeys);
        guard.Lock();
        VString ciphersFirst, ciphersSecond, macsFirst, macsSecond, compFirst, compSecond;
        int level = 5;
        m_config->GetCipherAlgorithms(&ciphersFirst, &ciphersSecond);
        m_config->GetMacAlgorithms(&macsFirst, &macsSecond);
        m_config->GetCompressionAlgorithms(&compFirst, &compSecond, &level);
        packet = new SSHPacket(512, false);
        packet->BeginMessage(SSH_MSG_KEXINIT);
        // The random cookie that begins a KEXINIT; HandleKexInit steps over the peer's.
        packet->PutRandomBytes(16);
        // Asked for in the first exchange only (RFC 8308).
        if (!IsServer() && !m_sessionId && !m_kexList.IsEmpty())
            packet->PutString(m_kexList + "," + kExtInfoClient);
        else
            packet->PutString(m_kexList);
        packet->PutString(hostKeys);
        // On the wire each pair is client to server first, then server to client. The
        // configuration's second list therefore fills the first place and its first list the
        // second, for ciphers, MACs and compression alike.
        packet->PutString(Filtered(FilterImplementedCiphers, ciphersSecond));
        packet->PutString(Filtered(FilterImplementedCiphers, ciphersFirst));
        packet->PutString(Filtered(FilterImplementedMacs, macsSecond));
        packet->PutString(Filtered(FilterImplementedMacs, macsFirst));
        packet->PutString(Filtered(FilterImplementedCompression, compSecond));
        packet->PutString(Filtered(FilterImplementedCompression, compFirst));
        // Two empty language lists, each just a zero length, then no guessed packet follows, then
        // the reserved zero.
        packet->PutUInt32(0);
        packet->PutUInt32(0);
        packet->PutBoolean(false);
        packet->PutUInt32(0);
        // An extra reference, because SendKexPacket takes the one from new.
        m_ownKexInit = AddRefPointer(packet);
        m_hold = true;
        // Counting starts again here, so TestRekey measures from this exchange.
        m_rekeyCounter = 0;
    }
    SendKexPacket(packet);
}

// False makes the caller report a protocol error. Paths that have already disconnected return
// true, so that the failure is not reported twice.
bool Transport::HandleKexInit(SSHPacket* packet)
{
    ScopedLock guard(m_lock);
    Log(1, "RECV : Read kexinit");
    // Relies on the numeric order of the states: in those below STATE_CLOSING the message is
    // ignored.
    if (m_state < STATE_CLOSING)
        return true;
    if (!m_hold && !m_probeOnly) {
        // The peer started this exchange: ours goes first.
        guard.Unlock();
        SendKexInit();
        guard.Lock();
        // Our list is not ready yet. The packet is kept, and FinishKexFilter passes it here again
        // once ours has been sent.
        if (m_pendingFilters > 0) {
            m_heldPeerKexInit = AddRefPointer(packet);
            return true;
        }
    }
    // Also catches a second KEXINIT within one exchange: the first moved m_ownKexInit out, while
    // m_hold stays set until SendNewKeys and so keeps a new one from being built.
    if (!m_ownKexInit) {
        guard.Unlock();
        DisconnectWith(kDisconnectKeyExchangeFailed, kErrKexInitState);
        return true;
    }
    m_negotiation.Reset();
    // The previous exchange's method is detached under the lock but released outside it.
    if (m_kex) {
        VUnknownPointer<IKexMethod> old = std::move(m_kex);
        guard.Unlock();
        old.Reset();
        guard.Lock();
    }
    SSHPacketNoThrowGuard noThrow(*packet);
    unsigned char cookie[16];
    if (!packet->GetRawBytes(cookie, 16))
        return false;
    guard.Unlock();
    bool ok = NegotiateKexInit(packet);
    guard.Lock();
    if (!ok)
        return false;
    VString language;
    bool follows = false;
    uint32_t reserved = 0;
    // Both language lists are read only to get past them.
    if (!packet->GetString(language) || !packet->GetString(language) || !packet->GetBoolean(follows) ||
        !packet->GetUInt32(reserved))
        return false;
    // The peer may send a first key-exchange packet on a guess. If it announced one and guessed
    // wrong, the next packet has to be skipped; without the announcement nothing is skipped,
    // whatever the guess.
    m_ignoreNext = follows ? m_negotiation.IsGuessWrong() : false;
    m_negotiation.LogChoices(this);
    if (!IsServer() && !m_sessionId && !m_probeOnly && m_negotiation.IsComplete()) {
        // Once per connection, outside the lock: the user sees each weak
        // algorithm the server left as the only choice.
        VArray<VReportMessageParams> warnings = m_negotiation.WeakChoiceWarnings();
        VUnknownPointer<ITransportSink> sink = m_sink;
        guard.Unlock();
        // A local line that is always shown: the log, the console and the
        // log pane each get it once.
        for (VReportMessageParams& warning : warnings)
            if (sink)
                sink->OnMessage(&warning, ITransportSink::kMessageDebug | ITransportSink::kMessageDisplay);
        sink.Reset();
        guard.Lock();
    }
    // A probe ends here, with the peer's lists read and logged and no method started.
    if (m_probeOnly) {
        guard.Unlock();
        BeginClose(false);
        return true;
    }
    if (!m_negotiation.IsComplete()) {
        VReportMessageParams detail = m_negotiation.BuildFailureMessage();
        guard.Unlock();
        DisconnectWithDetail(kDisconnectKeyExchangeFailed, kErrKexFailed, detail);
        return true;
    }
    SetState(STATE_KEY_EXCHANGE);
    if (!m_kex || !m_config)
        return false;
    VUnknownPointer<IKexMethod> method = m_kex;
    VUnknownPointer<ITransportConfig> config = m_config;
    VString hostKey = m_negotiation.GetHostKey();
    // Empties the member for the next exchange, while the local reference keeps the packet alive
    // until Start has returned.
    VUnknownPointer<SSHPacket> ownKexInit = std::move(m_ownKexInit);
    guard.Unlock();
    bool configured = method->SetConfiguration(config);
    config.Reset();
    if (!configured) {
        method.Reset();
        ownKexInit.Reset();
        DisconnectWith(kDisconnectKeyExchangeFailed, kErrUserCanceled);
        return true;
    }
    method->SetHostKeyAlgorithm(hostKey.GetString());
    method->Start();
    method.Reset();
    ownKexInit.Reset();
    return true;
}

void Transport::KexComplete()
{
    ScopedLock guard(m_lock);
    // The session id is the exchange hash of the first exchange and stays the same for the whole
    // connection, so a rekey must not replace it.
    if (!m_sessionId && m_kex) {
        const SSHBuffer* hash = m_kex->GetExchangeHash();
        if (hash) {
            SSHBuffer* h = const_cast<SSHBuffer*>(hash);
            // Copied, because the hash belongs to the method, which the next exchange releases.
            m_sessionId = new SSHPacket(h->Remaining(), false);
            m_sessionId->PutRawBytes(h->ReadPointer(), h->Remaining());
        }
    }
    // From this state on HandleNewKeys accepts the peer's NEWKEYS.
    SetState(STATE_READY_FOR_NEW_KEYS);
}

void Transport::SendNewKeys()
{
    {
        ScopedLock guard(m_lock);
        if (!m_kex)
            return;
        Log(1, "SEND : NEWKEYS");
        SSHPacket* packet = new SSHPacket(128, false);
        packet->BeginMessage(SSH_MSG_NEWKEYS);
        m_kexQueue.AddTail(packet);
        // The next exchange filters the methods afresh, so nothing of this round is kept.
        m_kexList.Empty();
        m_filterNames.RemoveAll();
        m_pendingFilterNames.RemoveAll();
        m_filterMethods.RemoveAll();
        m_hold = false;
        // The two NEWKEYS may cross in either order. Ours first gives STATE_EXPECT_NEWKEYS until
        // the peer's arrives; the peer's first gave STATE_NEWKEYS_RECEIVED, and ours then
        // completes the change.
        SetState(m_state == STATE_NEWKEYS_RECEIVED ? STATE_CONNECTION : STATE_EXPECT_NEWKEYS);
    }
    Pump();
}

// Called with the lock held, once our NEWKEYS is in the write buffer.
void Transport::ChangeSendKeys()
{
    if (!m_kex)
        return;
    VString macName = m_negotiation.GetMacClientToServer();
    VString cipherName = m_negotiation.GetCipherClientToServer();
    VString compressionName = m_negotiation.GetCompressionClientToServer();
    // A server sends in the other direction, so it takes the server-to-client names.
    if (IsServer()) {
        macName = m_negotiation.GetMacServerToClient();
        cipherName = m_negotiation.GetCipherServerToClient();
        compressionName = m_negotiation.GetCompressionServerToClient();
    }
    // Created before the old one is deleted, so a failure here leaves the current MAC in place.
    Mac* mac = m_kex->CreateSendMac(macName.GetString(), m_sessionId);
    if (!mac) {
        DisconnectWith(kDisconnectByApplication, kErrMacUnsupported, macName.GetString());
        return;
    }
    delete m_sendMac;
    m_sendMac = mac;

    // A rekey restarts the stream: OpenSSH starts fresh zlib streams at
    // every NEWKEYS, so a kept stream would no longer inflate on its side.
    // A delayed stream that had started (after authentication) restarts
    // already started.
    bool wasStarted = m_compressor && !m_compressor->IsDelayed();
    delete m_compressor;
    m_compressor = CreateCompressor(compressionName.GetString());
    // Used when there is no configuration to ask.
    int level = 5;
    if (m_compressor && m_config) {
        VString first, second;
        m_config->GetCompressionAlgorithms(&first, &second, &level);
    }
    if (m_compressor && !m_compressor->Init(level)) {
        DisconnectWith(kDisconnectCompressionError, kErrCompression);
        return;
    }
    // In the first exchange there was no stream, so wasStarted is false and a delayed one waits
    // for StartDelayedCompression. In a rekey after that it is true, and the new stream must
    // compress at once.
    if (m_compressor && wasStarted && compressionName == kDelayedZlib)
        m_compressor->StartDelayed();
    // Kept over rekeys and dropped only when the new choice has no compression.
    if (m_compressor && !m_compressionPacket)
        m_compressionPacket = new SSHPacket(kCompressionPacketSize, false);
    if (!m_compressor)
        m_compressionPacket.Reset();

    Cipher* cipher = m_kex->CreateSendCipher(cipherName.GetString(), m_sessionId);
    if (!cipher) {
        DisconnectWith(kDisconnectByApplication, kErrCipherUnsupported, cipherName.GetString());
        return;
    }
    // A cipher can be created and still carry an error. No member owns it yet, so it is deleted
    // here, after its error has been copied.
    VReportMessageParams cipherError = cipher->GetLastError();
    if (cipherError.GetCode()) {
        delete cipher;
        Disconnect(kDisconnectByApplication, &cipherError, nullptr, false);
        return;
    }
    delete m_sendCipher;
    m_sendCipher = cipher;
}

// Called with the lock held and m_kex already tested. False means that a disconnect has been
// started.
bool Transport::ChangeReceiveKeys()
{
    VString macName = m_negotiation.GetMacServerToClient();
    VString cipherName = m_negotiation.GetCipherServerToClient();
    VString compressionName = m_negotiation.GetCompressionServerToClient();
    if (IsServer()) {
        macName = m_negotiation.GetMacClientToServer();
        cipherName = m_negotiation.GetCipherClientToServer();
        compressionName = m_negotiation.GetCompressionClientToServer();
    }
    Cipher* cipher = m_kex->CreateReceiveCipher(cipherName.GetString(), m_sessionId);
    if (!cipher) {
        DisconnectWith(kDisconnectByApplication, kErrCipherUnsupported, cipherName.GetString());
        return false;
    }
    VReportMessageParams cipherError = cipher->GetLastError();
    if (cipherError.GetCode()) {
        delete cipher;
        Disconnect(kDisconnectByApplication, &cipherError, nullptr, false);
        return false;
    }
    Mac* mac = m_kex->CreateReceiveMac(macName.GetString(), m_sessionId);
    if (!mac) {
        delete cipher;
        DisconnectWith(kDisconnectByApplication, kErrMacUnsupported, macName.GetString());
        return false;
    }
    // Both new objects exist before either old one goes, so a cipher or MAC that cannot be made
    // leaves the old pair whole.
    delete m_receiveCipher;
    m_receiveCipher = cipher;
    delete m_receiveMac;
    m_receiveMac = mac;
    // Must be read before the old stream is deleted; it has the same use as in ChangeSendKeys.
    bool wasStarted = m_decompressor && !m_decompressor->IsDelayed();
    delete m_decompressor;
    m_decompressor = CreateDecompressor(compressionName.GetString());
    if (m_decompressor && !m_decompressor->Init()) {
        DisconnectWith(kDisconnectCompressionError, kErrCompression);
        return false;
    }
    if (m_decompressor && wasStarted && compressionName == kDelayedZlib)
        m_decompressor->StartDelayed();
    return true;
}

bool Transport::HandleNewKeys(SSHPacket*)
{
    bool requestAuth = false;
    {
        ScopedLock guard(m_lock);
        Log(1, "RECV : NEWKEYS");
        // NEWKEYS is valid only after KexComplete and once per exchange. While a disconnect is
        // being sent it is ignored, so that no second one starts.
        if (!m_sessionId || !m_kex || (m_state != STATE_READY_FOR_NEW_KEYS && m_state != STATE_EXPECT_NEWKEYS)) {
            if (m_state != STATE_SEND_DISCONNECT) {
                guard.Unlock();
                DisconnectWith(kDisconnectProtocolError, kErrNewKeysState);
            }
            return true;
        }
        // Done before returning, because the peer's next packet already uses the new keys.
        if (!ChangeReceiveKeys())
            return true;
        SetState(m_state == STATE_READY_FOR_NEW_KEYS ? STATE_NEWKEYS_RECEIVED : STATE_CONNECTION);
        // No service yet means the first exchange. After a rekey the running service stays and
        // authentication is not asked for again.
        requestAuth = !m_service;
    }
    if (requestAuth)
        RequestUserAuth();
    return true;
}

bool Transport::HandleExtInfo(SSHPacket* packet)
{
    ExtensionInfo info;
    // Parsed before the role is tested, so a malformed message is refused on a server too.
    if (!ParseExtensionInfo(*packet, info))
        return false;
    ScopedLock guard(m_lock);
    // Only a server answers our marker, and only after the first NEWKEYS.
    if (IsServer() || !m_sessionId)
        return true;
    if (info.hasServerSigAlgs) {
        Log(1, "RECV : EXT_INFO server-sig-algs=<%1!hs!>", info.serverSigAlgs.GetString());
        // Kept apart from the text, so that an empty list from the server differs from no list at
        // all.
        m_hasServerSigAlgs = true;
        m_serverSigAlgs = info.serverSigAlgs;
    }
    return true;
}

// Returns whether the server sent a list. The argument may be null when only that answer is
// wanted.
bool Transport::GetServerSignatureAlgorithms(VString* list)
{
    ScopedLock guard(m_lock);
    if (list)
        *list = m_serverSigAlgs;
    return m_hasServerSigAlgs;
}

// Starts both directions under one lock. A null stream means that direction is not compressed.
void Transport::StartDelayedCompression()
{
    ScopedLock guard(m_lock);
    if (m_decompressor)
        m_decompressor->StartDelayed();
    if (m_compressor)
        m_compressor->StartDelayed();
}

}  // namespace SSH2
