// A session window's file commands: rename, delete, new folder, new file,
// properties and permissions, resolving a link, and the clipboard texts of
// an item. Commands that change the server run one at a time through a
// file operation; the document is busy in the command's step meanwhile.
#include "portage/documents/remote_file_commands.h"

#include <QTimer>
#include <QUrl>

#include "config/model/global_config.h"
#include "config/model/session_config.h"
#include "engine/base/app_services.h"
#include "engine/base/engine_status.h"
#include "foundation/addresses/address_factory.h"
#include "portage/dialogs/folder_dialogs.h"
#include "portage/dialogs/remote_file_properties_dialog.h"
#include "portage/documents/file_system_document_helper.h"
#include "portage/documents/remote_document.h"
#include "widgets/dialogs/result_codes.h"

namespace {

const unsigned kWarning = kBoxOk | kBoxIconWarning;
const unsigned kInformation = kBoxOk | kBoxIconInformation;
// A new file whose name is taken.
const uint32_t kStatusFileExists = 17;
// The value of GetOperatingSystemType that allows properties and link resolving on sessions other
// than SFTP.
const int32_t kUnixServer = 1;

// A second reference to an item the caller holds.
VUnknownPointer<FileAttributes> Held(FileAttributes* item)
{
    // The pointer takes over a reference without adding its own, so one is added first; otherwise
    // its release would use up the caller's. Null gives an empty pointer.
    if (item)
        item->AddRef();
    return VUnknownPointer<FileAttributes>(item);
}

VUnknownPointer<FileAttributes> CloneOf(const FileAttributes* item)
{
    // The clone's first reference passes to the pointer. The item must not be null.
    return VUnknownPointer<FileAttributes>(static_cast<FileAttributes*>(item->Clone()));
}

bool IsDone(uint32_t status)
{
    // Both codes mean full success. kEngineAttributesPartlySet is left out because Complete treats
    // it as success with a warning.
    return status == kEngineNoMoreEntries || status == kStatusSuccess;
}

// The array holds borrowed pointers and adds no references, so the list must outlive it.
VArray<FileAttributes*> AsArray(const ItemList& items)
{
    VArray<FileAttributes*> out;
    for (const VUnknownPointer<FileAttributes>& item : items)
        out.Add(item.Get());
    return out;
}

const char* FailureText(int32_t step)
{
    // Each text ends in a newline, so the error part that ReportFailure appends starts after a
    // blank line. A step without an entry gives an empty text.
    static const struct {
        int32_t step;
        const char* text;
    } kFailures[] = {
        {RemoteDocument::kStepRename, "Rename operation failed.\n"},
        {RemoteDocument::kStepDelete, "Delete operation failed.\n"},
        {RemoteDocument::kStepSetProperties, "Change permissions operation failed.\n"},
        {RemoteDocument::kStepResolveLink, "Failed to resolve symbolic link.\n"},
        {RemoteDocument::kStepMakeDirectory, "Create directory failed.\n"},
        {RemoteDocument::kStepCreateFile, "Failed to create file.\n"},
    };
    for (const auto& entry : kFailures)
        if (entry.step == step)
            return entry.text;
    return "";
}

// The connect bar's scheme of each file-transfer protocol.
const char* SchemeOf(const VString& protocol)
{
    static const struct {
        const char* protocol;
        const char* scheme;
    } kSchemes[] = {
        {"SFTP", "sftp"},
        {"SCP", "scp"},
        {"FTP", "ftp"},
        {"FTP/SSL (implicit)", "ftps"},
        {"FTP/SSL (explicit)", "ftpes"},
    };
    // The comparison ignores case, and a name outside the table falls back to "ftp". For example
    // "FTP/SSL (explicit)" gives "ftpes", while "FTP/SSL (implicit)" gives "ftps".
    for (const auto& entry : kSchemes)
        if (protocol.CompareNoCase(entry.protocol) == 0)
            return entry.scheme;
    return "ftp";
}

}  // namespace

RemoteFileCommands::RemoteFileCommands(RemoteDocument* document) : m_document(document) {}

RemoteFileCommands::~RemoteFileCommands()
{
    if (m_operation)
        m_operation->Close();
}

