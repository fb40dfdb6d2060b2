// The last lifecycle events of the main windows and sessions, kept in memory
// with their times for examining a misbehaving process; nothing reads them
// back in the program itself.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "foundation/runtime/critical_section.h"
#include "foundation/text/vstring.h"
#include "foundation/time/time_functions.h"

namespace Halyard {

class DebugEventTrace {
public:
    enum Kind : uint32_t {
        kFrameCreated = 0,
        kFrameDestroyed = 1,
        kSessionConnecting = 2,
        kSessionDisconnected = 3,
    };

    class Event {
    public:
        Event(uint32_t id, uint32_t kind);
        virtual ~Event();
        VTimeValue time;
        uint32_t id;
        uint32_t kind;
    };

    class FrameEvent : public Event {
    public:
        FrameEvent(const void* frame, uint32_t id, uint32_t kind);
        const void* frame;
    };

    class SessionEvent : public Event {
    public:
        SessionEvent(uint32_t id, const VString& name, uint32_t kind);
        VString name;
    };

    static const size_t kMaxEvents = 100;

    DebugEventTrace();
    ~DebugEventTrace();

    void AddFrameCreated(const void* frame, uint32_t number);
    void AddFrameDestroyed(const void* frame, uint32_t number);
    void AddSessionConnecting(uint32_t number, const VString& name);
    void AddSessionDisconnected(uint32_t number, const VString& name);
    void Add(std::unique_ptr<Event> event);

    // For examining the trace in a debugger and in tests.
    uint64_t GetTotalCount();
    size_t GetHeldCount();
    // Kind and id of the held event at `index` (0 = oldest); false past the end.
    bool GetEvent(size_t index, uint32_t& kind, uint32_t& id);

private:
    VCriticalSection m_lock;
    std::deque<std::unique_ptr<Event>> m_events;
    uint64_t m_total = 0;
};

// The process-wide trace, created before main.
DebugEventTrace& GetDebugEventTrace();

}  // namespace Halyard
