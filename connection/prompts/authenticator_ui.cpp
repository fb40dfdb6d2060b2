/*
 * Gives an SSH transport the user's side of a login: method order, user name, one prompt object
 * per method, banners and the host key questions. AttachSessionAuthenticatorUI finds the login
 * settings behind a connection's configuration and passes them to AttachAuthenticatorUI, which
 * builds one AuthenticatorUI and installs it in the transport. That object answers for three
 * interfaces and shares its configuration with the prompts it creates. The text helpers at the end
 * filter and indent what a server sends, so that it stands apart from the program's own output.
 */
#include "connection/prompts/authenticator_ui.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "config/model/connect_config.h"
#include "config/profile_key.h"
#include "config/profile_store.h"
#include "connection/prompts/gssapi_ui.h"
#include "connection/prompts/host_key_ui.h"
#include "connection/prompts/keyboard_interactive_ui.h"
#include "connection/prompts/passphrase_ui.h"
#include "connection/prompts/user_name_prompt.h"
#include "connection/prompts/password_ui.h"
#include "foundation/runtime/console_prompt.h"
#include "foundation/reports/report_router.h"
#include "foundation/runtime/debug_output.h"
#include "foundation/text/istring.h"
#include "ssh/agent/agent_client.h"
#include "ssh/transport/transport_interfaces.h"

AuthenticatorUI::AuthenticatorUI(IAuthenticationConfig* config) : m_config(AddRefPointer(config)), m_debug(nullptr) {}

AuthenticatorUI::~AuthenticatorUI() {}

uint32_t AuthenticatorUI::QueryInterface(const IID& iid, void** out)
{
    void* face = nullptr;
    if (iid == SSH2::IID_IHostKeyVerifier)
        face = static_cast<SSH2::IHostKeyVerifier*>(this);
    else if (iid == SSH2::IID_IAuthenticatorUISource)
        face = static_cast<SSH2::IAuthenticatorUISource*>(this);
    return AnswerQueryInterface(static_cast<SSH2::IAuthenticatorUI*>(this), face, out);
}

