// The application's side of SSH user authentication: one AuthenticatorUI
// per transport gives the library the configured methods, the user name,
// the per-method prompt objects and the host-key prompt. Every question
// to the user is asked on the user-interface thread through a deferred
// prompt and answered exactly once through the sink the library passed.
#pragma once

#include "connection/config/ssh2_config_interfaces.h"
#include "connection/prompts/deferred_prompt.h"
#include "ssh/auth/userauth_service.h"
#include "ssh/transport/transport_interfaces.h"

class IConnectConfig;

namespace SSH2 {
class ITransport;
}

namespace Interface {
class AuthenticatorUI : public SSH2::IAuthenticatorUI,
                        public SSH2::IHostKeyVerifier,
                        public SSH2::IAuthenticatorUISource {};
}  // namespace Interface

class AuthenticatorUI : public VUnknown<Interface::AuthenticatorUI> {
public:
    explicit AuthenticatorUI(IAuthenticationConfig* config);
    ~AuthenticatorUI() override;

    uint32_t QueryInterface(const IID& iid, void** out) override;
    // Not held: the transport outlives the prompts it asks.
    void SetDebugOutput(SSH2::IDebugOutput* output) { m_debug = output; }

    // SSH2::IAuthenticatorUI
    void GetMethodList(IString* methods) override;
    void RequestUserName(IReportMessageParams* status, SSH2::IAuthenticator* authenticator) override;
    bool CreateMethodUI(const char* method, IUnknown** prompt) override;
    void ShowBanner(const char* message, const char* language) override;
    void OnAuthenticated() override {}
    void AbortPrompts() override;
    bool IsQuestionOpen(int64_t* endedMs) override { return IsLoginQuestionOpen(m_config.Get(), endedMs); }
    bool CheckSsh1HostKey(const unsigned char* modulus, uint32_t length, const char* host, int* found) override;

    // SSH2::IHostKeyVerifier
    SSH2::IHostKeyUI* GetHostKeyUI() override;
    // SSH2::IAuthenticatorUISource
    SSH2::IAuthenticatorUI* GetAuthenticatorUI() override;

private:
    VUnknownPointer<IAuthenticationConfig> m_config;
    SSH2::IDebugOutput* m_debug;
    OpenDialogSlot m_userNameDialog;
};

// Builds an AuthenticatorUI for `config`, sets the transport's debug level
// and installs the prompts in the transport; `out`, when given, receives
// them with a reference (for a transport sink that hands them out). False
// when nothing was built.
bool AttachAuthenticatorUI(SSH2::ITransport* transport, IAuthenticationConfig* config, int debugLevel,
                           SSH2::IAuthenticatorUI** out = nullptr);
// The same for the session behind a connection's configuration, as the
// programs' IApp::SetUpTransportAuthentication does it: `out` gets the
// prompts (or null); false when the session has no SSH login settings.
bool AttachSessionAuthenticatorUI(SSH2::ITransport* transport, IConnectConfig* config, int debugLevel,
                                  SSH2::IAuthenticatorUI** out);

// Server text for the terminal: control characters other than line breaks
// and tabs are removed, so a server cannot drive the user's terminal.
VString StripControlCharacters(const char* text);
// A banner's lines, each indented (CR LF, LF and CR end a line; the line
// ends at its end are dropped): no line of the server's can start where the
// program's own lines start.
VString IndentBannerLines(const char* text);
// "The server sent this login banner:" and the indented banner.
const uint32_t kMsgLoginBanner = 0x611200B0;
// "The server HOST sent this text with its login prompts:" and the text.
const uint32_t kMsgServerPromptText = 0x611200B1;

// A keyboard-interactive name and instruction as the banner is shown: a
// line naming the server, then each line indented; empty when the server
// sent neither.
VString ServerPromptText(const char* host, const char* name, const char* instruction);
// A server's prompt on one line (its line breaks become blanks, controls
// go) after "(user@host) ", so that it cannot pass for the program's own.
VString ServerPromptLine(const char* user, const char* host, const char* prompt);
