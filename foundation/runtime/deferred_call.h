// A piece of work run later from the dispatcher, outside the caller's
// stack: how requests that fail before reaching the server still answer
// through their sink.
#pragma once

#include <functional>
#include <utility>

#include "foundation/runtime/deferred_procedure.h"

class DeferredCall : public VUnknown<IDeferredProcedure> {
public:
    explicit DeferredCall(std::function<void()> work) : m_work(std::move(work)) {}
    void Execute(uintptr_t) override
    {
        std::function<void()> work = std::move(m_work);
        m_work = nullptr;
        if (work)
            work();
    }

    // Queues `work` on the dispatcher.
    static void Post(IDeferredProcedureDispatcher* dispatcher, std::function<void()> work)
    {
        VUnknownPointer<DeferredCall> call(new DeferredCall(std::move(work)));
        dispatcher->Queue(call, 0);
    }

private:
    std::function<void()> m_work;
};
