// The report router: hands every report message and log event to the
// registered destinations, which keep the topics they asked for.
//
//   ReportMessageCode(kTopicWarn, 0xA1040090, path, reason);
//
// Destinations run on the reporting thread, in registration order. Adding
// and removing a destination waits for routing on other threads to finish,
// so a destination removed may be destroyed at once.
#pragma once

#include <pthread.h>

#include <cstdint>

#include "foundation/reports/report_message.h"
#include "foundation/reports/report_message_destination.h"
#include "foundation/time/time_functions.h"
#include "foundation/containers/varray.h"

class ILogEvent;

class VReportMessageRouter {
public:
    VReportMessageRouter();
    virtual ~VReportMessageRouter();
    VReportMessageRouter(const VReportMessageRouter&) = delete;
    VReportMessageRouter& operator=(const VReportMessageRouter&) = delete;

    // Appends, even when already registered; returns the new count. The
    // router does not own destinations.
    virtual int AddDestination(VReportMessageDestination* destination);
    // Removes every occurrence.
    virtual void RemoveDestination(VReportMessageDestination* destination);
    // Null for an index out of range.
    virtual VReportMessageDestination* GetDestination(int index);
    virtual int GetCount();
    virtual void RemoveAll();
    virtual void Route(IReportMessageParams* message) = 0;
    virtual void RouteEvent(ILogEvent* event) = 0;

protected:
    // Held shared while routing, exclusive while the list changes; waiting
    // writers go first, so routing on other threads cannot starve them. A
    // thread that already routes through this router (a destination that
    // reports from inside Report) does not lock again. Adding or removing a
    // destination from inside Report is not allowed.
    class ReadLock {
    public:
        explicit ReadLock(VReportMessageRouter* router);
        ~ReadLock();
        ReadLock(const ReadLock&) = delete;
        ReadLock& operator=(const ReadLock&) = delete;

    private:
        VReportMessageRouter* m_router;
        bool m_locked;
    };

private:
    VArray<VReportMessageDestination*> m_destinations;
    pthread_rwlock_t m_lock;
};

class VReportMessageSimpleRouter : public VReportMessageRouter {
public:
    void Route(IReportMessageParams* message) override;
    void RouteEvent(ILogEvent* event) override;
};

// The program's one router, built on first use (at the latest by static
// initialisation) and destroyed at exit; null once it is gone.
VReportMessageSimpleRouter* GetReportMessageRouter();

// Topic -1 is none. Without a router nothing is routed.
void RouteReportMessage(int32_t topic, IReportMessageParams* message);
void RouteReportMessageAndRelease(int32_t topic, IReportMessageParams* message);
void RouteLogEvent(ILogEvent* event);

// Routes a heap copy, so the caller's record stays as it was.
void ReportMessage(int32_t topic, const VReportMessageParams& message);
void ReportMessageCode(int32_t topic, uint32_t code);
void ReportMessageCode(int32_t topic, uint32_t code, const char* insert1);
void ReportMessageCode(int32_t topic, uint32_t code, const char* insert1, const char* insert2);
void ReportMessageCode(int32_t topic, uint32_t code, const char* insert1, const char* insert2,
                       const char* insert3);
void ReportMessageCode(int32_t topic, uint32_t code, const char* insert1, const char* insert2,
                       const char* insert3, const char* insert4);

// A new heap record with the given record's code, module, arguments, source
// location and extra value; topic -1, text formatted anew.
IReportMessageParams* CloneReportMessage(IReportMessageParams& message);
// A new heap VReportMessageParams, count 1.
IReportMessageParams* CreateReportMessage(uint32_t code, MessageModule* module);
// The creation hook CloneReportMessage uses.
typedef IReportMessageParams* (*ReportMessageFactoryFunction)(uint32_t code, MessageModule* module);
extern ReportMessageFactoryFunction ReportMessageFactory;

const uint32_t kErrorTimeStringSyntax = 0xE1040079u;   // "Syntax error parsing time string.\n"

// Reads a date and time by a format of literal characters and the directives
// %H %M %S %d %m (2 digits), %Y (4) and %y (2: above 49 is 19xx, else 20xx).
// All fields start at 0; day of week and milliseconds stay 0 and no range
// is checked. On failure `errors` is assigned kErrorTimeStringSyntax (its topic stays)
// and the fields read so far remain.
bool ParseTimeString(const char* format, const char* text, VSystemTime* out,
                     VReportMessageParams& errors);
