/*
 * Keeps the choices made in the wizard and turns them into a public and a private key file. The
 * constructor reduces the caller's type list to display names, and GetKeyType maps the selected
 * one back to a key type name, which the Is... tests, the default length and the length check
 * build on. SaveKeyFiles comes last: it needs the key, paths, comment and passphrase to have been
 * set. Questions and refusals appear in boxes parented to GetWindow(), and a No or a failure comes
 * back as false.
 */
#include "options/key_tools/key_gen_wizard_base.h"

#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "foundation/base/platform_utils.h"
#include "foundation/files/path_macros.h"
#include "foundation/files/paths.h"
#include "foundation/files/vfile.h"
#include "foundation/reports/report_message.h"
#include "foundation/text/istring.h"
#include "foundation/text/vunicode_string.h"
#include "ssh/keyfiles/key_file.h"
#include "ssh/keys/key_model.h"
#include "widgets/dialogs/message_box.h"
#include "options/key_tools/key_tool_messages.h"

namespace SSH2 {

namespace {

struct KeyTypeRow {
    const char* keyType;
    const char* displayName;
};
// ECDSA has one row for its three curves, so a list token "ecdsa-sha2-nistp384" finds no row and
// is not offered. The curve is chosen later by key length, in GetKeyType.
const KeyTypeRow kKeyTypes[] = {
    {"ssh-dss", "DSA"},
    {"ssh-rsa", "RSA"},
    {"ssh-ed25519", "Ed25519"},
    {"ecdsa-sha2-nistp256", "ECDSA"},
};

// True for directories as well as files. Any stat failure counts as absent, including a link whose
// target is gone.
bool Exists(const VString& path)
{
    struct stat st;
    return stat(path.GetString(), &st) == 0;
}

int Ask(QWidget* parent, VReportMessageParams& message)
{
    return VReportMessageBox(parent, message, kBoxYesNo, nullptr);
}

// A null argument is left out, while an empty string is still added; callers pass "" to keep the
// argument's place when there is no error text.
void Tell(QWidget* parent, uint32_t code, const char* first = nullptr, const char* second = nullptr)
{
    VReportMessageParams message(code);
    if (first)
        message.AddArgument(first);
    if (second)
        message.AddArgument(second);
    VReportMessageBox(parent, message, kBoxOk, nullptr);
}

}  // namespace

const char* KeyTypeDisplayName(const char* keyType)
{
    for (const KeyTypeRow& row : kKeyTypes)
        if (keyType && strcmp(row.keyType, keyType) == 0)
            return row.displayName;
    return nullptr;
}

const char* KeyTypeFromDisplayName(const char* displayName)
{
    for (const KeyTypeRow& row : kKeyTypes)
        if (displayName && strcmp(row.displayName, displayName) == 0)
            return row.keyType;
    return nullptr;
}

// For "ssh-dss,foo,ssh-rsa" the offered names become DSA and RSA, and m_selected becomes 1. A null
// list offers nothing.
KeyGenWizardBase::KeyGenWizardBase(IKeyGenerationWizardSink* sink, const char* keyTypes)
    : m_sink(AddRefPointer(sink)), m_passphrase("", kStringSecure)
{
    const char* list = keyTypes ? keyTypes : "";
    while (*list) {
        const char* end = strchr(list, ',');
        size_t length = end ? size_t(end - list) : strlen(list);
        VString token(list, int(length), kStringNormal);
        if (const char* name = KeyTypeDisplayName(token.GetString()))
            m_offered.push_back(VString(name));
        // Steps over the comma only if there was one; after the last token the pointer must land
        // on the terminator, not beyond it.
        list += length + (end ? 1 : 0);
    }
    // RSA is preselected wherever it stands in the list. Without it the index stays 0, the first
    // offered type.
    for (size_t i = 0; i < m_offered.size(); ++i)
        if (m_offered[i].CompareNoCase("RSA") == 0) {
            m_selected = int(i);
            break;
        }
}

// m_key is not deleted here: the KeyGenerator that made the key owns it.
KeyGenWizardBase::~KeyGenWizardBase() {}

VString KeyGenWizardBase::GetKeyType() const
{
    // With nothing offered, index 0 is already out of range, so the result is empty and all four
    // Is... tests are false.
    if (m_selected < 0 || size_t(m_selected) >= m_offered.size())
        return VString();
    const char* name = KeyTypeFromDisplayName(m_offered[size_t(m_selected)].GetString());
    if (!name)
        return VString();
    // The table yields nistp256 for ECDSA; 384 or 521 bits replace it. Other lengths, such as the
    // initial 2048, leave nistp256 in place, so the length must be set before the type is used for
    // generation.
    if (strcmp(name, "ecdsa-sha2-nistp256") == 0) {
        if (m_bits == 384)
            return VString("ecdsa-sha2-nistp384");
        if (m_bits == 521)
            return VString("ecdsa-sha2-nistp521");
    }
    return VString(name);
}

bool KeyGenWizardBase::IsDSA() const { return GetKeyType().CompareNoCase("ssh-dss") == 0; }
bool KeyGenWizardBase::IsRSA() const { return GetKeyType().CompareNoCase("ssh-rsa") == 0; }
bool KeyGenWizardBase::IsEd25519() const { return GetKeyType().CompareNoCase("ssh-ed25519") == 0; }
// Matches the part shared by the three curve names, so the answer does not depend on the current
// key length.
bool KeyGenWizardBase::IsECDSA() const { return strcasestr(GetKeyType().GetString(), "ecdsa-sha2") != nullptr; }

// An empty type also ends at 2048.
int KeyGenWizardBase::DefaultKeyLength() const
{
    if (IsDSA())
        return 1024;
    if (IsEd25519() || IsECDSA())
        return 256;
    return 2048;
}

// Checks without storing; the caller passes accepted bits to SetKeyLength. For DSA, 1024 passes
// and 1000 is refused, as 1000 % 64 is 40. The RSA bounds 512 and 16384 are themselves allowed,
// and Ed25519 meets no condition here.
bool KeyGenWizardBase::ValidateKeyLength(int bits)
{
    uint32_t refusal = 0;
    if (IsDSA() && bits % 64 != 0)
        refusal = kMsgDsaLength;
    else if (IsECDSA() && bits != 256 && bits != 384 && bits != 521)
        refusal = kMsgEcdsaLength;
    else if (IsRSA() && (bits < 512 || bits > 16384))
        refusal = kMsgRsaLength;
    if (refusal == 0)
        return true;
    Tell(GetWindow(), refusal);
    return false;
}

bool KeyGenWizardBase::CheckPassphrases(VString& passphrase, VString& confirmation)
{
    // Two empty texts are equal, so leaving out the passphrase is accepted.
    if (passphrase == confirmation)
        return true;
    Tell(GetWindow(), kMsgPassphrasesDiffer);
    passphrase.Empty();
    confirmation.Empty();
    return false;
}

VString KeyGenWizardBase::MakeDefaultComment()
{
    VString comment = GetCurrentUserName();
    comment.SetKind(kStringNormal);
    comment += "@";
    comment += GetHostName();
    return comment;
}

void KeyGenWizardBase::SetPassphrase(const VString& passphrase)
{
    // Rebuilt from the characters so that the stored copy is of the secure kind whatever kind the
    // argument has.
    m_passphrase = VString(passphrase.GetString(), kStringSecure);
}

void KeyGenWizardBase::SetPaths(const VString& privatePath, const VString& publicPath)
{
    m_privatePath = privatePath;
    m_publicPath = publicPath;
}

bool KeyGenWizardBase::SaveKeyFiles(int format, bool ssh1)
{
    QWidget* parent = GetWindow();
    // No message is shown for a missing key; PageKeyGenerateBase::Finish sets it after a
    // successful generation.
    if (!m_key || !m_key->GetPublicKey())
        return false;
    // Macros are expanded into local copies, so GetPrivatePath and GetPublicPath still return the
    // unexpanded text.
    const VString privatePath = ExpandPathMacros(m_privatePath, nullptr, nullptr, nullptr, 0);
    const VString publicPath = ExpandPathMacros(m_publicPath, nullptr, nullptr, nullptr, 0);

    const VString folder = GetParentFolder(publicPath);
    // A path without a folder part gives an empty folder and skips the question.
    if (!folder.IsEmpty() && !Exists(folder)) {
        VReportMessageParams question(kMsgCreateFolder);
        question.AddArgument(folder.GetString());
        if (Ask(parent, question) != kResultYes)
            return false;
        // Mode 0700 gives access to the owner alone.
        VFilePermissions privateFolder(0700);
        if (!CreateDirectoryTree(folder, &privateFolder)) {
            Tell(parent, kMsgFolderNotCreated, folder.GetString(), GetSystemErrorText(errno).GetString());
            return false;
        }
    }

    // Both paths are examined before the first write, so a No leaves both existing files
    // untouched. One question covers both.
    const bool publicExists = Exists(publicPath);
    const bool privateExists = Exists(privatePath);
    if (publicExists || privateExists) {
        VReportMessageParams question(publicExists && privateExists ? kMsgBothExist : kMsgOneExists);
        // With two existing files the arguments are the public and then the private path; with
        // one, just the path that exists.
        question.AddArgument(publicExists ? publicPath.GetString() : privatePath.GetString());
        if (publicExists && privateExists)
            question.AddArgument(privatePath.GetString());
        if (Ask(parent, question) != kResultYes)
            return false;
    }

    VString subject = GetCurrentUserName();
    subject.SetKind(kStringNormal);
    VString comment = m_comment;
    // The own format gets the comment in quotes: work key becomes "work key". The OpenSSH formats
    // get it bare.
    if (format == kKeyFormatOwn)
        comment = VString("\"") + m_comment + "\"";
    const VString bitsText(std::to_string(m_bits).c_str());

    // Both OpenSSH private formats share one public format. ssh1 matters only with the own format,
    // where it selects the SSH1 public file instead of RFC 4716.
    const GUID& publicFormat = format != kKeyFormatOwn ? kFormatOpenSSHPublicKey
                               : ssh1                 ? kFormatSSH1PublicKey
                                                      : kFormatRfc4716PublicKey;
    VUnknownPointer<KeyStore> publicFile(CreateKeyFileForFormat(publicFormat, publicPath.GetString()));
    if (!publicFile)
        return false;
    publicFile->SetAttribute("Subject", subject.GetString());
    publicFile->SetAttribute("Comment", comment.GetString());
    publicFile->SetAttribute("ModBitSize", bitsText.GetString());
    // Saved before the private file is created, so a failure here leaves the private path
    // unwritten. If the private save fails later, the new public file stays.
    if (!publicFile->SavePublicKey(m_key->GetPublicKey())) {
        VReportMessageParams* error = publicFile->GetError();
        Tell(parent, kMsgPublicNotSaved, publicPath.GetString(), error ? error->GetText() : "");
        return false;
    }

    // These defaults serve the own format without ssh1. The legacy OpenSSH branch changes the
    // format and keeps aes128-cbc; the other two branches replace both values.
    const GUID* privateFormat = &kFormatOwnPrivateKey;
    const char* cipher = "aes128-cbc";
    if (format == kKeyFormatOwn && ssh1) {
        privateFormat = &kFormatSSH1PrivateKey;
        cipher = "3des-cbc";
    } else if (format == kKeyFormatOpenSSHNew) {
        privateFormat = &kFormatOpenSSHv1PrivateKey;
        cipher = "aes256-cbc";
        // Here the comment is also set on the key itself, and it has to be there before
        // SavePrivateKey runs.
        m_key->SetAttribute("Comment", m_comment.GetString());
    } else if (format == kKeyFormatOpenSSHLegacy) {
        privateFormat = &kFormatOpenSSHPemPrivateKey;
    }
    VUnknownPointer<KeyStore> privateFile(CreateKeyFileForFormat(*privateFormat, privatePath.GetString()));
    if (!privateFile)
        return false;
    privateFile->SetAttribute("Subject", subject.GetString());
    privateFile->SetAttribute("Comment", comment.GetString());
    privateFile->SetAttribute("ModBitSize", bitsText.GetString());
    VUnicodeString passphrase(m_passphrase);
    if (!privateFile->SavePrivateKey(m_key, passphrase.GetString(), cipher)) {
        VReportMessageParams* error = privateFile->GetError();
        Tell(parent, kMsgPrivateNotSaved, privatePath.GetString(), error ? error->GetText() : "");
        return false;
    }
    return true;
}

void KeyGenWizardSink::ShowError(IReportMessageParams* message)
{
    if (!message)
        return;
    // The box takes the concrete parameter class, so the interface's content is copied into one
    // first.
    VReportMessageParams copy;
    copy.CopyFrom(message);
    VReportMessageBoxNoParent(copy, kBoxOkCancel | kBoxIconError, nullptr);
}

void KeyGenWizardSink::GetDefaultKeyFilePath(IString* path)
{
    if (path)
        VStringI(GetSshIdentityFilePath(false)).CopyTo(path);
}

}  // namespace SSH2
