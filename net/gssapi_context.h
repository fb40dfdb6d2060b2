// GSSAPI (Kerberos) security contexts over a provider library loaded at
// run time by file name (GSSAPI version 2 C bindings, RFC 2744).
//
// The provider's name is a setting: "libgssapi.so" by default, and with
// the default the common Linux names are tried after it. The first load
// settles the outcome for the process (the file found, or the failure);
// the library itself is mapped only while something holds it: a context,
// a mechanism check, a GssapiLibraryHold, or GetGssapiLibrary's hold.
#pragma once

#include <gssapi/gssapi.h>

#include <cstdint>

#include "foundation/reports/report_message.h"
#include "foundation/text/vstring.h"
#include "net/user_context.h"

const uint32_t kStatusGssapiMissing = 0xE1040081u;   // "Could not load libgssapi.so; ..."
const uint32_t kStatusGssapiFailure = 0xE1040042u;   // "The gssapi provider indicated a failure.\n\n%1\n"
const uint32_t kStatusGssapiSymbol = 0xE104003Fu;    // "Could not load symbol from library '%1': %2"

extern const char kDefaultGssapiLibrary[];   // "libgssapi.so"

// Names the provider library; takes effect at the next load. null restores
// the default. A name other than the default is tried alone.
void SetGssapiLibraryName(const char* name);
VString GetGssapiLibraryName();

struct GssapiFunctionTable {
    decltype(&gss_display_status) display_status = nullptr;
    decltype(&gss_release_name) release_name = nullptr;
    decltype(&gss_release_buffer) release_buffer = nullptr;
    decltype(&gss_release_oid_set) release_oid_set = nullptr;
    decltype(&gss_indicate_mechs) indicate_mechs = nullptr;
    decltype(&gss_import_name) import_name = nullptr;
    decltype(&gss_init_sec_context) init_sec_context = nullptr;
    decltype(&gss_unwrap) unwrap = nullptr;
    decltype(&gss_acquire_cred) acquire_cred = nullptr;
    decltype(&gss_release_cred) release_cred = nullptr;
    decltype(&gss_accept_sec_context) accept_sec_context = nullptr;
    decltype(&gss_delete_sec_context) delete_sec_context = nullptr;
    decltype(&gss_create_empty_oid_set) create_empty_oid_set = nullptr;
    decltype(&gss_add_oid_set_member) add_oid_set_member = nullptr;
    decltype(&gss_test_oid_set_member) test_oid_set_member = nullptr;
    decltype(&gss_display_name) display_name = nullptr;
    decltype(&gss_get_mic) get_mic = nullptr;
    decltype(&gss_verify_mic) verify_mic = nullptr;

    VReportMessageParams loadStatus;  // code 0 once loaded
    VString loadedFrom;               // the file that was opened
    void* handle = nullptr;           // while loaded
};

// Fills the table from the setting's library (or its fallbacks); the
// library stays until UnloadGssapiLibrary.
void LoadGssapiLibrary(GssapiFunctionTable* table);
// Closes what LoadGssapiLibrary opened and clears the functions; the
// status and the file name stay.
void UnloadGssapiLibrary(GssapiFunctionTable* table);

// The process's table with a hold on the provider: the first hold loads
// it, the last release unloads it. A failed load stays failed. Any thread.
GssapiFunctionTable* AcquireGssapiLibrary();
void ReleaseGssapiLibrary(GssapiFunctionTable* table);

class GssapiLibraryHold {
public:
    GssapiLibraryHold() : m_table(AcquireGssapiLibrary()) {}
    ~GssapiLibraryHold() { ReleaseGssapiLibrary(m_table); }
    GssapiLibraryHold(const GssapiLibraryHold&) = delete;
    GssapiLibraryHold& operator=(const GssapiLibraryHold&) = delete;
    GssapiFunctionTable* Get() const { return m_table; }

private:
    GssapiFunctionTable* m_table;
};

