/*
 * Runs one end of a TLS connection on OpenSSL with no socket of its own: the caller passes in
 * received blocks and sends the bytes it gets back. A custom BIO joins the two sides, reading from
 * the caller's current block and writing to the buffer a call has named or, with none named, to
 * m_pending. InitContext or AcceptContext is called until the handshake completes; then Encrypt
 * and Decrypt carry data and Shutdown ends the connection. Freeing the connection does not end the
 * object's use, since Encrypt and Decrypt then pass bytes through unchanged. Sessions are kept for
 * resumption and can be shared with another connection through a locked, reference-counted cache.
 */
#include "net/tls_context.h"

#include <arpa/inet.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <exception>
#include <string>

#include "foundation/files/directory.h"
#include "foundation/reports/report_router.h"
#include "foundation/runtime/scoped_lock.h"
#include "foundation/text/hex_dump.h"

namespace {

const uint32_t kStatusUnsupported = 95;   // EOPNOTSUPP
const uint32_t kStatusNoMemory = 12;      // ENOMEM
// Room for one record's header, nonce, tag or MAC and padding.
const uint32_t kRecordOverheadRoom = 128;
// TLS allows at most 2^14 bytes of plain text in a record; Encrypt divides by this to count the
// records it needs room for.
const uint32_t kMaxRecordPlain = 16384;
// The library's reason for a failed certificate verification.
const int kReasonVerifyFailed = 134;
// The log topic of failures.
const int32_t kTopicSevere = 0;
static_assert(kReasonVerifyFailed == SSL_R_CERTIFICATE_VERIFY_FAILED, "OpenSSL reason numbering changed");

// Made on first use and kept to the end of the process.
VCriticalSection* RootsLock()
{
    // Initialization of a local static runs once even when two threads arrive together, so both
    // get the same lock.
    static VCriticalSection* lock = new VCriticalSection();
    return lock;
}
VString g_trustedRoots;

// "subject /CN=..., SHA-256 fingerprint AB:CD:...", as openssl x509 shows them.
std::string DescribeCertificate(X509* certificate)
{
    // No certificate gives an empty string, which NoteVerificationFailure takes as nothing to add.
    if (!certificate)
        return std::string();
    // Without a buffer the library allocates one that holds the whole name.
    char* subject = X509_NAME_oneline(X509_get_subject_name(certificate), nullptr, 0);
    std::string text = std::string("subject ") + (subject ? subject : "");
    OPENSSL_free(subject);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // If the digest fails, the subject alone is returned rather than nothing.
    if (X509_digest(certificate, EVP_sha256(), digest, &length) == 1)
        text += std::string(", SHA-256 fingerprint ") + FormatHexBytes(digest, length, kHexUpper).GetString();
    return text;
}

// Lets the handshake go on whatever the chain check found. The error found stays in the library's
// verify result, where GetPeerCertificateTrusted reads it, so a server can accept the connection
// and still learn that the client's chain did not verify.
int AcceptAnyCertificate(int, X509_STORE_CTX*)
{
    return 1;
}

bool IsIpAddress(const char* name)
{
    // Sixteen bytes hold an IPv6 address, the larger of the two forms. The parsed bytes are
    // dropped; only whether the parse succeeded counts.
    unsigned char address[16];
    return inet_pton(AF_INET, name, address) == 1 || inet_pton(AF_INET6, name, address) == 1;
}

// A blank-separated field's value after "key=" in a cipher description.
VString DescriptionValue(const VString& description, const char* key)
{
    // With "Kx=ECDH Au=RSA Mac=SHA384" and the key "Kx=", the text after the key is cut at the
    // next blank and gives "ECDH". A missing key gives an empty string, and the last field, with
    // no blank after it, is taken to the end.
    int at = description.Find(VString(key));
    if (at < 0)
        return VString();
    VString rest = description.Mid(at + int(strlen(key)));
    int end = rest.FindOneOf(" \t\n");
    return end < 0 ? rest : rest.Left(end);
}

// Hash length in bits by name, whatever the letter case; a name outside the table gives 0.
uint32_t MacBits(const VString& mac)
{
    static const struct {
        const char* name;
        uint32_t bits;
    } table[] = {{"MD5", 128},    {"SHA1", 160},   {"SHA224", 224},
                 {"SHA256", 256}, {"SHA384", 384}, {"SHA512", 512}};
    for (const auto& entry : table)
        if (mac.CompareNoCase(entry.name) == 0)
            return entry.bits;
    return 0;
}

// For AEAD suites the integrity comes from the hash at the end of the
// suite's name: "ECDHE-RSA-AES256-GCM-SHA384", "TLS_AES_128_GCM_SHA256".
VString AeadMacName(const VString& cipherName)
{
    // A name with any hyphen is split at hyphens, otherwise at underscores.
    // "ECDHE-RSA-AES256-GCM-SHA384" has four hyphens and gives "SHA384"; a name with fewer than
    // two separators is too short to end in a hash and gives the plain "AEAD".
    char separator = cipherName.Find('-') >= 0 ? '-' : '_';
    int count = 0;
    for (int i = 0; i < cipherName.GetLength(); ++i)
        count += cipherName[i] == separator;
    if (count < 2)
        return VString("AEAD");
    return cipherName.Mid(cipherName.ReverseFind(separator) + 1);
}

}  // namespace

// Applies to library contexts made from now on: CreateLibraryContext reads the path once, and a
// context that exists keeps the roots it was made with. Null clears the path.
void SetTrustedRootsPath(const char* folder)
{
    ScopedLock guard(RootsLock());
    g_trustedRoots = folder ? folder : "";
}

