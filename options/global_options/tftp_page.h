// The terminal client's "TFTP Server" page of the global options: when the
// built-in TFTP server starts, the folders it stores uploads in and serves
// downloads from, whether only the hosts of open sessions may use it, its
// port and its log file. The server reads these when it starts, so a
// running one keeps its settings; the terminal client asks for a warning
// saying so when the dialog is closed with a change.
#pragma once

#include <cstdint>

#include "foundation/text/vstring.h"
#include "widgets/property_tree/property_tree_page.h"

class GlobalConfig;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QToolButton;

class GlobalTFTPPageBase : public VPropertyTreePage {
    Q_OBJECT
public:
    GlobalTFTPPageBase(GlobalConfig& config, bool warnOnChange);

    // "TFTP Server Start Option": 0 with the program, 1 with any session,
    // 2 only from the menu.
    static const int32_t kStartNever = 2;

protected:
    enum Field { kUpload, kDownload };
    virtual QLineEdit* GetFolderEdit(Field field) = 0;
    virtual QLineEdit* GetLogFileEdit() = 0;

    // The chooser writes the picked folder into the field; an expansion
    // error is reported, and then no chooser shows.
    void BrowseFolder(Field field);
    void BrowseLogFile();
    // The start option for the controls: unchecked is "never"; a checked
    // box without an item keeps what was stored.
    int32_t StartOptionOf(bool startChecked, int item) const;
    // Every value at once, as typed.
    void Store(int32_t startOption, const VString& upload, const VString& download, bool restrict, uint16_t port,
               const VString& logFile);
    // The dialog was closed: after OK, the restart warning when any value
    // differs from what the page was opened with.
    void WarnIfChanged(int result);

    GlobalConfig& config_;
    bool startChecked_;
    int32_t startOption_;
    bool restrict_;
    VString upload_;
    VString download_;
    VString uploadTitle_;
    VString downloadTitle_;
    VString logTitle_;
    VString startTexts_[2];
    bool warnOnChange_;
    uint16_t port_;
    VString logFile_;

private:
    bool Changed() const;

    struct Initial {
        int32_t startOption;
        bool restrict;
        VString upload, download;
        uint16_t port;
        VString logFile;
    } initial_;
};

class GlobalTFTPPage : public GlobalTFTPPageBase {
    Q_OBJECT
public:
    GlobalTFTPPage(GlobalConfig& config, bool warnOnChange);

    bool OnSetActive() override;
    bool UpdateData() override;

protected:
    QLineEdit* GetFolderEdit(Field field) override { return field == kUpload ? uploadEdit_ : downloadEdit_; }
    QLineEdit* GetLogFileEdit() override { return logEdit_; }

private slots:
    void OnStartTFTPServerWhen();
    void OnBrowseUpload() { BrowseFolder(kUpload); }
    void OnBrowseDownload() { BrowseFolder(kDownload); }
    void OnBrowseLogfile() { BrowseLogFile(); }
    void OnDialogFinished(int result) { WarnIfChanged(result); }

private:
    void BuildForm();

    QCheckBox* startsWhen_;
    QComboBox* startDirective_;
    QLineEdit* uploadEdit_;
    QToolButton* uploadBrowse_;
    QLineEdit* downloadEdit_;
    QToolButton* downloadBrowse_;
    QCheckBox* useSessionIp_;
    QLineEdit* portEdit_;
    QLineEdit* logEdit_;
    QToolButton* logBrowse_;
    bool watchingDialog_ = false;
};
