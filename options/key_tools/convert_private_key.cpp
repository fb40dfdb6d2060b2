/*
 * Converts one key in a single pass: pick a file, open it, unlock it, check its type, pick a
 * target, write the private file and then the public one. Each step depends on the one before, and
 * a cancelled dialog or a failure ends the run at that point. Nothing is kept between runs. The
 * small helpers turn message codes and store errors into text, and ChooseTarget settles any
 * overwrite question before the target stores are created.
 */
#include "options/key_tools/convert_private_key.h"

#include <sys/stat.h>

#include <cstring>
#include <memory>

#include "connection/dialogs/auth_dialogs.h"
#include "foundation/base/platform_utils.h"
#include "foundation/reports/report_message.h"
#include "foundation/text/istring.h"
#include "foundation/text/vunicode_string.h"
#include "ssh/keyfiles/key_file.h"
#include "ssh/keys/key_model.h"
#include "widgets/choosers/file_dialog.h"
#include "widgets/dialogs/message_box.h"
#include "options/key_tools/key_tool_messages.h"

namespace SSH2 {

namespace {

// A null `second` adds no argument at all, so messages with one placeholder and with two can share
// this helper.
void Warn(uint32_t code, const char* first, const char* second = nullptr)
{
    VReportMessageParams message(code);
    message.AddArgument(first);
    if (second)
        message.AddArgument(second);
    VReportMessageBoxNoParent(message, kBoxOk | kBoxIconWarning, nullptr);
}

bool Exists(const VString& path)
{
    struct stat st;
    return stat(path.GetString(), &st) == 0;
}

VString Message(uint32_t code)
{
    VReportMessageParams message(code);
    return VString(message.GetTextNoNewline());
}

// A store without an error object gives an empty text, so callers need no null check of their own.
VString ErrorText(KeyStore* store)
{
    VReportMessageParams* error = store->GetError();
    return VString(error ? error->GetTextNoNewline() : "");
}

const char* const kConvertibleTypes[] = {"ssh-dss", "ssh-rsa", "ecdsa-sha2-nistp256", "ecdsa-sha2-nistp384",
                                         "ecdsa-sha2-nistp521", "ssh-ed25519"};

// The save dialog until a name the user lets us use; empty after Cancel.
VString ChooseTarget(const VString& filter, QWidget* parent)
{
    // Answering No to the overwrite question opens the dialog again; the loop ends only with
    // Cancel or an accepted name. Choosing "id" checks both "id" and "id.pub", because the
    // conversion writes both.
    for (;;) {
        VFileDialog dialog(false, nullptr, Message(kMsgSelectKeyToSave).GetString(), nullptr, nullptr, nullptr, 0x14,
                           filter.GetString(), parent);
        if (dialog.DoModal() != kResultOk)
            return VString();
        const VString privatePath = dialog.GetPathName();
        const VString publicPath = privatePath + ".pub";
        const bool privateExists = Exists(privatePath);
        const bool publicExists = Exists(publicPath);
        if (!privateExists && !publicExists)
            return privatePath;
        // The two messages take different arguments. If only "id.pub" exists, kMsgOneExists gets
        // that name; if both exist, kMsgBothExist gets the private path first and the public one
        // second.
        VReportMessageParams question(privateExists && publicExists ? kMsgBothExist : kMsgOneExists);
        question.AddArgument(privateExists ? privatePath.GetString() : publicPath.GetString());
        if (privateExists && publicExists)
            question.AddArgument(publicPath.GetString());
        if (VReportMessageBoxNoParent(question, kBoxYesNo, nullptr) == kResultYes)
            return privatePath;
    }
}

}  // namespace

void ConvertPrivateKeyToOpenSSH(QWidget* parent)
{
    VReportMessageParams allFiles(kMsgAllFiles);
    allFiles.AddArgument("*.*");
    const VString filter = VString(allFiles.GetTextNoNewline()) + "|*.*||";

    VFileDialog open(true, nullptr, Message(kMsgSelectKeyToConvert).GetString(), nullptr, nullptr,
                     GetSshIdentityFilePath(true).GetString(), 0x1014, filter.GetString(), parent);
    open.setFileMode(QFileDialog::ExistingFile);
    if (open.DoModal() != kResultOk)
        return;
    const VString path = open.GetPathName();

    VReportMessageParams error;
    VUnknownPointer<KeyStore> source(OpenKeyFile(path.GetString(), error, false));
    // An error object with code 0 counts as success. On failure the text comes from the store if
    // there is one, otherwise from what OpenKeyFile put into `error`.
    if (!source || (source->GetError() && source->GetError()->GetCode() != 0)) {
        if (source)
            error = *source->GetError();
        Warn(kMsgCouldNotLoadKeyFile, path.GetString(), error.GetTextNoNewline());
        return;
    }
    VStringI protocol;
    if (source->GetAttribute("Protocol", &protocol) && protocol.CompareNoCase("SSH1") == 0) {
        Warn(kMsgCannotConvert, path.GetString(), Message(kMsgSsh1NotConvertible).GetString());
        return;
    }
    source->MoveNext();
    VStringI comment;
    source->GetAttribute("Comment", &comment);

    // Stays at this initial value for a source that is not encrypted, and is then passed on as it
    // is to both GetPrivateKey and SavePrivateKey.
    VUnicodeString passphrase(L"", kStringSecure);
    std::unique_ptr<PrivateKey> key;
    if (source->IsEncrypted()) {
        // A passphrase that yields no key brings the dialog up again, without limit and without a
        // message. Cancel leaves the whole conversion silently.
        for (;;) {
            PassphraseDialog::Options options;
            options.comment = comment;
            PassphraseDialog dialog(options, nullptr);
            if (dialog.DoModal() != kResultOk)
                return;
            passphrase = VUnicodeString(dialog.GetPassphrase());
            key.reset(source->GetPrivateKey(passphrase.GetString()));
            if (key)
                break;
        }
    } else {
        key.reset(source->GetPrivateKey(passphrase.GetString()));
    }
    // The public half is asked for only once the private key could be read, so one check below
    // covers the failure of either.
    std::unique_ptr<PublicKey> publicKey(key ? source->GetPublicKey() : nullptr);
    if (!key || !publicKey) {
        Warn(kMsgFailedToOpenKey, ErrorText(source).GetString());
        return;
    }
    const char* type = publicKey->GetTypeName();
    bool convertible = false;
    // The comparison is exact and case-sensitive. For "ssh-rsa" the second entry sets the flag,
    // and the remaining entries cannot clear it.
    for (const char* name : kConvertibleTypes)
        convertible = convertible || strcmp(name, type) == 0;
    if (!convertible) {
        VReportMessageParams reason(0xE1100084u);
        reason.AddArgument(type);
        Warn(kMsgCannotConvert, path.GetString(), reason.GetTextNoNewline());
        return;
    }

    const VString privatePath = ChooseTarget(filter, parent);
    if (privatePath.IsEmpty())
        return;
    // The key type decides the container: "ssh-ed25519" goes into the OpenSSH v1 format, every
    // other type in the list above into the PEM one.
    const bool ed25519 = strcmp(type, "ssh-ed25519") == 0;
    VUnknownPointer<KeyStore> privateFile(CreateKeyFileForFormat(
        ed25519 ? kFormatOpenSSHv1PrivateKey : kFormatOpenSSHPemPrivateKey, privatePath.GetString()));
    VUnknownPointer<KeyStore> publicFile(
        CreateKeyFileForFormat(kFormatOpenSSHPublicKey, (privatePath + ".pub").GetString()));
    VStringI name, value;
    // Attributes such as the comment are carried over before the save; the loop ends at the first
    // index for which the source has none.
    for (unsigned i = 0; source->GetAttributeAt(i, &name, &value); ++i)
        privateFile->SetAttribute(name.GetString(), value.GetString());
    // The new file gets the passphrase that opened the source. If this save fails, the function
    // returns before the public key is saved.
    if (!privateFile->SavePrivateKey(key.get(), passphrase.GetString(), nullptr)) {
        Warn(kMsgFailedToSaveKey, ErrorText(privateFile).GetString());
        return;
    }
    // By now the private key is saved, and it stays even if saving the public key fails; the user
    // only gets a warning.
    if (!publicFile->SavePublicKey(publicKey.get()))
        Warn(kMsgFailedToSaveKey, ErrorText(publicFile).GetString());
}

}  // namespace SSH2
