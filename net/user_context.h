// The security-context interface shared by the GSSAPI context and the TLS
// context: select a mechanism and a target, get credentials, exchange
// tokens until the context is complete, then sign or protect data.
//
// Output tokens and MICs stay owned by the context until handed back with
// FreeToken / FreeMic. Every operation leaves its status in GetLastError.
#pragma once

#include <cstdint>

#include "foundation/containers/buffer.h"
#include "foundation/reports/report_message.h"
#include "foundation/text/string_array.h"
#include "foundation/base/unknown.h"
#include "foundation/text/vstring.h"

// Credential usage, as GSSAPI numbers it.
enum {
    kCredentialBoth = 0,
    kCredentialInitiate = 1,
    kCredentialAccept = 2,
};

// Request and result flags (RFC 2744 numbering).
enum : uint32_t {
    kContextDelegate = 0x01,
    kContextMutual = 0x02,
    kContextReplay = 0x04,
    kContextSequence = 0x08,
    kContextConfidentiality = 0x10,
    kContextIntegrity = 0x20,
};

// What Decrypt says about the stream.
enum : uint32_t {
    kDecryptData = 0,           // data delivered, or more may follow
    kDecryptPeerClosed = 1,     // the peer ended the TLS session
    kDecryptRenegotiate = 2,    // a renegotiation needs the owner
    kDecryptNeedInput = 3,      // nothing to give without more input
    kDecryptEmptyInput = 4,     // the block passed in was empty
};

class IUserContext : public IUnknown {
public:
    // Dotted object identifiers.
    virtual bool GetMechanisms(VStringArray* mechanisms) = 0;
    virtual void SetMechanism(const char* oid) = 0;
    virtual bool SetTargetName(const char* name) = 0;
    virtual void SetRequestFlags(uint32_t bits) = 0;
    virtual void ClearRequestFlags(uint32_t bits) = 0;
    // name null: the default credential.
    virtual bool AcquireCredentials(const char* name, int usage) = 0;
    virtual bool AcceptContext(const uint8_t* input, uint32_t inputLength, const uint8_t** output,
                               uint32_t* outputLength, uint32_t* consumed) = 0;
    virtual bool InitContext(const uint8_t* input, uint32_t inputLength, const uint8_t** output,
                             uint32_t* outputLength, uint32_t* consumed) = 0;
    virtual void FreeToken(uint32_t length, const uint8_t* data) = 0;
    virtual bool GetMic(const uint8_t* data, uint32_t length, const uint8_t** mic, uint32_t* micLength) = 0;
    virtual void FreeMic(uint32_t length, const uint8_t* data) = 0;
    virtual bool VerifyMic(const uint8_t* data, uint32_t length, const uint8_t* mic, uint32_t micLength) = 0;
    // The protected form of the plain buffer's data replaces out's data.
    virtual bool Encrypt(IBuffer* plain, IBuffer* out) = 0;
    // Appends plain bytes to out, within its free room (capacity - length).
    virtual bool Decrypt(const uint8_t* data, uint32_t length, IBuffer* out, uint32_t* consumed,
                         uint32_t* state) = 0;
    // Appends the closing message to out.
    virtual bool Shutdown(IBuffer* out) = 0;
    virtual VReportMessageParams& GetLastError() = 0;
    virtual bool IsComplete() = 0;
    virtual bool HasContext() = 0;
    virtual bool IsIntegrityAvailable() = 0;
    virtual bool IsMutualAuthenticated() = 0;
    virtual bool IsDelegated() = 0;
    virtual VString GetMechanism() = 0;
    virtual VString GetSourceName() = 0;
    virtual VString GetCredentialName() = 0;
};
