#include "net/gssapi_context.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

#include "config/library_loader.h"
#include "foundation/text/oid_text.h"

// {iso(1) member-body(2) us(840) mit(113554) infosys(1) gssapi(2) generic(1) service_name(4)}
static gss_OID_desc g_hostbasedServiceOid = {10, const_cast<char*>("\x2a\x86\x48\x86\xf7\x12\x01\x02\x01\x04")};
gss_OID GSS_C_NT_HOSTBASED_SERVICE = &g_hostbasedServiceOid;

const char kDefaultGssapiLibrary[] = "libgssapi.so";

namespace {

// Tried after the default name: Debian's MIT library and Heimdal's.
const char* const kFallbackLibraries[] = {"libgssapi_krb5.so.2", "libgssapi.so.3"};

// MIT's support library keeps every thread's provider data under a key of
// its own and gives the data up with the key; kept loaded, the key and the
// data outlive an unload of the provider and the next load takes them up
// again instead of leaving a thread's data behind on every reload.
const char kKeptSupportLibrary[] = "libkrb5support.so.0";

VString& LibraryNameSetting()
{
    static VString name(kDefaultGssapiLibrary);
    return name;
}

struct Provider : GssapiFunctionTable {
    int holds = 0;
};

std::mutex& ProviderLock()
{
    static std::mutex lock;
    return lock;
}

Provider* g_provider = nullptr;   // the settled outcome, until FreeGssapiLibrary
bool g_processHold = false;       // GetGssapiLibrary's

gss_buffer_desc MakeBuffer(const void* data, uint32_t length)
{
    gss_buffer_desc buffer;
    buffer.length = length;
    buffer.value = const_cast<void*>(data);
    return buffer;
}

VReportMessageParams BindProvider(GssapiFunctionTable* table, const char* path)
{
    const LibrarySymbol symbols[] = {
        {reinterpret_cast<void**>(&table->display_status), "gss_display_status"},
        {reinterpret_cast<void**>(&table->release_name), "gss_release_name"},
        {reinterpret_cast<void**>(&table->release_buffer), "gss_release_buffer"},
        {reinterpret_cast<void**>(&table->release_oid_set), "gss_release_oid_set"},
        {reinterpret_cast<void**>(&table->indicate_mechs), "gss_indicate_mechs"},
        {reinterpret_cast<void**>(&table->import_name), "gss_import_name"},
        {reinterpret_cast<void**>(&table->init_sec_context), "gss_init_sec_context"},
        {reinterpret_cast<void**>(&table->unwrap), "gss_unwrap"},
        {reinterpret_cast<void**>(&table->acquire_cred), "gss_acquire_cred"},
        {reinterpret_cast<void**>(&table->release_cred), "gss_release_cred"},
        {reinterpret_cast<void**>(&table->accept_sec_context), "gss_accept_sec_context"},
        {reinterpret_cast<void**>(&table->delete_sec_context), "gss_delete_sec_context"},
        {reinterpret_cast<void**>(&table->create_empty_oid_set), "gss_create_empty_oid_set"},
        {reinterpret_cast<void**>(&table->add_oid_set_member), "gss_add_oid_set_member"},
        {reinterpret_cast<void**>(&table->test_oid_set_member), "gss_test_oid_set_member"},
        {reinterpret_cast<void**>(&table->display_name), "gss_display_name"},
        {reinterpret_cast<void**>(&table->get_mic), "gss_get_mic"},
        {reinterpret_cast<void**>(&table->verify_mic), "gss_verify_mic"},
        {nullptr, nullptr},
    };
    VReportMessageParams result = LoadLibrarySymbols(path, symbols, &table->handle);
    if (result.GetCode() != 0) {
        // A half-filled table must not be called through.
        for (const LibrarySymbol* entry = symbols; entry->variable; ++entry)
            *entry->variable = nullptr;
        return result;
    }
    static std::atomic<bool> supportKept(false);
    if (!supportKept)
        supportKept = KeepLoadedLibrary(kKeptSupportLibrary);
    return result;
}

GssapiFunctionTable* AcquireLocked()
{
    if (!g_provider) {
        g_provider = new Provider;
        LoadGssapiLibrary(g_provider);
    } else if (g_provider->holds == 0 && g_provider->loadStatus.GetCode() == 0) {
        // The file the first load settled on, whatever the setting says now.
        VReportMessageParams result = BindProvider(g_provider, g_provider->loadedFrom.GetString());
        g_provider->loadStatus = result.IsCode(kErrorLoadLibrary) ? VReportMessageParams(kStatusGssapiMissing)
                                                                  : result;
    }
    ++g_provider->holds;
    return g_provider;
}

void ReleaseLocked(GssapiFunctionTable* table)
{
    Provider* provider = static_cast<Provider*>(table);
    if (--provider->holds > 0)
        return;
    UnloadGssapiLibrary(provider);
    if (provider != g_provider)
        delete provider;
}

}  // namespace

