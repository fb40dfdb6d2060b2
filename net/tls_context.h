// The TLS engine: one OpenSSL connection that never touches a socket. Its
// BIO reads network input where the caller's block holds it and writes
// network output into the caller's buffer, and its owner (the TLS socket)
// moves the bytes. It speaks the
// security-context interface (handshake steps as token exchanges) and the
// TLS interface ISocketCredentials (session reuse, peer certificate,
// cipher information).
//
// A data connection of FTP over TLS resumes its control connection's
// session: the control context hands out a VSslSessionCache, the data
// context takes it with UseSessionCache before its first handshake step.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/containers/buffer.h"
#include "foundation/reports/report_message.h"
#include "foundation/base/unknown.h"
#include "foundation/runtime/critical_section.h"
#include "foundation/text/vstring.h"
#include "net/certificate.h"
#include "net/user_context.h"

typedef struct ssl_st SSL;
typedef struct x509_store_ctx_st X509_STORE_CTX;
typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_session_st SSL_SESSION;
typedef struct bio_st BIO;
typedef struct bio_method_st BIO_METHOD;

const uint32_t kStatusTlsContinue = 0x610C0016u;          // "... must be called again to complete the context"
const uint32_t kStatusTlsInvalidToken = 0xE10C0017u;      // "The token supplied to the function is invalid"
const uint32_t kStatusTlsIncomplete = 0xE10C0018u;        // "The supplied message is incomplete. ..."
const uint32_t kStatusNoCredentials = 0xE10C001Au;        // "No credentials are available in the security package"
const uint32_t kStatusInvalidHandle = 0xE10C001Bu;        // "The handle specified is invalid"
const uint32_t kStatusUntrustedRoot = 0xE10C001Cu;        // "The certificate chain was issued by an authority ..."
const uint32_t kStatusWrongPrincipal = 0xE10C001Du;       // "The target principal name is incorrect."
const uint32_t kStatusCertificateExpired = 0xE10C0031u;   // "The certificate has expired or is not yet valid."
const uint32_t kStatusEncryptFailed = 0xE10C001Eu;        // "The specified data could not be encrypted."
const uint32_t kStatusDecryptFailed = 0xE10C001Fu;        // "The specified data could not be decrypted."
const uint32_t kStatusCertificateNotForSsl = 0xE1040083u; // "The specified certificate is not valid for use with SSL."
const uint32_t kStatusNoCipherList = 0xE1040084u;         // "No cipher algorithms available."
const uint32_t kStatusNoProtocol = 0xE1040085u;           // "No protocol available."
const uint32_t kStatusNoCurrentCipher = 0xE1040086u;      // "Current cipher not available."
const uint32_t kStatusCipherDescription = 0xE1040087u;    // "Failed to retrieve descriptions ...: %1."
const uint32_t kStatusNoSessionCache = 0xE1040088u;       // "Failed to retrieve SSL session cache."
const uint32_t kStatusTrustedRootsPath = 0xE1040089u;     // "The specified path for trusted roots is not valid: %1."
const uint32_t kStatusNoRenegotiation = 0xE104008Bu;      // "SSLv3/TLS renegotiate is not supported."
// Logged with the target name and the library's reason when the server's
// certificate fails verification (the status stays 0xE10C001C, but for a
// certificate outside its dates: 0xE10C0031).
const uint32_t kStatusCertificateNotVerified = 0xE10400B0u; // "The certificate of %1 could not be verified: %2."

// Context flags.
enum : uint32_t {
    kSslNoServerVerify = 0x01,     // client: accept any server certificate
    kSslRequestClientCert = 0x02,  // server: ask the client for a certificate
    kSslRefuseSsl3 = 0x10,
    // No TLS 1.3: its sessions resume only once, and a connection that
    // never reads (an FTP upload) never gets the ticket for the next one.
    kSslMaxTls12 = 0x20,
};

// The folder of trusted root certificates, under their hashed names; set
// once at start-up (the configuration folder's "TrustedRootCertificates").
void SetTrustedRootsPath(const char* folder);
VString GetTrustedRootsPath();

