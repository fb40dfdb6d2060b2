// The file client's "Advanced" transfer page of the global options: the
// recycle bin, keep-alive, cached files for remote editing, the client's
// log file, default permissions and queue suspension. A bad permission or
// (while logging is on) a bad log file keeps the page.
#pragma once

#include "foundation/text/vstring.h"
#include "widgets/property_tree/property_tree_page.h"

class GlobalConfig;
class QCheckBox;
class QLineEdit;
class QToolButton;

class GlobalAdvancedOptionsPageBase : public VPropertyTreePage {
    Q_OBJECT
public:
    explicit GlobalAdvancedOptionsPageBase(GlobalConfig& config);

    // The controls a check names.
    static const int kNoControl = -1;
    static const int kLogFileControl = 4054;
    static const int kFilePermissionsControl = 4059;
    static const int kDirectoryPermissionsControl = 4060;

    // File permissions, directory permissions, then the log file (only
    // while logging is on); the first failure has been shown and its
    // control is the answer. kNoControl when all pass.
    int Validate();
    void Write();

protected:
    virtual void EnableLogFileControls(bool enable) = 0;

    // The chosen file replaces the text; an expansion error is reported.
    bool BrowseLogFile();

    bool recycleBin_;
    VString logFile_;
    bool logEnabled_;
    bool keepAlive_;
    bool neverUseCache_;
    bool suspendQueue_;
    VString filePermissions_;
    VString directoryPermissions_;
    GlobalConfig& config_;
};

class GlobalAdvancedOptionsPage : public GlobalAdvancedOptionsPageBase {
    Q_OBJECT
public:
    explicit GlobalAdvancedOptionsPage(GlobalConfig& config);

    bool UpdateData() override;

protected:
    void EnableLogFileControls(bool enable) override;

private slots:
    void OnEnableLogFile(bool checked);
    void OnLogFileBrowse();

private:
    void BuildForm();

    QCheckBox* recycleBinBox_;
    QCheckBox* keepAliveBox_;
    QCheckBox* neverUseCacheBox_;
    QCheckBox* enableLogBox_;
    QLineEdit* logFileEdit_;
    QToolButton* logFileBrowse_;
    QLineEdit* filePermissionsEdit_;
    QLineEdit* directoryPermissionsEdit_;
    QCheckBox* suspendQueueBox_;
};
