/*
 * Connects the editor watch with the edit cache and the session windows. A watched editor's event
 * arrives in a hook, which finds the window by the record's document id and lets it ask about or
 * upload the save. The end of an editor goes to the cache instead, to release its use. Windows are
 * held as plain pointers, so each must be forgotten before it is destroyed.
 */
#include "portage/documents/remote_editing.h"

#include "config/model/global_config.h"
#include "engine/base/app_services.h"
#include "foundation/reports/report_message.h"
#include "portage/documents/remote_document.h"

namespace {

const uint32_t kMsgKeptCopies = 0x61050067;   // "These edited files were not uploaded and were kept:\n\n%1\n"

// Falls back to 0 when there is no application or configuration.
int UploadAction()
{
    IApp* app = GetApp();
    GlobalConfig* global = app ? app->GetGlobalConfig() : nullptr;
    return global ? int(global->GetNumber("Remote Edit Upload Action")) : 0;
}

}  // namespace

// The hooks capture `this`, so the object must stay at one address, which the deleted copy
// operations ensure.
RemoteEditing::RemoteEditing(std::string cacheFolder, EditorWatch::Clock clock)
    : m_cache(std::move(cacheFolder)),
      m_watch(
          EditorWatch::Hooks{
              UploadAction,
              [this](const WatchedEditor& record) {
                  // A closed window counts as a refusal, so nothing is uploaded.
                  RemoteDocument* owner = Owner(record);
                  return owner != nullptr && owner->AskUploadEditedFile(record);
              },
              [this](WatchedEditor& record) {
                  if (RemoteDocument* owner = Owner(record))
                      owner->UploadEditedFile(record);
              },
              [this](WatchedEditor& record) {
                  // Needs no window, so uses are released even after the owner has closed.
                  if (record.remote)
                      m_cache.ReleaseUse(record.ownerId, *record.remote);
              }},
          std::move(clock))
{
}

RemoteEditing::~RemoteEditing() { m_watch.RemoveAll(); }

void RemoteEditing::AddOwner(uint32_t documentId, RemoteDocument* document) { m_owners[documentId] = document; }

void RemoteEditing::ForgetOwner(uint32_t documentId)
{
    // Once the entry is gone, a hook for this id finds no window to call.
    m_owners.erase(documentId);
    m_watch.ForgetOwner(documentId);
}

RemoteDocument* RemoteEditing::Owner(const WatchedEditor& record) const
{
    auto found = m_owners.find(record.ownerId);
    return found == m_owners.end() ? nullptr : found->second;
}

std::vector<std::string> RemoteEditing::Finish()
{
    std::vector<std::string> kept = m_cache.Clear();
    m_watch.RemoveAll();
    m_owners.clear();
    return kept;
}

std::string RemoteEditing::KeptCopiesText(const std::vector<std::string>& kept)
{
    if (kept.empty())
        return std::string();
    std::string paths;
    // The separator goes only between paths: "/a" and "/b" become "/a\n/b".
    for (const std::string& path : kept)
        paths += (paths.empty() ? "" : "\n") + path;
    VReportMessageParams text(kMsgKeptCopies);
    text.AddTextArgument(paths.c_str());
    return text.GetText();
}
