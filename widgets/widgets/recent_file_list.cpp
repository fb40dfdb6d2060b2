/*
 * Keeps a most-recent-first list in step with numbered storage values and with a row of menu
 * actions. A change edits the entries, saves them and then refreshes the menu; since the refresh
 * begins by loading the entries again, an unsaved change would be lost when there is a storage.
 * Entries are held in their menu form, with each ampersand doubled, and are stored and compared
 * that way. Actions are reused: a refresh relabels or hides them.
 */
#include "widgets/widgets/recent_file_list.h"

#include <QAction>
#include <QMenu>

#include <algorithm>
#include <string>
#include <vector>

namespace {

VString DoubleAmpersands(const VString& text)
{
    VString doubled;
    for (int i = 0; i < text.GetLength(); ++i) {
        doubled += text[i];
        if (text[i] == '&')
            doubled += '&';
    }
    return doubled;
}

}  // namespace

VRecentFileList::VRecentFileList(QMenu* menu, QAction* placeholder, RecentFileStorage* storage,
                                 const char* valueFormat, int menuCount, int lengthLimit)
    : m_menu(menu), m_placeholder(placeholder), m_storage(storage), m_format(valueFormat ? valueFormat : ""),
      m_menuCount(menuCount < 0 ? 0 : menuCount), m_lengthLimit(lengthLimit)
{
    for (int i = 0; i < m_menuCount; ++i)
        AddAction();
    RefreshMenu();
}

// Menu and storage must still exist here: the menu is the parent of the actions and would have
// deleted them with itself.
VRecentFileList::~VRecentFileList()
{
    SaveEntries();
    for (QAction* action : m_actions)
        delete action;
}

// "File%1!d!" and 1 give "File1"; the value names count from 1, the entries from 0.
VString VRecentFileList::ValueName(int index) const
{
    VString name;
    name.FormatMessage(m_format.GetString(), intptr_t(index));
    return name;
}

void VRecentFileList::AddAction()
{
    auto* action = new QAction(m_menu);
    if (m_placeholder != nullptr)
        action->setStatusTip(m_placeholder->statusTip());
    connect(action, &QAction::triggered, this, [this, action] { emit EntryTriggered(action); });
    m_actions.push_back(action);
    // New actions go directly before the placeholder, so the menu keeps the order of m_actions.
    if (m_menu != nullptr)
        m_menu->insertAction(m_placeholder, action);
}

void VRecentFileList::LoadEntries()
{
    if (m_storage == nullptr)
        return;
    m_entries.clear();
    for (int i = 1; i <= StoredCount(); ++i) {
        VString value;
        // Missing and empty values are passed over, so gaps close: values 1 and 3 become entries 0
        // and 1.
        if (m_storage->Read(ValueName(i).GetString(), value) && !value.IsEmpty())
            m_entries.push_back(value);
    }
}

void VRecentFileList::SaveEntries()
{
    if (m_storage == nullptr)
        return;
    int i = 1;
    for (; i <= StoredCount() && i <= int(m_entries.size()); ++i) {
        VString name = ValueName(i), stored;
        if (!m_storage->Read(name.GetString(), stored) || stored != m_entries[size_t(i - 1)])
            m_storage->Write(name.GetString(), m_entries[size_t(i - 1)]);
    }
    // Values past the last entry are blanked, not removed; loading takes a blank as no entry.
    for (; i <= StoredCount(); ++i) {
        VString name = ValueName(i), stored;
        if (m_storage->Read(name.GetString(), stored))
            m_storage->Write(name.GetString(), VString());
    }
}

void VRecentFileList::TrimEntries()
{
    while (int(m_entries.size()) > StoredCount())
        m_entries.pop_back();
}

void VRecentFileList::AddEntry(const VString& path)
{
    VString text = DoubleAmpersands(path);
    auto found = std::find(m_entries.begin(), m_entries.end(), text);
    if (found != m_entries.end())
        m_entries.erase(found);
    m_entries.push_front(text);
    TrimEntries();
    SaveEntries();
    RefreshMenu();
}

// The text must be in the stored form, "a&&b" for a path "a&b", as an action's data holds it.
void VRecentFileList::RemoveEntry(const VString& text)
{
    auto found = std::find(m_entries.begin(), m_entries.end(), text);
    if (found == m_entries.end())
        return;
    m_entries.erase(found);
    SaveEntries();
    RefreshMenu();
}

