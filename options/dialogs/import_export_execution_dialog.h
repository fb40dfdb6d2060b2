// The window of a settings import or export run: the file it works on, the
// run's lines as they come, and Close once the run has ended.
#pragma once

#include "options/dialogs/import_export_execution.h"

class QLabel;
class QPushButton;
class QTextEdit;

class ImportExportExecutionDialog : public ImportExportExecutionDialogBase {
    Q_OBJECT
public:
    // The run starts once the dialog's modal loop runs.
    ImportExportExecutionDialog(bool isImport, const VString& path, uint32_t contentFlags,
                                const VString& configFolder, bool personalDataSeparate,
                                IImportExportSink* applicationSink, QWidget* parent);

    void AppendResultMessage(IReportMessageParams& message);
    void OnExecutionFinished();

protected:
    void AppendReportLine(IReportMessageParams& message) override { AppendResultMessage(message); }
    void EnableClose() override { OnExecutionFinished(); }

private:
    QLabel* fileLabel_;
    QTextEdit* results_;
    QPushButton* close_;
};
