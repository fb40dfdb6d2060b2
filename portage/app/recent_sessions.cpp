#include "portage/app/recent_sessions.h"

#include <QAction>

#include <algorithm>

#include "config/model/global_config.h"
#include "config/profile_key.h"
#include "config/profile_store.h"

namespace {

const char kRecentKey[] = "Recent File List Portage";
const int kMostShown = 30;
const int kDisplayLength = 30;

}  // namespace

bool ProfileRecentFileStorage::Read(const char* name, VString& value)
{
    VProfileStore store(nullptr);
    if (!store.GetRootKey())
        return false;
    VProfileKey key(*store.GetRootKey(), m_keyName.GetString(), 0);
    return key.QueryString(name, value);
}

void ProfileRecentFileStorage::Write(const char* name, const VString& value)
{
    VProfileStore store(nullptr);
    if (!store.GetRootKey())
        return;
    VProfileKey key(*store.GetRootKey(), m_keyName.GetString(), 1);
    key.SetString(name, value);
}

int RecentSessionCount()
{
    return std::min(std::max(GetGlobalConfig()->GetNumber("MRU Count"), 0), kMostShown);
}

std::unique_ptr<VRecentFileList> CreateRecentSessionList(QMenu* menu, QAction* placeholder,
                                                         std::unique_ptr<RecentFileStorage>& storage)
{
    storage = std::make_unique<ProfileRecentFileStorage>(kRecentKey);
    return std::make_unique<VRecentFileList>(menu, placeholder, storage.get(), "File%1!d!", RecentSessionCount(),
                                             kDisplayLength);
}

VString RecentEntryText(QObject* action)
{
    auto* chosen = qobject_cast<QAction*>(action);
    if (chosen == nullptr)
        return VString();
    // The entry itself, not the numbered label around it.
    QString text = chosen->data().toString();
    QString plain;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size() && text[i + 1] == '&')
            plain += text[++i];
        else if (text[i] != '&')
            plain += text[i];
    }
    return VString(plain.toUtf8().constData());
}
