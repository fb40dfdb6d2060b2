#include "connection/prompts/login_forms.h"

#include <atomic>

namespace {

// Set once at start-up, read by prompts on the user-interface thread.
std::atomic<ILoginForms*> g_forms{nullptr};

}  // namespace

void SetLoginForms(ILoginForms* forms) { g_forms.store(forms); }

ILoginForms* GetLoginForms() { return g_forms.load(); }
