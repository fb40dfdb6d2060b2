// What a session window puts into each transfer request; the bytes move in
// the transfer window or on the queue that the application chooses.
#include <sys/stat.h>

#include "config/model/global_config.h"
#include "engine/base/app_services.h"
#include "foundation/files/path_macros.h"
#include "portage/dialogs/manual_transfer_dialogs.h"
#include "portage/dialogs/resume_prompt_dialog.h"
#include "portage/documents/remote_document.h"
#include "widgets/choosers/browse.h"

namespace {

const int32_t kKindDownload = 6;
const int32_t kKindManualDownload = TransferRequest::kJobCommandLineDownload;
const int32_t kKindManualUpload = TransferRequest::kJobCommandLineUpload;

GlobalConfig* Global()
{
    IApp* app = GetApp();
    return app ? app->GetGlobalConfig() : nullptr;
}

bool IsLocalFolder(const VString& path)
{
    struct stat st;
    return !path.IsEmpty() && stat(path.GetString(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

VUnknownPointer<FileAttributes> RemoteDocument::LocalItem(const char* folder, const char* name, uint32_t bits)
{
    VUnknownPointer<FileAttributes> item(new FileAttributes);
    item->SetParentPath(folder, -1);
    item->SetName(name);
    item->SetAttributeBits(bits);
    return item;
}

void RemoteDocument::SplitLocalPath(const VString& path, VString& folder, VString& name)
{
    const char* text = path.GetString();
    const char* slash = strrchr(text, '/');
    if (slash == nullptr) {
        folder.Empty();
        name = path;
        return;
    }
    folder = VString(text, int(slash == text ? 1 : slash - text), kStringNormal);
    name = slash + 1;
}

uint32_t RemoteDocument::GetTransferTypeMask(int direction, bool fromOutside) const
{
    uint32_t mask = kTypeAutomatic | kTypeBinary;
    if (m_session && m_session->CanTransferAscii(0, direction == 1, fromOutside))
        mask |= kTypeAscii;
    return mask;
}

bool RemoteDocument::CanDownload(const FileObjectList& selection) const
{
    if (m_operation != kStepIdle || selection.empty())
        return false;
    for (const auto& item : selection)
        if (strcmp(item->GetName(), "..") == 0)
            return false;
    return true;
}

VString RemoteDocument::ChooseDownloadFolder(bool forDownload) const
{
    VString host = m_session ? m_session->GetHostName() : VString();
    VString name = GetSessionName();
    VString own = m_session ? m_session->GetDefaultDownloadDirectory() : VString();
    if (!own.IsEmpty())
        return ExpandPathMacros(own, host.GetString(), name.GetString(), nullptr, 0);
    GlobalConfig* global = Global();
    VString fallback = global ? global->GetText("Default Download Directory") : VString();
    if (!fallback.IsEmpty())
        return ExpandPathMacros(fallback, host.GetString(), name.GetString(), nullptr, 0);
    if (forDownload) {
        FileSystemDocumentBase* local = m_app ? m_app->GetLocalDocument() : nullptr;
        return local ? local->GetCurrentFolderPath() : VString();
    }
    return global ? global->GetText("Download Directory") : VString();
}

bool RemoteDocument::SendTransfer(FileSystemDocumentBase* source, const FileObjectList& sourceItems,
                                  FileSystemDocumentBase* target, const FileObjectList& targetItems,
                                  const TransferOptions& options, bool foregroundOnly)
{
    if (m_app == nullptr)
        return false;
    return m_app->CreateTransferFrame(source, sourceItems, target, targetItems, nullptr, options, nullptr,
                                      foregroundOnly);
}

bool RemoteDocument::Download(TemplateFrame* frame, const FileObjectList& items)
{
    if (frame == nullptr || !CanDownload(items))
        return false;
    VString folder = ChooseDownloadFolder(true);
    if (!IsLocalFolder(folder)) {
        GlobalConfig* global = Global();
        VString chosen = global ? global->GetText("Download Directory") : VString();
        VString title;
        if (items.size() == 1)
            title.FormatMessage("Select a download directory for '%1!s!':", items.front()->GetName());
        else
            title.FormatMessage("Select a download directory for the %1!d! selected items:", int(items.size()));
        if (!BrowseForFolder(title.GetString(), chosen.GetString(), chosen))
            return false;
        if (global)
            global->SetText("Download Directory", chosen.GetString());
        folder = chosen;
    }
    TransferOptions options;
    options.kind = kKindDownload;
    FileObjectList target{LocalItem(folder.GetString(), "", FileAttributes::kFolder)};
    return SendTransfer(this, items, nullptr, target, options, false);
}

FileAttributes* RemoteDocument::DialogItem(const FileObjectList& selection, VString& remotePath)
{
    FileAttributes* item = nullptr;
    if (selection.size() == 1 && strcmp(selection.front()->GetName(), "..") != 0)
        if (selection.front()->GetObjectType() == FileAttributes::kObjectType)
            item = static_cast<FileAttributes*>(selection.front().Get());
    if (item == nullptr)
        item = m_shownFolder.Get();
    if (item)
        remotePath = SupportsFolderTree() ? FullPath(item) : VString(item->GetName());
    return item;
}

bool RemoteDocument::DownloadWithDialog(TemplateFrame* frame, const FileObjectList& selection)
{
    VString remote;
    if (frame == nullptr || DialogItem(selection, remote) == nullptr)
        return false;
    VString local = ChooseDownloadFolder(false);
    int32_t type = TransferRequest::kUnset;
    if (!AskDownload(remote, local, type, GetTransferTypeMask(0, false)))
        return false;
    VString localFolder, localName;
    SplitLocalPath(local, localFolder, localName);
    if (GlobalConfig* global = Global())
        global->SetText("Download Directory", localFolder.GetString());
    VString remoteFolder, remoteName;
    if (SupportsFolderTree())
        m_session->GetOperatingSystem()->SplitPath(remote.GetString(), remoteFolder, remoteName);
    else
        remoteName = remote;
    if (remoteName.IsEmpty())
        return false;
    TransferOptions options;
    options.kind = kKindManualDownload;
    options.transferType = type;
    FileObjectList source{LocalItem(remoteFolder.GetString(), remoteName.GetString(), 0)};
    FileObjectList target{LocalItem(localFolder.GetString(), localName.GetString(), 0)};
    return SendTransfer(this, source, nullptr, target, options, false);
}

bool RemoteDocument::UploadWithDialog(TemplateFrame* frame, const FileObjectList& selection)
{
    VString remote;
    if (frame == nullptr || DialogItem(selection, remote) == nullptr)
        return false;
    FileSystemDocumentBase* localDocument = m_app ? m_app->GetLocalDocument() : nullptr;
    VString local = localDocument ? localDocument->GetCurrentFolderPath() : VString();
    int32_t type = TransferRequest::kUnset;
    if (!AskUpload(remote, local, type, GetTransferTypeMask(1, true)))
        return false;
    VString folder, name;
    if (SupportsFolderTree())
        m_session->GetOperatingSystem()->SplitPath(remote.GetString(), folder, name);
    else
        folder = remote;
    FileObjectList targets{LocalItem(folder.GetString(), name.GetString(), name.IsEmpty() ? static_cast<uint32_t>(FileAttributes::kFolder) : 0u)};
    return UploadPath(frame, kKindManualUpload, targets, local.GetString(), false, type, TransferRequest::kUnset);
}

bool RemoteDocument::UploadPath(TemplateFrame*, int32_t kind, const FileObjectList& targets, const char* localPath,
                                bool foregroundOnly, int32_t transferType, int32_t existingFileAction)
{
    VString folder, name;
    SplitLocalPath(VString(localPath ? localPath : ""), folder, name);
    TransferOptions options;
    options.kind = kind;
    options.transferType = transferType;
    options.existingFileAction = existingFileAction;
    FileObjectList source{LocalItem(folder.GetString(), name.GetString(), 0)};
    return SendTransfer(nullptr, source, this, targets, options, foregroundOnly);
}

bool RemoteDocument::UploadLocalItems(const FileObjectList& localItems)
{
    FileAttributes* folder = m_shownFolder.Get();
    if (folder == nullptr || localItems.empty())
        return false;
    TransferOptions options;
    FileObjectList target{AddRefPointer(folder)};
    return SendTransfer(nullptr, localItems, this, target, options, false);
}

bool RemoteDocument::TransferDroppedItems(TemplateFrame* frame, FileSystemDocumentBase* source,
                                          const FileObjectList& items, const FileAttributes* targetFolder, bool move,
                                          int32_t transferType)
{
    if (frame == nullptr || targetFolder == nullptr || items.empty())
        return false;
    TransferOptions options;
    options.kind = TransferRequest::kJobOrdinary;
    options.moveFlag = move ? 1 : 0;
    options.transferType = transferType;
    FileObjectList target{VUnknownPointer<FileAttributes>(new FileAttributes(*targetFolder))};
    return SendTransfer(source, items, this, target, options, false);
}

bool RemoteDocument::CanRestart()
{
    return m_session && !m_session->GetRestartParameters().IsEmpty();
}

void RemoteDocument::DiscardRestartRecord(bool clearFileName)
{
    m_session->GetRestartParameters().Clear();
    SessionConfig* config = m_session->GetConfig();
    config->m_restartDataSize = 0u;
    if (clearFileName)
        config->m_restartDataPath = "";
    m_session->SaveRestartParameters();
}

bool RemoteDocument::RestartTransfer()
{
    if (GetFrame() == nullptr || !CanRestart())
        return false;
    const TransferRestartParameters& record = m_session->GetRestartParameters();
    TransferOptions options;
    options.moveFlag = -1;
    options.kind = TransferRequest::kJobResume;
    FileObjectList none;
    bool sent = false;
    if (record.GetValues().direction == 1)
        sent = SendTransfer(this, none, nullptr, none, options, true);
    else if (record.GetValues().direction == 2)
        sent = SendTransfer(nullptr, none, this, none, options, true);
    DiscardRestartRecord(false);
    return sent;
}

void RemoteDocument::PromptResumeTransfer()
{
    GlobalConfig* global = Global();
    if (global == nullptr || !global->GetFlag("Prompt to Resume on Connect") || !CanRestart())
        return;
    const TransferRestartParameters& record = m_session->GetRestartParameters();
    int choice = 0;
    bool askAgain = true;
    AskResume(m_session->GetHostName().GetString(), record.GetSourceText().GetString(),
              record.GetDestinationText().GetString(), choice, askAgain);
    if (choice == 0)
        RestartTransfer();
    else if (choice != 1)
        DiscardRestartRecord(true);
    global->SetFlag("Prompt to Resume on Connect", askAgain);
}

bool RemoteDocument::BrowseForFolder(const char*, const char* start, VString& chosen)
{
    chosen = start ? start : "";
    return ::BrowseForFolder(nullptr, nullptr, chosen);
}

// The manual dialogs and the resume prompt; the tests replace these.
bool RemoteDocument::AskDownload(VString& remotePath, VString& localPath, int32_t& transferType, uint32_t mask)
{
    DownloadDialog dialog(remotePath, localPath, transferType, int32_t(mask));
    return dialog.DoModal() == kResultOk;
}

bool RemoteDocument::AskUpload(VString& remotePath, VString& localPath, int32_t& transferType, uint32_t mask)
{
    UploadDialog dialog(remotePath, localPath, transferType, int32_t(mask));
    return dialog.DoModal() == kResultOk;
}

void RemoteDocument::AskResume(const char* host, const char* source, const char* target, int& choice,
                               bool& askAgain)
{
    int32_t answer = choice;
    // Read whatever the result: a prompt closed without OK keeps the presets.
    ResumePromptDialog dialog(host, source, target, &answer, &askAgain);
    dialog.DoModal();
    choice = answer;
}
