/*
 * Keeps the library's process-wide settings in one object that is created on first use and shared
 * by the functions here. The product identity is read and written under the lock that
 * CreateLibraryLock installs; the other settings are plain reads and writes without it. Installed
 * interfaces are held by reference, and their getters return borrowed pointers.
 */
#include "ssh/library_settings.h"

#include <cstdarg>
#include <cstring>

#include "foundation/runtime/critical_section.h"
#include "foundation/runtime/deferred_procedure.h"
#include "foundation/reports/message_table.h"
#include "foundation/runtime/resolver.h"
#include "foundation/runtime/scoped_lock.h"

namespace SSH2 {

namespace {

const uint64_t kMiB = 1048576;

struct Settings {
    VUnknownPointer<ISynchObject> lock;
    VString productName;
    // This default lasts until an identity is set; ClearProductIdentity leaves an empty version,
    // not this one.
    VString productVersion{"0.0"};
    VString productComment;
    VUnknownPointer<IReportSink> reportSink;
    VUnknownPointer<IHostnameResolver> resolver;
    VUnknownPointer<IDeferredProcedureDispatcher> dispatcher;
    SocketFactory socketFactory = nullptr;
    uint64_t rekeyLimit = 1024 * kMiB;
    uint32_t keyFileRoundsLimit = 1024;
    uint64_t initStart = 0;
    uint64_t initEnd = 0;
};

// Never destroyed: what is still installed at exit stays alive for code
// that runs during static destruction.
Settings& State()
{
    static Settings* settings = new Settings;
    return *settings;
}

}  // namespace

void CreateLibraryLock()
{
    State().lock.Reset();
    State().lock = new VCriticalSection();
}

void DestroyLibraryLock()
{
    State().lock.Reset();
}

ISynchObject* GetLibraryLock()
{
    // Null before CreateLibraryLock and after DestroyLibraryLock.
    return State().lock.Get();
}

void Cleanup()
{
}

// Leaves a comment set earlier as it is.
void SetProductIdentity(const char* name, const char* version)
{
    ScopedLock lock(State().lock);
    State().productName = name;
    State().productVersion = version;
}

void SetProductIdentityWithComment(const char* name, const char* version, const char* comment)
{
    ScopedLock lock(State().lock);
    State().productName = name;
    State().productVersion = version;
    State().productComment = comment;
}

// Copies under one lock, so the three values belong together. A null pointer skips that value.
void GetProductIdentity(VString* name, VString* version, VString* comment)
{
    ScopedLock lock(State().lock);
    if (name)
        *name = State().productName;
    if (version)
        *version = State().productVersion;
    if (comment)
        *comment = State().productComment;
}

void ClearProductIdentity()
{
    ScopedLock lock(State().lock);
    State().productName.Empty();
    State().productVersion.Empty();
    State().productComment.Empty();
}

void SetReportSink(IReportSink* sink)
{
    // Takes a reference of its own, so the caller may release the sink afterwards.
    State().reportSink = AddRefPointer(sink);
}

IReportSink* GetReportSink()
{
    return State().reportSink.Get();
}

void SetHostnameResolver(IHostnameResolver* resolver)
{
    State().resolver = AddRefPointer(resolver);
}

IHostnameResolver* GetHostnameResolver()
{
    return State().resolver.Get();
}

void SetDispatcher(IDeferredProcedureDispatcher* dispatcher)
{
    State().dispatcher = AddRefPointer(dispatcher);
}

IDeferredProcedureDispatcher* GetDispatcher()
{
    return State().dispatcher.Get();
}

void SetSocketFactory(SocketFactory factory)
{
    State().socketFactory = factory;
}

SocketFactory GetSocketFactory()
{
    return State().socketFactory;
}

void TraceLine(int level, const char* format, ...)
{
    // A local reference keeps the sink alive through the Trace call, even if SetReportSink
    // replaces it meanwhile.
    VUnknownPointer<IReportSink> sink = State().reportSink;
    if (!sink)
        return;
    // The sink's Trace takes arguments, not a va_list: format here.
    va_list args;
    va_start(args, format);
    VString text;
    text.FormatMessageV(format, args);
    va_end(args);
    // The finished text goes in as an argument, so a percent sign in it is not taken for a format
    // again.
    sink->Trace(level, "%1!hs!", text.GetString());
}

void SetRekeyLimitMiB(uint64_t mebibytes)
{
    // Stored in bytes, the unit GetRekeyLimit returns: 1 becomes 1048576.
    State().rekeyLimit = mebibytes * kMiB;
}

uint64_t GetRekeyLimit()
{
    return State().rekeyLimit;
}

void SetKeyFileRoundsLimit(uint32_t rounds)
{
    State().keyFileRoundsLimit = rounds;
}

uint32_t GetKeyFileRoundsLimit()
{
    return State().keyFileRoundsLimit;
}

void SetInitTimes(uint64_t start, uint64_t end)
{
    State().initStart = start;
    State().initEnd = end;
}

uint64_t GetInitDuration()
{
    // 0 until SetInitTimes is called, since both times start at 0.
    return State().initEnd - State().initStart;
}

bool IsFipsModeEnabled()
{
    return false;
}

VString GetLibraryComment()
{
    return VString(" ");
}

bool GetLibraryVersion(LibraryVersion* version)
{
    // The caller has to set `reserved` to 0 before the call; otherwise nothing is filled in.
    if (!version || version->reserved != 0)
        return false;
    version->reserved = 0;
    version->one = 1;
    version->major = 8;
    version->minor = 0;
    version->zero = 0;
    version->build = 1118;
    strncpy(version->buildDate, __DATE__ " " __TIME__, sizeof version->buildDate - 1);
    // strncpy adds no terminator when the text fills the space, so the last byte is set by hand.
    // The date and time take 20 characters.
    version->buildDate[sizeof version->buildDate - 1] = 0;
    strncpy(version->versionText, "8.0.0.1118", sizeof version->versionText - 1);
    version->versionText[sizeof version->versionText - 1] = 0;
    return true;
}

MessageModule* GetMessageModule()
{
    return GetOwnMessageModule();
}

}  // namespace SSH2
