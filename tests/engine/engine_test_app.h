// The application object the engine tests install: Qt timers on the test's
// thread, the global dispatcher, and a console or windowed answer.
#pragma once

#include "engine/base/app_services.h"
#include "engine/base/timer_dispatcher.h"
#include "foundation/runtime/dispatcher.h"
#include "../foundation/qt_test_loop.h"

namespace twtest {

class EngineTestApp : public VUnknown<IApp> {
public:
    explicit EngineTestApp(bool console = false) : m_console(console) {}
    bool CreateTimerDispatcher(ITimerDispatcher** out) override
    {
        *out = CreateQtTimerDispatcher();
        return *out != nullptr;
    }
    bool IsConsole() override { return m_console; }

private:
    bool m_console;
};

// Installs a test application (and the Qt loop and global dispatcher it
// needs) for the life of the scope.
class EngineAppScope {
public:
    explicit EngineAppScope(bool console = false)
    {
        QtApp();
        if (!GetDeferredProcedureDispatcher())
            CreateDeferredProcedureDispatcher();
        VUnknownPointer<EngineTestApp> app(new EngineTestApp(console));
        SetApp(app);
    }
    ~EngineAppScope() { SetApp(nullptr); }
};

}  // namespace twtest
