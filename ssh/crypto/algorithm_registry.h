// The library's algorithm tables, one per kind and protocol version plus
// the shared hash table: protocol names, display names, what is
// implemented and what goes into default lists. Lists are comma-separated
// names without blanks.
#pragma once

#include "foundation/text/istring.h"
#include "foundation/reports/report_message.h"
#include "foundation/base/unknown.h"
#include "foundation/text/vstring.h"

class IBuffer;

namespace SSH {

struct AlgorithmInfo {
    bool implemented;
    VString protocolName;
    VString displayName;
    bool isDefault;
};

// A per-version view of the tables.
class IAlgorithmSupport : public IUnknown {
public:
    virtual bool HostKeyNamesToProtocol(const char* list, IString* out) = 0;
    virtual bool KexNamesToProtocol(const char* list, IString* out) = 0;
    virtual bool MacNamesToProtocol(const char* list, IString* out) = 0;
    virtual bool CipherNamesToProtocol(const char* list, IString* out) = 0;
    virtual bool CompressionNamesToProtocol(const char* list, IString* out) = 0;
    virtual bool AuthNamesToProtocol(const char* list, IString* out) = 0;
    virtual bool HashNamesToProtocol(const char* list, IString* out) = 0;
    virtual bool HostKeyNamesToDisplay(const char* list, IString* out) = 0;
    virtual bool KexNamesToDisplay(const char* list, IString* out) = 0;
    virtual bool MacNamesToDisplay(const char* list, IString* out) = 0;
    virtual bool CipherNamesToDisplay(const char* list, IString* out) = 0;
    virtual bool CompressionNamesToDisplay(const char* list, IString* out) = 0;
    virtual bool AuthNamesToDisplay(const char* list, IString* out) = 0;
    virtual bool HashNamesToDisplay(const char* list, IString* out) = 0;
    virtual void GetKexList(IString* out, bool defaultOnly) = 0;
    virtual void GetKexDisplayList(IString* out) = 0;
    virtual void GetCipherList(IString* out, bool includeNone) = 0;
    virtual void GetCipherDisplayList(IString* out, bool includeNone) = 0;
    virtual void GetMacList(IString* out, bool includeNone) = 0;
    virtual void GetMacDisplayList(IString* out, bool includeNone) = 0;
    virtual void GetCompressionList(IString* out, bool includeNone) = 0;
    virtual void GetCompressionDisplayList(IString* out, bool includeNone) = 0;
    virtual void GetHostKeyList(IString* out, bool includeNone) = 0;
    virtual void GetHostKeyDisplayList(IString* out, bool includeNone) = 0;
    virtual void GetAuthList(IString* out, bool includeNone) = 0;
    virtual void GetAuthDisplayList(IString* out, bool includeNone) = 0;
    virtual void GetHashList(IString* out) = 0;
    virtual void GetHashDisplayList(IString* out) = 0;
    virtual int GetProtocolVersion() = 0;
};

// 1 gives the SSH1 view, anything else the SSH2 view; one reference.
IAlgorithmSupport* CreateAlgorithmSupport(int protocolVersion);

// The SSH2 tables directly. The keep-unknown forms copy names that are in
// no row unchanged. The by-index functions count implemented rows only and
// give null past the end.
bool HostKeyNamesToProtocol(const char* list, IString* out);
bool HostKeyNamesToDisplay(const char* list, IString* out);
bool HostKeyNamesToDisplayKeepUnknown(const char* list, IString* out);
const char* GetHostKeyProtocolName(unsigned index);
const char* GetHostKeyDisplayName(unsigned index);
bool KexNamesToProtocol(const char* list, IString* out);
bool KexNamesToDisplay(const char* list, IString* out);
bool KexNamesToDisplayKeepUnknown(const char* list, IString* out);
const char* GetKexProtocolName(unsigned index);
const char* GetKexDisplayName(unsigned index);
bool MacNamesToProtocol(const char* list, IString* out);
bool MacNamesToDisplay(const char* list, IString* out);
bool MacNamesToDisplayKeepUnknown(const char* list, IString* out);
const char* GetMacProtocolName(unsigned index);
const char* GetMacDisplayName(unsigned index);
bool CipherNamesToProtocol(const char* list, IString* out);
bool CipherNamesToDisplay(const char* list, IString* out);
bool CipherNamesToDisplayKeepUnknown(const char* list, IString* out);
const char* GetCipherProtocolName(unsigned index);
const char* GetCipherDisplayName(unsigned index);
bool CompressionNamesToProtocol(const char* list, IString* out);
bool CompressionNamesToDisplay(const char* list, IString* out);
bool CompressionNamesToDisplayKeepUnknown(const char* list, IString* out);
const char* GetCompressionProtocolName(unsigned index);
const char* GetCompressionDisplayName(unsigned index);
bool AuthNamesToProtocol(const char* list, IString* out);
bool AuthNamesToDisplay(const char* list, IString* out);
bool AuthNamesToDisplayKeepUnknown(const char* list, IString* out);
const char* GetAuthProtocolName(unsigned index);
const char* GetAuthDisplayName(unsigned index);

}  // namespace SSH

namespace SSH2 {

typedef const char* (*AlgorithmEnumerator)(unsigned index);

// Keep the configured names, in their order, that an implemented row of
// that kind has exactly; drop the rest silently.
void FilterImplementedHostKeys(const char* configured, IString* out);
void FilterImplementedKex(const char* configured, IString* out);
void FilterImplementedMacs(const char* configured, IString* out);
void FilterImplementedCiphers(const char* configured, IString* out);
void FilterImplementedCompression(const char* configured, IString* out);

VString BuildAlgorithmNameList(AlgorithmEnumerator enumerator, bool includeNone);
VString BuildAlgorithmDisplayList(AlgorithmEnumerator enumerator, bool includeNone);

// A new implemented, default key-exchange row (index -1 appends); returns
// its index. Only during start-up.
int AddKexAlgorithm(int index, const char* protocolName, const char* displayName);

// Fills (true) or empties (false, shutdown) the thirteen tables.
void InitAlgorithmTables(bool fipsMode);
void ClearAlgorithmTables();
void SetHostKeyAlgorithmsImplemented(IBuffer* serializedNames);
bool IsFipsSignatureAlgorithm(const char* oid, bool fipsMode, VReportMessageParams* error);

}  // namespace SSH2