void VRecentFileList::SetMaxCount(int count)
{
    if (count < 0)
        count = 0;
    if (count == m_menuCount)
        return;
    if (count < m_menuCount) {
        TrimEntries();
        SaveEntries();
    }
    // Actions are added here but not taken away; RefreshMenu hides those beyond the count.
    while (int(m_actions.size()) < count)
        AddAction();
    m_menuCount = count;
    RefreshMenu();
}

void VRecentFileList::SetActionsEnabled(bool enabled)
{
    for (QAction* action : m_actions)
        action->setEnabled(enabled);
}

void VRecentFileList::TriggerEntry(int index)
{
    if (index >= 0 && index < int(m_actions.size()))
        m_actions[size_t(index)]->trigger();
}

void VRecentFileList::RefreshMenu()
{
    LoadEntries();
    size_t n = 1;
    for (; n <= m_actions.size(); ++n) {
        QAction* action = m_actions[n - 1];
        if (n > m_entries.size() || int(n) > m_menuCount) {
            for (size_t rest = n - 1; rest < m_actions.size(); ++rest)
                m_actions[rest]->setVisible(false);
            break;
        }
        const VString& entry = m_entries[n - 1];
        VString label;
        VString shortened = AbbreviatePath(entry);
        // The mnemonic is the last digit: entry 3 is labelled "&3 ...", entry 12 "1&2 ...".
        if (n <= 9)
            label.FormatMessage("&%1!u! %2", uintptr_t(n), shortened.GetString());
        else
            label.FormatMessage("%1!u!&%2!u! %3", uintptr_t(n / 10), uintptr_t(n % 10), shortened.GetString());
        action->setText(QString::fromUtf8(label.GetString()));
        action->setData(QString::fromUtf8(entry.GetString()));
        action->setVisible(true);
    }
    if (m_placeholder != nullptr) {
        m_placeholder->setVisible(m_entries.empty() || m_menuCount == 0);
        m_placeholder->setEnabled(false);
    }
}

// Works on the parts between separators, with f as the length the joined result would have. For
// "/home/user/docs/file.txt" (24) and a limit of 20, "user" is to become "...", so f is 23;
// dropping "docs" as well gives 18 and "/home/.../file.txt". A limit of 15 also drops "home" and
// gives "/.../file.txt", 13 long.
VString VRecentFileList::AbbreviatePath(const VString& entry) const
{
    int limit = m_lengthLimit;
    if (entry.GetLength() <= limit)
        return entry;
    std::string text = entry.GetString();
    std::vector<std::string> parts;
    std::string part;
    for (char c : text) {
        if (c == '/' || c == '\\') {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(part);
    if (parts.size() < 2)
        return entry;
    // b is the part that turns into "...". A leading separator makes part 0 empty, so b moves to 2
    // to keep the first folder when there are enough parts.
    size_t b = 1;
    if (parts[0].empty())
        b = parts.size() >= 4 ? 2 : 1;
    long f = long(text.size()) - long(parts[b].size()) + 3;
    while (f > limit && b + 2 < parts.size()) {
        // Part b + 1 moves into the place of the "...".
        long d = long(parts[b + 1].size());
        parts.erase(parts.begin() + long(b));
        f = f - d - 1;
    }
    parts[b] = "...";
    while (f > limit && b + 1 < parts.size()) {
        f -= long(parts[b - 1].size()) + 1;
        parts.erase(parts.begin() + long(b - 1));
        if (b == 1)
            break;
        --b;
        if (f <= limit)
            break;
    }
    // Last resort: with a limit of 10 that path loses even the "..." and "file.txt" stays.
    if (f > limit && !parts.empty())
        parts.erase(parts.begin());
    size_t slash = text.find('/'), backslash = text.find('\\');
    // The separator that comes first in the entry joins all parts.
    char separator = (slash != std::string::npos && (backslash == std::string::npos || slash < backslash)) ||
                             backslash == std::string::npos
                         ? '/'
                         : '\\';
    std::string joined;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            joined += separator;
        joined += parts[i];
    }
    return VString(joined.c_str());
}
