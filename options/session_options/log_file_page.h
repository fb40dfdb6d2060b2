// The Log File page: the session log's file name, when it starts, append or
// overwrite, raw logging, a new file at midnight and three custom lines.
#pragma once

#include "options/session_options/log_file_page_base.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QToolButton;

class SessionLogFilePage : public SessionLogFilePageBase {
    Q_OBJECT
public:
    explicit SessionLogFilePage(SessionConfig* session);
    ~SessionLogFilePage() override;

    bool UpdateData() override;

private slots:
    void OnBrowseLog();
    void OnCheckRawLog();
    void OnCustomLogChanged();

private:
    void BuildForm();
    LogFileValues ReadControls() const;

    QLineEdit* logFile_;
    QToolButton* browse_;
    QCheckBox* prompt_;
    QCheckBox* start_;
    QCheckBox* rawLog_;
    QRadioButton* overwrite_;
    QRadioButton* append_;
    QCheckBox* midnight_;
    QLabel* connectLabel_;
    QLineEdit* uponConnect_;
    QLabel* disconnectLabel_;
    QLineEdit* uponDisconnect_;
    QLabel* eachLineLabel_;
    QLineEdit* eachLine_;
    QCheckBox* onlyCustom_;
};
