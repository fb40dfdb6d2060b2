/*
 * Answers the library's questions during a public-key login: the user name, the key file, the
 * passphrase, and whether to use a key that carries a warning. The first three go through Queue,
 * which runs a body on the user-interface thread; ConfirmKey answers on the calling thread. Each
 * body deals with the earlier failure before it asks anything, then gives the sink its answer. The
 * choice of key is kept in members between requests, and OnKeyAccepted writes a picked file to the
 * settings.
 */
#include "connection/prompts/passphrase_ui.h"
#include "connection/prompts/deferred_prompt.h"

#include <QObject>

#include <strings.h>

#include "connection/prompts/authenticator_ui.h"
#include "connection/prompts/login_forms.h"
#include "connection/prompts/method_failure.h"
#include "connection/prompts/user_name_prompt.h"
#include "foundation/base/platform_utils.h"
#include "foundation/runtime/console_prompt.h"
#include "foundation/text/vunicode_string.h"

namespace {

const char kRawKeySuffix[] = "::rawkey";
// "The key was skipped.": no failure to show.
const uint32_t kKeySkipped = 0x61100076;

// Secrets stay in secure strings on their way to the library.
VUnicodeString Wide(const VString& text)
{
    return VUnicodeString(text.GetString() ? text.GetString() : "", kStringSecure);
}

}  // namespace

PassphraseUI::PassphraseUI(IAuthenticationConfig* config)
    : m_config(AddRefPointer(config)), m_identity(config->GetIdentityFile())
{
    // Exactly the marker: no file yet, but a file picked later is a raw key.
    if (m_identity == kRawKeySuffix) {
        // The empty name makes PickOrHandOn ask for a file, and m_rawKey puts the marker back on
        // the path picked there.
        m_identity.Empty();
        m_rawKey = true;
    }
}

PassphraseUI::~PassphraseUI() {}

uint32_t PassphraseUI::QueryInterface(const IID& iid, void** out)
{
    return AnswerQueryInterface(this, iid == SSH2::IID_IPublicKeyUI ? static_cast<SSH2::IPublicKeyUI*>(this) : nullptr,
                                out);
}

VString PassphraseUI::PrivateKeyPath(const VString& path)
{
    const int length = path.GetLength();
    // "id_rsa.pub" has ten characters, so the first six remain: "id_rsa". The length test keeps
    // the pointer from going before the start of a shorter path.
    if (length >= 4 && strcasecmp(path.GetString() + length - 4, ".pub") == 0)
        return VString(path.GetString(), length - 4, kStringNormal);
    return path;
}

// The shared way onto the user-interface thread. The body gets a copy of the status, since the
// caller's may be gone by then, and references keep this object and the sink alive. A throw and a
// missing dispatcher both end in Cancel.
void PassphraseUI::Queue(IReportMessageParams* status, SSH2::IAuthenticatorPublicKey* authenticator, Body body)
{
    VReportMessageParams copy;
    if (status)
        copy.CopyFrom(status);
    VUnknownPointer<PassphraseUI> self = AddRefPointer(this);
    VUnknownPointer<SSH2::IAuthenticatorPublicKey> sink = AddRefPointer(authenticator);
    if (!QueueDeferredPrompt([self, sink, copy, body]() mutable { body(self.Get(), copy, sink.Get()); },
                             [sink] { sink->Cancel(); }))
        authenticator->Cancel();
}

void PassphraseUI::RequestUserName(IReportMessageParams* status, SSH2::IAuthenticatorPublicKey* authenticator)
{
    Queue(status, authenticator, [](PassphraseUI* self, VReportMessageParams& s, SSH2::IAuthenticatorPublicKey* sink) {
        // Nothing has been shown for a request of its own; IdentityBody passes its own flag
        // instead, so that one failure does not appear twice.
        bool shown = false;
        self->UserNameBody(s, shown, sink);
    });
}

