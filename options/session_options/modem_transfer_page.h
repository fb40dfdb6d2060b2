// The X/Y/Zmodem page: the folders in-terminal uploads start from and
// downloads go to, the X/Ymodem send packet size and Zmodem off.
#pragma once

#include "foundation/base/unknown.h"
#include "foundation/text/vstring.h"
#include "widgets/property_tree/property_tree_page.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;
class QToolButton;
class SessionConfig;

class SessionXModemZModemPage : public VPropertyTreePage {
    Q_OBJECT
public:
    explicit SessionXModemZModemPage(SessionConfig* session);
    ~SessionXModemZModemPage() override;

    // Folders are checked only when their text changed since last accepted.
    bool UpdateData() override;

private slots:
    void OnUploadDirectoryBrowse();
    void OnDownloadDirectoryBrowse();

private:
    void BuildForm();

    VUnknownPointer<SessionConfig> session_;
    VString acceptedUpload_;
    VString acceptedDownload_;
    QLineEdit* upload_;
    QToolButton* uploadBrowse_;
    QLineEdit* download_;
    QToolButton* downloadBrowse_;
    QRadioButton* packet128_;
    QRadioButton* packet1024_;
    QCheckBox* disableZmodem_;
};
