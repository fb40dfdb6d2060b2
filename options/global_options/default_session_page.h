// The "Default Session" page of the global options: which sessions the
// client connects at start-up (none, those of the last use, or a fixed list
// of sessions and folders), and the editor of the template session
// "Default". The mode and the list are global options, undone by Cancel;
// the Default session, and its changes carried into the other sessions,
// are stored at once.
#pragma once

#include <QIcon>

#include <cstdint>

#include "foundation/text/string_array.h"
#include "foundation/text/vstring.h"
#include "widgets/property_tree/property_tree_page.h"

class GlobalConfig;
class QListWidget;
class QPushButton;
class QRadioButton;

// Start-up modes.
const int32_t kAutoSessionNone = 0;
const int32_t kAutoSessionRemembered = 1;
const int32_t kAutoSessionList = 2;

// What the session list shows for the whole session tree ("\" or "").
extern const char kAllSessionsText[];

class GlobalAutoSessionPageBase : public VPropertyTreePage {
    Q_OBJECT
public:
    GlobalAutoSessionPageBase(GlobalConfig& config, int32_t blinkInterval);

    int32_t GetMode() const { return mode_; }

    // "Add...": the chosen sessions and folders appended, repeats kept.
    virtual void AddSessions();
    // "Edit Default Settings...": the Default session in the session
    // options dialog; on OK, after a change, the question whether every
    // saved session takes it too; the Default session is then saved.
    virtual void EditDefaultSession();
    // Refuses the list mode with an empty list (the box over `parent`);
    // otherwise writes the list and the two flags.
    virtual bool SaveSessionList(QWidget* parent, const VStringArray& paths);
    virtual void AddListItem(const VString& path, bool isFolder) = 0;

protected:
    // The stored list's paths that still name a session or folder.
    void LoadStoredList();

    GlobalConfig& config_;
    int32_t mode_;
    int32_t blinkInterval_;
};

class GlobalAutoSessionPage : public GlobalAutoSessionPageBase {
    Q_OBJECT
public:
    GlobalAutoSessionPage(GlobalConfig& config, int32_t blinkInterval);

    bool UpdateData() override;
    void AddListItem(const VString& path, bool isFolder) override;

private slots:
    void OnNoStartSessions();
    void OnUsePreviousSessions();
    void OnUseAutoSessions();
    void OnAddSession() { AddSessions(); }
    void OnDeleteSession();
    void OnEditDefault() { EditDefaultSession(); }

private:
    void BuildForm();
    void SizeList();
    void UpdateControls();

    QIcon folderIcon_;
    QIcon sessionIcon_;
    QRadioButton* none_;
    QRadioButton* remembered_;
    QRadioButton* list_;
    QListWidget* sessions_;
    QPushButton* add_;
    QPushButton* delete_;
    QPushButton* editDefault_;
};