void SetGssapiLibraryName(const char* name)
{
    LibraryNameSetting() = name && *name ? name : kDefaultGssapiLibrary;
}

VString GetGssapiLibraryName()
{
    return LibraryNameSetting();
}

void LoadGssapiLibrary(GssapiFunctionTable* table)
{
    table->loadStatus.Reset(0);
    VString setting = LibraryNameSetting();
    const char* candidates[1 + sizeof kFallbackLibraries / sizeof kFallbackLibraries[0]];
    size_t count = 0;
    candidates[count++] = setting.GetString();
    if (setting == kDefaultGssapiLibrary)
        for (const char* fallback : kFallbackLibraries)
            candidates[count++] = fallback;

    for (size_t i = 0; i < count; ++i) {
        VReportMessageParams result = BindProvider(table, candidates[i]);
        if (result.IsCode(kErrorLoadLibrary))
            continue;
        table->loadStatus = result;
        if (result.GetCode() == 0)
            table->loadedFrom = candidates[i];
        return;
    }
    table->loadStatus.Reset(kStatusGssapiMissing);
}

void UnloadGssapiLibrary(GssapiFunctionTable* table)
{
    UnloadLibrary(table->handle);
    GssapiFunctionTable cleared;
    cleared.loadStatus = table->loadStatus;
    cleared.loadedFrom = table->loadedFrom;
    *table = cleared;
}

GssapiFunctionTable* AcquireGssapiLibrary()
{
    std::lock_guard<std::mutex> guard(ProviderLock());
    return AcquireLocked();
}

void ReleaseGssapiLibrary(GssapiFunctionTable* table)
{
    if (!table)
        return;
    std::lock_guard<std::mutex> guard(ProviderLock());
    ReleaseLocked(table);
}

GssapiFunctionTable* GetGssapiLibrary()
{
    std::lock_guard<std::mutex> guard(ProviderLock());
    if (!g_processHold) {
        AcquireLocked();
        g_processHold = true;
    }
    return g_provider;
}

void FreeGssapiLibrary()
{
    std::lock_guard<std::mutex> guard(ProviderLock());
    Provider* provider = g_provider;
    if (!provider)
        return;
    // Let go of first: the last release of a provider no longer settled
    // deletes it, and nothing here reads it after that.
    g_provider = nullptr;
    bool held = g_processHold;
    g_processHold = false;
    if (held)
        ReleaseLocked(provider);
    else if (provider->holds == 0)
        delete provider;
}

bool IsGssapiMechanismAvailable(const char* oid)
{
    GssapiLibraryHold hold;
    GssapiFunctionTable* table = hold.Get();
    if (table->loadStatus.GetCode() != 0)
        return false;
    VString wanted = TextToOid(oid, false);
    if (wanted.IsEmpty())
        return false;
    OM_uint32 minor = 0;
    gss_OID_set set = GSS_C_NO_OID_SET;
    OM_uint32 major = table->indicate_mechs(&minor, &set);
    bool found = false;
    if (!GSS_ERROR(major) && set) {
        for (size_t i = 0; i < set->count && !found; ++i) {
            const gss_OID_desc& element = set->elements[i];
            found = element.length == OM_uint32(wanted.GetLength()) &&
                    memcmp(element.elements, wanted.GetString(), element.length) == 0;
        }
    }
    if (set)
        table->release_oid_set(&minor, &set);
    return found;
}