VString GetTrustedRootsPath()
{
    // The returned value is built before the guard lets go, so a concurrent SetTrustedRootsPath
    // cannot change the string halfway through.
    ScopedLock guard(RootsLock());
    return g_trustedRoots;
}

// Both pointers may stay null: the library's free functions accept null, so the destructor and a
// first Init need no special case.
VSslSessionCache::VSslSessionCache() : m_context(nullptr), m_session(nullptr) {}

VSslSessionCache::~VSslSessionCache()
{
    SSL_SESSION_free(m_session);
    SSL_CTX_free(m_context);
}

// Holds references of its own to both objects; the caller keeps its own. With either one null
// nothing changes and the result is false.
bool VSslSessionCache::Init(SSL_CTX* context, SSL_SESSION* session)
{
    if (!context || !session)
        return false;
    ScopedLock lock(&m_lock);
    // The new reference is taken before the old one is dropped, so passing the object already held
    // does not destroy it in between. The session below follows the same order.
    SSL_CTX_up_ref(context);
    SSL_CTX_free(m_context);
    m_context = context;
    SSL_SESSION_up_ref(session);
    SSL_SESSION_free(m_session);
    m_session = session;
    return true;
}

// The caller gets a reference of its own and must free it. It is taken under the lock, because an
// Offer on another thread could otherwise free the session before the count went up.
SSL_SESSION* VSslSessionCache::GetSession()
{
    ScopedLock lock(&m_lock);
    if (m_session)
        SSL_SESSION_up_ref(m_session);
    return m_session;
}

// Takes its own reference, so the caller's stays with the caller. A session that cannot resume is
// still stored when the cache holds none or holds one equally spent.
void VSslSessionCache::Offer(SSL_SESSION* session)
{
    if (!session)
        return;
    ScopedLock lock(&m_lock);
    // A session just used by a TLS 1.3 resumption cannot resume again; it
    // must not push out a fresh ticket.
    if (m_session && !SSL_SESSION_is_resumable(session) && SSL_SESSION_is_resumable(m_session))
        return;
    SSL_SESSION_up_ref(session);
    SSL_SESSION_free(m_session);
    m_session = session;
}

// Only prepares the object: the library context and the connection are made by AcquireCredentials,
// which the first handshake step calls if nobody has. The role given here decides the side;
// choosing between InitContext and AcceptContext does not.
VSslUserContext::VSslUserContext(bool server, VCertificate* certificate, uint32_t flags)
    : m_connection(nullptr),
      m_libraryContext(nullptr),
      m_savedSession(nullptr),
      m_input(nullptr),
      m_inputLength(0),
      m_inputTaken(0),
      m_wireTarget(nullptr),
      m_pending(new VBasicBuffer(0)),
      m_certificate(AddRefPointer(certificate)),
      m_flags(flags),
      m_server(server),
      m_output(new VBasicBuffer(0)),
      m_spill(new VBasicBuffer(0)),
      m_spillOffset(0),
      m_renegotiating(false),
      m_complete(false)
{
    InitializeOpenSsl();
}

VSslUserContext::~VSslUserContext()
{
    SSL_SESSION_free(m_savedSession);
    // The connection goes while m_pending still exists, since FreeConnection empties that buffer.
    FreeConnection();
    SSL_CTX_free(m_libraryContext);
}

// The slot in every SSL object where SetUpConnection stores `this`. The static callbacks get only
// an SSL pointer and find their object through it; the index is asked for once per process.
int VSslUserContext::AppDataIndex()
{
    static int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

int VSslUserContext::OnNewSession(SSL* ssl, SSL_SESSION* session)
{
    auto* self = static_cast<VSslUserContext*>(SSL_get_ex_data(ssl, AppDataIndex()));
    // FreeConnection clears the slot before it frees the connection, so a null means the owner has
    // let go. Returning 0 tells the library that the reference was not kept.
    if (!self)
        return 0;
    self->SaveSession(session);
    return 1;  // the session is ours now
}

// Takes over the caller's reference to the session. The handshake's end passes one from
// SSL_get1_session, and OnNewSession passes the one the library handed over. The cache, if there
// is one, adds its own reference in Offer, so the two copies live independently.
void VSslUserContext::SaveSession(SSL_SESSION* session)
{
    if (m_sessionCache)
        m_sessionCache->Offer(session);
    SSL_SESSION* old = m_savedSession;
    m_savedSession = session;
    SSL_SESSION_free(old);
}

bool VSslUserContext::CreateLibraryContext()
{
    if (m_libraryContext)
        return true;
    SSL_CTX* context = SSL_CTX_new(TLS_method());
    if (!context) {
        m_lastError.Reset(kStatusNoMemory);
        return false;
    }
    // With no path set no roots are loaded at all, not even the system's, and a client that
    // verifies then refuses the server's certificate.
    VString roots = GetTrustedRootsPath();
    if (!roots.IsEmpty()) {
        // A folder not made yet trusts nothing, as an empty one does; the
        // server's certificate then fails verification and says why.
        VPathStatus status(roots.GetString());
        if (status.Exists() && (!status.IsDirectory() || SSL_CTX_load_verify_dir(context, roots.GetString()) != 1)) {
            ERR_clear_error();
            SSL_CTX_free(context);
            m_lastError.Reset(kStatusTrustedRootsPath);
            m_lastError.AddArgument(roots.GetString());
            return false;
        }
    }
    if (!m_server) {
        // Keep sessions ourselves: TLS 1.3 hands them out after the
        // handshake, as tickets, through this callback.
        SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
        SSL_CTX_sess_set_new_cb(context, &VSslUserContext::OnNewSession);
    }
    m_libraryContext = context;
    return true;
}

// Drops the connection and whatever it had written but nobody had taken. Output already handed
// over by TakeOutput lives in m_output and is not touched. It may be called with no connection.
void VSslUserContext::FreeConnection()
{
    if (m_connection) {
        // Cleared first, so that a callback during SSL_free finds no owner.
        SSL_set_ex_data(m_connection, AppDataIndex(), nullptr);
        SSL_free(m_connection);  // frees its BIO
    }
    m_connection = nullptr;
    m_pending->SetDataLength(0);
}

BIO_METHOD* VSslUserContext::WireMethod()
{
    // Made once, kept to the end of the process.
    static BIO_METHOD* method = [] {
        BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "connection wire");
        // If the method cannot be made, the null is kept for the process and SetUpConnection
        // reports kStatusNoMemory.
        if (made) {
            BIO_meth_set_read(made, &VSslUserContext::WireRead);
            BIO_meth_set_write(made, &VSslUserContext::WireWrite);
            BIO_meth_set_ctrl(made, &VSslUserContext::WireControl);
        }
        return made;
    }();
    return method;
}

