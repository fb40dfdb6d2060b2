// The upload list dialog: a file chooser whose lower part lists the files
// chosen so far, with Remove, an optional Start Upload and an optional
// "send as text" box.
#pragma once

#include <deque>
#include <string>

#include <QWidget>

#include "halyard/transfers/upload_list.h"
#include "widgets/choosers/file_dialog.h"

class QCheckBox;
class QListWidget;
class QPushButton;

namespace Halyard {

class TransferFileListDialog;

class TransferFileListPage : public QWidget {
    Q_OBJECT
public:
    TransferFileListPage(UploadListBase* list, bool showAscii, bool ascii, bool showStartUpload,
                         bool* startUpload, TransferFileListDialog* dialog);

    void AddPath(const std::string& path);
    bool AsciiChecked() const;

private slots:
    void OnStartUpload();
    void OnSelchangeFilelist();
    void OnRemove();

private:
    void UpdateButtons();

    UploadListBase* m_list;
    bool* m_startUpload;
    TransferFileListDialog* m_dialog;
    QListWidget* m_files;
    QCheckBox* m_ascii;
    QPushButton* m_start;
    QPushButton* m_remove;
};

class TransferFileListDialog : public VFileDialog {
    Q_OBJECT
public:
    TransferFileListDialog(const std::string& title, const std::string& folder, std::deque<std::string>* list,
                           bool showStartUpload, bool* startUpload, bool showAscii, bool* ascii, QWidget* parent);

    TransferFileListPage* Page() { return m_page; }

public slots:
    void OnAdd();
    void OnOk();

protected:
    // The chooser's own accept (Enter, a double-click on a file) adds.
    void accept() override { OnAdd(); }
    void showEvent(QShowEvent* event) override;

private:
    void SizeChooserViews();
    void HideChooserButtons();

    std::deque<std::string>* m_target;
    UploadListBase m_list;
    bool* m_ascii;
    TransferFileListPage* m_page;
};

// The session's question before a send: true when accepted with files listed.
bool ShowTransferFileListDialog(QWidget* parent, const std::string& protocol, const std::string& folder,
                                std::deque<std::string>* list, bool showStartUpload, bool* startUpload,
                                bool showAscii, bool* ascii);

}  // namespace Halyard
