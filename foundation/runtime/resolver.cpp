/*
 * Runs the C library's blocking name look-ups on one dedicated thread and hands the answers to the
 * caller's sink on the main thread. An asynchronous call makes a Request, which lives on the main
 * thread, and posts a RequestEvent pointing to it. The resolver thread then runs the synchronous
 * base-class code with the Request's address as the cookie, and PostResult turns the outcome into
 * a ResultEvent posted back to that Request. The Request calls the sink with the caller's own
 * cookie and deletes itself. The process-wide instance is swapped under a lock, but started and
 * stopped outside it, because both can wait on the thread.
 */
#include "foundation/runtime/resolver.h"

#include <QCoreApplication>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "foundation/addresses/address_factory.h"
#include "foundation/runtime/scoped_lock.h"
#include "foundation/text/charset_conversion.h"

namespace {

// getaddrinfo results, by value: glibc hides some names behind _GNU_SOURCE.
const int kEaiBadFlags = -1;
const int kEaiNoName = -2;
const int kEaiAgain = -3;
const int kEaiFail = -4;
const int kEaiNoData = -5;
const int kEaiFamily = -6;
const int kEaiSockType = -7;
const int kEaiService = -8;
const int kEaiMemory = -10;
const int kEaiSystem = -11;

const uint32_t kCodeUnexpectedSocketError = 0xE1040018;

// The result points into `path`, so it lives only as long as that string.
const char* BaseName(const char* path)
{
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// The text as the locale sees it, round-tripped through wide characters.
VString LocaleRoundTrip(const char* host)
{
    // Multibyte text yields no more wide characters than it has bytes, and each of those needs at
    // most MB_LEN_MAX bytes on the way back, so both buffers are large enough. A 3-byte host gets
    // 4 wide slots, and 3 * MB_LEN_MAX + 1 bytes if it converts to 3 characters.
    size_t length = strlen(host);
    std::vector<wchar_t> wide(length + 1);
    size_t count = VConvertFromLocale(wide.data(), wide.size(), host, length);
    std::vector<char> narrow(count * MB_LEN_MAX + 1);
    size_t bytes = VConvertToLocale(narrow.data(), narrow.size(), wide.data(), count);
    return VString(narrow.data(), (int)bytes, kStringNormal);
}

// Splits at the first dot unless the dot leads the name.
void SplitShortName(const VString& name, VString& shortName, VString& domain, bool& hasDomain)
{
    int dot = name.Find('.');
    if (dot > 0) {
        shortName = name.Left(dot);
        domain = name.Mid(dot + 1);
        hasDomain = true;
    } else {
        shortName = name;
        domain = "";
        hasDomain = false;
    }
}

// Shared by the forward and reverse look-ups that go without IPv6. Both lists end with a null
// entry, and an address that cannot be made is skipped rather than failing the whole look-up.
void FillFromHostent(const hostent* entry, uint16_t port, int protocol, ResolvedHost& result)
{
    result.name = entry->h_name ? entry->h_name : "";
    for (int i = 0; entry->h_addr_list && entry->h_addr_list[i]; i++) {
        IInternetAddress* address = CreateAddressFromHostent(entry, i, port);
        if (!address)
            continue;
        address->SetProtocol(protocol);
        address->SetSocketType(SocketTypeForProtocol(protocol));
        result.addresses.Add(VUnknownPointer<IInternetAddress>(address));
    }
    for (int i = 0; entry->h_aliases && entry->h_aliases[i]; i++)
        result.aliases.Add(VString(entry->h_aliases[i]));
}

// Posted to the resolver thread.
class Request;
// A null `address` marks a forward look-up by `host`; otherwise the look-up is a reverse one. The
// event holds its own reference to the address, so the caller may release its own after posting.
class RequestEvent : public QEvent {
public:
    RequestEvent(Request* request, IInternetAddress* address, const char* host, uint16_t port, int ignored,
                 int protocol)
        : QEvent(QEvent::Type(kResolverEventType)), request(request), address(AddRefPointer(address)),
          host(host), port(port), ignored(ignored), protocol(protocol)
    {
    }
    // A request still queued when the thread stops is never answered; its
    // sink is let go.
    ~RequestEvent() override;
    Request* request;  // cleared once the look-up has taken it
    VUnknownPointer<IInternetAddress> address;
    VString host;
    uint16_t port;
    int ignored;
    int protocol;
};

// Posted back to the request on the main thread.
class ResultEvent : public QEvent {
public:
    // Copies both the result and the status, since the originals are locals of the look-up on the
    // resolver thread and are gone by the time the main thread handles this event.
    ResultEvent(IReportMessageParams* source, const ResolvedHost& result)
        : QEvent(QEvent::Type(kResolverEventType)), result(result), status(new VReportMessageParams())
    {
        status->CopyFrom(source);
    }
    ResolvedHost result;
    VUnknownPointer<IReportMessageParams> status;
};

// One asynchronous request; lives on the main thread and keeps the sink alive
// until it has been answered.
class Request : public QObject {
public:
    Request(IHostnameResolverSink* sink, intptr_t cookie) : m_sink(AddRefPointer(sink)), m_cookie(cookie)
    {
        // The constructor runs on the caller's thread, so the object is moved for its events and
        // its deferred deletion to run on the main thread. The application object must already
        // exist.
        moveToThread(QCoreApplication::instance()->thread());
    }
    IHostnameResolverSink* GetSink() const { return m_sink; }
    // From the resolver thread.
    void Answer(ResultEvent* result) { m_results.Post(this, result); }

protected:
    void customEvent(QEvent* e) override
    {
        m_results.Open();
        if (e->type() != QEvent::Type(kResolverEventType))
            return;
        ResultEvent* r = static_cast<ResultEvent*>(e);
        m_sink->OnResolved(m_cookie, r->status, &r->result);
        // Deferred because this object is still handling an event. The deletion also drops the
        // reference to the sink.
        deleteLater();
    }

private:
    VUnknownPointer<IHostnameResolverSink> m_sink;
    intptr_t m_cookie;
    VEventHandoff m_results;
};

// A non-null request means that no look-up took it. It lives on the main thread, so it is deleted
// there through deleteLater and not directly from whichever thread drops the event.
RequestEvent::~RequestEvent()
{
    address.Reset();
    if (request)
        request->deleteLater();
}

// Guards the published pointer; never destroyed, so a late caller at exit
// still finds it.
VCriticalSection* ProcessResolverLock()
{
    static VCriticalSection* lock = new VCriticalSection();
    return lock;
}
// Holds one reference to the published resolver; read and changed only under ProcessResolverLock.
QtHostnameResolver* g_processResolver = nullptr;

// A thread that does not report its loop within this time is taken as failed.
const uint32_t kLoopStartMs = 30000;

}  // namespace

VString DescribeLookupStatus(IReportMessageParams& status, const char* host)
{
    VString text = status.GetTextNoNewline();
    switch (status.GetCode()) {
    case kErrorLookupHostNotFound:
    case kErrorLookupTryAgain:
    case kErrorLookupRefused:
    case kErrorLookupNoAddress:
    case kErrorLookupSystem:
    case kErrorLookupUnexpected:
        break;
    default:
        return text;
    }
    // The length without the terminator is 22. For host "a.b", "Hostname lookup failed: host not
    // found" becomes "Hostname lookup failed for a.b: host not found". A text with another
    // beginning gets " (a.b)" appended instead.
    const char prefix[] = "Hostname lookup failed";
    VString named;
    if (strncmp(text.GetString(), prefix, sizeof prefix - 1) == 0) {
        named = prefix;
        named += " for ";
        named += host ? host : "";
        named += text.Mid(int(sizeof prefix - 1));
    } else {
        named = text;
        named += " (";
        named += host ? host : "";
        named += ")";
    }
    return named;
}

bool AliasForCanonicalName(const VString& given, const VString& canonical, VString& alias)
{
    VString givenShort, givenDomain, canonShort, canonDomain;
    bool givenHasDomain, canonHasDomain;
    SplitShortName(given, givenShort, givenDomain, givenHasDomain);
    SplitShortName(canonical, canonShort, canonDomain, canonHasDomain);
    if (givenShort == canonShort)
        return false;
    alias = givenShort;
    if (canonHasDomain) {
        alias += ".";
        alias += canonDomain;
    } else if (givenHasDomain) {
        alias += ".";
        alias += givenDomain;
    }
    return true;
}

void AddResolvedAddresses(const addrinfo* list, uint16_t port, int socketType, ResolvedHost& result)
{
    for (const addrinfo* entry = list; entry; entry = entry->ai_next) {
        // The list belongs to getaddrinfo, so the socket type is changed in a copy.
        addrinfo copy = *entry;
        copy.ai_socktype = socketType;
        IInternetAddress* address = CreateAddressFromAddrinfo(&copy);
        if (!address)
            continue;
        address->SetPort(port);
        VUnknownPointer<IInternetAddress> held(address);
        // Inserting at the front reverses the IPv4 entries among themselves: a list of A1, S1, A2,
        // with S1 being IPv6, ends as A2, A1, S1.
        if (entry->ai_family == AF_INET)
            result.addresses.InsertAt(0, held);
        else
            result.addresses.Add(held);
    }
}

void ResolvedHost::Clear()
{
    name = "";
    addresses.RemoveAll();
    aliases.RemoveAll();
}

void MapResolverError(int error, VReportMessageParams& status)
{
    uint32_t code;
    switch (error) {
    case kEaiBadFlags: code = kErrorLookupBadParameter; break;
    case kEaiNoName:
    case kEaiNoData: code = kErrorLookupHostNotFound; break;
    case kEaiAgain: code = kErrorLookupTryAgain; break;
    case kEaiFail: code = kErrorLookupRefused; break;
    case kEaiFamily: code = kErrorLookupNoUsableAddress; break;
    case kEaiSockType: code = kErrorLookupSocketType; break;
    case kEaiService: code = kErrorLookupService; break;
    case kEaiMemory: code = kErrorLookupNoMemory; break;
    case kEaiSystem: code = kErrorLookupSystem; break;
    default:
        // An error outside the table keeps its number as an insert, so -9 is reported as
        // unexpected with "-9" in the arguments.
        status.Reset(kErrorLookupUnexpected);
        status.AddFormattedArgument("%1!d!", error);
        return;
    }
    status.Reset(code);
}

// The look-ups end here through a virtual call, which lets a derived class redirect the answer.
// Status and result are locals of the look-up, so an override that answers later has to copy them.
void VBaseHostnameResolver::PostResult(IHostnameResolverSink* sink, intptr_t cookie, IReportMessageParams* status,
                                       const ResolvedHost* result)
{
    sink->OnResolved(cookie, status, result);
}

void VBaseHostnameResolver::ResolveName(IHostnameResolverSink* sink, intptr_t cookie, const char* host,
                                        uint16_t port, int, int protocol)
{
    // Code 0 stands for success and remains unless a step below resets it.
    VReportMessageParams status(0);
    ResolvedHost result;
    VString name = LocaleRoundTrip(host ? host : "");
    int socketType = SocketTypeForProtocol(protocol);

    if (IsIPv6Available()) {
        addrinfo hints;
        memset(&hints, 0, sizeof hints);
        hints.ai_flags = AI_CANONNAME;
        hints.ai_family = AF_UNSPEC;
        // Without a socket type, getaddrinfo may list the same address once for each type it
        // supports.
        hints.ai_socktype = socketType;
        hints.ai_protocol = protocol;
        addrinfo* list = nullptr;
        int rc = getaddrinfo(name.GetString(), nullptr, &hints, &list);
        if (rc != 0) {
            MapResolverError(rc, status);
        } else {
            // On success the list has at least one entry, and the canonical name is given in the
            // first entry only.
            if (list->ai_canonname) {
                result.name = list->ai_canonname;
                VString alias;
                if (AliasForCanonicalName(name, result.name, alias))
                    result.aliases.Add(alias);
            }
            AddResolvedAddresses(list, port, socketType, result);
            // The look-up can succeed and still yield nothing if no address object could be made
            // from the entries. The name and alias found stay in the result.
            if (result.addresses.IsEmpty())
                status.Reset(kErrorLookupNoUsableAddress);
            freeaddrinfo(list);
        }
    } else {
        // gethostbyname need not set errno on failure. Clearing it keeps a value left by an
        // earlier call from being reported, and a remaining 0 leads to the general code below.
        errno = 0;
        hostent* entry = gethostbyname(name.GetString());
        if (entry) {
            FillFromHostent(entry, port, protocol, result);
        } else {
            ReportError(status, BaseName(__FILE__), __LINE__);
            if (status.GetCode() == 0) {
                status.Reset(kCodeUnexpectedSocketError);
                status.AddArgument("0");
                status.AddArgument(BaseName(__FILE__));
                status.AddFormattedArgument("%1!d!", __LINE__);
            }
        }
    }
    PostResult(sink, cookie, &status, &result);
}

void VBaseHostnameResolver::ResolveAddress(IHostnameResolverSink* sink, intptr_t cookie, IInternetAddress* address,
                                           int)
{
    VReportMessageParams status(0);
    ResolvedHost result;
    if (IsIPv6Available()) {
        const sockaddr* sa = nullptr;
        socklen_t length = 0;
        if (!address->GetSockAddr(&sa, &length)) {
            status.Reset(kErrorLookupNoUsableAddress);
        } else {
            char hostName[1025];
            // NI_NAMEREQD makes an address without a name an error; otherwise the call would
            // return the numeric address as text.
            int rc = getnameinfo(sa, length, hostName, sizeof hostName, nullptr, 0, NI_NAMEREQD);
            if (rc != 0) {
                MapResolverError(rc, status);
            } else {
                IInternetAddress* found = CreateAddressForFamily(sa, length);
                if (!found) {
                    status.Reset(kErrorLookupNoUsableAddress);
                } else {
                    result.name = hostName;
                    result.addresses.Add(VUnknownPointer<IInternetAddress>(found));
                }
            }
        }
    } else {
        const void* bytes = nullptr;
        int length = 0;
        hostent* entry = nullptr;
        errno = 0;
        // If the address gives no bytes, `entry` stays null and the failure path below handles it
        // like a failed look-up.
        if (address->GetAddressBytes(&bytes, &length))
            entry = gethostbyaddr(bytes, (socklen_t)length, address->GetFamily());
        if (entry) {
            FillFromHostent(entry, address->GetPort(), address->GetProtocol(), result);
        } else {
            ReportError(status, BaseName(__FILE__), __LINE__);
            if (status.GetCode() == 0) {
                status.Reset(kCodeUnexpectedSocketError);
                status.AddArgument("0");
                status.AddArgument(BaseName(__FILE__));
                status.AddFormattedArgument("%1!d!", __LINE__);
            }
        }
    }
    PostResult(sink, cookie, &status, &result);
}

QtHostnameResolver::QtHostnameResolver()
    : m_loopReady(new VEvent()), m_stopped(new VEvent()), m_ended(new VEvent()), m_threadMade(false)
{
}

QtHostnameResolver::~QtHostnameResolver()
{
    if (isRunning())
        Stop();
}

bool QtHostnameResolver::Start()
{
    // Makes customEvent run on the new thread. Qt lets an object be pushed away only from the
    // thread it currently belongs to, so Start must be called on that thread.
    moveToThread(this);
    start(QThread::InheritPriority);
    // isFinished covers a thread that has already come and gone. If both are false, no thread was
    // made and Stop must not wait for m_ended, which nobody would set.
    m_threadMade = isRunning() || isFinished();
    // Requests wake the thread through its event dispatcher, which the thread
    // makes for itself: posting before it exists races with its creation.
    if (isRunning() && m_loopReady->Wait(kLoopStartMs))
        return true;
    Stop();
    return false;
}

void QtHostnameResolver::run()
{
    // Qt creates the thread's dispatcher before calling run, so readiness can be reported here.
    // Events posted before exec begins wait in the queue.
    m_loopReady->Set();
    exec();
    // The loop ends only through Stop, whose wake-up of this thread's
    // dispatcher must be done before the thread takes the dispatcher down.
    m_stopped->Wait(VEvent::kInfinite);
    m_ended->Set();
}

// Call it from another thread, since the resolver thread would wait for its own end. A look-up in
// progress is not interrupted: the loop ends only after its handler returns, so this can take as
// long as the C library call.
void QtHostnameResolver::Stop()
{
    exit(0);
    // Set only after exit has finished with the dispatcher; setting it earlier would let run
    // return while exit is still using it.
    m_stopped->Set();
    // The toolkit's own end-of-thread signal is out of the program's sight;
    // this one orders the thread's last steps before what the caller frees.
    if (m_threadMade)
        m_ended->Wait(VEvent::kInfinite);
    wait();
}

void QtHostnameResolver::ResolveName(IHostnameResolverSink* sink, intptr_t cookie, const char* host, uint16_t port,
                                     int ignored, int protocol)
{
    Request* request = new Request(sink, cookie);
    m_requests.Post(this, new RequestEvent(request, nullptr, host ? host : "", port, ignored, protocol));
}

// `address` must not be null, because customEvent would then take the request for a forward
// look-up. Port and protocol are passed as 0 since the reverse path reads them from the address
// itself.
void QtHostnameResolver::ResolveAddress(IHostnameResolverSink* sink, intptr_t cookie, IInternetAddress* address,
                                        int ignored)
{
    Request* request = new Request(sink, cookie);
    m_requests.Post(this, new RequestEvent(request, address, "", 0, ignored, 0));
}

void QtHostnameResolver::customEvent(QEvent* e)
{
    m_requests.Open();
    if (e->type() != QEvent::Type(kResolverEventType))
        return;
    RequestEvent* r = static_cast<RequestEvent*>(e);
    Request* request = r->request;
    r->request = nullptr;  // from here the answer owns it
    // The Request's address replaces the caller's cookie, which the Request keeps. The calls below
    // name the base class explicitly: a virtual call would reach this class's overrides and post
    // the request again instead of running it.
    intptr_t cookie = reinterpret_cast<intptr_t>(request);
    if (r->address)
        VBaseHostnameResolver::ResolveAddress(request->GetSink(), cookie, r->address, r->ignored);
    else
        VBaseHostnameResolver::ResolveName(request->GetSink(), cookie, r->host.GetString(), r->port,
                                           r->ignored, r->protocol);
}

void QtHostnameResolver::PostResult(IHostnameResolverSink*, intptr_t cookie, IReportMessageParams* status,
                                    const ResolvedHost* result)
{
    Request* request = reinterpret_cast<Request*>(cookie);
    // The request must not be touched after this, since the main thread may already have answered
    // and deleted it.
    request->Answer(new ResultEvent(status, *result));
}

void QtHostnameResolver::ReportError(VReportMessageParams& status, const char*, int)
{
    // errno belongs to the calling thread and later calls may change it, so this has to run
    // straight after the failed look-up. A value of 0 gives code 0, which the look-ups replace
    // with their general code.
    status.Reset((uint32_t)errno);
}

bool StartProcessResolver()
{
    // The old resolver is taken down first, so a failed start leaves nothing published by this
    // call.
    StopProcessResolver();
    VUnknownPointer<QtHostnameResolver> resolver(new QtHostnameResolver());
    if (!resolver->Start())
        return false;
    ScopedLock lock(ProcessResolverLock());
    // Takes over the reference held by the global, and Detach below gives the global the new
    // resolver's reference, so no counts change during the swap.
    VUnknownPointer<QtHostnameResolver> old(g_processResolver);
    g_processResolver = resolver.Detach();
    // Stop waits for a thread, and holding the lock meanwhile would block GetProcessResolver
    // callers.
    lock.Unlock();
    // Another start won the race in between: its resolver gives way.
    if (old)
        old->Stop();
    return true;
}

VUnknownPointer<QtHostnameResolver> GetProcessResolver()
{
    // The reference is added while the lock is held; otherwise a concurrent stop could release the
    // last one between reading the pointer and AddRef.
    ScopedLock lock(ProcessResolverLock());
    if (g_processResolver)
        g_processResolver->AddRef();
    return VUnknownPointer<QtHostnameResolver>(g_processResolver);
}

void StopProcessResolver()
{
    ScopedLock lock(ProcessResolverLock());
    // Moves the global's reference into a local one. Callers that still hold a reference keep the
    // object alive, but its loop has ended, so requests they post afterwards go unanswered.
    VUnknownPointer<QtHostnameResolver> resolver(g_processResolver);
    g_processResolver = nullptr;
    lock.Unlock();
    if (resolver)
        resolver->Stop();
}
