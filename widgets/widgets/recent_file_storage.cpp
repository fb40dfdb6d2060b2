/*
 * Reads and writes a recent-file list's values in one configuration key, opening the store anew
 * for each call, and turns a chosen action back into a plain path.
 */
#include "widgets/widgets/recent_file_storage.h"

#include <QAction>

#include "config/profile_key.h"
#include "config/profile_store.h"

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
    // Without a root key the value is dropped, and the caller is not told.
    if (!store.GetRootKey())
        return;
    VProfileKey key(*store.GetRootKey(), m_keyName.GetString(), 1);
    key.SetString(name, value);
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
        // Skips the second of a pair: "a&&b" gives "a&b", while "&ab" gives "ab".
        if (text[i] == '&' && i + 1 < text.size() && text[i + 1] == '&')
            plain += text[++i];
        else if (text[i] != '&')
            plain += text[i];
    }
    return VString(plain.toUtf8().constData());
}