// Marks the document busy, builds a new operation, attaches this object as its sink and then calls
// the request. The document must be idle; the commands check that before they come here. The
// request is called before Start returns, so it may capture the caller's locals by reference.
uint32_t RemoteFileCommands::Start(int32_t step, TemplateFrame* frame,
                                   const std::function<uint32_t(FileOperation&)>& request)
{
    RemoteDocument* d = m_document;
    d->SetBusy(true);
    d->m_operation = step;
    d->m_operationFrame = frame;
    if (m_operation)
        m_operation->Close();
    // Each run gets its own operation, which takes the document's session and connection with it.
    m_operation.reset(new FileOperation(d->m_session.Get(), d->m_connection.Get()));
    // The operation holds the connection now.
    if (d->m_connection)
        d->m_connection.Reset();
    uint32_t status = m_operation->Attach(this);
    if (status == kStatusSuccess) {
        // The operation is told the folder only while the document is sure of it; after a failure
        // the folder is marked invalid and this is skipped.
        if (d->m_currentFolderValid)
            m_operation->SetCurrentDirectory(d->m_currentFolder.GetString());
        // Set before the request because the sink may be called from inside it, and Finished drops
        // an end that arrives while the flag is false.
        m_running = true;
        status = request(*m_operation);
    }
    if (status != kEngineOperationStarted) {
        // An Attach that failed never reached the assignment above, and without the flag Finished
        // would ignore this end and leave the document busy.
        m_running = true;
        Finished(status, nullptr);
    }
    // Both cases answer kEngineOperationStarted. A run that could not start is reported through
    // Complete like one that failed later, so callers have a single path for failures.
    return status == kEngineOperationStarted ? status : kEngineOperationStarted;
}

bool RemoteFileCommands::Cancel()
{
    // The flag drops as soon as the end is heard, so a cancel that comes between Finished and the
    // queued Complete returns false.
    if (!m_running || !m_operation)
        return false;
    m_operation->Cancel();
    return true;
}

void RemoteFileCommands::Finished(uint32_t status, const FileOperationItems* items)
{
    // A run that ends inside its starting call is heard once.
    if (!m_running)
        return;
    m_running = false;
    // Copied because the items are only lent for the duration of the sink's call, while Complete
    // runs later.
    ItemList copy = items ? *items : ItemList();
    // Zero delay means after control is back in the event loop. With the document as context, Qt
    // drops the call if the document is destroyed first.
    QTimer::singleShot(0, m_document, [this, status, copy] { Complete(status, copy); });
}

void RemoteFileCommands::OnLog(uint32_t, uint32_t traceLevel, const LogTextItem* items, unsigned int count,
                               uint32_t)
{
    m_document->AppendLogText(traceLevel, items, count);
}

void RemoteFileCommands::OnStatus(uint32_t cookie, VReportMessageParams* message)
{
    m_document->OnStatusMessage(cookie, message);
}

VString RemoteFileCommands::EndOperation()
{
    VString text;
    if (m_operation) {
        // The text has to be read before the reset, since it comes from the operation object.
        m_operation->GetErrorText(text);
        m_operation.reset();
    }
    return text;
}

void RemoteFileCommands::ReportFailure(const char* message, uint32_t status)
{
    RemoteDocument* d = m_document;
    // Called before the status is looked at, so the operation is gone for the silent cases too. A
    // cancelled run and a lost connection show no message here.
    VString error = EndOperation();
    if (status != kEngineCancelled && status != kEngineNotConnected) {
        VString text(message);
        if (!error.IsEmpty()) {
            // With the error "Permission denied" a failed delete reads "Delete operation failed.",
            // a blank line, "Error message:" and then the error itself.
            text += "\nError message:\n";
            text += error;
        }
        d->ShowMessage(text.GetString(), kWarning, 0);
    }
    d->EndStep();
    // The folder is no longer taken as known, so the next Start does not hand it to its operation.
    d->SetCurrentFolder("", false);
    d->m_stepFolder.Empty();
    d->m_stepArgument.Empty();
}

