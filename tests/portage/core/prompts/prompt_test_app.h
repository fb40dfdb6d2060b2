// The application object of the prompt tests: console or graphical, with or
// without /NoPrompt, and file types of its own.
#pragma once

#include "config/model/file_types.h"
#include "config/model/global_config.h"
#include "engine/base/app_services.h"

class PromptTestApp : public VUnknown<IApp> {
public:
    PromptTestApp(bool console, bool canPrompt) : m_console(console), m_canPrompt(canPrompt) {}
    bool CreateTimerDispatcher(ITimerDispatcher** out) override
    {
        *out = nullptr;
        return false;
    }
    bool IsConsole() override { return m_console; }
    bool CanPrompt() override { return m_canPrompt; }
    VFileTypeManager* GetFileTypeManager() override { return &m_types; }
    GlobalConfig* GetGlobalConfig() override { return &m_global; }

    bool m_console;
    bool m_canPrompt;
    VFileTypeManager m_types;
    GlobalConfig m_global{nullptr};  // every default, never stored
};

// Installs the application for a scope.
class ScopedPromptApp {
public:
    ScopedPromptApp(bool console, bool canPrompt) : m_app(new PromptTestApp(console, canPrompt))
    {
        SetApp(m_app);
        m_app->Release();
    }
    ~ScopedPromptApp() { SetApp(nullptr); }
    PromptTestApp* operator->() { return m_app; }

private:
    PromptTestApp* m_app;
};
