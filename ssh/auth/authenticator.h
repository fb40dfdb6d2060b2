// The bases of every authentication method, and the prompt interfaces
// through which the methods ask the application for user names,
// passwords and answers. Prompt operations may answer later, from the
// user-interface thread; a prompt keeps a reference to the callback it was
// given until it calls back.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "foundation/reports/report_message.h"
#include "foundation/base/unknown.h"
#include "foundation/text/vstring.h"
#include "foundation/text/vunicode_string.h"
#include "ssh/ssh_errors.h"
#include "ssh/transport/transport_interfaces.h"

class IString;

namespace SSH2 {

class AuthenticationService;
class IDebugOutput;
class IPacketPump;
class SSHPacket;

// What the user-interface layer answers the authentication service.
class IAuthenticator : public IUnknown {
public:
    virtual void Start(const wchar_t* userName) = 0;
    // The current method gives up; the next one is tried.
    virtual void Continue() = 0;
    virtual void Cancel() = 0;
};

class IAuthenticatorUI : public IUnknown {
public:
    // Comma-separated, in order of preference.
    virtual void GetMethodList(IString* methods) = 0;
    // Answers IAuthenticator::Start, or Cancel when the user declines.
    virtual void RequestUserName(IReportMessageParams* status, IAuthenticator* authenticator) = 0;
    // The method's prompt object, with a reference; false for a name it
    // does not know.
    virtual bool CreateMethodUI(const char* method, IUnknown** prompt) = 0;
    virtual void ShowBanner(const char* message, const char* language) = 0;
    virtual void OnAuthenticated() = 0;
    virtual void AbortPrompts() = 0;
    // True while one of the login's questions is on the user's screen;
    // `endedMs` gets the steady clock's milliseconds at the end of the last
    // one (0 for none).
    virtual bool IsQuestionOpen(int64_t* endedMs)
    {
        *endedMs = 0;
        return false;
    }
    // An SSH1 host key kept in the configuration for `host` (older
    // installations stored them there): found is 0 when there is none, 1
    // when there is; true only when it equals the given modulus.
    virtual bool CheckSsh1HostKey(const unsigned char* modulus, uint32_t length, const char* host, int* found) = 0;
};

extern const IID IID_IAuthenticatorUISource;
extern const IID IID_IPasswordUI;
extern const IID IID_IKeyboardInteractiveUI;
extern const IID IID_IPublicKeyUI;
extern const IID IID_IGssapiUI;

// Offered by the transport, or by the owner's transport sink (asked for by
// IID_IAuthenticatorUISource): where the authentication service finds its
// prompts.
class IAuthenticatorUISource {
public:
    virtual ~IAuthenticatorUISource() {}
    // With a reference, or null.
    virtual IAuthenticatorUI* GetAuthenticatorUI() = 0;
};

class IAuthenticatorPassword : public IUnknown {
public:
    virtual void SendPassword(const wchar_t* userName, const wchar_t* password) = 0;
    virtual void SendPasswordChange(const wchar_t* userName, const wchar_t* oldPassword,
                                    const wchar_t* newPassword) = 0;
    virtual void Continue() = 0;
    virtual void Cancel() = 0;
};

// The "password" prompt.
class IPasswordUI : public IUnknown {
public:
    // Status kErrPasswordNotSupported is answered with Continue.
    virtual void RequestPassword(IReportMessageParams* status, IAuthenticatorPassword* authenticator) = 0;
    virtual void RequestPasswordChange(IReportMessageParams* status, IAuthenticatorPassword* authenticator,
                                       const wchar_t* prompt) = 0;
    virtual void OnPasswordAccepted() = 0;
    // Before OnPasswordAccepted when the success answered a password
    // change: the server took the new password.
    virtual void OnPasswordChanged() {}
    virtual bool IsPasswordChangeRequested() = 0;
    virtual void AbortPrompt() = 0;
    // SSH1 only: whether the password travels with random padding after it.
    virtual bool PadPasswordPackets() { return false; }
};

class IAuthenticatorKeyboardInteractive : public IUnknown {
public:
    virtual void Start(const wchar_t* userName) = 0;
    virtual void Continue() = 0;
    virtual void Cancel() = 0;
    virtual void SendResponses() = 0;
    virtual bool SetCredentials(const wchar_t* first, const wchar_t* second) = 0;
    virtual void SetExtraText(const wchar_t* text) = 0;
};

// The "keyboard-interactive" prompt.
class IKeyboardInteractiveUI : public IUnknown {
public:
    virtual void RequestUserName(IReportMessageParams* status, IAuthenticatorKeyboardInteractive* authenticator) = 0;
    // Starts a new prompt set.
    virtual void BeginPrompts(const wchar_t* name, const wchar_t* instruction) = 0;
    virtual void AddPrompt(bool echo, const wchar_t* prompt) = 0;
    virtual void ShowPrompts(IAuthenticatorKeyboardInteractive* authenticator) = 0;
    // Empty past the last answer.
    virtual void GetResponse(uint32_t index, VUnicodeString* answer) = 0;
    virtual void OnAccepted() = 0;
    virtual void AbortPrompt() = 0;
};

class IAuthenticatorPublicKey : public IUnknown {
public:
    virtual void Start(const wchar_t* userName) = 0;
    virtual void Continue() = 0;
    virtual void Cancel() = 0;
    // A key file or a folder of key files; "::rawkey" after the name opens
    // the file as a bare key.
    virtual void UseKeyFile(const char* path) = 0;
    virtual void SetPassphrase(const wchar_t* passphrase) = 0;
    // The answers to a key warning.
    virtual void SendQuery() = 0;
    virtual void SkipKey() = 0;
};

// The "publickey" prompt. Every failure of the method reaches
// RequestUserName or RequestIdentity with its status.
class IPublicKeyUI : public IUnknown {
public:
    // An empty status (or 0x61100076) supplies the user name and Starts;
    // a failure is shown first, then Start again or Continue.
    virtual void RequestUserName(IReportMessageParams* status, IAuthenticatorPublicKey* authenticator) = 0;
    virtual bool HasIdentityFile() = 0;
    // Names the next identity through UseKeyFile, or gives up.
    virtual void RequestIdentity(IReportMessageParams* status, IAuthenticatorPublicKey* authenticator) = 0;
    virtual bool UseAgentKeys() = 0;
    virtual bool AddKeysToAgent() = 0;
    // Answers SetPassphrase, or gives up.
    virtual void RequestPassphrase(IReportMessageParams* status, const char* comment,
                                   IAuthenticatorPublicKey* authenticator) = 0;
    virtual void OnKeyAccepted() = 0;
    // Answers SendQuery or SkipKey.
    virtual void ConfirmKey(IReportMessageParams* warning, IAuthenticatorPublicKey* authenticator) = 0;
    virtual void AbortPrompt() = 0;
};

// The "gssapi" prompt; its GSSAPI settings come through the
// IGssapiControl base.
class IGssapiUI : public IGssapiControl {
public:
    // Starts with the configured user name, without asking.
    virtual void RequestUserName(IReportMessageParams* status, IAuthenticator* authenticator) = 0;
    virtual bool AllowDeprecatedGssapi() = 0;
    virtual void OnAccepted() = 0;
    // Shows the failure, then answers Continue.
    virtual void ReportFailure(IReportMessageParams* status, IAuthenticator* authenticator) = 0;
};

}  // namespace SSH2