// The process's table, held from the first call until FreeGssapiLibrary.
GssapiFunctionTable* GetGssapiLibrary();
// At the SSH library's shutdown: drops that hold and the settled outcome;
// tables still held go when their last holder releases them.
void FreeGssapiLibrary();
// False when the library cannot be loaded.
bool IsGssapiMechanismAvailable(const char* oid);

// The provider's texts for a status: the major code's lines, then, when the
// minor code is not 0, the mechanism's lines, joined by "\n".
VString FormatGssapiStatus(GssapiFunctionTable* table, uint32_t major, uint32_t minor,
                           const gss_OID_desc* mechanism);

// GSS_C_NT_HOSTBASED_SERVICE (RFC 2743's host-based service name type,
// declared by <gssapi/gssapi.h>) is defined by this library, so that the
// provider's own definition is not needed.

class VGssapiUserContext : public VUnknown<IUserContext> {
public:
    // `stored` is kept for the caller (true on a server).
    explicit VGssapiUserContext(bool stored);
    ~VGssapiUserContext() override;
    VGssapiUserContext(const VGssapiUserContext&) = delete;
    VGssapiUserContext& operator=(const VGssapiUserContext&) = delete;

    bool GetMechanisms(VStringArray* mechanisms) override;
    void SetMechanism(const char* oid) override;
    bool SetTargetName(const char* name) override;
    void SetRequestFlags(uint32_t bits) override { m_flags |= bits; }
    void ClearRequestFlags(uint32_t bits) override { m_flags &= ~bits; }
    bool AcquireCredentials(const char* name, int usage) override;
    bool AcceptContext(const uint8_t* input, uint32_t inputLength, const uint8_t** output,
                       uint32_t* outputLength, uint32_t* consumed) override;
    bool InitContext(const uint8_t* input, uint32_t inputLength, const uint8_t** output,
                     uint32_t* outputLength, uint32_t* consumed) override;
    void FreeToken(uint32_t length, const uint8_t* data) override;
    bool GetMic(const uint8_t* data, uint32_t length, const uint8_t** mic, uint32_t* micLength) override;
    void FreeMic(uint32_t length, const uint8_t* data) override;
    bool VerifyMic(const uint8_t* data, uint32_t length, const uint8_t* mic, uint32_t micLength) override;
    bool Encrypt(IBuffer*, IBuffer*) override { return false; }
    bool Decrypt(const uint8_t*, uint32_t, IBuffer*, uint32_t*, uint32_t*) override { return false; }
    bool Shutdown(IBuffer*) override { return false; }
    VReportMessageParams& GetLastError() override { return m_lastError; }
    bool IsComplete() override { return m_lastMajor == GSS_S_COMPLETE; }
    bool HasContext() override { return m_context != GSS_C_NO_CONTEXT; }
    bool IsIntegrityAvailable() override { return (m_flags & kContextIntegrity) != 0; }
    bool IsMutualAuthenticated() override { return (m_flags & kContextMutual) != 0; }
    bool IsDelegated() override { return (m_flags & kContextDelegate) != 0; }
    VString GetMechanism() override;
    VString GetSourceName() override;
    VString GetCredentialName() override;

    bool GetStoredFlag() const { return m_stored; }
    uint32_t GetFlags() const { return m_flags; }

private:
    bool LibraryReady();
    // Status test; a failure leaves 0xE1040042 with the provider's texts.
    bool Check(uint32_t major, uint32_t minor, bool withMechanism);
    gss_OID_desc MechanismOid();
    bool ReleaseBuffer(uint32_t length, const uint8_t* data);
    VString DisplayName(gss_name_t name);

    GssapiFunctionTable* m_library;
    gss_cred_id_t m_credential;
    VString m_mechanism;            // DER body of the OID
    gss_name_t m_targetName;
    gss_name_t m_credentialName;
    gss_ctx_id_t m_context;
    gss_name_t m_sourceName;
    gss_cred_id_t m_delegatedCredential;
    uint32_t m_flags;
    bool m_stored;
    uint32_t m_lastMajor;
    VReportMessageParams m_lastError;
};
