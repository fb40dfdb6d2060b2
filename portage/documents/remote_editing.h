// The application's two remote-edit tables, the cache of local copies and
// the watched editors, with the session windows that started editors: a
// window hears its editors' saves and ends until it closes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "portage/documents/edit_cache.h"
#include "portage/documents/edit_watch.h"

class RemoteDocument;

class RemoteEditing {
public:
    // `cacheFolder`: the "Cache Directory" option with its macros expanded.
    explicit RemoteEditing(std::string cacheFolder, EditorWatch::Clock clock = EditorWatch::Clock());
    ~RemoteEditing();
    RemoteEditing(const RemoteEditing&) = delete;
    RemoteEditing& operator=(const RemoteEditing&) = delete;

    RemoteEditCache& Cache() { return m_cache; }
    EditorWatch& Watch() { return m_watch; }

    // The window whose document id started an editor.
    void AddOwner(uint32_t documentId, RemoteDocument* document);
    // The window closed: its editors upload nothing from now on.
    void ForgetOwner(uint32_t documentId);
    // The idle pass, with "Remote Edit Upload On Modify V2".
    void Poll(bool uploadOnModify) { m_watch.Poll(uploadOnModify); }
    // At exit: the editors are let go and the cache emptied; the copies
    // kept because their last edit never reached the server are returned.
    std::vector<std::string> Finish();
    // The exit message listing those copies; empty when there are none.
    static std::string KeptCopiesText(const std::vector<std::string>& kept);

private:
    RemoteDocument* Owner(const WatchedEditor& record) const;

    std::map<uint32_t, RemoteDocument*> m_owners;
    RemoteEditCache m_cache;
    EditorWatch m_watch;
};