namespace SSH {

// The base of the methods of both protocol versions.
class Authenticator : public IUnknown {
public:
    Authenticator() {}
    ~Authenticator() override;
    Authenticator(const Authenticator&) = delete;
    Authenticator& operator=(const Authenticator&) = delete;

    // True when the message was the method's.
    virtual bool HandlePacket(SSH2::SSHPacket* packet) = 0;
    // The service is stopping: close any open prompt.
    virtual void Abort() = 0;

    SSH2::IPacketPump* GetTransport() { return m_pump; }
    SSH2::IDebugOutput* GetDebugOutput();
    void SetTransport(SSH2::IPacketPump* pump);

protected:
    // To the transport's debug output: Log at level 1, LogAt at `level`.
    void Log(const char* format, ...);
    void LogAt(int level, const char* format, ...);

    VUnknownPointer<SSH2::IPacketPump> m_pump;

private:
    void LogV(int level, const char* format, va_list args);
};

}  // namespace SSH

namespace SSH2 {

class Authenticator : public SSH::Authenticator {
public:
    Authenticator() {}
    ~Authenticator() override;

    virtual void Begin(const char* method) = 0;
    // USERAUTH_FAILURE without partial success.
    virtual void OnFailure() = 0;
    // USERAUTH_SUCCESS or partial success.
    virtual void OnSuccess() = 0;

    void Init(IPacketPump* pump, AuthenticationService* service);
    AuthenticationService* GetService() { return m_service; }
    VString GetServerMethods();

protected:
    VUnknownPointer<AuthenticationService> m_service;
};

}  // namespace SSH2
