// Opening a remote file through the application's edit cache: the cached
// copy reused, resumed or fetched again, the download into a new cache
// file, the program started on the copy, and each save sent back.
#include <sys/stat.h>


#include "config/model/file_types.h"
#include "config/model/global_config.h"
#include "engine/base/app_services.h"
#include "portage/core/base_app.h"
#include "portage/dialogs/cached_copy_dialogs.h"
#include "portage/dialogs/open_action_dialogs.h"
#include "portage/dialogs/open_with_dialog.h"
#include "portage/documents/remote_document.h"
#include "portage/documents/remote_editing.h"
#include "widgets/choosers/file_dialog.h"
#include "widgets/dialogs/result_codes.h"

namespace {

// The kinds double as the action values kept in a file type: DownloadAndOpen copies m_openAction
// straight into `action`, so the numbers must agree.
const int32_t kKindOpen = 2;
const int32_t kKindOpenWith = 3;
const int32_t kKindSaveAs = 4;
const int32_t kKindEditUpload = TransferRequest::kJobCommandLineUpload;
const int32_t kOverwrite = 1;
const int32_t kResume = 4;
const uint32_t kNormalFile = 0x80;

const uint32_t kMsgPartialCopy = 0x61050029;      // "A partial copy of this file exists in the cache. ..."
const uint32_t kMsgNoCacheFile = 0xE1050062;      // "Failed to generate file name for the cache. ..."
const uint32_t kMsgCacheRestoreFailed = 0xE1050063;
const uint32_t kMsgInvalidLocalCopy = 0xA1050064;  // "Unexpected error: invalid local file path\n\n%1.\n"
const uint32_t kMsgAlreadyEditing = 0x61050065;

GlobalConfig* Global()
{
    IApp* app = GetApp();
    return app ? app->GetGlobalConfig() : nullptr;
}

// Joins with exactly one slash: "/tmp" and "a.txt" give "/tmp/a.txt", and a parent of "/" gives
// "/a.txt". An empty parent leaves the bare name.
std::string LocalPathOf(const FileAttributes* item)
{
    std::string folder = item->GetParentPath();
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder + item->GetName();
}

// The result points into `path`, so it is valid only while that string lives unchanged. For
// "/tmp/x/report.txt" the last slash is at 6 and the result starts at 7, "report.txt". A path
// without a slash is returned whole.
const char* BaseName(const std::string& path)
{
    size_t slash = path.rfind('/');
    return path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
}

}  // namespace

// Null without an application object, so callers test the result before touching the cache or the
// watched editors.
RemoteEditing* RemoteDocument::Editing() const { return m_app ? m_app->GetRemoteEditing() : nullptr; }

bool RemoteDocument::CanOpenWith(const ItemList& items, bool parentEntry) const
{
    // The size test comes before items[0] is read, so an empty list is refused without indexing
    // it.
    return !parentEntry && items.size() == 1 && items[0] && !IsTreeItem(items[0].Get()) && !items[0]->IsLink() &&
           IsBrowsable();
}

void RemoteDocument::OpenWith(TemplateFrame* frame, const ItemList& items)
{
    if (CanOpenWith(items, false))
        EditRemoteFile(frame, items[0].Get(), kKindOpenWith);
}

// Decides between the cached copy and a new download. No cache entry means a download; a copy in
// use twice or more is refused; a partial one may be resumed; a complete one is reused only if the
// option and the user allow it. An empty path passed to DownloadAndOpen asks for a new cache file,
// a filled one for resuming that file.
void RemoteDocument::EditRemoteFile(TemplateFrame* frame, FileAttributes* item, int32_t action)
{
    RemoteEditing* editing = Editing();
    std::string copy;
    int32_t uses = 0;
    int32_t cachedType = -1;
    bool complete = false;
    if (editing == nullptr || !editing->Cache().GetCachedFile(GetDocumentId(), *item, copy, uses, cachedType, complete)) {
        DownloadAndOpen(frame, item, action, std::string(), -1);
        return;
    }
    if (uses >= 2) {
        // Another program's window cannot be raised from here.
        VReportMessageParams text(kMsgAlreadyEditing);
        text.AddArgument(item->GetName());
        ShowMessage(text.GetTextNoNewline(), kBoxOk, 0);
        return;
    }
    // Yes hands over the existing path so that the transfer resumes, No starts a new file, and any
    // other answer does nothing.
    if (!complete) {
        int answer = ShowMessage(VReportMessageParams(kMsgPartialCopy).GetText(), kBoxYesNoCancel | kBoxIconInformation,
                                 kMsgPartialCopy);
        if (answer == kResultYes)
            DownloadAndOpen(frame, item, action, copy, -1);
        else if (answer == kResultNo)
            DownloadAndOpen(frame, item, action, std::string(), -1);
        return;
    }
    GlobalConfig* global = Global();
    // Tested after the partial-copy question, so this option skips only the question about
    // complete copies.
    if (global && global->GetFlag("Never Use Cached File for Remote Editing")) {
        DownloadAndOpen(frame, item, action, std::string(), -1);
        return;
    }
    int answer = AskUseCachedFile();
    if (answer == kResultNo) {
        DownloadAndOpen(frame, item, action, std::string(), -1);
        return;
    }
    if (answer != kResultYes)
        return;
    VString program;
    bool fromType = false;
    VFileTypeManager* types = m_app ? m_app->GetFileTypeManager() : nullptr;
    // Open With skips the type lookup, which leaves `program` empty and so forces the program
    // dialog below.
    if (action != kKindOpenWith && types)
        if (const VFileTypeDefinition* type = types->FindForFileName(BaseName(copy))) {
            program = type->m_openCommand;
            fromType = !program.IsEmpty();
        }
    // No transfer type is asked for, hence the null pointer: the copy is already here, and
    // `cachedType` from the cache goes along to the launch.
    if (program.IsEmpty() && !AskProgram(program, item->GetName(), nullptr, 0))
        return;
    LaunchLocalCopy(frame, program, fromType, copy, item, cachedType);
}

