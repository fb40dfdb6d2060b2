// The file client's list of recently opened sessions on its File menu,
// kept under "Recent File List Portage" of the configuration.
#pragma once

#include <memory>

#include "ui/common/widgets/recent_file_list.h"

class QAction;
class QMenu;

// The entries as values of one configuration key.
class ProfileRecentFileStorage : public RecentFileStorage {
public:
    explicit ProfileRecentFileStorage(const char* keyName) : m_keyName(keyName) {}
    bool Read(const char* name, VString& value) override;
    void Write(const char* name, const VString& value) override;

private:
    VString m_keyName;
};

// How many entries "MRU Count" asks for, at most 30.
int RecentSessionCount();
// The list in front of `placeholder` on `menu`, RecentSessionCount()
// entries shown.
std::unique_ptr<VRecentFileList> CreateRecentSessionList(QMenu* menu, QAction* placeholder,
                                                         std::unique_ptr<RecentFileStorage>& storage);
// The session text of a chosen entry: its stored text with "&&" back to "&"
// and a single mnemonic "&" dropped.
VString RecentEntryText(QObject* action);