// A library context and the newest session to resume, shared by a
// control connection and the data connections that resume it. Every
// connection that uses the cache offers it the sessions (tickets) it gets,
// and the newest that can resume is kept: a TLS 1.3 session resumes only
// once, so each data connection needs the ticket of the one before. Both
// are held with references of the cache's own, so it may outlive every
// connection.
class VSslSessionCache : public VUnknown<IUnknown> {
public:
    VSslSessionCache();
    ~VSslSessionCache() override;
    VSslSessionCache(const VSslSessionCache&) = delete;
    VSslSessionCache& operator=(const VSslSessionCache&) = delete;

    // False when either is missing.
    bool Init(SSL_CTX* context, SSL_SESSION* session);
    SSL_CTX* GetContext() const { return m_context; }
    // The session with a reference for the caller (SSL_SESSION_free), or null.
    SSL_SESSION* GetSession();
    // Kept (with a reference of its own) when it can resume, or when the
    // held one cannot either.
    void Offer(SSL_SESSION* session);

private:
    VCriticalSection m_lock;
    SSL_CTX* m_context;
    SSL_SESSION* m_session;
};

class ISocketCredentials : public IUnknown {
public:
    // A new cache (one reference for the caller).
    virtual bool GetSessionCache(VSslSessionCache** cache) = 0;
    virtual bool UseSessionCache(VSslSessionCache* cache) = 0;
    // A new certificate (one reference for the caller); the status is also
    // copied to *status when given.
    virtual bool GetPeerCertificate(VCertificate** certificate, VReportMessageParams* status) = 0;
    virtual bool GetPeerCertificateTrusted(VCertificate** certificate, bool* trusted,
                                           VReportMessageParams* status) = 0;
    // Comma-separated protocol versions and cipher names the connection offers.
    virtual bool GetCipherList(VString* protocols, VString* ciphers, uint32_t* minimumBits,
                               uint32_t* maximumBits) = 0;
    virtual bool GetConnectionInfo(VString* protocol, VString* cipher, uint32_t* cipherBits, VString* mac,
                                   uint32_t* macBits, VString* keyExchange, uint32_t* keyExchangeBits) = 0;
    virtual VReportMessageParams& GetLastError() = 0;
    // Why the server's certificate was refused, naming the certificate's
    // subject and SHA-256 fingerprint; false when it was not.
    virtual bool GetVerificationFailure(VReportMessageParams* failure) = 0;
};

namespace Interface {
class VSslUserContext : public IUserContext, public ISocketCredentials {
public:
    // One record serves both interfaces.
    VReportMessageParams& GetLastError() override = 0;
};
}  // namespace Interface

class VSslUserContext : public VUnknown<Interface::VSslUserContext> {
public:
    // Adds a reference to the certificate (the client's, or the server's own).
    VSslUserContext(bool server, VCertificate* certificate, uint32_t flags);
    ~VSslUserContext() override;
    VSslUserContext(const VSslUserContext&) = delete;
    VSslUserContext& operator=(const VSslUserContext&) = delete;

    // IUserContext
    bool GetMechanisms(VStringArray* mechanisms) override;
    void SetMechanism(const char*) override {}
    // "host@" becomes "host/".
    bool SetTargetName(const char* name) override;
    void SetRequestFlags(uint32_t) override {}
    void ClearRequestFlags(uint32_t) override {}
    bool AcquireCredentials(const char* name, int usage) override;
    // Both run the side given at construction.
    bool AcceptContext(const uint8_t* input, uint32_t inputLength, const uint8_t** output,
                       uint32_t* outputLength, uint32_t* consumed) override;
    bool InitContext(const uint8_t* input, uint32_t inputLength, const uint8_t** output,
                     uint32_t* outputLength, uint32_t* consumed) override;
    void FreeToken(uint32_t length, const uint8_t* data) override;
    bool GetMic(const uint8_t*, uint32_t, const uint8_t**, uint32_t*) override;
    void FreeMic(uint32_t, const uint8_t*) override {}
    bool VerifyMic(const uint8_t*, uint32_t, const uint8_t*, uint32_t) override;
    bool Encrypt(IBuffer* plain, IBuffer* out) override;
    bool Decrypt(const uint8_t* data, uint32_t length, IBuffer* out, uint32_t* consumed, uint32_t* state) override;
    bool Shutdown(IBuffer* out) override;
    VReportMessageParams& GetLastError() override { return m_lastError; }
    bool IsComplete() override { return m_complete; }
    bool HasContext() override { return false; }
    bool IsIntegrityAvailable() override { return false; }
    bool IsMutualAuthenticated() override { return false; }
    bool IsDelegated() override { return false; }
    VString GetMechanism() override { return VString(); }
    VString GetSourceName() override { return VString(); }
    VString GetCredentialName() override { return VString(); }