namespace {

// A password nobody has given is asked for only after the agent's keys
// were refused: with an agent to use, "publickey" moves ahead of
// "password", so a user whose agent holds the key logs in unasked.
std::string AgentKeysBeforeUnknownPassword(const std::string& methods)
{
    std::vector<std::string> names;
    for (size_t start = 0;;) {
        size_t comma = methods.find(',', start);
        names.push_back(methods.substr(start, comma == std::string::npos ? comma : comma - start));
        // The last name has no comma after it, so it is stored before the loop ends.
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    auto password = std::find(names.begin(), names.end(), "password");
    auto publickey = std::find(names.begin(), names.end(), "publickey");
    // Nothing to move when either method is missing or "publickey" already comes first; the list
    // goes back as configured.
    if (password == names.end() || publickey == names.end() || publickey < password)
        return methods;
    // Copied before the erase, which invalidates both iterators; that is also why "password" is
    // looked up again below. "gssapi,password,keyboard-interactive,publickey" becomes
    // "gssapi,publickey,password,keyboard-interactive".
    std::string key = *publickey;
    names.erase(publickey);
    names.insert(std::find(names.begin(), names.end(), "password"), key);
    std::string ordered;
    for (const std::string& name : names)
        ordered += (ordered.empty() ? "" : ",") + name;
    return ordered;
}

}  // namespace

void AuthenticatorUI::GetMethodList(IString* methods)
{
    std::string list = m_config->GetAuthenticationMethods().GetString();
    // All three conditions must hold. With a saved password nobody has to be asked, so the
    // configured order stands.
    if (m_config->GetTryAllAgentKeys() && SSH2::HasAgentSocket() && !m_config->HasSavedPassword())
        list = AgentKeysBeforeUnknownPassword(list);
    methods->AssignNarrow(list.c_str(), 0);
}

// A configured name is answered at once on the calling thread. Otherwise the question is queued
// and this returns before the user has answered, so the reply reaches the authenticator later.
void AuthenticatorUI::RequestUserName(IReportMessageParams*, SSH2::IAuthenticator* authenticator)
{
    if (!m_config->GetUserName(false).IsEmpty()) {
        authenticator->Start(VUnicodeString(m_config->GetUserName(true)).GetString());
        return;
    }
    // These references keep both objects alive until the queued question has run; the caller may
    // have let go of them by then.
    VUnknownPointer<AuthenticatorUI> self = AddRefPointer(this);
    VUnknownPointer<SSH2::IAuthenticator> sink = AddRefPointer(authenticator);
    bool queued = QueueDeferredPrompt(
        [self, sink] {
            // The dialog slot belongs to this object, which is how AbortPrompts can end the
            // question while it is open.
            VUnicodeString name;
            if (ResolveUserName(self->m_config.Get(), 0, &self->m_userNameDialog, name))
                sink->Start(name.GetString());
            else
                sink->Cancel();
        },
        [sink] { sink->Cancel(); });
    // Nothing was queued, so neither callback will run and the authenticator has to be answered
    // here, or the login would wait forever.
    if (!queued)
        authenticator->Cancel();
}

// An unknown method gives false and a null prompt. Each object is converted through its method's
// own interface first, because that decides which IUnknown base the caller receives.
bool AuthenticatorUI::CreateMethodUI(const char* method, IUnknown** prompt)
{
    *prompt = nullptr;
    if (std::strcmp(method, "password") == 0) {
        *prompt = static_cast<SSH2::IPasswordUI*>(new PasswordUI(m_config.Get()));
        return true;
    }
    if (std::strcmp(method, "publickey") == 0) {
        *prompt = static_cast<SSH2::IPublicKeyUI*>(new PassphraseUI(m_config.Get()));
        return true;
    }
    // The SSH1 TIS challenge is served by the keyboard-interactive prompt.
    if (std::strcmp(method, "keyboard-interactive") == 0 || std::strcmp(method, "tis-firewall") == 0) {
        *prompt = static_cast<SSH2::IKeyboardInteractiveUI*>(new KeyboardInteractiveUI(m_config.Get()));
        return true;
    }
    // Asked for by the configured name, whichever of "gssapi-with-mic" and
    // "gssapi" the server offers.
    if (std::strcmp(method, "gssapi") == 0) {
        *prompt = static_cast<SSH2::IGssapiUI*>(new GssapiUI(m_config.Get()));
        return true;
    }
    return false;
}

void AuthenticatorUI::ShowBanner(const char* message, const char*)
{
    if (m_config->IsConsole()) {
        // The console tool's information, and its log file's only (/NoPrompt shows no banner).
        const int32_t kShownTopic = 102, kLogOnlyTopic = 103;
        // Control characters go first and the indent is added afterwards, so the line breaks that
        // survive the filter are the ones that get indented.
        VReportMessageParams block(kMsgLoginBanner);
        block.AddTextArgument(IndentBannerLines(StripControlCharacters(message).GetString()).GetString());
        ReportMessage(m_config->CanPrompt() ? kShownTopic : kLogOnlyTopic, block);
        return;
    }
    if (!m_debug)
        return;
    // Into the session's log, one line at a time.
    const char* start = message;
    for (const char* p = message;; ++p) {
        if (*p == '\r' || *p == '\n' || *p == '\0') {
            VString line(start, int(p - start), kStringNormal);
            // The line is passed as an argument, not as the format, so a percent sign in the
            // server's text is not read as a placeholder.
            m_debug->Print(1, "%1", line.GetString());
            if (*p == '\0')
                break;
            if (*p == '\r' && p[1] == '\n')
                ++p;
            start = p + 1;
            // A line break at the very end adds no empty line, while blank lines inside are kept:
            // "Hello\r\n\r\nBye\n" logs "Hello", an empty line and "Bye".
            if (*start == '\0')
                break;
        }
    }
}

// Reaches only the user name dialog, and does nothing when that is not open.
void AuthenticatorUI::AbortPrompts() { m_userNameDialog.End(2); }

// `found` separates the two ways to get false: 0 means no key is stored for the host, 1 means the
// stored key differs from the one offered.
bool AuthenticatorUI::CheckSsh1HostKey(const unsigned char* modulus, uint32_t length, const char* host, int* found)
{
    // Older installations kept SSH1 host keys as binary values of the
    // configuration's "SSH1" key, named after the host.
    VProfileStore store(nullptr);
    VProfileKey root(store);
    VProfileKey keys(root, "SSH1", 0);
    unsigned char stored[259];
    uint32_t size = sizeof stored;
    if (!host || !keys.QueryBinary(host, stored, size)) {
        *found = 0;
        return false;
    }
    *found = 1;
    // Lengths are compared first, so memcmp never reads past the bytes that were stored.
    return size == length && memcmp(stored, modulus, length) == 0;
}

SSH2::IHostKeyUI* AuthenticatorUI::GetHostKeyUI() { return new NewHostKeyUI(m_config.Get(), m_debug); }

// The caller receives a reference of its own and has to release it.
SSH2::IAuthenticatorUI* AuthenticatorUI::GetAuthenticatorUI()
{
    AddRef();
    return this;
}

// A false return leaves `out` untouched; callers that need a null there must set it beforehand, as
// AttachSessionAuthenticatorUI does.
bool AttachAuthenticatorUI(SSH2::ITransport* transport, IAuthenticationConfig* config, int debugLevel,
                           SSH2::IAuthenticatorUI** out)
{
    if (!transport || !config)
        return false;
    SSH2::IDebugOutput* output = QueryHeldInterface<SSH2::IDebugOutput>(transport, SSH2::IID_IDebugOutput);
    if (auto* control = QueryHeldInterface<SSH2::IDebugControl>(transport, SSH2::IID_IDebugControl))
        control->SetDebugLevel(debugLevel);
    VUnknownPointer<AuthenticatorUI> ui(new AuthenticatorUI(config));
    ui->SetDebugOutput(output);
    transport->SetHostKeyVerifier(static_cast<SSH2::IAuthenticatorUI*>(ui.Get()));
    // Detach hands over the extra reference taken here, so the caller's pointer stays valid after
    // the local one is released.
    if (out)
        *out = static_cast<SSH2::IAuthenticatorUI*>(AddRefPointer(ui.Get()).Detach());
    return true;
}

bool AttachSessionAuthenticatorUI(SSH2::ITransport* transport, IConnectConfig* config, int debugLevel,
                                  SSH2::IAuthenticatorUI** out)
{
    if (out)
        *out = nullptr;
    auto* authentication = QueryHeldInterface<IAuthenticationConfig>(config, IID_IAuthenticationConfig);
    if (!authentication)
        return false;
    return AttachAuthenticatorUI(transport, authentication, debugLevel, out);
}

// "Hi\r\nBob\n" becomes "    Hi\n    Bob". Null or empty text still yields the four blanks of the
// first line.
VString IndentBannerLines(const char* text)
{
    std::string lines = text ? text : "";
    while (!lines.empty() && (lines.back() == '\n' || lines.back() == '\r'))
        lines.pop_back();
    std::string indented = "    ";
    for (size_t i = 0; i < lines.size(); ++i) {
        char c = lines[i];
        if (c == '\r' && i + 1 < lines.size() && lines[i + 1] == '\n')
            continue;
        // A lone CR counts as a line break too; left in, it would send the cursor back and let the
        // following text overwrite the indent.
        if (c == '\r' || c == '\n') {
            indented += "\n    ";
            continue;
        }
        indented += c;
    }
    return VString(indented.c_str());
}

VString ServerPromptText(const char* host, const char* name, const char* instruction)
{
    std::string text = StripControlCharacters(name).GetString();
    const std::string more = StripControlCharacters(instruction).GetString();
    if (!text.empty() && !more.empty())
        text += "\n";
    text += more;
    // Tested after the filter, so a name and instruction made up only of control characters and
    // blanks count as not sent.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos)
        return VString();
    VReportMessageParams block(kMsgServerPromptText);
    block.AddArgument(host ? host : "");
    block.AddTextArgument(IndentBannerLines(text.c_str()).GetString());
    return VString(block.GetTextNoNewline());
}

VString ServerPromptLine(const char* user, const char* host, const char* prompt)
{
    std::string line = StripControlCharacters(prompt).GetString();
    // The filter keeps CR, LF and tab, so they are replaced here, one blank for each: for bob on
    // srv, "Code:\n" becomes "(bob@srv) Code: ".
    for (char& c : line)
        if (c == '\r' || c == '\n' || c == '\t')
            c = ' ';
    return VString((std::string("(") + (user ? user : "") + "@" + (host ? host : "") + ") " + line).c_str());
}

// Works on unsigned bytes; with a signed char, UTF-8 bytes from 0x80 up would compare below 0x20
// and be dropped. Only the control byte itself goes: ESC followed by "[31mred" leaves "[31mred".
// Null gives an empty string.
VString StripControlCharacters(const char* text)
{
    std::string kept;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p; ++p) {
        // C1 controls in UTF-8 (CSI among them) go as well.
        if (*p == 0xc2 && p[1] >= 0x80 && p[1] <= 0x9f) {
            // Skips the second byte of the pair as well. C2 9B is removed whole, whereas C2 A9, a
            // printable character, is kept.
            ++p;
            continue;
        }
        if (*p >= 0x20 ? *p != 0x7f : (*p == '\n' || *p == '\r' || *p == '\t'))
            kept += char(*p);
    }
    return VString(kept.c_str());
}
