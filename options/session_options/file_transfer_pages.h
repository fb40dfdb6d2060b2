// The file-transfer pages of the session options: the session's folders
// and transfer switches, and its PGP commands.
#pragma once

#include "foundation/base/unknown.h"
#include "foundation/text/vstring.h"
#include "widgets/property_tree/property_tree_page.h"

class GlobalConfig;
class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;
class SessionConfig;

// Folders are checked only when their text changed since last accepted.
class SessionFileTransferPage : public VPropertyTreePage {
    Q_OBJECT
public:
    SessionFileTransferPage(GlobalConfig* global, SessionConfig* session, bool connectionLocked);
    ~SessionFileTransferPage() override;

    bool UpdateData() override;

private slots:
    void OnLocalDirectoryBrowse();
    void OnDownloadDirectoryBrowse();

private:
    void BuildForm();
    void Browse(QLineEdit* edit, uint32_t titleCode);
    // Runs the folder check when the edit's text is not the accepted one.
    bool CheckFolder(QLineEdit* edit, VString& accepted, VString& text);

    VUnknownPointer<SessionConfig> session_;
    VString acceptedLocal_;
    VString acceptedDownload_;

    QLineEdit* local_;
    QToolButton* localBrowse_;
    QLineEdit* download_;
    QToolButton* downloadBrowse_;
    QLineEdit* remote_;
    QCheckBox* disableHierarchy_;
    QCheckBox* verifyStatus_;
    QCheckBox* resolveLinks_;
    QCheckBox* utf8_;
};

// The commands are kept encrypted; without the passphrase the page shows
// them empty and disabled and leaves them as stored.
class SessionFileTransferAdvancedPage : public VPropertyTreePage {
    Q_OBJECT
public:
    explicit SessionFileTransferAdvancedPage(SessionConfig* session);
    ~SessionFileTransferAdvancedPage() override;

    bool UpdateData() override;

private:
    bool Commit();

    VUnknownPointer<SessionConfig> session_;
    // What the edits were given, as plain text (secure).
    VString shownUpload_;
    VString shownDownload_;
    QCheckBox* usePgp_;
    QLabel* uploadLabel_;
    QLineEdit* upload_;
    QLabel* downloadLabel_;
    QLineEdit* download_;
};