    // ISocketCredentials
    bool GetSessionCache(VSslSessionCache** cache) override;
    bool UseSessionCache(VSslSessionCache* cache) override;
    bool GetPeerCertificate(VCertificate** certificate, VReportMessageParams* status) override;
    bool GetPeerCertificateTrusted(VCertificate** certificate, bool* trusted, VReportMessageParams* status) override;
    bool GetCipherList(VString* protocols, VString* ciphers, uint32_t* minimumBits, uint32_t* maximumBits) override;
    bool GetConnectionInfo(VString* protocol, VString* cipher, uint32_t* cipherBits, VString* mac, uint32_t* macBits,
                           VString* keyExchange, uint32_t* keyExchangeBits) override;
    bool GetVerificationFailure(VReportMessageParams* failure) override;

    void ResetComplete() { m_complete = false; }
    bool HasEncryptingCipher();
    bool HasConnection() const { return m_connection != nullptr; }
    // Bytes that did not fit the last caller's buffer: decrypted, or still
    // to be opened by the library. Input a call did not consume stays the
    // caller's, to pass again.
    bool HasSpilledData() const;

private:
    bool CreateLibraryContext();
    bool SetUpConnection(SSL_CTX* context, SSL_SESSION* session);
    void FreeConnection();
    bool HandshakeStep(const uint8_t* input, uint32_t inputLength, const uint8_t** output,
                       uint32_t* outputLength, uint32_t* consumed);
    // The library's pending output becomes the token handed out.
    void TakeOutput(const uint8_t** output, uint32_t* outputLength);
    // What the library writes goes to `target`, after what it wrote before.
    void DirectOutput(IBuffer* target);
    static BIO_METHOD* WireMethod();
    static int WireRead(BIO* bio, char* data, int length);
    static int WireWrite(BIO* bio, const char* data, int length);
    static long WireControl(BIO* bio, int command, long number, void* pointer);
    bool CheckServer();
    // The certificate verification failed: its reason into the status's
    // arguments and the log.
    void ReportUntrusted(long verifyResult);
    // The verification failure's message, with the peer's certificate.
    void NoteVerificationFailure(const char* reason);
    // Takes the reference.
    void SaveSession(SSL_SESSION* session);
    // Sessions that arrive after the handshake (TLS 1.3 tickets).
    static int OnNewSession(SSL* ssl, SSL_SESSION* session);
    // Keeps the server's certificate in words when verification refuses
    // it: a failed handshake leaves the connection without a peer.
    static int OnVerify(int accepted, X509_STORE_CTX* store);
    static int AppDataIndex();

    SSL* m_connection;
    SSL_CTX* m_libraryContext;
    SSL_SESSION* m_savedSession;
    // The cache this connection handed out or resumes from; it gets every
    // session saved here.
    VUnknownPointer<VSslSessionCache> m_sessionCache;
    // The input of the call in progress, and how much the library took.
    const uint8_t* m_input;
    uint32_t m_inputLength;
    uint32_t m_inputTaken;
    // Where the library's output goes: the caller's buffer during Encrypt
    // and Shutdown, otherwise m_pending until a handshake step takes it.
    IBuffer* m_wireTarget;
    VUnknownPointer<VBasicBuffer> m_pending;
    VUnknownPointer<VCertificate> m_certificate;
    uint32_t m_flags;
    bool m_server;
    VUnknownPointer<VBasicBuffer> m_output;
    VUnknownPointer<VBasicBuffer> m_spill;
    uint32_t m_spillOffset;
    bool m_renegotiating;
    VString m_targetName;
    bool m_complete;
    VReportMessageParams m_lastError;
    VReportMessageParams m_verificationFailure;
    std::string m_refusedCertificate;
};
