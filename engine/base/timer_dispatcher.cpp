#include "engine/base/timer_dispatcher.h"

#include <map>

#include "foundation/runtime/notification_sink.h"

namespace {

class QtTimerDispatcher : public VUnknown<ITimerDispatcher>, public CommonUI::VNotificationSink {
public:
    ~QtTimerDispatcher() override
    {
        for (auto& timer : m_sinks)
            VNotificationSink::KillTimer(timer.first);
        // The map's holders release the sinks.
    }

    bool SetTimer(ITimerDispatcherSink* sink, unsigned int id, unsigned int intervalMs) override
    {
        if (sink == nullptr || m_sinks.count(id))
            return false;
        if (!VNotificationSink::SetTimer(id, intervalMs))
            return false;
        m_sinks[id] = AddRefPointer(sink);
        return true;
    }

    bool KillTimer(ITimerDispatcherSink* sink, unsigned int id) override
    {
        // A sink's end may drop the last outside reference on this object.
        VUnknownPointer<QtTimerDispatcher> self = AddRefPointer(this);
        auto found = m_sinks.find(id);
        if (found == m_sinks.end() || found->second.Get() != sink)
            return false;
        VNotificationSink::KillTimer(id);
        // Released after the entry is gone, in case the sink's end kills more.
        VUnknownPointer<ITimerDispatcherSink> held = std::move(found->second);
        m_sinks.erase(found);
        return true;
    }

    int OnTimer(unsigned int id) override
    {
        // A sink that releases the dispatcher from its tick must not free it
        // under this call.
        VUnknownPointer<QtTimerDispatcher> self = AddRefPointer(this);
        auto found = m_sinks.find(id);
        if (found == m_sinks.end())
            return 0;
        // The sink may kill its own timer from the tick.
        VUnknownPointer<ITimerDispatcherSink> sink = found->second;
        sink->OnTimer(id);
        return 0;
    }

private:
    std::map<unsigned int, VUnknownPointer<ITimerDispatcherSink>> m_sinks;
};

}  // namespace

ITimerDispatcher* CreateQtTimerDispatcher()
{
    return new QtTimerDispatcher();
}