// Feeds the library from the block that HandshakeStep or Decrypt has lent for the call. The
// library asks for a record's header and then its body: a 5-byte read from a 300-byte block moves
// m_inputTaken to 5 and leaves 295. That counter later tells the caller how much was consumed.
int VSslUserContext::WireRead(BIO* bio, char* data, int length)
{
    auto* self = static_cast<VSslUserContext*>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    uint32_t left = self->m_inputLength - self->m_inputTaken;
    if (left == 0 || length <= 0) {
        // Not the end of the stream: more comes with the next block.
        BIO_set_retry_read(bio);
        return -1;
    }
    uint32_t now = uint32_t(length) < left ? uint32_t(length) : left;
    memcpy(data, self->m_input + self->m_inputTaken, now);
    self->m_inputTaken += now;
    return int(now);
}

// Takes all bytes or fails, and sets no retry flag, so a -1 from here is a hard error for the
// library and not a request to try again.
int VSslUserContext::WireWrite(BIO* bio, const char* data, int length)
{
    auto* self = static_cast<VSslUserContext*>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    if (length <= 0)
        return 0;
    IBuffer* target = self->m_wireTarget ? self->m_wireTarget : self->m_pending.Get();
    try {
        target->Append(data, uint32_t(length), 0);
    } catch (const std::exception&) {
        return -1;  // never through the library's frames
    }
    return length;
}

long VSslUserContext::WireControl(BIO* bio, int command, long, void*)
{
    auto* self = static_cast<VSslUserContext*>(BIO_get_data(bio));
    switch (command) {
    case BIO_CTRL_PENDING:
        return long(self->m_inputLength - self->m_inputTaken);
    // The library flushes after each handshake flight and does not go on if the flush fails, so it
    // must be answered with 1 although there is nothing to flush.
    case BIO_CTRL_FLUSH:
    case BIO_CTRL_DUP:
        return 1;
    default:
        return 0;
    }
}

// Names the buffer that WireWrite fills, or goes back to m_pending on null. Bytes already waiting
// are moved over first, because the peer must get records in the order they were sealed. The
// target is only borrowed: each caller follows with a null call before it returns.
void VSslUserContext::DirectOutput(IBuffer* target)
{
    if (target && m_pending->GetDataLength()) {
        target->Append(m_pending->GetData(), m_pending->GetDataLength(), 0);
        m_pending->SetDataLength(0);
    }
    m_wireTarget = target;
}

// Replaces any current connection with a fresh one for this object's role, ready for its
// handshake. A session, used on the client side only, is offered for resumption; the caller keeps
// its own reference. On failure no connection is left and m_lastError tells why.
bool VSslUserContext::SetUpConnection(SSL_CTX* context, SSL_SESSION* session)
{
    FreeConnection();
    SSL* ssl = SSL_new(context);
    if (!ssl) {
        m_lastError.Reset(kStatusNoMemory);
        return false;
    }
    SSL_set_options(ssl, SSL_OP_NO_SSLv2 | ((m_flags & kSslRefuseSsl3) ? SSL_OP_NO_SSLv3 : 0));
    if (m_flags & kSslMaxTls12)
        SSL_set_max_proto_version(ssl, TLS1_2_VERSION);
    BIO_METHOD* method = WireMethod();
    BIO* bio = method ? BIO_new(method) : nullptr;
    if (!bio) {
        SSL_free(ssl);
        m_lastError.Reset(kStatusNoMemory);
        return false;
    }
    BIO_set_data(bio, this);
    // A custom BIO refuses reads and writes until it is marked as initialized.
    BIO_set_init(bio, 1);
    // One BIO for both directions: the connection takes its one reference.
    SSL_set_bio(ssl, bio, bio);
    // From here on the member owns the connection, so later failures go through FreeConnection and
    // not SSL_free.
    m_connection = ssl;
    m_pending->SetDataLength(0);
    m_wireTarget = nullptr;
    SSL_set_ex_data(ssl, AppDataIndex(), this);

    if (!m_server && session)
        SSL_set_session(ssl, session);

    VCertificateContext* own = m_certificate ? m_certificate->GetContext() : nullptr;
    if (own) {
        // The certificate goes in before the key, because the library then checks that the key
        // belongs to it. A certificate without a private key is refused too, as it could not prove
        // this side's identity.
        if (SSL_use_certificate(ssl, own->GetCertificate()) != 1 ||
            !own->GetPrivateKey() || SSL_use_PrivateKey(ssl, own->GetPrivateKey()) != 1) {
            ERR_clear_error();
            FreeConnection();
            m_lastError.Reset(kStatusCertificateNotForSsl);
            return false;
        }
    }

    // A verifying client ends the handshake on a bad chain. A server asks for a certificate only
    // when flagged to, and goes on if the client sends none, as no flag here makes one compulsory.
    if (!m_server)
        SSL_set_verify(ssl, (m_flags & kSslNoServerVerify) ? SSL_VERIFY_NONE : SSL_VERIFY_PEER, OnVerify);
    else if (m_flags & kSslRequestClientCert)
        SSL_set_verify(ssl, SSL_VERIFY_PEER, AcceptAnyCertificate);
    else
        SSL_set_verify(ssl, SSL_VERIFY_NONE, nullptr);

    if (m_server)
        SSL_set_accept_state(ssl);
    else
        SSL_set_connect_state(ssl);
    m_lastError.Reset(0);
    // Cleared for each new connection, so GetVerificationFailure speaks of the latest one.
    m_verificationFailure.Reset(0);
    m_refusedCertificate.clear();
    return true;
}

