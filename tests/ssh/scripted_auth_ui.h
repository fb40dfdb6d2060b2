// Authentication prompts that answer from a script at once, standing in
// for the connection front end, and write down what they were asked.
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "foundation/text/istring.h"
#include "foundation/text/utf8_strings.h"
#include "ssh/auth/authenticator.h"
#include "ssh/transport/transport_interfaces.h"

namespace sshtest {

// One script is shared by reference between the authenticator prompt and every method prompt it
// makes, so the script must outlive them all. The fields down to onCall are the answers; the rest
// are records the prompts append to. Positions in the lists are kept in the prompts, not here, so
// a second prompt for the same method starts again from the first answer.
struct AuthScript {
    // Handed out as it stands by GetMethodList. CreateMethodUI does not look at it, so a method
    // can be listed here and still be refused through `offered`.
    std::string methods = "password";
    std::wstring user = L"twtest";
    // Tried in turn; when none is left the method gives up.
    std::vector<std::wstring> passwords;
    // Only the answer of IsPasswordChangeRequested; RequestPasswordChange replies the same way
    // whether it is set or not.
    bool changeAtLogon = false;
    // SSH1: the password travels with random padding.
    bool padPasswords = false;
    // Change requests sent before the prompt gives up.
    int maxChanges = 1;
    // Sent together with passwords[0] as the old password, even if a later entry of `passwords`
    // was the last one tried.
    std::wstring newPassword;
    // One answer per prompt; the same set for every INFO_REQUEST.
    std::vector<std::wstring> answers;
    // Keyboard-interactive retries after a failure.
    int retries = 0;
    // What CreateMethodUI offers; empty: every method it knows.
    std::vector<std::string> offered;
    // Public keys: the identities named in turn (the first is the
    // session's identity file when hasIdentityFile), the passphrases tried
    // in turn, and the agent settings.
    std::vector<std::string> identities;
    // Counts only while `identities` has an entry; see HasIdentityFile.
    bool hasIdentityFile = false;
    // Used up across all keys of one prompt: if the first key takes one passphrase, the next key
    // is given the second.
    std::vector<std::wstring> passphrases;
    bool useAgent = false;
    bool addToAgent = false;
    bool confirmWarnings = false;
    // GSSAPI settings.
    std::string spnTemplate = "host@$(HOST)";
    int delegation = 0;
    bool allowDeprecatedGssapi = false;
    // Called first in each password and authentication prompt call, with its
    // name and the password method last given to the prompt (or null).
    std::function<void(const std::string& call, SSH2::IAuthenticatorPassword* method)> onCall;

    // The check is needed because calling an empty std::function throws.
    void Called(const std::string& call, SSH2::IAuthenticatorPassword* method = nullptr)
    {
        if (onCall)
            onCall(call, method);
    }

