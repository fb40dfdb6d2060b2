// The settings import and export dialog: the XML file and which parts of
// the configuration to carry; OK runs the job in its own window and this
// dialog closes only when the job succeeded.
#pragma once

#include <cstdint>

#include "foundation/text/vstring.h"
#include "widgets/dialogs/vdialog.h"

class IImportExportSink;
class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;

class ImportExportSettingsDialogBase : public VDialog {
    Q_OBJECT
public:
    ImportExportSettingsDialogBase(bool isImport, IImportExportSink* sink, const VString& configFolder,
                                   bool personalDataSeparate, QWidget* parent);

    bool IsImport() const { return isImport_; }
    VString GetTitle() const;
    VString GetFileLabel() const;
    VString GetOkCaption() const;
    VString GetFileDialogTitle() const;
    // The file dialog's filters in the "description|pattern|...|" form.
    static VString GetFileFilter();

    bool GetGlobalOptions() const { return globalOptions_; }
    bool GetSessions() const { return sessions_; }
    const VString& GetFileName() const { return fileName_; }
    // 1 for the global options, plus 2 for the sessions.
    uint32_t GetContentFlags() const;
    // A file and at least one part.
    bool CanRun() const;

    void SetGlobalOptions(bool on);
    void SetSessions(bool on);
    void SetFileName(const VString& name);
    // Runs the job's window; its 1 ends this dialog with 1, anything else
    // keeps this dialog and its choices.
    void RunJob();

protected:
    virtual void EnableOk(bool enable) = 0;
    // The job's window over this dialog; its result.
    virtual int RunExecutionDialog(uint32_t contentFlags) = 0;

    IImportExportSink* Sink() const { return sink_; }
    const VString& ConfigFolder() const { return configFolder_; }
    bool PersonalDataSeparate() const { return personalDataSeparate_; }

private:
    void UpdateOk() { EnableOk(CanRun()); }

    bool isImport_;
    IImportExportSink* sink_;
    VString configFolder_;
    bool personalDataSeparate_;
    bool globalOptions_ = true;
    bool sessions_ = true;
    VString fileName_;
};

class ImportExportSettingsDialog : public ImportExportSettingsDialogBase {
    Q_OBJECT
public:
    ImportExportSettingsDialog(bool isImport, IImportExportSink* sink, const VString& configFolder,
                               bool personalDataSeparate, QWidget* parent);

public slots:
    void OnToggleGlobalOptionsOption(bool on);
    void OnToggleSessionsOption(bool on);
    void OnFilenameChanged(const QString& text);
    void OnBrowse();
    void OnOK() override;

protected:
    void EnableOk(bool enable) override;
    int RunExecutionDialog(uint32_t contentFlags) override;

private:
    QLabel* label_;
    QLineEdit* fileName_;
    QPushButton* browse_;
    QCheckBox* globalOptions_;
    QCheckBox* sessions_;
    QDialogButtonBox* buttons_;
};
