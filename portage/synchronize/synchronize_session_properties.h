// The properties of one synchronize session: the local folder, a saved
// session and its remote folder, the direction, the filter and two options.
// The logic half keeps the values and checks them on OK (the local folder
// made, the remote one reached or made over the cached connection); only a
// successful OK writes them into the config, and the opener stores it.
#pragma once

#include <QString>

#include <functional>

#include "config/model/synchronize_profile.h"
#include "foundation/base/unknown.h"
#include "portage/synchronize/synchronize_commands.h"
#include "widgets/dialogs/vdialog.h"

class FilterConfig;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QPushButton;

// The filter properties dialog: the filter, whether it is a new one, the
// parent; true once the filter was stored. Without one the configuration
// library's filter window runs over the store.
typedef std::function<bool(FilterConfig* filter, bool isNew, QWidget* parent)> FilterPropertiesRunner;
void SetFilterPropertiesRunner(FilterPropertiesRunner runner);

// Where a dialog opened without paths of its own gets the ones the
// application offers (a new record, the caller's reference); without a
// source the paths are empty.
typedef std::function<VUnknownPointer<SynchronizePrePopulateInfo>()> SynchronizePathSource;
void SetSynchronizePathSource(SynchronizePathSource source);

// The controls a failed OK points at.
enum SessionPropertiesControl { kControlName = 0, kControlLocal = 1, kControlSession = 2, kControlRemote = 3 };

class SynchronizeSessionPropertiesDialogBase : public VDialog {
    Q_OBJECT
public:
    // `quick` is in and out: 1 for a quick synchronize not saved to the
    // database. `offered` holds the paths the application offers (null:
    // those of the path source).
    SynchronizeSessionPropertiesDialogBase(SynchronizeConfig* config, uint8_t* quick, bool newSession, bool editing,
                                           const char* title, SynchronizePrePopulateInfo* offered, QWidget* parent);
    ~SynchronizeSessionPropertiesDialogBase() override;

    void OnInitDialog();
    void FillFilterList(const VString& select);
    void OnComboSelChangeFilter();
    void OnBnClickedEditFilter();
    void OnBnClickedSaveSessionToDb();
    void OnBnClickedUsePreviousSettings();
    void OnBrowseLocalPath();
    void OnBrowseSessionPath();
    void OnBrowseRemotePath();
    void OnOK() override;
    // True when the values were written into the config; else the control
    // to focus.
    bool ApplySettings(int& control);

    const RemoteOperationCache& Cache() const { return m_cache; }

protected:
    virtual void EnableOptionChecks(bool save, bool previous) = 0;
    virtual void UpdateData(bool save) = 0;
    virtual VString GetNameText() = 0;
    virtual void SetNameText(const VString& text) = 0;
    virtual VString GetLocalPathText() = 0;
    virtual VString GetSessionPathText() = 0;
    virtual VString GetRemotePathText() = 0;
    virtual VString GetFilterText(int index) = 0;
    virtual int GetFilterCount() = 0;
    virtual int GetFilterSelection() = 0;
    virtual void SetFilterSelection(int index) = 0;
    virtual void ClearFilters() = 0;
    virtual int AddFilter(const VString& text) = 0;
    virtual void EnableEditFilter(bool enable) = 0;
    virtual int GetDirectionSelection() = 0;
    virtual void SetDirectionSelection(int index) = 0;
    virtual void ClearDirections() = 0;
    virtual int AddDirection(const VString& text) = 0;
    virtual void RemoveDirection(int index) = 0;
    virtual void SetTitle(const VString& text) = 0;
    virtual void EnableName(bool enable) = 0;
    virtual bool IsSaveToDatabaseChecked() = 0;
    // Focus with the whole text selected.
    virtual void FocusControl(int control) = 0;

    VString m_localPath, m_remotePath, m_sessionPath, m_name;
    bool m_includeSubfolders = false;
    bool m_usePrevious = false;
    bool m_autoTransfer = false;

private:
    void ShowPaths(const SynchronizePrePopulateInfo& paths);
    void KeepPaths(SynchronizePrePopulateInfo& paths);

    uint8_t* m_quick;
    bool m_newSession;
    bool m_editing;
    VUnknownPointer<SynchronizeConfig> m_config;
    VUnknownPointer<SynchronizePrePopulateInfo> m_offered;
    VUnknownPointer<SynchronizePrePopulateInfo> m_previous;
    VString m_openingName;
    VString m_title;
    RemoteOperationCache m_cache;
};

class SynchronizeSessionPropertiesDialog : public SynchronizeSessionPropertiesDialogBase {
    Q_OBJECT
public:
    SynchronizeSessionPropertiesDialog(SynchronizeConfig* config, uint8_t* quick, bool newSession, bool editing,
                                       const char* title, QWidget* parent,
                                       SynchronizePrePopulateInfo* offered = nullptr);

protected:
    void EnableOptionChecks(bool save, bool previous) override;
    void UpdateData(bool save) override;
    VString GetNameText() override;
    void SetNameText(const VString& text) override;
    VString GetLocalPathText() override;
    VString GetSessionPathText() override;
    VString GetRemotePathText() override;
    VString GetFilterText(int index) override;
    int GetFilterCount() override;
    int GetFilterSelection() override;
    void SetFilterSelection(int index) override;
    void ClearFilters() override;
    int AddFilter(const VString& text) override;
    void EnableEditFilter(bool enable) override;
    int GetDirectionSelection() override;
    void SetDirectionSelection(int index) override;
    void ClearDirections() override;
    int AddDirection(const VString& text) override;
    void RemoveDirection(int index) override;
    void SetTitle(const VString& text) override;
    void EnableName(bool enable) override;
    bool IsSaveToDatabaseChecked() override;
    void FocusControl(int control) override;

private:
    void BuildForm();

    QCheckBox* m_usePreviousCheck;
    QCheckBox* m_saveCheck;
    QLabel* m_nameLabel;
    QLineEdit* m_nameEdit;
    QLineEdit* m_localEdit;
    QLineEdit* m_sessionEdit;
    QLineEdit* m_remoteEdit;
    QComboBox* m_direction;
    QComboBox* m_filter;
    QPushButton* m_editFilter;
    QCheckBox* m_subfolders;
    QCheckBox* m_autoTransferCheck;
};

// The runner the database dialog and Quick Synchronize use by default.
int RunSynchronizeSessionProperties(SynchronizeConfig& config, uint8_t& quick, bool newSession, bool editing,
                                    const char* title, QWidget* parent);