// Settles the action, then the program, then the local target, and starts the transfer. The
// program isn't started here: its name travels in the options, and FinishEditDownload reads it
// back from the completion. False is returned when a dialog is cancelled, the cache file can't be
// made or the action is unknown.
bool RemoteDocument::DownloadAndOpen(TemplateFrame*, FileAttributes* item, int32_t action,
                                     const std::string& cachedCopy, int32_t transferType)
{
    VString program;
    bool useTypeProgram = false;
    VFileTypeManager* types = m_app ? m_app->GetFileTypeManager() : nullptr;
    const VFileTypeDefinition* type = types ? types->FindForFileName(item->GetName()) : nullptr;
    if (action != kKindOpenWith) {
        if (type) {
            program = type->m_openCommand;
            useTypeProgram = !program.IsEmpty();
            if (type->m_openAction == kFileTypePromptAction) {
                int32_t chosen = kKindOpen;
                bool remember = false;
                if (!AskOpenAction(type, chosen, remember))
                    return false;
                action = chosen;
                // The answer is stored in the file type only when asked for, and only here: a name
                // without a type has no entry to keep it in.
                if (remember)
                    types->SetRemoteOpenAction(types->IndexOf(type), chosen);
            } else if (type->m_openAction == kFileTypeOpen) {
                // A type set to open but without a command can't start anything, so it becomes a
                // save: with an empty m_openCommand the action is 4, not 2.
                action = program.IsEmpty() ? kKindSaveAs : kKindOpen;
            } else {
                action = type->m_openAction;
            }
        } else {
            int32_t chosen = kKindOpenWith;
            bool remember = false;
            if (!AskOpenAction(nullptr, chosen, remember))
                return false;
            action = chosen;
        }
    }
    TransferOptions options;
    options.moveFlag = 0;
    options.transferType = transferType;
    // Resume applies only to a copy handed in by the caller. The -1 is a placeholder: each branch
    // below that makes a new target replaces it with kOverwrite before the transfer is sent.
    options.existingFileAction = cachedCopy.empty() ? -1 : kResume;
    options.kind = action;
    options.program = program;
    options.useTypeProgram = useTypeProgram ? 1 : 0;

    VUnknownPointer<FileAttributes> target;
    if (action == kKindOpen || action == kKindOpenWith) {
        if (action == kKindOpenWith) {
            // The dialog may change both the program and the transfer type, and it has to run
            // before CreateCacheFile: the chosen type is passed to the cache, and a cancelled
            // dialog leaves no cache file behind. The type's own program no longer applies, so
            // useTypeProgram is cleared.
            int32_t chosenType = options.transferType;
            if (!AskProgram(program, item->GetName(), &chosenType, GetTransferTypeMask(0, false)))
                return false;
            options.program = program;
            options.useTypeProgram = 0;
            options.transferType = chosenType;
        }
        std::string path = cachedCopy;
        if (path.empty()) {
            std::string error;
            RemoteEditing* editing = Editing();
            if (editing == nullptr ||
                !editing->Cache().CreateCacheFile(GetDocumentId(), *item, options.transferType, path, error)) {
                ShowMessage(VReportMessageParams(kMsgNoCacheFile).GetText(), kBoxOk | kBoxIconError, kMsgNoCacheFile);
                return false;
            }
            // The new cache file is this program's own empty file.
            options.existingFileAction = kOverwrite;
        }
        VString folder, name;
        SplitLocalPath(VString(path.c_str()), folder, name);
        target = LocalItem(folder.GetString(), name.GetString(), kNormalFile);
    } else if (action == kKindSaveAs) {
        VString start = ChooseDownloadFolder(false);
        bool ascii = type != nullptr && type->m_transferType == kFileTypeAscii;
        VString chosen;
        bool asciiChosen = ascii;
        if (!AskSaveAs(item->GetName(), start.GetString(), ascii, chosen, asciiChosen))
            return false;
        // The filter picked in the dialog sets the transfer type: 1 for ASCII, 2 for binary. It
        // overrides the -1 or other type the caller passed.
        options.transferType = asciiChosen ? 1 : 2;
        options.existingFileAction = kOverwrite;
        VString folder, name;
        SplitLocalPath(chosen, folder, name);
        // The chosen folder is stored as the download directory even if the transfer later fails.
        if (GlobalConfig* global = Global())
            global->SetText("Download Directory", folder.GetString());
        if (!cachedCopy.empty()) {
            VString cachedFolder, cachedName;
            SplitLocalPath(VString(cachedCopy.c_str()), cachedFolder, cachedName);
            target = LocalItem(cachedFolder.GetString(), cachedName.GetString(), kNormalFile);
        } else {
            target = LocalItem(folder.GetString(), name.GetString(), kNormalFile);
        }
    } else {
        return false;
    }
    // AddRefPointer gives the list its own reference, since `item` belongs to the caller.
    FileObjectList source{AddRefPointer(item)};
    FileObjectList targets{target};
    return SendTransfer(this, source, nullptr, targets, options, true);
}