// No mechanism choice is offered: the list comes back empty, with kStatusUnsupported.
bool VSslUserContext::GetMechanisms(VStringArray* mechanisms)
{
    mechanisms->RemoveAll();
    m_lastError.Reset(kStatusUnsupported);
    return false;
}

// Must be set before a client's handshake ends, since CheckServer compares the server's
// certificate with this name at that point. With an empty name no certificate matches.
bool VSslUserContext::SetTargetName(const char* name)
{
    m_targetName = name ? name : "";
    m_targetName.Replace("host@", "host/");
    return true;
}

// Both arguments are ignored. Passing the saved session lets a later connection of the same object
// try to resume the earlier one.
bool VSslUserContext::AcquireCredentials(const char*, int)
{
    if (!CreateLibraryContext())
        return false;
    return SetUpConnection(m_libraryContext, m_savedSession);
}

// Same step as InitContext; the side was fixed in SetUpConnection.
bool VSslUserContext::AcceptContext(const uint8_t* input, uint32_t inputLength, const uint8_t** output,
                                    uint32_t* outputLength, uint32_t* consumed)
{
    return HandshakeStep(input, inputLength, output, outputLength, consumed);
}

bool VSslUserContext::InitContext(const uint8_t* input, uint32_t inputLength, const uint8_t** output,
                                  uint32_t* outputLength, uint32_t* consumed)
{
    return HandshakeStep(input, inputLength, output, outputLength, consumed);
}

// Hands over what the library wrote by swapping buffers rather than copying. The pointer aims into
// m_output and holds until the next TakeOutput, FreeToken or Shutdown empties that buffer. The old
// m_output is emptied before the swap, so it starts as an empty m_pending. No bytes give null and
// 0.
void VSslUserContext::TakeOutput(const uint8_t** output, uint32_t* outputLength)
{
    m_output->SetDataLength(0);
    std::swap(m_output, m_pending);
    *output = m_output->GetDataLength() ? m_output->GetData() : nullptr;
    *outputLength = m_output->GetDataLength();
}

// Must run while the connection still exists, because NoteVerificationFailure asks it for the
// peer's certificate.
void VSslUserContext::ReportUntrusted(long verifyResult)
{
    // One code for every failure of trust, the library's reason (self-signed,
    // unknown issuer...) telling them apart; a certificate out of its dates
    // may come from a trusted authority, and says so.
    const char* reason = X509_verify_cert_error_string(verifyResult);
    const bool dates = verifyResult == X509_V_ERR_CERT_HAS_EXPIRED || verifyResult == X509_V_ERR_CERT_NOT_YET_VALID;
    m_lastError.Reset(dates ? kStatusCertificateExpired : kStatusUntrustedRoot);
    m_lastError.AddArgument(reason);
    NoteVerificationFailure(reason);
}

// Kept apart from m_lastError, which nearly any later call overwrites, and kept after the
// connection is freed. False means nothing was noted, and `failure` is left alone.
bool VSslUserContext::GetVerificationFailure(VReportMessageParams* failure)
{
    if (m_verificationFailure.GetCode() == 0)
        return false;
    failure->CopyFrom(&m_verificationFailure);
    return true;
}

// Observes without changing the verdict. The first refusal is kept, and it describes the
// certificate the server presented for itself even when the error lies with an issuer further up
// the chain.
int VSslUserContext::OnVerify(int accepted, X509_STORE_CTX* store)
{
    SSL* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* self = ssl ? static_cast<VSslUserContext*>(SSL_get_ex_data(ssl, AppDataIndex())) : nullptr;
    if (!accepted && self && self->m_refusedCertificate.empty())
        self->m_refusedCertificate = DescribeCertificate(X509_STORE_CTX_get0_cert(store));
    return accepted;
}

