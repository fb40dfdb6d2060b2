#include "options/dialogs/import_export_execution_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "widgets/helpers/string_bridges.h"

namespace {

const uint32_t kMessageClose = 0x61380117u;

}  // namespace

ImportExportExecutionDialog::ImportExportExecutionDialog(bool isImport, const VString& path, uint32_t contentFlags,
                                                         const VString& configFolder, bool personalDataSeparate,
                                                         IImportExportSink* applicationSink, QWidget* parent)
    : ImportExportExecutionDialogBase(isImport, path, contentFlags, configFolder, personalDataSeparate,
                                      applicationSink, parent)
{
    setObjectName("ImportExportExecutionDialog");
    setWindowTitle(ToQString(GetTitle()));
    auto* layout = new QVBoxLayout(this);
    fileLabel_ = new QLabel(ToQString(GetFileLabel()), this);
    fileLabel_->setObjectName("plabelFilename");
    fileLabel_->setTextFormat(Qt::PlainText);
    results_ = new QTextEdit(this);
    results_->setObjectName("peditResults");
    results_->setReadOnly(true);
    results_->setMinimumSize(460, 220);
    close_ = new QPushButton(QString::fromStdString(GetMessageText(kMessageClose)), this);
    close_->setObjectName("pbtnClose");
    close_->setEnabled(false);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(close_);
    layout->addWidget(fileLabel_);
    layout->addWidget(results_);
    layout->addLayout(buttons);
    connect(close_, &QPushButton::clicked, this, [this] { OnClose(); });
    QTimer::singleShot(1, this, [this] { Execute(); });
}

void ImportExportExecutionDialog::AppendResultMessage(IReportMessageParams& message)
{
    // Plain text: a line may quote a file name or a parser's error.
    QTextCursor cursor(results_->document());
    cursor.movePosition(QTextCursor::End);
    if (!results_->document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(QString::fromUtf8(message.GetTextNoNewline()));
    repaint();
}

void ImportExportExecutionDialog::OnExecutionFinished()
{
    close_->setEnabled(true);
    close_->setDefault(true);
    close_->setFocus();
}
