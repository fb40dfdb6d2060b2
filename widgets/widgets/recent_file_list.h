// The recently used files of a graphical program: numbered entries on a
// menu in front of a placeholder action, kept in one key of the
// configuration (through the storage the program gives).
#pragma once

#include <QObject>

#include <deque>
#include <vector>

#include "foundation/text/vstring.h"

class QAction;
class QMenu;

// Where the entries are kept: string values by name ("File1", ...).
class RecentFileStorage {
public:
    virtual ~RecentFileStorage() = default;
    // False when the value is missing or unreadable.
    virtual bool Read(const char* name, VString& value) = 0;
    virtual void Write(const char* name, const VString& value) = 0;
};

class VRecentFileList : public QObject {
    Q_OBJECT
public:
    // `valueFormat` has one numeric insert ("File%1!d!"). Menu and
    // placeholder are not owned; the storage may be null (nothing kept).
    VRecentFileList(QMenu* menu, QAction* placeholder, RecentFileStorage* storage, const char* valueFormat,
                    int menuCount, int lengthLimit);
    // Saves the entries.
    ~VRecentFileList() override;

    // Most recent first; a path already listed moves to the top. Every "&"
    // of the path is doubled, so the menu shows it as it is.
    void AddEntry(const VString& path);
    // An entry equal to the text, exactly.
    void RemoveEntry(const VString& text);
    // Shrinking drops what lies beyond the stored count; the entries beyond
    // the shown count stay stored and hidden.
    void SetMaxCount(int count);
    void SetActionsEnabled(bool enabled);
    void TriggerEntry(int index);
    // Reloads the entries (other windows and instances may have added some) and relabels the menu.
    void UpdateMenu() { RefreshMenu(); }

    int GetMenuCount() const { return m_menuCount; }
    const std::deque<VString>& GetEntries() const { return m_entries; }
    const std::vector<QAction*>& GetActions() const { return m_actions; }
    // The entry shortened to the length limit: middle folders become "...".
    VString AbbreviatePath(const VString& entry) const;

signals:
    // The chosen entry's action; its data holds the entry.
    void EntryTriggered(QObject* action);

private:
    int StoredCount() const { return m_menuCount > 10 ? m_menuCount : 10; }
    VString ValueName(int index) const;
    void AddAction();
    void LoadEntries();
    void SaveEntries();
    void TrimEntries();
    void RefreshMenu();

    QMenu* m_menu;
    QAction* m_placeholder;
    RecentFileStorage* m_storage;
    VString m_format;
    int m_menuCount;
    int m_lengthLimit;
    std::deque<VString> m_entries;
    std::vector<QAction*> m_actions;
};
