/*
 * Lists, shows, imports, exports and deletes the entries of a host-key database, for a page whose
 * list and window come from a derived class. The shared state is m_folder: it starts from the
 * global configuration, SetFolder replaces it, and each operation opens a database on it anew, so
 * a new folder counts from the next operation on. Rows travel as HostKeyListEntry values, and
 * viewing or exporting a row first finds its entry again with FindEntry, because no database stays
 * open between calls. Errors are mostly shown on the spot, while DeleteKeys leaves its error in
 * m_lastError for the caller.
 */
#include "options/key_tools/host_keys_page_base.h"

#include <cerrno>
#include <memory>

#include "foundation/addresses/address_factory.h"
#include "foundation/base/unknown.h"
#include "foundation/files/path_macros.h"
#include "foundation/text/istring.h"
#include "ssh/keyfiles/key_file.h"
#include "ssh/keys/host_key_db.h"
#include "ssh/keys/key_model.h"
#include "ssh/settings/ssh2_global_config.h"
#include "widgets/choosers/file_dialog.h"
#include "widgets/dialogs/message_box.h"
#include "options/key_tools/host_key_dialogs.h"
#include "options/key_tools/key_tool_messages.h"
#include "options/key_tools/weak_exponent_question.h"

namespace SSH2 {

namespace {

VString MessageText(uint32_t code)
{
    VReportMessageParams message(code);
    return VString(message.GetTextNoNewline());
}

// The text is decoded as UTF-8, so whatever a caller passes in must already be UTF-8.
int Show(QWidget* parent, const VString& text, unsigned type, uint32_t code = 0)
{
    return VMessageBoxQt(parent, QString::fromUtf8(text.GetString()), type, QString(), code);
}

int ShowError(QWidget* parent, VReportMessageParams* error, unsigned type)
{
    return Show(parent, VString(error->GetTextNoNewline()), type, error->GetCode());
}

// The host goes in as UTF-8 to match the decoding in Show.
VString WithHost(uint32_t code, const QString& host)
{
    VReportMessageParams message(code);
    message.AddTextArgument(host.toUtf8().constData());
    return VString(message.GetTextNoNewline());
}

VUnknownPointer<IHostKeyDatabase> OpenDatabase(const VString& folder)
{
    return VUnknownPointer<IHostKeyDatabase>(CreateHostKeyDatabase(folder.GetString()));
}

}  // namespace

// Without a configuration the folder stays empty until SetFolder is called.
HostKeysPageBase::HostKeysPageBase(IGlobalHostKeyConfig* config) : m_config(config)
{
    if (m_config)
        m_folder = m_config->GetHostKeyDatabaseLocation();
}

bool HostKeysPageBase::LoadHostKeys()
{
    VUnknownPointer<IHostKeyDatabase> database = OpenDatabase(m_folder);
    // Cleared before the result is known, so a failed load leaves an empty list and not the rows
    // of the previous folder.
    ClearList();
    if (database->Load(nullptr, nullptr, 0, false) <= 0) {
        VReportMessageParams* error = database->GetLastError();
        // No entries and error code 0 means an empty database: the list stays empty and the load
        // counts as a success.
        if (error->GetCode() == 0)
            return true;
        ShowError(GetWindow(), error, kBoxOk);
        return false;
    }
    // The loop reads before it moves on, so it relies on the positive result of Load for a first
    // entry.
    database->First();
    do {
        HostKeyListEntry entry;
        entry.host = database->GetHost();
        entry.address = database->GetAddress();
        entry.port = database->GetPort();
        entry.isSSH1 = database->GetKind();
        AddListItem(entry);
    } while (database->Next());
    return true;
}

// On success the database stands on the matching entry, and the callers go on to use that current
// entry without naming it again. Another FindEntry on the same database moves it.
bool HostKeysPageBase::FindEntry(IHostKeyDatabase* database, const HostKeyListEntry& entry)
{
    if (database->Load(entry.host.GetString(), entry.address.GetString(), entry.port, entry.isSSH1) <= 0)
        return false;
    database->First();
    do {
        // All four fields must agree, as one host can have several entries. A row with port 0
        // matches only an entry stored with port 0, not the one for port 22 of the same host.
        if (database->GetKind() == entry.isSSH1 && entry.host == database->GetHost() &&
            entry.address == database->GetAddress() && database->GetPort() == entry.port)
            return true;
    } while (database->Next());
    return false;
}

void HostKeysPageBase::MakeListEntry(const HostKeyListEntry& entry, QString& hostText, QString& portText)
{
    const QString host = QString::fromUtf8(entry.host.GetString());
    const QString address = QString::fromUtf8(entry.address.GetString());
    // Host "alpha" with address A gives "alpha (A)". If only one of the two is set, or both are
    // the same numeric address, a single text is shown so that nothing appears twice.
    if (host.isEmpty())
        hostText = address;
    else if (address.isEmpty() || NumericAddressesEqual(entry.host.GetString(), entry.address.GetString()))
        hostText = address.isEmpty() ? host : address;
    else
        hostText = host + " (" + address + ")";
    if (entry.isSSH1)
        hostText += " [SSH1]";
    portText = entry.port == 0 ? "<" + QString::fromUtf8(MessageText(kMsgAnyPort).GetString()) + ">"
                               : QString::number(entry.port);
}

void HostKeysPageBase::ViewKey(const HostKeyListEntry& entry)
{
    VUnknownPointer<IHostKeyDatabase> database = OpenDatabase(m_folder);
    // The entry can have left the database since the list was filled; then there is nothing to
    // view.
    if (!FindEntry(database.Get(), entry))
        return;
    unsigned char* data = nullptr;
    uint32_t size = 0;
    int handle = -1;
    if (!database->GetEntryFileInfo(&data, &size, &handle)) {
        ShowError(GetWindow(), database->GetLastError(), kBoxIconWarning);
        return;
    }
    VStringI sha1, md5, sha256;
    // The failure branch does not return, because the file data obtained above has to be released
    // on both paths.
    if (!database->GetEntryKey(&sha1, &md5, &sha256)) {
        ShowError(GetWindow(), database->GetLastError(), kBoxIconWarning);
    } else {
        ViewHostKeyDialog dialog(reinterpret_cast<const char*>(data), int(size), sha1.GetString(), md5.GetString(),
                                 sha256.GetString(), GetWindow());
        // The dialog is given the file data, so the release has to wait until it has closed.
        dialog.DoModal();
    }
    database->ReleaseEntryFileInfo(data, handle);
}

bool HostKeysPageBase::IsCertificateKey(PublicKey*) { return false; }

// The questions are independent, and a refusal of either stops the import before the host is asked
// for or the database is opened.
bool HostKeysPageBase::ConfirmImport(PublicKey* key, const VString& path)
{
    if (IsCertificateKey(key) &&
        Show(GetWindow(), MessageText(kMsgImportCertificate), kBoxYesNo | kBoxIconWarning, kMsgImportCertificate) !=
            kResultYes)
        return false;
    // AsRSA is tested first, so the weak-key test and its question are reached for RSA keys only.
    if (key->AsRSA() && key->IsWeakKey() &&
        !AskWeakExponentQuestion(GetWindow(), kMsgImportWeakExponent, path.GetString()))
        return false;
    return true;
}

// `row` is written only on success. A cancelled dialog or a refused question returns false without
// an error box, while a failure to open, read or add the key shows one first.
bool HostKeysPageBase::ImportKey(int& row)
{
    VReportMessageParams all(kMsgAllFiles), pub(kMsgPublicKeyFiles);
    all.AddArgument("*.*");
    pub.AddArgument("*.pub");
    VString filter =
        VString(all.GetTextNoNewline()) + "|*.*|" + VString(pub.GetTextNoNewline()) + "|*.pub||";
    VFileDialog chooser(true, nullptr, MessageText(kMsgSelectHostKeyImport).GetString(), nullptr, nullptr, nullptr,
                        0, filter.GetString(), GetWindow());
    if (chooser.DoModal() != 1)
        return false;
    const VString path = chooser.GetPathName();

    VReportMessageParams openError;
    VUnknownPointer<KeyStore> store(OpenKeyFile(path.GetString(), openError, false));
    if (!store) {
        ShowError(GetWindow(), &openError, kBoxIconWarning);
        return false;
    }
    // Owns the key until the function returns. Only the first key of the file is read; a file with
    // no key and a key that cannot be had both end in the null check below.
    std::unique_ptr<PublicKey> key;
    if (store->MoveNext())
        key.reset(store->GetPublicKey());
    if (!key) {
        ShowError(GetWindow(), store->GetError(), kBoxIconWarning);
        return false;
    }
    if (!ConfirmImport(key.get(), path))
        return false;

    ImportHostKeyDialog host(GetWindow());
    if (host.DoModal() != kResultOk)
        return false;
    VUnknownPointer<IHostKeyDatabase> database = OpenDatabase(m_folder);
    if (!database->AddKey(key.get(), host.GetHostName().GetString(), host.GetIPAddress().GetString(),
                          uint16_t(host.GetPort()), false)) {
        ShowError(GetWindow(), database->GetLastError(), kBoxIconWarning);
        return false;
    }
    // The row is built from what the database reports after the addition, not from the dialog's
    // fields, so that FindEntry can match it later.
    HostKeyListEntry entry;
    entry.host = database->GetHost();
    entry.address = database->GetAddress();
    entry.port = database->GetPort();
    entry.isSSH1 = database->GetKind();
    row = AddListItem(entry);
    return true;
}

void HostKeysPageBase::ExportKeys(const VString& target)
{
    VUnknownPointer<IHostKeyDatabase> database =
        OpenDatabase(ExpandPathMacros(m_folder, nullptr, nullptr, nullptr, 0));
    int count = 0;
    HostKeyListEntry* entry = nullptr;
    QString hostText;
    // The cursor advances in the loop header, so each `continue` below still moves on to the next
    // selected row.
    for (int cursor = NextSelectedEntry(-1, &entry, hostText); cursor != -1;
         cursor = NextSelectedEntry(cursor, &entry, hostText)) {
        if (!FindEntry(database.Get(), *entry))
            continue;
        // The first attempt does not overwrite. An existing file comes back as EEXIST, and only a
        // Yes leads to the second attempt, which does.
        int error = database->CopyEntryTo(target.GetString(), false);
        if (error == EEXIST) {
            int answer = Show(GetWindow(), WithHost(kMsgHostKeyExists, hostText), kBoxYesNoCancel | kBoxIconQuestion,
                              kMsgHostKeyExists);
            // Cancel ends the whole export but keeps what is already copied: with three rows, the
            // first copied and Cancel at the second, the closing message reports 1. No skips just
            // this key.
            if (answer == kResultCancel)
                break;
            if (answer != kResultYes)
                continue;
            error = database->CopyEntryTo(target.GetString(), true);
        }
        if (error == 0)
            ++count;
        else
            Show(GetWindow(), WithHost(kMsgHostKeyExportFailed, hostText), kBoxIconWarning, kMsgHostKeyExportFailed);
    }
    if (count > 0) {
        VReportMessageParams done(kMsgHostKeysExported);
        done.AddFormattedArgument("%1!d!", uint32_t(count));
        Show(GetWindow(), VString(done.GetTextNoNewline()), kBoxOk, kMsgHostKeysExported);
    }
}

bool HostKeysPageBase::DeleteKeys(const std::vector<const HostKeyListEntry*>& entries, int& removed)
{
    std::vector<HostKeyEntryName> names;
    names.reserve(entries.size());
    // The order of `entries` is kept, so `removed` counts from its front: with five entries and a
    // result of 2, the first two are gone and the third is the one that failed.
    for (const HostKeyListEntry* entry : entries)
        names.push_back({entry->host.GetString(), entry->address.GetString(), entry->port, entry->isSSH1});
    VUnknownPointer<IHostKeyDatabase> database = OpenDatabase(m_folder);
    removed = 0;
    bool deleted = database->RemoveEntries(names.data(), int(names.size()), &removed);
    // Taken while the database is still open, and on success as well, so an error from an earlier
    // call does not linger.
    m_lastError = *database->GetLastError();
    return deleted;
}

}  // namespace SSH2