// Handles the end of a run from the event loop: failures first, then what each successful step has
// to show. The operation and the step are ended before the views are refreshed or another command
// is started.
void RemoteFileCommands::Complete(uint32_t status, const ItemList& items)
{
    RemoteDocument* d = m_document;
    TemplateFrame* frame = d->m_operationFrame ? d->m_operationFrame : d->GetFrame();
    // The step, the items and the name are taken out first, because the code below can start
    // another command, which sets these fields anew.
    int32_t step = d->m_operation;
    d->m_stopping = false;
    ItemList done = std::move(pending);
    pending.clear();
    VString newName = name;
    name.Empty();

    // kEngineAttributesPartlySet passes as success: the folder or file exists and only its
    // permissions were not set, which the cases below warn about.
    if (!IsDone(status) && status != kEngineAttributesPartlySet) {
        if (step == RemoteDocument::kStepProperties) {
            // The dialog still opens, on what the listing knew.
            EndOperation();
            d->EndStep();
            d->SetCurrentFolder("", false);
            d->AskAndSetProperties(frame, done);
            return;
        }
        ReportFailure(FailureText(step), status);
        // The row comes back with the name, to be changed.
        if (step == RemoteDocument::kStepCreateFile && status == kStatusFileExists && d->GetNotifier())
            d->GetNotifier()->RequestNewFile(newName.GetString());
        return;
    }

    // The step must end before the switch, because Refresh and ListFolder do nothing but mark a
    // refresh as pending while a step is set.
    EndOperation();
    d->EndStep();
    switch (step) {
    case RemoteDocument::kStepDelete:
        // The views drop the deleted rows at once; the refresh after the loop then reads the
        // folder from the server again. The list holds references, so the borrowed pointers in the
        // hint stay valid.
        for (const VUnknownPointer<FileAttributes>& item : done) {
            ViewUpdateData data;
            data.view = frame;
            data.item = item.Get();
            d->UpdateAllViews(kHintItemRemoved, &data);
        }
        d->Refresh(frame, 1);
        break;
    case RemoteDocument::kStepRename:
    case RemoteDocument::kStepSetProperties:
        // Mode 1 clears the folder's listed mark, so the new names or permissions come from the
        // server and not from the cache.
        d->Refresh(frame, 1);
        break;
    case RemoteDocument::kStepMakeDirectory:
        if (status == kEngineAttributesPartlySet)
            d->ShowMessage("Failed to set permissions on new directory.", kWarning, 0);
        // The kept item is the parent folder, which is read again so that the new folder appears
        // in it.
        if (!done.empty())
            d->BrowseFolder(frame, done.front().Get(), nullptr, 1);
        break;
    case RemoteDocument::kStepCreateFile: {
        if (status == kEngineAttributesPartlySet)
            d->ShowMessage("Failed to set permissions on the new file.", kWarning, 0);
        // A minimal item with a name and the regular file bit is enough to tell the listing which
        // row to select at its end. The real attributes arrive with the listing.
        VUnknownPointer<FileAttributes> made(new FileAttributes());
        made->SetName(newName.GetString());
        made->SetAttributeBits(FileAttributes::kRegularFile);
        if (!done.empty())
            d->BrowseFolder(frame, done.front().Get(), made.Get(), 1);
        break;
    }
    case RemoteDocument::kStepProperties:
        // The server's answer is preferred; if it brought no items the dialog works on the listed
        // ones.
        d->AskAndSetProperties(frame, items.empty() ? done : items);
        break;
    case RemoteDocument::kStepResolveLink:
        // Two items are needed: the kept one finds the link's node in the cache, the returned one
        // carries the target's attributes.
        if (!items.empty() && !done.empty()) {
            FileAttributes* resolved = items.front().Get();
            resolved->ChangeAttributeBits(0, FileAttributes::kLink);
            if (!d->UpdateItemInView(frame, done.front().Get(), resolved))
                d->ShowMessage("Failed to update attributes of resolved directory link.", kWarning, 0);
            else if (resolved->IsDirectory())
                d->BrowseFolder(frame, resolved, nullptr, 0);
            if (!d->SupportsFolderTree())
                d->Refresh(frame, 1);
        }
        break;
    default:
        break;
    }
}

// The document's side.

RemoteFileCommands* RemoteDocument::FileCommands()
{
    // Made on first use and then kept, so a document that runs no file command has none.
    if (!m_fileCommands)
        m_fileCommands = std::make_unique<RemoteFileCommands>(this);
    return m_fileCommands.get();
}

