#include "halyard/session/debug_event_trace.h"

#include "foundation/runtime/scoped_lock.h"

namespace Halyard {

DebugEventTrace::Event::Event(uint32_t id_, uint32_t kind_) : time(CurrentTime()), id(id_), kind(kind_) {}

DebugEventTrace::Event::~Event() {}

DebugEventTrace::FrameEvent::FrameEvent(const void* frame_, uint32_t id_, uint32_t kind_)
    : Event(id_, kind_), frame(frame_)
{
}

DebugEventTrace::SessionEvent::SessionEvent(uint32_t id_, const VString& name_, uint32_t kind_)
    : Event(id_, kind_), name(name_)
{
}

DebugEventTrace::DebugEventTrace() {}

DebugEventTrace::~DebugEventTrace() {}

void DebugEventTrace::AddFrameCreated(const void* frame, uint32_t number)
{
    Add(std::unique_ptr<Event>(new FrameEvent(frame, number, kFrameCreated)));
}

void DebugEventTrace::AddFrameDestroyed(const void* frame, uint32_t number)
{
    Add(std::unique_ptr<Event>(new FrameEvent(frame, number, kFrameDestroyed)));
}

void DebugEventTrace::AddSessionConnecting(uint32_t number, const VString& name)
{
    Add(std::unique_ptr<Event>(new SessionEvent(number, name, kSessionConnecting)));
}

void DebugEventTrace::AddSessionDisconnected(uint32_t number, const VString& name)
{
    Add(std::unique_ptr<Event>(new SessionEvent(number, name, kSessionDisconnected)));
}

void DebugEventTrace::Add(std::unique_ptr<Event> event)
{
    ScopedLock guard(&m_lock);
    ++m_total;
    m_events.push_back(std::move(event));
    while (m_events.size() > kMaxEvents)
        m_events.pop_front();
}

uint64_t DebugEventTrace::GetTotalCount()
{
    ScopedLock guard(&m_lock);
    return m_total;
}

size_t DebugEventTrace::GetHeldCount()
{
    ScopedLock guard(&m_lock);
    return m_events.size();
}

bool DebugEventTrace::GetEvent(size_t index, uint32_t& kind, uint32_t& id)
{
    ScopedLock guard(&m_lock);
    if (index >= m_events.size())
        return false;
    kind = m_events[index]->kind;
    id = m_events[index]->id;
    return true;
}

namespace {
DebugEventTrace g_debugEventTrace;
}

DebugEventTrace& GetDebugEventTrace() { return g_debugEventTrace; }

}  // namespace Halyard