VString FormatGssapiStatus(GssapiFunctionTable* table, uint32_t major, uint32_t minor,
                           const gss_OID_desc* mechanism)
{
    VString text;
    auto addLines = [&](uint32_t code, int type, gss_OID mech, const char* failure) {
        OM_uint32 messageContext = 0;
        do {
            OM_uint32 displayMinor = 0;
            gss_buffer_desc line = GSS_C_EMPTY_BUFFER;
            OM_uint32 result = table->display_status(&displayMinor, code, type, mech, &messageContext, &line);
            if (!text.IsEmpty())
                text += VString("\n");
            if (GSS_ERROR(result)) {
                VString failed;
                failed.FormatMessage(failure, code);
                text += failed;
                return;
            }
            text += VString(static_cast<const char*>(line.value), int(line.length), 0);
            table->release_buffer(&displayMinor, &line);
        } while (messageContext != 0);
    };
    addLines(major, GSS_C_GSS_CODE, GSS_C_NO_OID, "gss_display_status() failed: uMajorCode = %1!d!");
    if (minor != 0)
        addLines(minor, GSS_C_MECH_CODE, const_cast<gss_OID>(mechanism),
                 "gss_display_status() failed: uMinorCode = %1!d!");
    return text;
}

VGssapiUserContext::VGssapiUserContext(bool stored)
    : m_library(AcquireGssapiLibrary()),
      m_credential(GSS_C_NO_CREDENTIAL),
      m_targetName(GSS_C_NO_NAME),
      m_credentialName(GSS_C_NO_NAME),
      m_context(GSS_C_NO_CONTEXT),
      m_sourceName(GSS_C_NO_NAME),
      m_delegatedCredential(GSS_C_NO_CREDENTIAL),
      m_flags(kContextMutual | kContextIntegrity),
      m_stored(stored),
      m_lastMajor(GSS_S_NO_CONTEXT)
{
}

VGssapiUserContext::~VGssapiUserContext()
{
    if (m_library->loadStatus.GetCode() == 0) {
        OM_uint32 minor = 0;
        if (m_context != GSS_C_NO_CONTEXT)
            m_library->delete_sec_context(&minor, &m_context, GSS_C_NO_BUFFER);
        if (m_delegatedCredential != GSS_C_NO_CREDENTIAL)
            m_library->release_cred(&minor, &m_delegatedCredential);
        for (gss_name_t* name : {&m_targetName, &m_credentialName, &m_sourceName})
            if (*name != GSS_C_NO_NAME)
                m_library->release_name(&minor, name);
        if (m_credential != GSS_C_NO_CREDENTIAL)
            m_library->release_cred(&minor, &m_credential);
    }
    ReleaseGssapiLibrary(m_library);
}

bool VGssapiUserContext::LibraryReady()
{
    if (m_library->loadStatus.GetCode() == 0)
        return true;
    m_lastError = m_library->loadStatus;
    return false;
}

gss_OID_desc VGssapiUserContext::MechanismOid()
{
    gss_OID_desc oid;
    oid.length = OM_uint32(m_mechanism.GetLength());
    oid.elements = const_cast<char*>(m_mechanism.GetString());
    return oid;
}

bool VGssapiUserContext::Check(uint32_t major, uint32_t minor, bool withMechanism)
{
    if (major < 0x10000) {
        m_lastError.Reset(0);
        return true;
    }
    gss_OID_desc mechanism = MechanismOid();
    m_lastError.Reset(kStatusGssapiFailure);
    m_lastError.AddArgument(
        FormatGssapiStatus(m_library, major, minor, withMechanism && mechanism.length ? &mechanism : nullptr)
            .GetString());
    return false;
}

bool VGssapiUserContext::GetMechanisms(VStringArray* mechanisms)
{
    mechanisms->RemoveAll();
    if (!LibraryReady())
        return false;
    OM_uint32 minor = 0;
    gss_OID_set set = GSS_C_NO_OID_SET;
    OM_uint32 major = m_library->indicate_mechs(&minor, &set);
    if (!Check(major, minor, false))
        return false;
    if (set) {
        for (size_t i = 0; i < set->count; ++i) {
            const gss_OID_desc& element = set->elements[i];
            mechanisms->Add(OidToText(static_cast<const unsigned char*>(element.elements), element.length, false));
        }
        m_library->release_oid_set(&minor, &set);
    }
    return true;
}

void VGssapiUserContext::SetMechanism(const char* oid)
{
    m_mechanism = TextToOid(oid, false);
}

VString VGssapiUserContext::GetMechanism()
{
    return OidToText(reinterpret_cast<const unsigned char*>(m_mechanism.GetString()),
                     size_t(m_mechanism.GetLength()), false);
}

