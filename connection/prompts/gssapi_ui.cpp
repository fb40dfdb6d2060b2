/*
 * Answers the SSH library's GSSAPI questions from the session's settings without asking the user.
 * The settings queries fetch the GSSAPI interface through Settings() each time and fall back to
 * fixed defaults when it is absent. The two calls that carry an authenticator answer later, from a
 * body queued on the user-interface thread with its own references; when nothing can be queued
 * they cancel at once.
 */
#include "connection/prompts/gssapi_ui.h"

#include <strings.h>

#include "connection/prompts/authenticator_ui.h"
#include "connection/prompts/deferred_prompt.h"
#include "connection/prompts/login_forms.h"
#include "foundation/runtime/console_prompt.h"
#include "foundation/text/istring.h"
#include "foundation/text/vunicode_string.h"

namespace {

const char kDefaultSpn[] = "host@$(HOST)";

}  // namespace

GssapiUI::GssapiUI(IAuthenticationConfig* config) : m_config(AddRefPointer(config)) {}

GssapiUI::~GssapiUI() {}

uint32_t GssapiUI::QueryInterface(const IID& iid, void** out)
{
    return AnswerQueryInterface(this, iid == SSH2::IID_IGssapiUI ? static_cast<SSH2::IGssapiUI*>(this) : nullptr,
                                out);
}

VUnknownPointer<IAuthenticationConfigGssapi> GssapiUI::Settings()
{
    VUnknownPointer<IAuthenticationConfigGssapi> settings;
    // Callers test the pointer for null, so a refused query must leave nothing behind in it.
    if (m_config->QueryInterface(IID_IAuthenticationConfigGssapi, settings.ReceiveVoid()) != 0)
        settings.Reset();
    return settings;
}

int GssapiUI::GetDelegationMode()
{
    VUnknownPointer<IAuthenticationConfigGssapi> settings = Settings();
    if (!settings)
        return 2;
    VString text = settings->GetGssapiDelegation();
    const char* delegation = text.GetString() ? text.GetString() : "";
    // Case does not matter: "None" gives 0 and "LIMITED" gives 1, while an empty or unknown text
    // falls through to 2.
    if (strcasecmp(delegation, "none") == 0)
        return 0;
    if (strcasecmp(delegation, "limited") == 0)
        return 1;
    return 2;
}

void GssapiUI::GetMethod(VString* method)
{
    VUnknownPointer<IAuthenticationConfigGssapi> settings = Settings();
    *method = settings ? settings->GetGssapiMethod() : VString("gssapi");
}

bool GssapiUI::GetSpnTemplate(IString* spn)
{
    VUnknownPointer<IAuthenticationConfigGssapi> settings = Settings();
    if (!settings) {
        spn->AssignNarrow(kDefaultSpn, 0);
        return true;
    }
    VString text;
    // Here false leaves `spn` untouched, whereas a session without GSSAPI settings succeeds with
    // the default template.
    if (!settings->GetServicePrincipalName(&text))
        return false;
    spn->AssignNarrow(text.GetString() ? text.GetString() : "", 0);
    return true;
}

void GssapiUI::RequestUserName(IReportMessageParams*, SSH2::IAuthenticator* authenticator)
{
    VUnknownPointer<IAuthenticationConfig> config = m_config;
    VUnknownPointer<SSH2::IAuthenticator> sink = AddRefPointer(authenticator);
    // The name is read inside the body, on the dispatcher's thread; the captured references keep
    // the settings and the authenticator alive until then.
    if (!QueueDeferredPrompt([config, sink] { sink->Start(VUnicodeString(config->GetUserName(true)).GetString()); },
                             [sink] { sink->Cancel(); }))
        authenticator->Cancel();
}

bool GssapiUI::AllowDeprecatedGssapi()
{
    VUnknownPointer<IAuthenticationConfigGssapi> settings = Settings();
    return settings && settings->IsDeprecatedGssapiEnabled();
}

void GssapiUI::ReportFailure(IReportMessageParams* status, SSH2::IAuthenticator* authenticator)
{
    // The body runs after this call has returned, so it works on its own copy of the report.
    VReportMessageParams copy;
    if (status)
        copy.CopyFrom(status);
    VUnknownPointer<IAuthenticationConfig> config = m_config;
    VUnknownPointer<SSH2::IAuthenticator> sink = AddRefPointer(authenticator);
    bool queued = QueueDeferredPrompt(
        [config, sink, copy]() mutable {
            if (config->IsConsole()) {
                if (config->CanPrompt())
                    ConsolePrintf("%1!s!", StripControlCharacters(copy.GetText()).GetString());
            } else if (ILoginForms* forms = GetLoginForms()) {
                forms->ShowReport(config->GetParent(), copy);
            }
            // Sent even when nothing could be shown, as on a console without prompting or without
            // forms: the library still needs its answer.
            sink->Continue();
        },
        [sink] { sink->Cancel(); });
    if (!queued)
        authenticator->Cancel();
}