// Runs with the finished transfer's items: marks the cache entry complete, takes over a substitute
// file if there is one, and starts the program with the options DownloadAndOpen filled in.
void RemoteDocument::FinishEditDownload(const FileObjectList& sourceItems, const TransferCompletion& completion,
                                        TemplateFrame* frame)
{
    if (sourceItems.empty() || completion.targetItems.empty())
        return;
    // The lists can hold other object types, so the type is checked before the static_casts.
    if (sourceItems.front()->GetObjectType() != FileAttributes::kObjectType ||
        completion.targetItems.front()->GetObjectType() != FileAttributes::kObjectType)
        return;
    auto* remote = static_cast<FileAttributes*>(sourceItems.front().Get());
    auto* local = static_cast<FileAttributes*>(completion.targetItems.front().Get());
    RemoteEditing* editing = Editing();
    std::string path = LocalPathOf(local);
    std::string cached;
    int32_t uses = 0, cachedType = -1;
    bool complete = false;
    uint32_t id = GetDocumentId();
    // The entry was made with the cache file; a copy missing now cannot be opened.
    if (editing == nullptr || !editing->Cache().GetCachedFile(id, *remote, cached, uses, cachedType, complete)) {
        ShowMessage(VReportMessageParams(kMsgCacheRestoreFailed).GetText(), kBoxOk | kBoxIconError,
                    kMsgCacheRestoreFailed);
        return;
    }
    // Marked before the launch, so if the program fails to start, the next open finds a complete
    // copy and not a partial one.
    editing->Cache().MarkComplete(id, *remote);
    // A second target item means the data is in a different file from the first. The cache entry
    // is switched to that file and the program opens it; if the switch fails, the messages are
    // shown and nothing is launched.
    if (completion.targetItems.size() > 1 &&
        completion.targetItems[1]->GetObjectType() == FileAttributes::kObjectType) {
        path = LocalPathOf(static_cast<FileAttributes*>(completion.targetItems[1].Get()));
        std::string messages;
        if (!editing->Cache().ReplaceCacheFile(id, *remote, path, completion.options.transferType, messages)) {
            ShowMessage(messages.c_str(), kBoxOk | kBoxIconError, 0);
            return;
        }
    }
    LaunchLocalCopy(frame, completion.options.program, completion.options.useTypeProgram != 0, path, remote,
                    completion.options.transferType);
}

