/*
 * Chooses the anonymous login password, asking an installable callback first and falling back to a
 * text built from the login name.
 */
#include "config/model/anonymous_password.h"

#include <atomic>

#include "foundation/base/platform_utils.h"

namespace {

std::atomic<AnonymousPasswordSource> g_source{nullptr};

}  // namespace

void SetAnonymousPasswordSource(AnonymousPasswordSource source) { g_source = source; }

VString GetAnonymousPassword()
{
    // Read once, so the pointer tested is also the one called if another thread replaces the
    // source.
    AnonymousPasswordSource source = g_source;
    VString configured = source ? source() : VString();
    if (!configured.IsEmpty())
        return configured;
    VString user = GetCurrentUserName();
    return (user.IsEmpty() ? VString("guest") : user) + "@";
}