uint32_t RemoteDocument::Rename(TemplateFrame* frame, FileAttributes* item, const char* newName)
{
    // Refused before anything is changed, so a command that is already running keeps its pending
    // items.
    if (m_operation != kStepIdle || item == nullptr || newName == nullptr || *newName == '\0')
        return kEngineFailure;
    RemoteFileCommands* commands = FileCommands();
    commands->pending = {Held(item)};
    VString target(newName);
    ItemList items = commands->pending;
    return commands->Start(kStepRename, frame,
                           [&](FileOperation& op) { return op.Rename(items, target.GetString()); });
}

uint32_t RemoteDocument::Delete(TemplateFrame* frame, const ItemList& items)
{
    if (m_operation != kStepIdle || items.empty())
        return kEngineFailure;
    VUnknownPointer<FileAttributes> folder(GetCurrentFolderItem());
    // Without a shown folder there is no place to name in the question, so the command fails
    // before asking.
    if (!folder)
        return kEngineFailure;
    // Without a folder tree, the text of the current folder is the only path there is.
    VString path = SupportsFolderTree() ? FullPath(folder.Get()) : m_currentFolder;
    // Zero tells the caller that the user declined: nothing was started and nothing failed.
    if (!AskDelete(path.GetString(), items))
        return 0;
    m_stepArgument.Empty();
    RemoteFileCommands* commands = FileCommands();
    // Kept so that Complete can tell the views which rows to remove; the delete callback brings
    // only a status.
    commands->pending = items;
    return commands->Start(kStepDelete, frame, [&](FileOperation& op) { return op.Delete(items); });
}

// Creates the folder in the given parent, or in the shown folder when the parent is null. Returns
// 0 when the dialog is cancelled or the name is left empty.
uint32_t RemoteDocument::MakeDirectory(TemplateFrame* frame, FileAttributes* parent)
{
    VUnknownPointer<FileAttributes> folder = Held(parent);
    if (!folder)
        folder = VUnknownPointer<FileAttributes>(GetCurrentFolderItem());
    if (m_operation != kStepIdle || !folder)
        return kEngineFailure;
    m_stepFolder = SupportsFolderTree() ? FullPath(folder.Get()) : m_currentFolder;
    // Cleared before the dialog, so cancelling does not leave the argument of an earlier step
    // behind.
    m_stepArgument.Empty();
    VString typed;
    if (!AskFolderName(m_stepFolder.GetString(), typed) || typed.IsEmpty())
        return 0;
    m_stepArgument = typed;
    GlobalConfig* global = GetApp() ? GetApp()->GetGlobalConfig() : nullptr;
    // The permissions come from the global setting; without a global configuration the text is
    // empty.
    VString permissions = global ? global->GetText("Directory Permissions") : VString();
    RemoteFileCommands* commands = FileCommands();
    // The parent is what the run keeps, not the new folder, because Complete lists it again.
    commands->pending = {folder};
    return commands->Start(kStepMakeDirectory, frame, [&](FileOperation& op) {
        return op.CreateDirectory(m_stepFolder.GetString(), m_stepArgument.GetString(), permissions.GetString(), 0);
    });
}

uint32_t RemoteDocument::CreateFile(TemplateFrame* frame, const char* name)
{
    VUnknownPointer<FileAttributes> folder(GetCurrentFolderItem());
    if (m_operation != kStepIdle || !folder || name == nullptr || *name == '\0')
        return kEngineFailure;
    m_stepFolder = SupportsFolderTree() ? FullPath(folder.Get()) : m_currentFolder;
    m_stepArgument = name;
    RemoteFileCommands* commands = FileCommands();
    commands->pending = {folder};
    // Kept apart from the step's argument, which ReportFailure empties. Complete needs the name
    // afterwards, to select the new row or to offer it again when it is taken.
    commands->name = name;
    return commands->Start(kStepCreateFile, frame, [&](FileOperation& op) {
        return op.CreateFile(m_stepFolder.GetString(), m_stepArgument.GetString(), "");
    });
}


bool RemoteDocument::CanShowProperties(const ItemList& items, bool parentEntry) const
{
    if (m_operation != kStepIdle || items.empty() || parentEntry || !m_session)
        return false;
    // An SFTP session is enough whatever system the server runs; other protocols need a UNIX
    // server.
    if (m_session->IsSftp())
        return true;
    return m_session->GetOperatingSystemType() == kUnixServer;
}