// The common end of both routes, a reused copy and a finished download. The use and the owner are
// recorded only after the launch succeeds, so a failed start leaves no use count to release.
bool RemoteDocument::LaunchLocalCopy(TemplateFrame* frame, const VString& program, bool useTypeProgram,
                                     const std::string& localCopy, FileAttributes* remote, int32_t transferType)
{
    RemoteEditing* editing = Editing();
    if (editing == nullptr)
        return false;
    struct stat st;
    // stat follows symbolic links, so a link to a regular file passes, while a missing path, a
    // folder or a device is reported.
    if (stat(localCopy.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        VReportMessageParams text(kMsgInvalidLocalCopy);
        text.AddArgument(localCopy.c_str());
        ShowMessage(text.GetTextNoNewline(), kBoxOk | kBoxIconWarning, kMsgInvalidLocalCopy);
        return false;
    }
    std::string error;
    if (!editing->Watch().Launch(program, useTypeProgram, localCopy, GetDocumentId(), frame, remote, transferType,
                                 error)) {
        ShowMessage(error.c_str(), kBoxOk | kBoxIconWarning, 0);
        return false;
    }
    // Adds the use that the editor-ended hook in RemoteEditing gives back through ReleaseUse. The
    // two must stay paired, because EditRemoteFile refuses a file once its count reaches 2.
    editing->Cache().AddUse(GetDocumentId(), *remote);
    // The hooks look the window up by document id; without this entry a save would find no window
    // and upload nothing.
    editing->AddOwner(GetDocumentId(), this);
    return true;
}

// Returns whether to upload. The dialog's result and its "don't ask again" state are both handed
// to ApplyUploadAnswer with the global options.
bool RemoteDocument::AskUploadEditedFile(const WatchedEditor& record)
{
    ConfirmUploadDialog dialog(m_session.Get(), record.remote.Get());
    int result = dialog.DoModal();
    return ApplyUploadAnswer(Global(), result, dialog.IsDontAskAgain());
}

void RemoteDocument::UploadEditedFile(WatchedEditor& record)
{
    if (!record.remote)
        return;
    // Works on a copy because the parent path may be cleared below, while record.remote must keep
    // its full path: the same object later identifies the cache entry to release.
    VUnknownPointer<FileAttributes> target(new FileAttributes(*record.remote));
    // Without a folder tree the file is addressed by its name.
    if (!SupportsFolderTree())
        target->SetParentPath("", -1);
    // Sends the local copy over the remote file with the transfer type kept in the record,
    // normally the one it was downloaded with.
    UploadPath(record.frame, kKindEditUpload, {target}, record.localPath.c_str(), true, record.transferType, kOverwrite);
}

int RemoteDocument::CountRunningEditors() const
{
    RemoteEditing* editing = Editing();
    return editing ? editing->Watch().CountRunning(GetDocumentId()) : 0;
}

// The dialogs; the tests replace these.
int RemoteDocument::AskUseCachedFile()
{
    ConfirmUseCachedFileDialog dialog(Global());
    return dialog.DoModal();
}

// The two dialogs are read differently: without a type anything but Cancel is accepted, with a
// type only OK is. `remember` is offered only with a type and otherwise keeps the caller's value.
bool RemoteDocument::AskOpenAction(const VFileTypeDefinition* type, int32_t& action, bool& remember)
{
    if (type == nullptr) {
        FileOpenActionNoTypeDialog dialog(&action);
        return dialog.DoModal() != kResultCancel;
    }
    FileOpenActionDialog dialog(type, &action, &remember);
    return dialog.DoModal() == kResultOk;
}

bool RemoteDocument::AskProgram(VString& program, const char* remoteName, int32_t* transferType, uint32_t mask)
{
    // A named variable, because the dialog is given a pointer into it and it must outlive the
    // dialog.
    VUnicodeString name(remoteName);
    OpenWithDialog dialog(&program, name.GetString(), transferType, int32_t(mask));
    return dialog.DoModal() == kResultOk;
}

bool RemoteDocument::AskSaveAs(const char* remoteName, const char* folder, bool ascii, VString& path,
                               bool& asciiChosen)
{
    VFileDialog dialog(false, remoteName, nullptr, nullptr, nullptr, nullptr, 6, "ASCII (*.*)|*.*|Binary (*.*)|*.*||",
                       nullptr);
    dialog.SetInitialDirectory(folder);
    // Filter indexes count from 1 in the order of the filter string, so ASCII is 1 and Binary is
    // 2. The same numbering is read back after OK; on Cancel neither output is changed.
    dialog.SetFilterIndex(ascii ? 1 : 2);
    if (dialog.DoModal() != kResultOk)
        return false;
    path = dialog.GetPathName();
    asciiChosen = dialog.GetFilterIndex() == 1;
    return true;
}

// Tells the cache which edits have reached the server. Null entries and objects of other types are
// skipped.
void RemoteDocument::MarkEditsUploaded(const FileObjectList& remoteItems)
{
    RemoteEditing* editing = Editing();
    if (editing == nullptr)
        return;
    for (const auto& object : remoteItems)
        if (object && object->GetObjectType() == FileAttributes::kObjectType)
            editing->Cache().MarkUploaded(GetDocumentId(), *static_cast<FileAttributes*>(object.Get()));
}