void PassphraseUI::RequestIdentity(IReportMessageParams* status, SSH2::IAuthenticatorPublicKey* authenticator)
{
    Queue(status, authenticator, [](PassphraseUI* self, VReportMessageParams& s, SSH2::IAuthenticatorPublicKey* sink) {
        self->IdentityBody(s, sink);
    });
}

void PassphraseUI::RequestPassphrase(IReportMessageParams* status, const char* comment,
                                     SSH2::IAuthenticatorPublicKey* authenticator)
{
    // Copied because the body runs after the caller's pointer may have become invalid.
    const VString text(comment ? comment : "");
    Queue(status, authenticator,
          [text](PassphraseUI* self, VReportMessageParams& s, SSH2::IAuthenticatorPublicKey* sink) {
              self->PassphraseBody(s, text, sink);
          });
}

void PassphraseUI::OnKeyAccepted()
{
    // A key the user picked becomes the session's key after a good login.
    if (m_fileChosen)
        m_config->SetIdentityFile(m_identity.GetString());
}

bool PassphraseUI::RunFailureStep(VReportMessageParams& status, bool& shown)
{
    const uint32_t code = status.GetCode();
    // True without showing anything: no failure, a key that was merely skipped, or a failure the
    // same request has already shown.
    if (code == 0 || code == kKeySkipped || shown)
        return true;
    shown = true;
    // The quiet setting only silences the terminal; the failure dialog appears regardless.
    return ShowMethodFailure(m_config.Get(), status, QObject::tr("Public Key Authentication Failed"), "publickey",
                             !m_config->IsQuiet(), &m_dialog);
}

void PassphraseUI::UserNameBody(VReportMessageParams& status, bool& shown, SSH2::IAuthenticatorPublicKey* sink)
{
    if (!RunFailureStep(status, shown)) {
        sink->Continue();
        return;
    }
    VUnicodeString name;
    if (!ResolveUserName(m_config.Get(), status.GetCode(), &m_dialog, name)) {
        sink->Cancel();
        return;
    }
    sink->Start(name.GetString());
}

void PassphraseUI::IdentityBody(VReportMessageParams& status, SSH2::IAuthenticatorPublicKey* sink)
{
    bool shown = false;
    if (!RunFailureStep(status, shown)) {
        sink->Continue();
        return;
    }
    // A skipped key counts as well, since its code is not 0: nothing was shown for it, yet its
    // file is not handed over again unless the user picks it.
    if (status.GetCode() != 0) {
        m_failedBefore = true;
        if (m_config->AllowsUserNameChange()) {
            // The failure is shown: the user may try another name.
            UserNameBody(status, shown, sink);
            // UserNameBody has already answered the sink; going on to PickOrHandOn would answer it
            // twice.
            return;
        }
    }
    PickOrHandOn(sink);
}

// A configured key goes straight to the library as long as nothing has failed. Otherwise the user
// has to pick a file, and every way of not picking one answers Continue, so the login can go on
// with another method.
void PassphraseUI::PickOrHandOn(SSH2::IAuthenticatorPublicKey* sink)
{
    if (m_failedBefore || m_identity.IsEmpty()) {
        if (m_config->IsConsole()) {
            if (m_config->CanPrompt())
                ConsolePrintf("%1!s!\n", "The public key specified is invalid.");
            // The terminal offers no way to pick a file, so the method ends here.
            sink->Continue();
            return;
        }
        ILoginForms* forms = GetLoginForms();
        if (!forms) {
            sink->Continue();
            return;
        }
        // After a failure the picker starts at the file that failed; only a session without any
        // key is first asked whether to pick one.
        VString start = m_identity;
        if (m_identity.IsEmpty()) {
            LoginQuestionScope asking(m_config.Get());
            if (!forms->AskToPickKeyFile(m_config->GetParent())) {
                sink->Continue();
                return;
            }
            // The user's default public key file; empty without an SSH folder.
            start = GetSshFolder().IsEmpty() ? VString() : GetSshIdentityFilePath(true);
        }
        const VString picked = forms->PickKeyFile(m_config->GetParent(), start);
        // Nothing has been changed yet, so leaving the picker keeps the previous identity.
        if (picked.IsEmpty()) {
            sink->Continue();
            return;
        }
        m_identity = picked;
        if (m_rawKey)
            m_identity += kRawKeySuffix;
        m_fileChosen = true;
    }
    // Only the library gets the private key's path. m_identity keeps the name as picked, and that
    // is what OnKeyAccepted saves.
    sink->UseKeyFile(PrivateKeyPath(m_identity).GetString());
}

