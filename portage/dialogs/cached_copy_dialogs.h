// The local cache's two questions: upload a changed copy, and open a cached
// copy instead of downloading again. Each can make its answer permanent.
#pragma once

#include "foundation/text/vstring.h"
#include "widgets/dialogs/vdialog.h"

class FileAttributes;
class GlobalConfig;
class QCheckBox;
class QLabel;
class Session;

class ConfirmUploadDialog : public VDialog {
    Q_OBJECT
public:
    ConfirmUploadDialog(Session* session, const FileAttributes* file, QWidget* parent = nullptr);

    // "Show this dialog" was cleared; the caller stores the answer.
    bool IsDontAskAgain() const;

public slots:
    void OnYes() { EndDialog(6); }
    void OnNo() { EndDialog(7); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void RefreshPathText();

    VString m_path;
    QLabel* m_pathLabel = nullptr;
    QCheckBox* m_showDialog = nullptr;
};

class ConfirmUseCachedFileDialog : public VDialog {
    Q_OBJECT
public:
    explicit ConfirmUseCachedFileDialog(GlobalConfig* global, QWidget* parent = nullptr);

public slots:
    void OnYes();
    void OnNo();

private:
    void StoreNeverUseCached();

    GlobalConfig* m_global;
    QCheckBox* m_never = nullptr;
};

// What the caller does with the upload question's answer: IDYES uploads;
// a cleared "Show this dialog" stores 1 (upload) or 2 (do not) as the
// global "Remote Edit Upload Action". True when the file is to go up.
bool ApplyUploadAnswer(GlobalConfig* global, int result, bool dontAskAgain);

// The file's name and full remote path by the session's rules; both empty
// without a session or when the rules give nothing.
void GetRemoteFileNameAndPath(Session* session, const FileAttributes* file, VString& name, VString& path);