void RemoteDocument::ShowProperties(TemplateFrame* frame, const ItemList& items)
{
    if (!CanShowProperties(items, false))
        return;
    m_operationFrame = frame;
    // Several items go straight to the dialog with their listed attributes; only a single one is
    // worth a question to the server.
    if (items.size() != 1) {
        AskAndSetProperties(frame, items);
        return;
    }
    // The one item as the server has it now, not as it was listed.
    RemoteFileCommands* commands = FileCommands();
    ItemList copy;
    // The server's answer is asked for on a clone, so the listed item stays as it is and can serve
    // if the request fails.
    copy.push_back(CloneOf(items.front().Get()));
    commands->pending = items;
    commands->Start(kStepProperties, frame, [&](FileOperation& op) { return op.ResolveLinks(copy, 0); });
}

// Shows the dialog and starts the change. It expects an idle document: ShowProperties has checked
// that, and Complete has ended its step before it calls.
void RemoteDocument::AskAndSetProperties(TemplateFrame* frame, const ItemList& items)
{
    uint32_t permissions = 0, mask = 0;
    // A zero mask means that no permission bit is to change, so nothing is sent even if the dialog
    // was confirmed.
    if (items.empty() || !AskProperties(items, permissions, mask) || mask == 0)
        return;
    RemoteFileCommands* commands = FileCommands();
    commands->pending = items;
    commands->Start(kStepSetProperties, frame,
                    [&](FileOperation& op) { return op.SetPermissions(items, permissions, mask, false); });
}

bool RemoteDocument::ResolveLink(TemplateFrame* frame, FileAttributes* link)
{
    if (m_operation != kStepIdle || link == nullptr || !m_session)
        return false;
    // The same rule as in CanShowProperties, but told to the user, since the command was asked for
    // directly.
    if (m_session->GetOperatingSystemType() != kUnixServer && !m_session->IsSftp()) {
        ShowMessage("Symbolic links may only be resolved on UNIX servers.", kInformation, 0);
        return false;
    }
    RemoteFileCommands* commands = FileCommands();
    // The link itself is kept to find its row again, while the clone below is what gets resolved.
    commands->pending = {Held(link)};
    ItemList copy;
    copy.push_back(CloneOf(link));
    commands->Start(kStepResolveLink, frame, [&](FileOperation& op) { return op.ResolveLinks(copy, 0); });
    // True means that the run was begun; a failure is shown later by Complete.
    return true;
}

bool RemoteDocument::UpdateItemInView(TemplateFrame* frame, const FileAttributes* oldItem,
                                      const FileAttributes* newItem)
{
    // The link is looked up by its path in the cache, so an item that is no longer there makes the
    // update fail.
    CacheNode* node = NodeOf(oldItem);
    if (node == nullptr || newItem == nullptr)
        return false;
    // Works on a clone, so that others who hold the old item do not see it change. A link "www" in
    // /home that leads to /var/www stays /home/www but gets the target's attributes.
    VUnknownPointer<FileAttributes> updated = CloneOf(oldItem);
    // Name and place stay the link's own.
    std::string itemName = oldItem->GetName();
    std::string parent = oldItem->GetParentPath();
    updated->CopyFrom(*newItem);
    updated->SetName(itemName.c_str());
    updated->SetParentPath(parent.c_str(), -1);
    node->SetAttributes(updated.Get());
    ViewUpdateData data;
    data.view = frame;
    // Taken from the node after the exchange, so the views get the object the cache holds now.
    data.item = node->PeekAttributes();
    data.items.push_back(node->PeekAttributes());
    UpdateAllViews(kHintItemsChanged, &data);
    return true;
}

// Clipboard texts.