void VSslUserContext::NoteVerificationFailure(const char* reason)
{
    // The user decides whether to trust the certificate by what it names
    // and by its fingerprint, so both go with the reason.
    std::string text = reason;
    // When verification itself ends the handshake, the connection may not have recorded the peer's
    // certificate; the description saved by OnVerify then stands in. The finished text reads
    // "reason; subject ..., SHA-256 fingerprint ...".
    X509* peer = m_connection ? SSL_get0_peer_certificate(m_connection) : nullptr;
    const std::string described = peer ? DescribeCertificate(peer) : m_refusedCertificate;
    if (!described.empty())
        text += "; " + described;
    m_verificationFailure.Reset(kStatusCertificateNotVerified);
    m_verificationFailure.AddArgument(m_targetName.GetString());
    m_verificationFailure.AddArgument(text.c_str());
    ReportMessage(kTopicSevere, m_verificationFailure);
}

bool VSslUserContext::CheckServer()
{
    // In a full handshake a bad chain has already stopped SSL_do_handshake. A resumed one verifies
    // no chain again but brings back the result saved with the session, which is tested here.
    const long verified = SSL_get_verify_result(m_connection);
    if (verified != X509_V_OK) {
        ReportUntrusted(verified);
        return false;
    }
    // Subject alternative names first (the common name only without
    // them), without regard to letter case; an address is checked as one.
    X509* peer = SSL_get0_peer_certificate(m_connection);
    const char* name = m_targetName.GetString();
    bool matches = false;
    // No certificate or no target name leaves `matches` false, so either one is refused as a wrong
    // name.
    if (peer && !m_targetName.IsEmpty()) {
        if (IsIpAddress(name))
            matches = X509_check_ip_asc(peer, name, 0) == 1;
        else
            matches = X509_check_host(peer, name, size_t(m_targetName.GetLength()), 0, nullptr) == 1;
    }
    if (!matches) {
        m_lastError.Reset(kStatusWrongPrincipal);
        NoteVerificationFailure(
            X509_verify_cert_error_string(IsIpAddress(name) ? X509_V_ERR_IP_ADDRESS_MISMATCH : X509_V_ERR_HOSTNAME_MISMATCH));
        return false;
    }
    return true;
}

// One round of the handshake: feed the block, let the library go as far as it can, and hand back
// what it wrote. True with kStatusTlsContinue means send the output and call again,
// kStatusTlsIncomplete means bring more input, and 0 means done. A client's first call with null
// input consumes 0 and returns its hello with kStatusTlsContinue.
bool VSslUserContext::HandshakeStep(const uint8_t* input, uint32_t inputLength, const uint8_t** output,
                                    uint32_t* outputLength, uint32_t* consumed)
{
    if (!m_connection && !AcquireCredentials(nullptr, 0)) {
        m_complete = true;
        return false;
    }
    *output = nullptr;
    *outputLength = 0;
    *consumed = 0;
    m_input = input;
    m_inputLength = input ? inputLength : 0;
    m_inputTaken = 0;
    // The block belongs to the caller only for this call. Clearing it on every way out keeps a
    // later read by the library from reaching memory that may be gone.
    struct InputEnd {
        VSslUserContext* self;
        ~InputEnd()
        {
            self->m_input = nullptr;
            self->m_inputLength = self->m_inputTaken = 0;
        }
    } inputEnd{this};

    // SSL_get_error looks at the thread's error queue, so a leftover from another call would be
    // taken for a failure of this one.
    ERR_clear_error();
    // A call after completion asks for a new handshake on the live connection. TLS 1.3 has no
    // renegotiation, so the library refuses there, and the connection stays as it was.
    if (m_complete) {
        if (SSL_renegotiate(m_connection) != 1) {
            ERR_clear_error();
            m_lastError.Reset(kStatusNoRenegotiation);
            return false;
        }
        m_complete = false;
        m_renegotiating = true;
    }
    int result = SSL_do_handshake(m_connection);
    if (result <= 0) {
        int error = SSL_get_error(m_connection, result);
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
            *consumed = m_inputTaken;
            TakeOutput(output, outputLength);
            m_lastError.Reset(*outputLength ? kStatusTlsContinue : kStatusTlsIncomplete);
            return true;
        }
        // The reason is read before the queue is cleared, as it alone separates a refused
        // certificate from a malformed token.
        unsigned long code = ERR_peek_error();
        if (ERR_GET_REASON(code) == kReasonVerifyFailed)
            ReportUntrusted(SSL_get_verify_result(m_connection));
        else
            m_lastError.Reset(kStatusTlsInvalidToken);
        ERR_clear_error();
        FreeConnection();
        m_complete = true;
        return false;
    }

    m_renegotiating = false;
    // What follows the handshake stays the caller's.
    *consumed = m_inputTaken;
    // Taken before CheckServer, since a refusal calls FreeConnection, which empties m_pending.
    TakeOutput(output, outputLength);
    if (!m_server && !(m_flags & kSslNoServerVerify) && !CheckServer()) {
        FreeConnection();
        m_complete = true;
        return false;
    }
    // SSL_get1_session adds a reference and SaveSession takes it over. Under TLS 1.3 the session
    // here may not be resumable yet; tickets that arrive during Decrypt replace it through
    // OnNewSession.
    SaveSession(SSL_get1_session(m_connection));
    m_complete = true;
    m_lastError.Reset(0);
    return true;
}

// The token lies in m_output, so freeing it only empties that buffer; the next handshake step
// would empty it anyway.
void VSslUserContext::FreeToken(uint32_t, const uint8_t* data)
{
    if (data)
        m_output->SetDataLength(0);
}

