// The TFTP folders dialog: the upload and download folders the server
// needs before it starts. OK stays open, with the reason shown, until both
// name existing folders.
#pragma once

#include <string>

#include "foundation/text/vstring.h"
#include "widgets/dialogs/vdialog.h"

class QLabel;
class QLineEdit;

namespace Halyard {

class TftpFoldersBase {
public:
    enum class Problem { None, Empty, Missing };

    TftpFoldersBase(std::string upload, std::string download);

    void SetUpload(const std::string& folder) { m_upload = folder; }
    void SetDownload(const std::string& folder) { m_download = folder; }
    const std::string& Upload() const { return m_upload; }
    const std::string& Download() const { return m_download; }

    // None when both texts name existing folders (path macros expanded);
    // otherwise `text` is what the user is told.
    Problem Check(std::string* text) const;

private:
    std::string m_upload;
    std::string m_download;
};

class TftpFoldersDialog : public VDialog {
    Q_OBJECT
public:
    TftpFoldersDialog(const VString& upload, const VString& download, QWidget* parent);

    const TftpFoldersBase& Folders() const { return m_base; }
    void OnOK() override;

private:
    void Browse(QLineEdit* edit);

    TftpFoldersBase m_base;
    QLineEdit* m_upload;
    QLineEdit* m_download;
    QLabel* m_problem;
};

// Runs the dialog; false when the user cancelled it.
bool AskTftpFoldersInDialog(QWidget* parent, VString& upload, VString& download);

}  // namespace Halyard
