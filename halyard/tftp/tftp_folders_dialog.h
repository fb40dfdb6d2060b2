// The TFTP folders dialog: the upload and download folders the server
// needs before it starts. It only collects the two paths: a folder that
// cannot be used is found, and logged, by the server when it uses it.
#pragma once

#include <string>

#include "foundation/text/vstring.h"
#include "widgets/dialogs/vdialog.h"

class QLineEdit;
class QPushButton;

namespace Halyard {

class TftpSetDirectoriesDialogBase {
public:
    enum Edit { kNone, kUpload, kDownload };

    TftpSetDirectoriesDialogBase(std::string upload, std::string download);

    // OK is offered once both edits hold text.
    static bool CanAccept(const std::string& upload, const std::string& download);
    // The edit that takes the focus first: the one empty edit, else none.
    Edit FirstFocus() const;
    // OK: the texts the edits held, unchanged.
    void Accept(std::string upload, std::string download);

    const std::string& GetUploadFolder() const { return m_upload; }
    const std::string& GetDownloadFolder() const { return m_download; }

private:
    std::string m_upload;
    std::string m_download;
};

class TftpSetDirectoriesDialog : public VDialog, public TftpSetDirectoriesDialogBase {
    Q_OBJECT
public:
    TftpSetDirectoriesDialog(const VString& upload, const VString& download, QWidget* parent = nullptr);

    void OnOK() override;

private:
    void OnBrowseUpload() { Browse(m_upload); }
    void OnBrowseDownload() { Browse(m_download); }
    void OnEditChanged();
    // A failure to browse (a path macro that does not expand) is shown.
    void Browse(QLineEdit* edit);

    QLineEdit* m_upload;
    QLineEdit* m_download;
    QPushButton* m_ok;
};

// Runs the dialog; false when the user cancelled it.
bool AskTftpFoldersInDialog(QWidget* parent, VString& upload, VString& download);

}  // namespace Halyard