// TLS protects whole records and offers no separate signature over a message, so this and
// VerifyMic only tell a live connection (kStatusUnsupported) from none (kStatusInvalidHandle).
bool VSslUserContext::GetMic(const uint8_t*, uint32_t, const uint8_t**, uint32_t*)
{
    m_lastError.Reset(m_connection ? kStatusUnsupported : kStatusInvalidHandle);
    return false;
}

bool VSslUserContext::VerifyMic(const uint8_t*, uint32_t, const uint8_t*, uint32_t)
{
    m_lastError.Reset(m_connection ? kStatusUnsupported : kStatusInvalidHandle);
    return false;
}

// Replaces the contents of `out` with the sealed records, preceded by bytes still waiting in
// m_pending. Without a connection the plain bytes are copied as they are; empty input gives empty
// output and success.
bool VSslUserContext::Encrypt(IBuffer* plain, IBuffer* out)
{
    out->SetDataLength(0);
    m_lastError.Reset(0);
    uint32_t length = plain ? plain->GetDataLength() : 0;
    if (!m_connection) {
        if (length)
            out->Append(plain->GetData(), length, 0);
        return true;
    }
    if (length == 0)
        return true;
    ERR_clear_error();
    // The records are sealed straight into `out`, given room for all of
    // them at once.
    uint32_t records = length / kMaxRecordPlain + 1;
    out->Append(nullptr, 0, m_pending->GetDataLength() + length + records * kRecordOverheadRoom);
    DirectOutput(out);
    int result = SSL_write(m_connection, plain->GetData(), int(length));
    DirectOutput(nullptr);
    // Without partial-write mode SSL_write succeeds only when the whole input is sealed, so the
    // result needs no comparison with `length`.
    int error = result > 0 ? SSL_ERROR_NONE : SSL_get_error(m_connection, result);
    if (error == SSL_ERROR_NONE)
        return true;
    out->SetDataLength(0);
    ERR_clear_error();
    if (error == SSL_ERROR_ZERO_RETURN) {
        SSL_set_shutdown(m_connection, SSL_SENT_SHUTDOWN | SSL_RECEIVED_SHUTDOWN);
        FreeConnection();
        return true;
    }
    m_lastError.Reset(kStatusEncryptFailed);
    return false;
}

// True while Decrypt could still give data without a new block, either from the spill buffer or
// from bytes the library has read but not yet delivered.
bool VSslUserContext::HasSpilledData() const
{
    return m_spill->GetDataLength() > m_spillOffset ||
           (m_connection && SSL_has_pending(m_connection));
}

// Appends decrypted bytes to `out` within the capacity it already has, and tells through *consumed
// how much of the block was used. The caller must present the rest again, because records not
// reached stay in its block. *state says why it stopped, and stays kDecryptData when the room ran
// out.
bool VSslUserContext::Decrypt(const uint8_t* data, uint32_t length, IBuffer* out, uint32_t* consumed,
                              uint32_t* state)
{
    *consumed = 0;
    *state = kDecryptData;
    m_lastError.Reset(0);
    uint32_t room = out->GetCapacity() - out->GetDataLength();

    // Bytes beyond the caller's room wait in the spill buffer, in order.
    auto deliver = [&](const uint8_t* bytes, uint32_t count) {
        uint32_t now = count < room ? count : room;
        if (now) {
            out->Append(bytes, now, 0);
            room -= now;
        }
        if (now < count)
            m_spill->Append(bytes + now, count - now, 0);
        return now == count;
    };

    // Older bytes go out first, or the stream would be out of order. With 500 spilled and room for
    // 200, the offset moves to 200 and 300 wait; the buffer is reset only once all of it is
    // delivered.
    uint32_t spilled = m_spill->GetDataLength() - m_spillOffset;
    if (spilled) {
        uint32_t now = spilled < room ? spilled : room;
        out->Append(m_spill->GetData() + m_spillOffset, now, 0);
        room -= now;
        m_spillOffset += now;
        if (m_spillOffset == m_spill->GetDataLength()) {
            m_spill->SetDataLength(0);
            m_spillOffset = 0;
        }
    }
    // A null block means the caller has nothing to offer, while a block of length 0 is reported as
    // empty input.
    uint32_t emptyState = data ? kDecryptEmptyInput : kDecryptNeedInput;

    if (!m_connection) {
        if (length == 0) {
            *state = emptyState;
            return true;
        }
        deliver(data, length);
        *consumed = length;
        return true;
    }

    if (length == 0 && !SSL_has_pending(m_connection)) {
        if (m_spill->GetDataLength() == 0)
            *state = emptyState;
        return true;
    }

    // Records are read where the caller's block holds them and opened
    // straight into the caller's room; what a record holds beyond it stays
    // in the library, the records after it in the block, for the next call.
    m_input = data;
    m_inputLength = data ? length : 0;
    m_inputTaken = 0;
    // Sets *consumed on every way out, errors included, and must read m_inputTaken before it is
    // zeroed.
    struct InputEnd {
        VSslUserContext* self;
        uint32_t* consumed;
        ~InputEnd()
        {
            *consumed = self->m_inputTaken;
            self->m_input = nullptr;
            self->m_inputLength = self->m_inputTaken = 0;
        }
    } inputEnd{this, consumed};
    // Two records of 300 bytes with room for 500: the first read gives 300, the second 200, and
    // the loop ends with both records consumed. The last 100 bytes wait in the library, and
    // HasSpilledData reports them. With no room at all nothing is read and *consumed is 0.
    while (room > 0) {
        ERR_clear_error();
        int n = SSL_read(m_connection, out->GetData() + out->GetDataLength(), int(room));
        if (n > 0) {
            out->SetDataLength(out->GetDataLength() + uint32_t(n));
            room -= uint32_t(n);
            continue;
        }
        int error = SSL_get_error(m_connection, n);
        // The block holds no further complete record. Bytes in m_pending mean the library has
        // something to send to the peer, and the state tells the caller so.
        if (error == SSL_ERROR_WANT_READ) {
            *state = m_pending->GetDataLength() ? kDecryptRenegotiate : kDecryptNeedInput;
            break;
        }
        if (error == SSL_ERROR_WANT_WRITE) {
            *state = kDecryptRenegotiate;
            break;
        }
        if (error == SSL_ERROR_ZERO_RETURN) {
            // What follows the close-notify is clear text.
            if (uint32_t rest = m_inputLength - m_inputTaken) {
                m_spill->Append(m_input + m_inputTaken, rest, 0);
                m_inputTaken = m_inputLength;
            }
            ERR_clear_error();
            // An orderly end: the session stays good for resumption.
            SSL_set_shutdown(m_connection, SSL_SENT_SHUTDOWN | SSL_RECEIVED_SHUTDOWN);
            FreeConnection();
            *state = kDecryptPeerClosed;
            break;
        }
        ERR_clear_error();
        m_lastError.Reset(kStatusDecryptFailed);
        return false;
    }
    return true;
}

