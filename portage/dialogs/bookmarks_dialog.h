// Manage Bookmarks: a pane's bookmarked paths, reordered, deleted or opened.
// The caller's list is rewritten only by Open, Close or a double click.
#pragma once

#include "foundation/text/string_array.h"
#include "foundation/text/vstring.h"
#include "widgets/dialogs/vdialog.h"

class QAbstractButton;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

class BookmarksDialogBase : public VDialog {
    Q_OBJECT
public:
    BookmarksDialogBase(VStringArray& bookmarks, QWidget* parent);

    VString GetSelectedPath() const { return m_selectedPath; }

    void OnBookmarkUp() { MoveItem(GetCurrentIndex(), -1); }
    void OnBookmarkDown() { MoveItem(GetCurrentIndex(), +1); }
    void OnDelete();
    void OnOpen();
    void OnClose();
    void UpdateButtons();

protected:
    void Populate();
    void SaveList();

    virtual void SetColumnTitle(const QString& text) = 0;
    virtual void InsertBookmark(int index, const VString& text) = 0;
    virtual int GetCurrentIndex() const = 0;
    virtual int GetSelectedIndex() const { return GetCurrentIndex(); }
    virtual int NextIndex(int index) const = 0;
    virtual int GetCount() const = 0;
    virtual bool GetItemText(int index, VString& text) const = 0;
    virtual void DeleteItem(int index) = 0;
    virtual void MoveItem(int index, int offset) = 0;
    virtual void SelectItem(int index) = 0;
    virtual void EnableButtons(bool down, bool up, bool remove, bool open) = 0;

    VStringArray& m_bookmarks;
    VString m_selectedPath;
};

// The dialog on the list; false when it ended without Open or Close. The
// path chosen by Open is empty after Close.
bool RunBookmarksDialog(VStringArray& bookmarks, VString& chosen);

class BookmarksDialog : public BookmarksDialogBase {
    Q_OBJECT
public:
    explicit BookmarksDialog(VStringArray& bookmarks, QWidget* parent = nullptr);

protected:
    void SetColumnTitle(const QString& text) override;
    void InsertBookmark(int index, const VString& text) override;
    int GetCurrentIndex() const override;
    int NextIndex(int index) const override;
    int GetCount() const override;
    bool GetItemText(int index, VString& text) const override;
    void DeleteItem(int index) override;
    void MoveItem(int index, int offset) override;
    void SelectItem(int index) override;
    void EnableButtons(bool down, bool up, bool remove, bool open) override;

private:
    QTreeWidget* m_list = nullptr;
    QToolButton* m_up = nullptr;
    QToolButton* m_down = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_open = nullptr;
};
