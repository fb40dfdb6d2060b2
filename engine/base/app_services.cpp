#include "engine/base/app_services.h"

namespace {
IApp* g_app = nullptr;
}

IApp* GetApp()
{
    return g_app;
}

void SetApp(IApp* app)
{
    if (app)
        app->AddRef();
    IApp* old = g_app;
    g_app = app;
    if (old)
        old->Release();
}