void PassphraseUI::PassphraseBody(VReportMessageParams& status, const VString& comment,
                                  SSH2::IAuthenticatorPublicKey* sink)
{
    bool shown = false;
    if (!RunFailureStep(status, shown)) {
        sink->Continue();
        return;
    }
    const VString given = m_config->GetPassphraseOverride();
    // The passphrase given in advance is used only while no failure is reported. After one the
    // user is asked, so a wrong passphrase is not repeated endlessly.
    if (status.GetCode() == 0 && !given.IsEmpty()) {
        sink->SetPassphrase(Wide(given).GetString());
        return;
    }
    if (m_config->IsConsole()) {
        if (!m_config->CanPrompt()) {
            // With nobody to ask, only this method is given up; a passphrase line broken off by
            // the user, below, ends the login.
            sink->Continue();
            return;
        }
        VString typed;
        LoginQuestionScope asking(m_config.Get());
        if (!ConsolePromptLine("Passphrase: ", &typed, kPromptNoEcho, '*', false)) {
            sink->Cancel();
            return;
        }
        sink->SetPassphrase(Wide(typed).GetString());
        return;
    }
    ILoginForms* forms = GetLoginForms();
    if (!forms) {
        sink->Cancel();
        return;
    }
    PassphraseFormOptions options;
    options.userName = m_config->GetUserName(true);
    options.hostName = m_config->GetHostName();
    options.skipShown = m_config->HasMethodsAfter("publickey");
    // A comment in double quotes is shown without them.
    const int length = comment.GetLength();
    // An eight-character "my key" with its quotes becomes the six characters from index 1. A lone
    // quote is both first and last character, and without the length test it would give a length
    // of -1.
    if (length >= 2 && comment.GetString()[0] == '"' && comment.GetString()[length - 1] == '"')
        options.comment = VString(comment.GetString() + 1, length - 2, kStringNormal);
    else
        options.comment = comment;
    LoginFormAnswer typed;
    LoginQuestionScope asking(m_config.Get());
    // Any result but OK leaves the passphrase unset; `skipPressed` then decides between the next
    // method and the end of the login.
    if (forms->AskPassphrase(m_config->GetParent(), options, &m_dialog, typed) != kResultOk) {
        SkipOrCancel(typed.skipPressed, sink);
        return;
    }
    sink->SetPassphrase(Wide(typed.secrets[0]).GetString());
}

// Answers before it returns, without Queue. Control characters are stripped first, so the
// warning's text cannot steer the terminal; a null warning gives an empty text.
void PassphraseUI::ConfirmKey(IReportMessageParams* warning, SSH2::IAuthenticatorPublicKey* authenticator)
{
    const VString text = warning ? StripControlCharacters(warning->GetText()) : VString();
    // The console does not ask: a key with a warning is skipped there, even when prompting is
    // allowed.
    if (m_config->IsConsole()) {
        ConsolePrintf("%1!s!\nThe key will not be used.\n", text.GetString());
        authenticator->SkipKey();
        return;
    }
    ILoginForms* forms = GetLoginForms();
    // The key is used only on an explicit yes; without forms it is skipped.
    if (forms && forms->ConfirmKeyWarning(m_config->GetParent(), text))
        authenticator->SendQuery();
    else
        authenticator->SkipKey();
}