// Appends the close-notify to `out` and drops the connection without waiting for the peer's
// answer. During an unfinished handshake it returns false with status 0, and without a connection
// it returns false with kStatusInvalidHandle.
bool VSslUserContext::Shutdown(IBuffer* out)
{
    m_output->SetDataLength(0);
    if (!m_complete) {
        m_lastError.Reset(0);
        return false;
    }
    if (!m_connection) {
        m_lastError.Reset(kStatusInvalidHandle);
        return false;
    }
    ERR_clear_error();
    const uint32_t before = out->GetDataLength();
    DirectOutput(out);
    int result = SSL_shutdown(m_connection);
    DirectOutput(nullptr);
    // A result of 0 means that our notice is written and the peer's has not come, which is enough
    // here. On failure `out` is cut back to its earlier length, so the caller's own bytes stay.
    if (result < 0 && SSL_get_error(m_connection, result) != SSL_ERROR_SYSCALL) {
        ERR_clear_error();
        out->SetDataLength(before);
        FreeConnection();
        m_lastError.Reset(kStatusTlsInvalidToken);
        return false;
    }
    ERR_clear_error();
    FreeConnection();
    m_lastError.Reset(0);
    return true;
}

// The cache is made on the first call and needs a saved session, so before a handshake has
// completed it fails with kStatusNoSessionCache. Later sessions reach it through SaveSession. The
// caller receives a reference of its own to release.
bool VSslUserContext::GetSessionCache(VSslSessionCache** cache)
{
    *cache = nullptr;
    if (!m_sessionCache) {
        VUnknownPointer<VSslSessionCache> made(new VSslSessionCache);
        if (!made->Init(m_libraryContext, m_savedSession)) {
            m_lastError.Reset(kStatusNoSessionCache);
            return false;
        }
        m_sessionCache = std::move(made);
    }
    m_sessionCache->AddRef();
    *cache = m_sessionCache.Get();
    m_lastError.Reset(0);
    return true;
}

// Starts this connection on the library context and session of another one, so that its handshake
// can resume that session. Any connection already set up here is replaced.
bool VSslUserContext::UseSessionCache(VSslSessionCache* cache)
{
    if (!cache || !cache->GetContext()) {
        m_lastError.Reset(kStatusNoSessionCache);
        return false;
    }
    if (cache->GetContext() != m_libraryContext) {
        // Held with a reference of our own: the context may outlive the
        // control connection's.
        SSL_CTX_up_ref(cache->GetContext());
        SSL_CTX_free(m_libraryContext);
        m_libraryContext = cache->GetContext();
    }
    // This connection's tickets go to the cache for the next one.
    m_sessionCache = AddRefPointer(cache);
    SSL_SESSION* session = cache->GetSession();
    const bool ok = SetUpConnection(m_libraryContext, session);
    // SSL_set_session took its own reference, so the one from GetSession is released whether or
    // not the setup worked.
    SSL_SESSION_free(session);
    return ok;
}

// Answers only after a completed handshake. A peer that sent no certificate gives
// kStatusNoCredentials, and `status`, if given, receives the outcome in every case.
bool VSslUserContext::GetPeerCertificate(VCertificate** certificate, VReportMessageParams* status)
{
    *certificate = nullptr;
    if (!m_connection || !m_complete) {
        m_lastError.Reset(kStatusInvalidHandle);
    } else if (X509* peer = SSL_get1_peer_certificate(m_connection)) {
        VUnknownPointer<VCertificateContext> context(new VCertificateContext(peer, nullptr));
        *certificate = VCertificate::Create(context);
        m_lastError.Reset(0);
    } else {
        m_lastError.Reset(kStatusNoCredentials);
    }
    if (status)
        *status = m_lastError;
    return *certificate != nullptr;
}

bool VSslUserContext::GetPeerCertificateTrusted(VCertificate** certificate, bool* trusted,
                                                VReportMessageParams* status)
{
    *trusted = false;
    // The certificate must be found first: the library reports X509_V_OK when the peer sent none.
    // `trusted` speaks of the chain alone, not of the name in the certificate.
    if (!GetPeerCertificate(certificate, status))
        return false;
    *trusted = SSL_get_verify_result(m_connection) == X509_V_OK;
    return true;
}

