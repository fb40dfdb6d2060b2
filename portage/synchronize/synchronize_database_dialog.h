// The saved synchronize sessions ("SynchronizeDB"): listed sorted by name
// with their last run, paths and direction; added, edited, renamed and
// deleted at once in the store; the chosen one handed to the opener.
// Deleting or renaming a session moves its snapshot with it, so that a
// later session of the same name never compares against a stale one.
#pragma once

#include <functional>

#include "config/model/synchronize_profile.h"
#include "foundation/base/unknown.h"
#include "widgets/dialogs/vdialog.h"

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class SessionDatabase;

// How Add and Edit run the session properties: the config, the quick flag
// (in and out), new session, editing, title, parent; answers 1 on OK.
typedef std::function<int(SynchronizeConfig& config, uint8_t& quick, bool newSession, bool editing,
                          const char* title, QWidget* parent)>
    SessionPropertiesRunner;
void SetSessionPropertiesRunner(SessionPropertiesRunner runner);
int RunSessionProperties(SynchronizeConfig& config, uint8_t& quick, bool newSession, bool editing, const char* title,
                         QWidget* parent);

// The widths of the five columns for a list `width` pixels wide.
void DefaultSynchronizeColumnWidths(int width, int widths[5]);
// "Never run" for a time of 0, else the short date and time.
VString LastSynchronizedText(const FILETIME& time);
// `name`, or "%1 (%2!d!)" with the first number no stored session has.
VString UniqueSynchronizeName(SessionDatabase& database, const VString& name);
// The snapshot "<name>.db" follows a session's rename, and goes with it.
bool RenameSynchronizeSnapshot(const char* from, const char* to);
bool DeleteSynchronizeSnapshot(const char* name);

class SynchronizeDatabaseDialogBase : public VDialog {
    Q_OBJECT
public:
    explicit SynchronizeDatabaseDialogBase(QWidget* parent) : VDialog(parent) {}
    ~SynchronizeDatabaseDialogBase() override;
    // The chosen session with a reference for the caller, or null.
    SynchronizeConfig* GetSelectedSession();

    void FillSessionList();
    void AddSession();
    void EditSession();
    void DeleteSession();
    void OnOK() override;

protected:
    virtual void SelectSession(int row) = 0;
    virtual int GetListWidth() = 0;
    virtual int GetColumnWidth(int column) = 0;
    virtual int GetSessionCount() = 0;
    virtual SynchronizeConfig* GetSessionAt(int row) = 0;
    virtual int GetSelectedIndex() = 0;
    virtual void RemoveSessionAt(int row) = 0;
    virtual int FindSession(const VString& name) = 0;
    virtual void FocusAddButton() = 0;
    virtual void EnableSessionButtons(bool enable) = 0;
    virtual int InsertSession(int row, const VString& name, SynchronizeConfig* config) = 0;
    virtual void SetSessionText(int row, int column, const VString& text) = 0;
    virtual void SetColumn(int column, const char* title, int width) = 0;

    void SaveListState();
    void ReleaseRows();

private:
    void SetupColumns();
    void AddSessionRow(int row, SynchronizeConfig* session);
    void UpdateSessionRow(int row, SynchronizeConfig* session);
    void UpdateButtons();

    VUnknownPointer<SynchronizeConfig> m_selected;
};

class SynchronizeDatabaseDialog : public SynchronizeDatabaseDialogBase {
    Q_OBJECT
public:
    explicit SynchronizeDatabaseDialog(QWidget* parent);
    ~SynchronizeDatabaseDialog() override;
    QTreeWidget* List() const { return m_list; }

protected:
    void showEvent(QShowEvent* event) override;
    void SelectSession(int row) override;
    int GetListWidth() override;
    int GetColumnWidth(int column) override;
    int GetSessionCount() override;
    SynchronizeConfig* GetSessionAt(int row) override;
    int GetSelectedIndex() override;
    void RemoveSessionAt(int row) override;
    int FindSession(const VString& name) override;
    void FocusAddButton() override;
    void EnableSessionButtons(bool enable) override;
    int InsertSession(int row, const VString& name, SynchronizeConfig* config) override;
    void SetSessionText(int row, int column, const VString& text) override;
    void SetColumn(int column, const char* title, int width) override;

private:
    QTreeWidget* m_list;
    QPushButton* m_add;
    QPushButton* m_edit;
    QPushButton* m_delete;
    QPushButton* m_ok;
    bool m_filled = false;
};