bool VGssapiUserContext::SetTargetName(const char* name)
{
    if (!LibraryReady())
        return false;
    OM_uint32 minor = 0;
    if (m_targetName != GSS_C_NO_NAME)
        m_library->release_name(&minor, &m_targetName);
    gss_buffer_desc text = MakeBuffer(name, uint32_t(strlen(name)));
    OM_uint32 major = m_library->import_name(&minor, &text, GSS_C_NT_HOSTBASED_SERVICE, &m_targetName);
    return Check(major, minor, false);
}

bool VGssapiUserContext::AcquireCredentials(const char* name, int usage)
{
    if (!name)
        return true;
    if (!LibraryReady())
        return false;
    OM_uint32 minor = 0;
    if (m_credentialName != GSS_C_NO_NAME)
        m_library->release_name(&minor, &m_credentialName);
    gss_buffer_desc text = MakeBuffer(name, uint32_t(strlen(name)));
    OM_uint32 major = m_library->import_name(&minor, &text, GSS_C_NT_HOSTBASED_SERVICE, &m_credentialName);
    if (!Check(major, minor, false))
        return false;

    gss_OID_set set = GSS_C_NO_OID_SET;
    major = m_library->create_empty_oid_set(&minor, &set);
    if (!Check(major, minor, false))
        return false;
    gss_OID_desc mechanism = MechanismOid();
    major = m_library->add_oid_set_member(&minor, &mechanism, &set);
    if (Check(major, minor, true)) {
        if (m_credential != GSS_C_NO_CREDENTIAL)
            m_library->release_cred(&minor, &m_credential);
        major = m_library->acquire_cred(&minor, m_credentialName, 0, set, gss_cred_usage_t(usage), &m_credential,
                                        nullptr, nullptr);
    }
    OM_uint32 releaseMinor = 0;
    m_library->release_oid_set(&releaseMinor, &set);
    return Check(major, minor, true);
}

bool VGssapiUserContext::InitContext(const uint8_t* input, uint32_t inputLength, const uint8_t** output,
                                     uint32_t* outputLength, uint32_t* consumed)
{
    *output = nullptr;
    *outputLength = 0;
    *consumed = 0;
    if (!LibraryReady())
        return false;
    OM_uint32 minor = 0;
    gss_buffer_desc inputToken = MakeBuffer(input, inputLength);
    gss_buffer_desc outputToken = GSS_C_EMPTY_BUFFER;
    gss_OID_desc mechanism = MechanismOid();
    OM_uint32 returned = 0;
    OM_uint32 major = m_library->init_sec_context(
        &minor, m_credential, &m_context, m_targetName, mechanism.length ? &mechanism : GSS_C_NO_OID, m_flags, 0,
        GSS_C_NO_CHANNEL_BINDINGS, inputLength ? &inputToken : GSS_C_NO_BUFFER, nullptr, &outputToken, &returned,
        nullptr);
    m_lastMajor = major;
    if (!Check(major, minor, true)) {
        if (outputToken.value)
            m_library->release_buffer(&minor, &outputToken);
        return false;
    }
    m_flags = returned;
    *output = static_cast<const uint8_t*>(outputToken.value);
    *outputLength = uint32_t(outputToken.length);
    *consumed = inputLength;
    return true;
}