// Describes the suites this connection is willing to use, not the one agreed on, so it also
// answers before the handshake. Each protocol is listed once, in the order in which its first
// suite appears.
bool VSslUserContext::GetCipherList(VString* protocols, VString* ciphers, uint32_t* minimumBits,
                                    uint32_t* maximumBits)
{
    protocols->Empty();
    ciphers->Empty();
    *minimumBits = 0;
    *maximumBits = 0;
    if (!m_connection) {
        m_lastError.Reset(kStatusInvalidHandle);
        return false;
    }
    STACK_OF(SSL_CIPHER)* list = SSL_get_ciphers(m_connection);
    VStringArray seen;
    bool first = true;
    for (int i = 0; list && i < sk_SSL_CIPHER_num(list); ++i) {
        const SSL_CIPHER* cipher = sk_SSL_CIPHER_value(list, i);
        const char* version = SSL_CIPHER_get_version(cipher);
        if (version && seen.Find(version) < 0) {
            seen.Add(VString(version));
            if (!protocols->IsEmpty())
                *protocols += VString(",");
            *protocols += VString(version);
        }
        if (!ciphers->IsEmpty())
            *ciphers += VString(",");
        *ciphers += VString(SSL_CIPHER_get_name(cipher));
        uint32_t bits = uint32_t(SSL_CIPHER_get_bits(cipher, nullptr));
        // The first suite sets both limits; otherwise the initial 0 would remain the minimum.
        // Suites of 256 and then 128 bits give 128 and 256.
        if (first || bits < *minimumBits)
            *minimumBits = bits;
        if (first || bits > *maximumBits)
            *maximumBits = bits;
        first = false;
    }
    if (protocols->IsEmpty()) {
        m_lastError.Reset(kStatusNoProtocol);
        return false;
    }
    if (ciphers->IsEmpty()) {
        m_lastError.Reset(kStatusNoCipherList);
        return false;
    }
    m_lastError.Reset(0);
    return true;
}

// Describes the suite in use. The outputs are cleared first, so a failure leaves nothing from an
// earlier call; before a suite is agreed on it returns false with kStatusNoCurrentCipher.
bool VSslUserContext::GetConnectionInfo(VString* protocol, VString* cipherName, uint32_t* cipherBits, VString* mac,
                                        uint32_t* macBits, VString* keyExchange, uint32_t* keyExchangeBits)
{
    protocol->Empty();
    cipherName->Empty();
    mac->Empty();
    keyExchange->Empty();
    *cipherBits = *macBits = *keyExchangeBits = 0;
    if (!m_connection) {
        m_lastError.Reset(kStatusInvalidHandle);
        return false;
    }
    *protocol = SSL_get_version(m_connection);
    if (*protocol == "unknown")
        protocol->Empty();
    const SSL_CIPHER* cipher = SSL_get_current_cipher(m_connection);
    if (!cipher) {
        m_lastError.Reset(kStatusNoCurrentCipher);
        return false;
    }
    *cipherName = SSL_CIPHER_get_name(cipher);
    *cipherBits = uint32_t(SSL_CIPHER_get_bits(cipher, nullptr));

    char area[512];
    ERR_clear_error();
    if (!SSL_CIPHER_description(cipher, area, sizeof area)) {
        m_lastError.Reset(kStatusCipherDescription);
        unsigned long code = ERR_get_error();
        const char* reason = code ? ERR_reason_error_string(code) : nullptr;
        m_lastError.AddArgument(reason ? reason : "");
        return false;
    }
    VString description(area);
    description.TrimRight();

    // Falls back to the second column of the description: "AES256-SHA  TLSv1.2  Kx=RSA" is cut
    // after the first blank, trimmed, and cut at the next blank to give "TLSv1.2".
    if (protocol->IsEmpty()) {
        VString rest = description.Mid(description.Find(' ') + 1);
        rest.TrimLeft();
        int end = rest.Find(' ');
        *protocol = end < 0 ? rest : rest.Left(end);
        if (protocol->IsEmpty())
            *protocol = SSL_CIPHER_get_version(cipher);
    }

    *mac = DescriptionValue(description, "Mac=");
    // An AEAD suite's description names no hash. "TLS_AES_128_GCM_SHA256" gives "SHA256" here and
    // 256 bits below.
    if (*mac == "AEAD")
        *mac = AeadMacName(*cipherName);
    *macBits = MacBits(*mac);

    *keyExchange = DescriptionValue(description, "Kx=");
    // The size reported is that of the public key in the server's certificate, which is our own on
    // the server side and the peer's on the client side. Neither call adds a reference, so nothing
    // is freed.
    X509* certificate = nullptr;
    if (m_server) {
        certificate = SSL_get_certificate(m_connection);
    } else {
        certificate = SSL_get0_peer_certificate(m_connection);
    }
    if (certificate) {
        EVP_PKEY* key = X509_get0_pubkey(certificate);
        *keyExchangeBits = key ? uint32_t(EVP_PKEY_get_bits(key)) : 0;
    }
    m_lastError.Reset(0);
    return true;
}

// False without a connection, before a suite is agreed on, and for suites that only authenticate,
// whose strength is 0 bits.
bool VSslUserContext::HasEncryptingCipher()
{
    if (!m_connection)
        return false;
    const SSL_CIPHER* cipher = SSL_get_current_cipher(m_connection);
    return cipher && SSL_CIPHER_get_bits(cipher, nullptr) > 0;
}
