// Host-name look-ups on a thread of their own, answered on the main thread.
//
// A caller asks for a forward look-up (name to addresses) or a reverse one
// (address to name) and receives exactly one OnResolved call later, on the
// main thread. The look-ups themselves are the synchronous code of
// VBaseHostnameResolver, which the resolver thread runs one at a time.
#pragma once

#include <QEvent>
#include <QObject>
#include <QThread>

#include <netdb.h>

#include <cstdint>

#include "foundation/addresses/internet_address.h"
#include "foundation/base/unknown.h"
#include "foundation/containers/varray.h"
#include "foundation/reports/report_message.h"
#include "foundation/runtime/event_handoff.h"
#include "foundation/runtime/vevent.h"
#include "foundation/text/vstring.h"

// Request and result events of the resolver (posted Qt event type).
const int kResolverEventType = 1000;

struct ResolvedHost {
    VString name;  // canonical or found name; empty when none
    // IPv4 first; each carries the request's port, socket type and protocol.
    VArray<VUnknownPointer<IInternetAddress> > addresses;
    VArray<VString> aliases;

    void Clear();
};

inline const IID IID_IHostnameResolverSink = {0x0c5d8e21, 0x47b3, 0x4a60,
                                              {0x93, 0x1e, 0x5f, 0x28, 0xa7, 0x04, 0xc9, 0x01}};

// The cookie is pointer-sized: the resolver thread passes its own request
// object through it.
class IHostnameResolverSink : public IUnknown {
public:
    // Both pointers are valid only during the call.
    virtual void OnResolved(intptr_t cookie, IReportMessageParams* status, const ResolvedHost* result) = 0;
};

class IHostnameResolver : public IUnknown {
public:
    // A request cannot be withdrawn: does nothing.
    virtual void Cancel() = 0;
    // protocol: 6 TCP, 17 UDP; `ignored` is passed as 0.
    virtual void ResolveName(IHostnameResolverSink* sink, intptr_t cookie, const char* host,
                             uint16_t port, int ignored, int protocol) = 0;
    virtual void ResolveAddress(IHostnameResolverSink* sink, intptr_t cookie, IInternetAddress* address,
                                int ignored) = 0;
};

// The synchronous look-ups; each ends in exactly one PostResult.
class VBaseHostnameResolver : public VUnknown<IHostnameResolver> {
public:
    void Cancel() override {}
    void ResolveName(IHostnameResolverSink* sink, intptr_t cookie, const char* host, uint16_t port,
                     int ignored, int protocol) override;
    void ResolveAddress(IHostnameResolverSink* sink, intptr_t cookie, IInternetAddress* address,
                        int ignored) override;

    // Hands a finished result on; by default calls the sink at once.
    virtual void PostResult(IHostnameResolverSink* sink, intptr_t cookie, IReportMessageParams* status,
                            const ResolvedHost* result);
    // Stores the system error number in the status.
    virtual void ReportError(VReportMessageParams& status, const char* file, int line) = 0;
};

// Pieces of the look-ups.
// getaddrinfo/getnameinfo error to the resolver's message code and inserts.
void MapResolverError(int error, VReportMessageParams& status);

// Status codes of failed look-ups (texts in foundation/messages/foundation.msg).
const uint32_t kErrorLookupBadParameter = 0xE1040001u;
const uint32_t kErrorLookupHostNotFound = 0xE1040005u;
const uint32_t kErrorLookupNoUsableAddress = 0xE1040009u;
const uint32_t kErrorLookupTryAgain = 0xE104000Fu;
const uint32_t kErrorLookupRefused = 0xE1040010u;
const uint32_t kErrorLookupNoAddress = 0xE1040011u;
const uint32_t kErrorLookupSocketType = 0xE1040013u;
const uint32_t kErrorLookupNoMemory = 0xE1040014u;
const uint32_t kErrorLookupService = 0xE1040015u;
const uint32_t kErrorLookupSystem = 0xE1040016u;
const uint32_t kErrorLookupUnexpected = 0xE1040017u;
// The text of a status, naming `host` when the status is a failed forward
// look-up ("Hostname lookup failed for HOST: host not found"), which the
// code alone cannot; any other status's text as it is (without its last
// line end).
VString DescribeLookupStatus(IReportMessageParams& status, const char* host);
// The alias a forward look-up adds when the short names of the given and the
// canonical name differ; false when they are the same.
bool AliasForCanonicalName(const VString& given, const VString& canonical, VString& alias);
// Makes an address with the port and socket type of every entry it can;
// IPv4 ones go to the front, the others to the end.
void AddResolvedAddresses(const addrinfo* list, uint16_t port, int socketType, ResolvedHost& result);

class QtHostnameResolver : public QThread, public VBaseHostnameResolver {
public:
    QtHostnameResolver();
    ~QtHostnameResolver() override;

    // Runs the thread, which then owns this object and handles its requests;
    // returns once its event loop can take them, false when it cannot start.
    bool Start();
    // Ends the thread's loop and waits for it; queued requests go unanswered.
    void Stop();

    // Asynchronous: post the request and return.
    void ResolveName(IHostnameResolverSink* sink, intptr_t cookie, const char* host, uint16_t port,
                     int ignored, int protocol) override;
    void ResolveAddress(IHostnameResolverSink* sink, intptr_t cookie, IInternetAddress* address,
                        int ignored) override;

    void PostResult(IHostnameResolverSink* sink, intptr_t cookie, IReportMessageParams* status,
                    const ResolvedHost* result) override;
    void ReportError(VReportMessageParams& status, const char* file, int line) override;

protected:
    void run() override;
    void customEvent(QEvent* e) override;

private:
    VEventHandoff m_requests;
    VUnknownPointer<VEvent> m_loopReady;
    VUnknownPointer<VEvent> m_stopped;
    VUnknownPointer<VEvent> m_ended;
    bool m_threadMade;  // the thread exists, or existed: Stop waits for its end
};

// The process resolver: created, published and started at the beginning of
// a program's initialisation, stopped and released in its exit step.
// False, with nothing published, when its thread cannot start.
bool StartProcessResolver();
// With a reference, so a concurrent stop cannot free it under the caller;
// null when none runs.
VUnknownPointer<QtHostnameResolver> GetProcessResolver();
void StopProcessResolver();
