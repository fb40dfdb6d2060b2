/*
 * Passes messages and log events to each registered destination in turn, on the calling thread and
 * under a shared lock. The ReportMessage functions build or clone a heap record, set its topic,
 * route it and release it; RouteLogEvent hands an event straight to the router. A per-thread list
 * of active routers lets a destination report again without locking twice. The program's router is
 * a function-local static whose end is recorded in a flag, so late reports at exit find null. A
 * separate function parses time strings by a format.
 */
#include "foundation/reports/report_router.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/reports/log_event.h"
#include "foundation/text/number_parse.h"

// A replacement must return a record whose one reference belongs to the caller, since
// ReportMessage releases it after routing.
ReportMessageFactoryFunction ReportMessageFactory = &CreateReportMessage;

// Router.

namespace {

// The routers this thread is routing through at the moment.
thread_local std::vector<const VReportMessageRouter*> t_routing;

}  // namespace

VReportMessageRouter::VReportMessageRouter()
    : m_destinations(5, 2, 0)
{
    pthread_rwlockattr_t attributes;
    pthread_rwlockattr_init(&attributes);
    // With this kind a waiting writer blocks new readers, even a thread that already holds the
    // lock shared. A second read lock on the same thread could therefore deadlock, which is why
    // ReadLock consults t_routing.
    pthread_rwlockattr_setkind_np(&attributes, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
    pthread_rwlock_init(&m_lock, &attributes);
    pthread_rwlockattr_destroy(&attributes);
}

VReportMessageRouter::~VReportMessageRouter()
{
    pthread_rwlock_destroy(&m_lock);
}

// Only the outermost ReadLock of a thread on a given router locks. Inside Route, the one made by
// GetDestination finds the router listed and does nothing, in its destructor as well.
VReportMessageRouter::ReadLock::ReadLock(VReportMessageRouter* router)
    : m_router(router),
      m_locked(std::find(t_routing.begin(), t_routing.end(), router) == t_routing.end())
{
    if (m_locked) {
        pthread_rwlock_rdlock(&router->m_lock);
        t_routing.push_back(router);
    }
}

VReportMessageRouter::ReadLock::~ReadLock()
{
    if (m_locked) {
        t_routing.erase(std::find(t_routing.begin(), t_routing.end(), m_router));
        pthread_rwlock_unlock(&m_router->m_lock);
    }
}

int VReportMessageRouter::AddDestination(VReportMessageDestination* destination)
{
    // The exclusive lock does not look at t_routing: called from inside Report, it would wait for
    // the shared lock of its own thread.
    pthread_rwlock_wrlock(&m_lock);
    m_destinations.Add(destination);
    int count = int(m_destinations.GetCount());
    pthread_rwlock_unlock(&m_lock);
    return count;
}

void VReportMessageRouter::RemoveDestination(VReportMessageDestination* destination)
{
    pthread_rwlock_wrlock(&m_lock);
    // Runs backwards because RemoveAt shifts the later entries down. Going forwards over {A, B,
    // B}, the second B would slip into the place just visited and be skipped.
    for (unsigned int i = m_destinations.GetCount(); i-- > 0;)
        if (m_destinations[i] == destination)
            m_destinations.RemoveAt(i);
    pthread_rwlock_unlock(&m_lock);
}

VReportMessageDestination* VReportMessageRouter::GetDestination(int index)
{
    ReadLock hold(this);
    if (index < 0 || unsigned(index) >= m_destinations.GetCount())
        return nullptr;
    return m_destinations[unsigned(index)];
}

int VReportMessageRouter::GetCount()
{
    ReadLock hold(this);
    return int(m_destinations.GetCount());
}

void VReportMessageRouter::RemoveAll()
{
    pthread_rwlock_wrlock(&m_lock);
    m_destinations.RemoveAll();
    pthread_rwlock_unlock(&m_lock);
}

void VReportMessageSimpleRouter::Route(IReportMessageParams* message)
{
    // Held across the whole loop, so the list cannot change between two steps and no destination
    // is removed while its Report runs.
    ReadLock hold(this);
    for (int i = 0;; ++i) {
        VReportMessageDestination* destination = GetDestination(i);
        // Null marks the end of the list, so a null pointer registered as a destination would also
        // stop the routing there.
        if (!destination)
            break;
        destination->Report(message);
    }
}

void VReportMessageSimpleRouter::RouteEvent(ILogEvent* event)
{
    ReadLock hold(this);
    for (int i = 0;; ++i) {
        VReportMessageDestination* destination = GetDestination(i);
        if (!destination)
            break;
        destination->ReportEvent(event);
    }
}

// The program's router.

namespace {

// A plain bool has no destructor and stays readable during exit, after the router itself has been
// destroyed.
bool g_routerGone = false;

struct ProgramRouter : VReportMessageSimpleRouter {
    // Runs before the base destructor destroys the lock, so from here on GetReportMessageRouter no
    // longer hands the router out.
    ~ProgramRouter() override { g_routerGone = true; }
};

// Built by static initialisation at the latest, even when nothing routes
// before the main function.
VReportMessageSimpleRouter* const g_builtEarly = GetReportMessageRouter();

}  // namespace

VReportMessageSimpleRouter* GetReportMessageRouter()
{
    static ProgramRouter router;
    return g_routerGone ? nullptr : &router;
}

// Entry points.

void RouteReportMessage(int32_t topic, IReportMessageParams* message)
{
    // The topic is set even when there is no router left to take the message.
    message->SetTopic(topic);
    if (VReportMessageSimpleRouter* router = GetReportMessageRouter())
        router->Route(message);
}

void RouteReportMessageAndRelease(int32_t topic, IReportMessageParams* message)
{
    // Takes over the caller's reference and drops it on return, also when a destination throws.
    VUnknownPointer<IReportMessageParams> held(message);
    RouteReportMessage(topic, held);
}

void RouteLogEvent(ILogEvent* event)
{
    if (VReportMessageSimpleRouter* router = GetReportMessageRouter())
        router->RouteEvent(event);
}

void ReportMessage(int32_t topic, const VReportMessageParams& message)
{
    // The cast is needed because the interface's getters are not const; cloning only reads from
    // the record.
    IReportMessageParams* copy = CloneReportMessage(const_cast<VReportMessageParams&>(message));
    RouteReportMessageAndRelease(topic, copy);
}

namespace {

// Goes through AddArgument, so a null insert becomes an empty one and the following inserts keep
// their numbers.
void ReportWithInserts(int32_t topic, uint32_t code, const char* const* inserts, int count)
{
    VReportMessageParams message(code, GetOwnMessageModule());
    for (int i = 0; i < count; ++i)
        message.AddArgument(inserts[i]);
    ReportMessage(topic, message);
}

}  // namespace

void ReportMessageCode(int32_t topic, uint32_t code)
{
    ReportMessage(topic, MakeReportMessage(code));
}

void ReportMessageCode(int32_t topic, uint32_t code, const char* insert1)
{
    const char* inserts[] = {insert1};
    ReportWithInserts(topic, code, inserts, 1);
}

void ReportMessageCode(int32_t topic, uint32_t code, const char* insert1, const char* insert2)
{
    const char* inserts[] = {insert1, insert2};
    ReportWithInserts(topic, code, inserts, 2);
}

void ReportMessageCode(int32_t topic, uint32_t code, const char* insert1, const char* insert2,
                       const char* insert3)
{
    const char* inserts[] = {insert1, insert2, insert3};
    ReportWithInserts(topic, code, inserts, 3);
}

void ReportMessageCode(int32_t topic, uint32_t code, const char* insert1, const char* insert2,
                       const char* insert3, const char* insert4)
{
    const char* inserts[] = {insert1, insert2, insert3, insert4};
    ReportWithInserts(topic, code, inserts, 4);
}

IReportMessageParams* CloneReportMessage(IReportMessageParams& message)
{
    // Code and module are given at creation, so they are right even if CopyFrom ignores a record
    // of another class.
    IReportMessageParams* copy = ReportMessageFactory(message.GetCode(), message.GetModule());
    copy->CopyFrom(&message);
    return copy;
}

IReportMessageParams* CreateReportMessage(uint32_t code, MessageModule* module)
{
    return new VReportMessageParams(code, module);
}

// Time strings.

bool ParseTimeString(const char* format, const char* text, VSystemTime* out,
                     VReportMessageParams& errors)
{
    std::memset(out, 0, sizeof *out);
    const char* f = format;
    const char* t = text;
    auto fail = [&errors]() {
        errors = VReportMessageParams(kErrorTimeStringSyntax);
        return false;
    };
    // Format and text advance together. "%H:%M" with "09:45" reads 9, matches the colon and reads
    // 45.
    while (*f) {
        if (!*t)
            return fail();
        if (*f != '%') {
            if (*f != *t)
                return fail();
            ++f;
            ++t;
            continue;
        }
        // For a '%' at the end of the format this is the terminator, which ends in the default
        // case and fails. "%%" fails as well, so a percent sign cannot be a literal.
        char directive = f[1];
        size_t width;
        switch (directive) {
        case 'H': case 'M': case 'S': case 'd': case 'm': case 'y':
            width = 2;
            break;
        case 'Y':
            width = 4;
            break;
        default:
            return fail();
        }
        char digits[5] = {0};
        // Stops at the end of the text, so a short text is not read past its terminator. "7" for
        // %H copies one digit and fails below, because two must be used.
        size_t available = strnlen(t, width);
        std::memcpy(digits, t, available);
        uint32_t value = 0;
        size_t used = 0;
        if (!ParseULong(digits, &value, &used, 10) || used != width)
            return fail();
        uint16_t field = uint16_t(value);
        switch (directive) {
        case 'H': out->wHour = field; break;
        case 'M': out->wMinute = field; break;
        case 'S': out->wSecond = field; break;
        case 'd': out->wDay = field; break;
        case 'm': out->wMonth = field; break;
        case 'Y': out->wYear = field; break;
        // 49 becomes 2049 and 50 becomes 1950.
        case 'y': out->wYear = uint16_t(value > 49 ? 1900 + value : 2000 + value); break;
        }
        f += 2;
        t += width;
    }
    // The format is used up, so any text left over, as in "12:305" for "%H:%M", is an error.
    if (*t)
        return fail();
    return true;
}