VString RemoteDocument::GetItemUrl(const FileAttributes* item) const
{
    VString url;
    if (!m_session || item == nullptr)
        return url;
    Session* session = m_session.Get();
    SessionConfig* config = session->GetConfig();
    url = SchemeOf(config ? config->GetTransferProtocolName() : VString("FTP"));
    url += "://";
    // The user is left out for anonymous sessions and empty names, so the URL does not begin with
    // a bare "@".
    if (!session->IsAnonymousFtp() && !session->GetUserName().IsEmpty()) {
        // Encoded in full, so a user name such as "a@b" becomes "a%40b" and does not end the user
        // part early.
        QByteArray user = QUrl::toPercentEncoding(QString::fromUtf8(session->GetUserName().GetString()));
        url += user.constData();
        url += "@";
    }
    url += FormatHostPortNumber(session->GetHostName().GetString(), session->GetPort());
    VString path;
    if (SupportsFolderTree()) {
        path = FullPath(item);
        // Before the server's type is known a listed entry's place still
        // names it.
        std::string parent = item->GetParentPath();
        // Builds the path from the parent without doubling the slash: "/" and "etc" give "/etc",
        // "/home" and "docs" give "/home/docs".
        if (path.IsEmpty() && !parent.empty() && parent[0] == '/')
            path = (parent == "/" ? parent : parent + "/").append(item->GetName()).c_str();
    } else {
        path = m_currentFolder;
        // Adds the separator only where it lacks: "/srv" and "/srv/" both lead to "/srv/a.txt".
        if (!path.IsEmpty() && path.GetString()[path.GetLength() - 1] != '/')
            path += "/";
        path += item->GetName();
    }
    // A path that does not start with a slash is left off, and the URL then ends after the host.
    if (path.GetLength() > 0 && path.GetString()[0] == '/') {
        // The slash is exempt from the encoding, so the path keeps its parts: "/a b/c#1" becomes
        // "/a%20b/c%231".
        QByteArray encoded = QUrl::toPercentEncoding(QString::fromUtf8(path.GetString()), "/");
        url += encoded.constData();
    }
    return url;
}

void RemoteDocument::CopyUrl(TemplateFrame*, FileAttributes* item)
{
    if (item)
        PutOnClipboard(GetItemUrl(item));
}

bool RemoteDocument::CanCopyPath(const FileAttributes* item) const
{
    return SupportsFolderTree() && item && *item->GetName() != '\0';
}

void RemoteDocument::CopyPath(TemplateFrame*, FileAttributes* item)
{
    if (CanCopyPath(item))
        PutOnClipboard(FullPath(item));
}

void RemoteDocument::CopyName(TemplateFrame*, FileAttributes* item)
{
    if (CanCopyPath(item))
        PutOnClipboard(VString(item->GetName()));
}

bool RemoteDocument::CanSetInitialPath(const FileAttributes* item) const
{
    // Stricter than the bookmark test: a link is not accepted, even one known to lead to a folder.
    return SupportsFolderTree() && item && (item->IsDirectory() || item->IsRoot());
}

void RemoteDocument::SetInitialPath(TemplateFrame*, FileAttributes* item)
{
    if (!CanSetInitialPath(item) || !m_session || !m_session->GetConfig())
        return;
    m_session->GetConfig()->SetInitialRemoteDirectory(FullPath(item).GetString());
}

// The dialogs.

bool RemoteDocument::AskDelete(const char* folder, const ItemList& items)
{
    VArray<FileAttributes*> selection = AsArray(items);
    RemoveDialog dialog(m_session.Get(), folder, selection);
    return dialog.DoModal() == kResultOk;
}

bool RemoteDocument::AskFolderName(const char* folder, VString& name)
{
    CreateDirectoryDialog dialog(folder);
    if (dialog.DoModal() != kResultOk)
        return false;
    // Written only after the dialog was confirmed, so a cancel leaves the caller's text untouched.
    name = VString(dialog.GetNewDirectory());
    return true;
}

bool RemoteDocument::AskChangeDirectory(const char* folder, VString& path)
{
    ChangeDirectoryDialog dialog(folder);
    if (dialog.DoModal() != kResultOk)
        return false;
    path = VString(dialog.GetNewDirectory());
    return true;
}

bool RemoteDocument::AskProperties(const ItemList& items, uint32_t& permissions, uint32_t& mask)
{
    VArray<FileAttributes*> selection = AsArray(items);
    // The dialog gets the addresses of the caller's two values; the caller sets both to zero
    // first, so an untouched mask stays zero.
    RemoteFilePropertiesDialog dialog(m_session.Get(), selection, &permissions, &mask, "Properties");
    return dialog.DoModal() == kResultOk;
}

