// Where a recent-file list keeps its entries: string values of one key
// under the configuration store's root; and the entry a chosen menu item
// stands for.
#pragma once

#include "widgets/widgets/recent_file_list.h"

class QObject;

// The entries as values of one configuration key.
class ProfileRecentFileStorage : public RecentFileStorage {
public:
    explicit ProfileRecentFileStorage(const char* keyName) : m_keyName(keyName) {}
    bool Read(const char* name, VString& value) override;
    void Write(const char* name, const VString& value) override;

private:
    VString m_keyName;
};

// The text of a chosen entry: its stored text with "&&" back to "&" and a
// single mnemonic "&" dropped.
VString RecentEntryText(QObject* action);