bool VGssapiUserContext::AcceptContext(const uint8_t* input, uint32_t inputLength, const uint8_t** output,
                                       uint32_t* outputLength, uint32_t* consumed)
{
    *output = nullptr;
    *outputLength = 0;
    *consumed = 0;
    if (!LibraryReady())
        return false;
    OM_uint32 minor = 0;
    gss_buffer_desc inputToken = MakeBuffer(input, inputLength);
    gss_buffer_desc outputToken = GSS_C_EMPTY_BUFFER;
    gss_name_t source = GSS_C_NO_NAME;
    gss_OID actualMechanism = GSS_C_NO_OID;
    gss_cred_id_t delegated = GSS_C_NO_CREDENTIAL;
    OM_uint32 returned = 0;
    OM_uint32 major = m_library->accept_sec_context(
        &minor, &m_context, m_credential, inputLength ? &inputToken : GSS_C_NO_BUFFER, GSS_C_NO_CHANNEL_BINDINGS,
        &source, &actualMechanism, &outputToken, &returned, nullptr, &delegated);
    m_lastMajor = major;
    OM_uint32 releaseMinor = 0;
    if (source != GSS_C_NO_NAME) {
        if (m_sourceName != GSS_C_NO_NAME)
            m_library->release_name(&releaseMinor, &m_sourceName);
        m_sourceName = source;
    }
    if (delegated != GSS_C_NO_CREDENTIAL) {
        if (m_delegatedCredential != GSS_C_NO_CREDENTIAL)
            m_library->release_cred(&releaseMinor, &m_delegatedCredential);
        m_delegatedCredential = delegated;
    }
    if (actualMechanism && actualMechanism->length)
        m_mechanism = VString(static_cast<const char*>(actualMechanism->elements), int(actualMechanism->length), 0);
    if (!Check(major, minor, true)) {
        if (outputToken.value)
            m_library->release_buffer(&releaseMinor, &outputToken);
        return false;
    }
    m_flags = returned;
    *output = static_cast<const uint8_t*>(outputToken.value);
    *outputLength = uint32_t(outputToken.length);
    *consumed = inputLength;
    return true;
}

bool VGssapiUserContext::ReleaseBuffer(uint32_t length, const uint8_t* data)
{
    if (!data || !m_library->release_buffer)
        return false;
    OM_uint32 minor = 0;
    gss_buffer_desc buffer = MakeBuffer(data, length);
    m_library->release_buffer(&minor, &buffer);
    return true;
}

void VGssapiUserContext::FreeToken(uint32_t length, const uint8_t* data)
{
    ReleaseBuffer(length, data);
}

void VGssapiUserContext::FreeMic(uint32_t length, const uint8_t* data)
{
    ReleaseBuffer(length, data);
}

bool VGssapiUserContext::GetMic(const uint8_t* data, uint32_t length, const uint8_t** mic, uint32_t* micLength)
{
    *mic = nullptr;
    *micLength = 0;
    // Without a loaded library there can be no context either.
    if (!m_library->get_mic || m_context == GSS_C_NO_CONTEXT) {
        if (!LibraryReady())
            return false;
        m_lastError.Reset(kStatusGssapiFailure);
        m_lastError.AddArgument(FormatGssapiStatus(m_library, GSS_S_NO_CONTEXT, 0, nullptr).GetString());
        return false;
    }
    OM_uint32 minor = 0;
    gss_buffer_desc message = MakeBuffer(data, length);
    gss_buffer_desc token = GSS_C_EMPTY_BUFFER;
    OM_uint32 major = m_library->get_mic(&minor, m_context, 0, &message, &token);
    if (!Check(major, minor, true))
        return false;
    *mic = static_cast<const uint8_t*>(token.value);
    *micLength = uint32_t(token.length);
    return true;
}

bool VGssapiUserContext::VerifyMic(const uint8_t* data, uint32_t length, const uint8_t* mic, uint32_t micLength)
{
    if (!m_library->verify_mic || m_context == GSS_C_NO_CONTEXT) {
        if (!LibraryReady())
            return false;
        m_lastError.Reset(kStatusGssapiFailure);
        m_lastError.AddArgument(FormatGssapiStatus(m_library, GSS_S_NO_CONTEXT, 0, nullptr).GetString());
        return false;
    }
    OM_uint32 minor = 0;
    gss_buffer_desc message = MakeBuffer(data, length);
    gss_buffer_desc token = MakeBuffer(mic, micLength);
    OM_uint32 major = m_library->verify_mic(&minor, m_context, &message, &token, nullptr);
    return Check(major, minor, true);
}

VString VGssapiUserContext::DisplayName(gss_name_t name)
{
    if (name == GSS_C_NO_NAME || !LibraryReady())
        return VString();
    OM_uint32 minor = 0;
    gss_buffer_desc text = GSS_C_EMPTY_BUFFER;
    OM_uint32 major = m_library->display_name(&minor, name, &text, nullptr);
    if (!Check(major, minor, false))
        return VString();
    VString result(static_cast<const char*>(text.value), int(text.length), 0);
    m_library->release_buffer(&minor, &text);
    return result;
}

VString VGssapiUserContext::GetSourceName()
{
    return DisplayName(m_sourceName);
}

VString VGssapiUserContext::GetCredentialName()
{
    return DisplayName(m_credentialName);
}