    // Records.
    std::vector<uint32_t> passwordStatuses;
    std::vector<uint32_t> changeStatuses;
    std::vector<std::wstring> changePrompts;
    std::vector<uint32_t> userNameStatuses;
    std::vector<std::string> methodsAsked;
    std::vector<std::string> banners;
    std::vector<std::wstring> promptTexts;
    std::vector<bool> promptEchoes;
    std::vector<std::wstring> promptNames;
    std::vector<uint32_t> identityStatuses;
    std::vector<std::string> identityTexts;
    std::vector<uint32_t> passphraseStatuses;
    std::vector<uint32_t> warnings;
    // Unlike the other methods, GSSAPI has no retry: each entry here is also a point where the
    // method gave up.
    std::vector<uint32_t> gssapiFailures;
    int keysAccepted = 0;
    int authenticated = 0;
    // Raised by the password, keyboard-interactive and GSSAPI prompts. Public keys are counted in
    // keysAccepted instead.
    int accepted = 0;
    int changed = 0;
    // Counts the AbortPrompt of single methods and the AbortPrompts of the whole authentication
    // together, so one of each makes two.
    int aborts = 0;
    // SSH1 host keys kept in the configuration: host name to modulus bytes.
    std::map<std::string, std::string> ssh1StoredKeys;
};

// A null status and a status with code 0 both read as 0, so the records cannot tell them apart.
inline uint32_t CodeOf(IReportMessageParams* status) { return status ? status->GetCode() : 0; }

class ScriptedPasswordUI : public VUnknown<SSH2::IPasswordUI> {
public:
    explicit ScriptedPasswordUI(AuthScript& script) : s(script) {}
    uint32_t QueryInterface(const IID& iid, void** out) override
    {
        // The cast comes before the pointer turns into void*, since the caller reads the result
        // back as exactly that interface.
        void* p = iid == SSH2::IID_IPasswordUI ? static_cast<SSH2::IPasswordUI*>(this) : nullptr;
        return AnswerQueryInterface(this, p, out);
    }
    void RequestPassword(IReportMessageParams* status, SSH2::IAuthenticatorPassword* a) override
    {
        // Kept because the later notifications (password changed, accepted, aborted) come without
        // the method, yet still pass it to onCall.
        m_method = a;
        // The hook runs before the status is recorded, so inside it passwordStatuses does not yet
        // hold the current request.
        s.Called("RequestPassword", a);
        s.passwordStatuses.push_back(CodeOf(status));
        // A "not supported" status ends the method even with passwords left. Otherwise, with two
        // passwords, the first two requests send them in order and the third gives up; all three
        // leave a status in the records.
        if (CodeOf(status) == SSH2::kErrPasswordNotSupported || m_next >= s.passwords.size()) {
            a->Continue();
            return;
        }
        // The position moves on before the password is sent, so a request made from inside
        // SendPassword would already get the next one.
        const std::wstring& password = s.passwords[m_next++];
        a->SendPassword(s.user.c_str(), password.c_str());
    }
    void RequestPasswordChange(IReportMessageParams* status, SSH2::IAuthenticatorPassword* a,
                               const wchar_t* prompt) override
    {
        m_method = a;
        s.Called("RequestPasswordChange", a);
        s.changeStatuses.push_back(CodeOf(status));
        s.changePrompts.push_back(prompt);
        // With maxChanges at 1 the first request compares 0 >= 1 and is answered, the second 1 >=
        // 1 and gives up. The empty check guards passwords[0] below.
        if (m_changes++ >= s.maxChanges || s.passwords.empty()) {
            a->Continue();
            return;
        }
        a->SendPasswordChange(s.user.c_str(), s.passwords[0].c_str(), s.newPassword.c_str());
    }
    void OnPasswordChanged() override
    {
        s.Called("OnPasswordChanged", m_method);
        s.changed++;
    }
    void OnPasswordAccepted() override
    {
        s.Called("OnPasswordAccepted", m_method);
        s.accepted++;
    }
    bool IsPasswordChangeRequested() override { return s.changeAtLogon; }
    bool PadPasswordPackets() override { return s.padPasswords; }
    void AbortPrompt() override
    {
        s.Called("AbortPrompt", m_method);
        s.aborts++;
    }

private:
    AuthScript& s;
    // Not held: the method owns this prompt and outlives its calls.
    SSH2::IAuthenticatorPassword* m_method = nullptr;
    size_t m_next = 0;
    int m_changes = 0;
};

// For each request BeginPrompts starts a new count, AddPrompt raises it, ShowPrompts replies
// without waiting, and GetResponse hands out the answers by index.
class ScriptedKeyboardUI : public VUnknown<SSH2::IKeyboardInteractiveUI> {
public:
    explicit ScriptedKeyboardUI(AuthScript& script) : s(script) {}
    uint32_t QueryInterface(const IID& iid, void** out) override
    {
        void* p = iid == SSH2::IID_IKeyboardInteractiveUI ? static_cast<SSH2::IKeyboardInteractiveUI*>(this) : nullptr;
        return AnswerQueryInterface(this, p, out);
    }
    void RequestUserName(IReportMessageParams* status, SSH2::IAuthenticatorKeyboardInteractive* a) override
    {
        s.userNameStatuses.push_back(CodeOf(status));
        // A request without an error code starts at once and uses up no retry. With retries at 0
        // the first failure gives up; with 1 the first failure starts again and the second gives
        // up.
        if (CodeOf(status) && m_retries++ >= s.retries) {
            a->Continue();
            return;
        }
        a->Start(s.user.c_str());
    }
    void BeginPrompts(const wchar_t* name, const wchar_t*) override
    {
        s.promptNames.push_back(name);
        // GetResponse checks its index against this count, so it must cover the current request
        // only.
        m_count = 0;
    }
    void AddPrompt(bool echo, const wchar_t* prompt) override
    {
        s.promptTexts.push_back(prompt);
        s.promptEchoes.push_back(echo);
        m_count++;
    }
    void ShowPrompts(SSH2::IAuthenticatorKeyboardInteractive* a) override { a->SendResponses(); }
    // An index past the prompts of this request or past the scripted answers yields an empty
    // string: with three prompts and two answers, index 2 is answered with nothing.
    void GetResponse(uint32_t index, VUnicodeString* answer) override
    {
        *answer = index < s.answers.size() && index < m_count ? VUnicodeString(s.answers[index].c_str())
                                                              : VUnicodeString();
    }
    void OnAccepted() override { s.accepted++; }
    void AbortPrompt() override { s.aborts++; }

private:
    AuthScript& s;
    int m_retries = 0;
    uint32_t m_count = 0;
};

// Identities and passphrases each have their own position, which only moves forward during the
// life of the prompt; user name retries are counted apart from both.
class ScriptedPublicKeyUI : public VUnknown<SSH2::IPublicKeyUI> {
public:
    explicit ScriptedPublicKeyUI(AuthScript& script) : s(script) {}
    uint32_t QueryInterface(const IID& iid, void** out) override
    {
        return AnswerQueryInterface(this, iid == SSH2::IID_IPublicKeyUI ? static_cast<SSH2::IPublicKeyUI*>(this) : nullptr,
                                    out);
    }
    void RequestUserName(IReportMessageParams* status, SSH2::IAuthenticatorPublicKey* a) override
    {
        s.userNameStatuses.push_back(CodeOf(status));
        // Code 0x61100076 starts again without using up a retry; the increment stands last in the
        // condition so that it is reached only for other failures.
        if (CodeOf(status) && CodeOf(status) != 0x61100076 && m_retries++ >= s.retries) {
            a->Continue();
            return;
        }
        a->Start(s.user.c_str());
    }
    bool HasIdentityFile() override { return s.hasIdentityFile && !s.identities.empty(); }
    void RequestIdentity(IReportMessageParams* status, SSH2::IAuthenticatorPublicKey* a) override
    {
        s.identityStatuses.push_back(CodeOf(status));
        // An empty text is stored when there is no error, so that identityTexts and
        // identityStatuses keep matching entries at the same index.
        s.identityTexts.push_back(status && status->GetCode() ? status->GetText() : "");
        if (m_next >= s.identities.size()) {
            a->Continue();
            return;
        }
        a->UseKeyFile(s.identities[m_next++].c_str());
    }
    bool UseAgentKeys() override { return s.useAgent; }
    bool AddKeysToAgent() override { return s.addToAgent; }
    void RequestPassphrase(IReportMessageParams* status, const char*, SSH2::IAuthenticatorPublicKey* a) override
    {
        s.passphraseStatuses.push_back(CodeOf(status));
        if (m_passphrase >= s.passphrases.size()) {
            a->Continue();
            return;
        }
        a->SetPassphrase(s.passphrases[m_passphrase++].c_str());
    }
    void OnKeyAccepted() override { s.keysAccepted++; }
    // Gives exactly one reply per warning: either the key is queried in spite of it or the key is
    // skipped.
    void ConfirmKey(IReportMessageParams* warning, SSH2::IAuthenticatorPublicKey* a) override
    {
        s.warnings.push_back(CodeOf(warning));
        if (s.confirmWarnings)
            a->SendQuery();
        else
            a->SkipKey();
    }
    void AbortPrompt() override { s.aborts++; }

private:
    AuthScript& s;
    int m_retries = 0;
    size_t m_next = 0;
    size_t m_passphrase = 0;
};

class ScriptedGssapiUI : public VUnknown<SSH2::IGssapiUI> {
public:
    explicit ScriptedGssapiUI(AuthScript& script) : s(script) {}
    uint32_t QueryInterface(const IID& iid, void** out) override
    {
        return AnswerQueryInterface(this, iid == SSH2::IID_IGssapiUI ? static_cast<SSH2::IGssapiUI*>(this) : nullptr,
                                    out);
    }
    int GetDelegationMode() override { return s.delegation; }
    void GetMethod(VString* method) override { *method = "gssapi"; }
    // The template goes out unexpanded, with $(HOST) still in it.
    bool GetSpnTemplate(IString* spn) override
    {
        spn->AssignNarrow(s.spnTemplate.c_str(), 0);
        return true;
    }
    // The status is dropped here, so GSSAPI leaves no entry in userNameStatuses.
    void RequestUserName(IReportMessageParams*, SSH2::IAuthenticator* a) override { a->Start(s.user.c_str()); }
    bool AllowDeprecatedGssapi() override { return s.allowDeprecatedGssapi; }
    void OnAccepted() override { s.accepted++; }
    void ReportFailure(IReportMessageParams* status, SSH2::IAuthenticator* a) override
    {
        s.gssapiFailures.push_back(CodeOf(status));
        a->Continue();
    }

private:
    AuthScript& s;
};

class ScriptedAuthenticatorUI : public VUnknown<SSH2::IAuthenticatorUI> {
public:
    explicit ScriptedAuthenticatorUI(AuthScript& script) : s(script) {}
    void GetMethodList(IString* methods) override { methods->AssignNarrow(s.methods.c_str(), 0); }
    void RequestUserName(IReportMessageParams*, SSH2::IAuthenticator* a) override { a->Start(s.user.c_str()); }
    bool CreateMethodUI(const char* method, IUnknown** prompt) override
    {
        // Recorded before any check, so methods that are then refused appear in the list too.
        s.methodsAsked.push_back(method);
        std::string name(method);
        // `offered` can only narrow the choice: with just "password" in it "publickey" is refused,
        // while a name unknown to the chain below is refused even if listed. On refusal *prompt is
        // left unwritten.
        if (!s.offered.empty() && std::find(s.offered.begin(), s.offered.end(), name) == s.offered.end())
            return false;
        if (name == "password")
            *prompt = new ScriptedPasswordUI(s);
        else if (name == "keyboard-interactive" || name == "tis-firewall")
            *prompt = new ScriptedKeyboardUI(s);
        else if (name == "publickey")
            *prompt = static_cast<SSH2::IPublicKeyUI*>(new ScriptedPublicKeyUI(s));
        else if (name == "gssapi")
            *prompt = static_cast<SSH2::IGssapiUI*>(new ScriptedGssapiUI(s));
        else
            return false;
        return true;
    }
    void ShowBanner(const char* message, const char*) override { s.banners.push_back(message); }
    void OnAuthenticated() override
    {
        s.Called("OnAuthenticated");
        s.authenticated++;
    }
    void AbortPrompts() override
    {
        s.Called("AbortPrompts");
        s.aborts++;
    }
    // Three outcomes: an unknown host gives found 0 and false, a host with another key found 1 and
    // false, a matching key found 1 and true.
    bool CheckSsh1HostKey(const unsigned char* modulus, uint32_t length, const char* host, int* found) override
    {
        auto stored = s.ssh1StoredKeys.find(host);
        *found = stored != s.ssh1StoredKeys.end() ? 1 : 0;
        // *found is tested first because `stored` may be the end iterator. The length is passed
        // explicitly so that zero bytes inside the modulus are compared as well.
        return *found && stored->second == std::string(reinterpret_cast<const char*>(modulus), length);
    }

private:
    AuthScript& s;
};

// A transport sink that offers the scripted prompts to the authentication
// service.
class ScriptedUISource : public VUnknown<SSH2::ITransportSink>, public SSH2::IAuthenticatorUISource {
public:
    explicit ScriptedUISource(AuthScript& script) : ui(new ScriptedAuthenticatorUI(script)) {}
    uint32_t QueryInterface(const IID& iid, void** out) override
    {
        // With two base classes the interface's address can differ from that of the object, so the
        // cast must name the interface asked for.
        void* p = iid == SSH2::IID_IAuthenticatorUISource ? static_cast<SSH2::IAuthenticatorUISource*>(this) : nullptr;
        return AnswerQueryInterface(this, p, out);
    }
    void OnConnected() override {}
    void OnDisconnected(IReportMessageParams*, int) override {}
    void OnMessage(IReportMessageParams*, int) override {}
    void OnStateChange(int) override {}
    // The caller gets a reference of its own and `ui` keeps the source's; every call returns the
    // same object.
    SSH2::IAuthenticatorUI* GetAuthenticatorUI() override { return AddRefPointer(ui.Get()).Detach(); }

    VUnknownPointer<SSH2::IAuthenticatorUI> ui;
};

}  // namespace sshtest
