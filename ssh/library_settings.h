// Process-wide settings of the SSH library: the product identity it
// announces, the host program's services it calls back into, the rekey
// data limit, and its fixed answers (version, FIPS, message module).
#pragma once

#include <cstdint>

#include "foundation/base/unknown.h"
#include "foundation/text/vstring.h"

class IDeferredProcedureDispatcher;
class IHostnameResolver;
class IReportMessageParams;
class ISynchObject;
class VSelectSocket;
struct MessageModule;

namespace SSH2 {

// Where the library's warnings and trace lines go; none by default, and
// then they are dropped.
class IReportSink : public IUnknown {
public:
    virtual void Trace(int level, const char* format, ...) = 0;
    virtual void Report(IReportMessageParams* message) = 0;
};

typedef VSelectSocket* (*SocketFactory)();

// The optional library lock (none unless a host program creates one).
void CreateLibraryLock();
void DestroyLibraryLock();
ISynchObject* GetLibraryLock();

void Cleanup();

void SetProductIdentity(const char* name, const char* version);
void SetProductIdentityWithComment(const char* name, const char* version, const char* comment);
// Copies of the identity, read under the library lock.
void GetProductIdentity(VString* name, VString* version, VString* comment);
void ClearProductIdentity();

// Each setter adds a reference to the new object and releases the old one.
void SetReportSink(IReportSink* sink);
IReportSink* GetReportSink();   // no reference added
void SetHostnameResolver(IHostnameResolver* resolver);
IHostnameResolver* GetHostnameResolver();  // no reference added
void SetDispatcher(IDeferredProcedureDispatcher* dispatcher);
IDeferredProcedureDispatcher* GetDispatcher();  // no reference added
void SetSocketFactory(SocketFactory factory);
SocketFactory GetSocketFactory();

// Through the report sink, when one is installed.
void TraceLine(int level, const char* format, ...);

void SetRekeyLimitMiB(uint64_t mebibytes);
uint64_t GetRekeyLimit();  // bytes; 1 GiB by default

// The most bcrypt_pbkdf rounds an openssh-key-v1 file may ask for (1024 by
// default); 16 take a quarter of a second, so a damaged count could
// otherwise hold the loader for days.
void SetKeyFileRoundsLimit(uint32_t rounds);
uint32_t GetKeyFileRoundsLimit();

// Start and end of the first library start-up, 100-ns units since 1601.
void SetInitTimes(uint64_t start, uint64_t end);
uint64_t GetInitDuration();

bool IsFipsModeEnabled();
VString GetLibraryComment();

struct LibraryVersion {
    uint32_t reserved;       // 0 in an empty record
    uint32_t one;
    uint32_t major;
    uint32_t minor;
    uint32_t zero;
    uint32_t build;
    char buildDate[32];
    char versionText[16];
};
// Fills an empty record (true); leaves a filled one alone (false).
bool GetLibraryVersion(LibraryVersion* version);

// The module that holds the library's message texts.
MessageModule* GetMessageModule();

}  // namespace SSH2
