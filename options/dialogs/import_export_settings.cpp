#include "options/dialogs/import_export_settings.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "foundation/reports/report_message.h"
#include "widgets/choosers/browse.h"
#include "widgets/helpers/string_bridges.h"
#include "options/dialogs/import_export_execution_dialog.h"

namespace {

const uint32_t kMessageImportFromFile = 0x6138010Eu;
const uint32_t kMessageExportToFile = 0x6138010Fu;
const uint32_t kMessageImportButton = 0x61380110u;
const uint32_t kMessageExportButton = 0x61380111u;
const uint32_t kMessageSelectImportFile = 0x61380112u;
const uint32_t kMessageSelectExportFile = 0x61380113u;
const uint32_t kMessageSettingsFiles = 0x61380114u;
const uint32_t kMessageGlobalOptionsBox = 0x61380115u;
const uint32_t kMessageSessionsBox = 0x61380116u;
const uint32_t kMessageAllFiles = 0x61380078u;

VString Text(uint32_t code)
{
    return VString(GetMessageText(code).c_str());
}

VString FilterEntry(uint32_t code, const char* pattern)
{
    VReportMessageParams description(code);
    description.AddArgument(pattern);
    return VString(description.GetOneLineTextTrimmed()) + "|" + pattern + "|";
}

}  // namespace

ImportExportSettingsDialogBase::ImportExportSettingsDialogBase(bool isImport, IImportExportSink* sink,
                                                               const VString& configFolder,
                                                               bool personalDataSeparate, QWidget* parent)
    : VDialog(parent),
      isImport_(isImport),
      sink_(sink),
      configFolder_(configFolder),
      personalDataSeparate_(personalDataSeparate)
{
}

VString ImportExportSettingsDialogBase::GetTitle() const
{
    return Text(isImport_ ? kMessageImportSettingsTitle : kMessageExportSettingsTitle);
}

VString ImportExportSettingsDialogBase::GetFileLabel() const
{
    return Text(isImport_ ? kMessageImportFromFile : kMessageExportToFile);
}

VString ImportExportSettingsDialogBase::GetOkCaption() const
{
    return Text(isImport_ ? kMessageImportButton : kMessageExportButton);
}

VString ImportExportSettingsDialogBase::GetFileDialogTitle() const
{
    return Text(isImport_ ? kMessageSelectImportFile : kMessageSelectExportFile);
}

VString ImportExportSettingsDialogBase::GetFileFilter()
{
    return FilterEntry(kMessageSettingsFiles, "*.xml") + FilterEntry(kMessageAllFiles, "*.*") + "|";
}

uint32_t ImportExportSettingsDialogBase::GetContentFlags() const
{
    return (globalOptions_ ? kSettingsGlobalOptions : 0) | (sessions_ ? kSettingsSessions : 0);
}

bool ImportExportSettingsDialogBase::CanRun() const
{
    return (globalOptions_ || sessions_) && !fileName_.IsEmpty();
}

void ImportExportSettingsDialogBase::SetGlobalOptions(bool on)
{
    globalOptions_ = on;
    UpdateOk();
}

void ImportExportSettingsDialogBase::SetSessions(bool on)
{
    sessions_ = on;
    UpdateOk();
}

void ImportExportSettingsDialogBase::SetFileName(const VString& name)
{
    fileName_ = name;
    UpdateOk();
}

void ImportExportSettingsDialogBase::RunJob()
{
    if (!CanRun())
        return;
    if (RunExecutionDialog(GetContentFlags()) == 1)
        done(1);
}

ImportExportSettingsDialog::ImportExportSettingsDialog(bool isImport, IImportExportSink* sink,
                                                       const VString& configFolder, bool personalDataSeparate,
                                                       QWidget* parent)
    : ImportExportSettingsDialogBase(isImport, sink, configFolder, personalDataSeparate, parent)
{
    setObjectName("ImportExportSettingsDialog");
    setWindowTitle(ToQString(GetTitle()));
    auto* layout = new QGridLayout(this);
    label_ = new QLabel(ToQString(GetFileLabel()), this);
    label_->setObjectName("plblLabel");
    fileName_ = new QLineEdit(this);
    fileName_->setObjectName("peditFilename");
    fileName_->setMinimumWidth(320);
    label_->setBuddy(fileName_);
    browse_ = new QPushButton("...", this);
    browse_->setObjectName("pbtnBrowse");
    browse_->setMaximumWidth(40);
    globalOptions_ = new QCheckBox(ToQString(Text(kMessageGlobalOptionsBox)), this);
    globalOptions_->setObjectName("pchkGlobalOptions");
    globalOptions_->setChecked(GetGlobalOptions());
    sessions_ = new QCheckBox(ToQString(Text(kMessageSessionsBox)), this);
    sessions_->setObjectName("pchkSessions");
    sessions_->setChecked(GetSessions());
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons_->setObjectName("pbtnbox");
    buttons_->button(QDialogButtonBox::Ok)->setText(ToQString(GetOkCaption()));
    buttons_->button(QDialogButtonBox::Ok)->setEnabled(false);
    layout->addWidget(label_, 0, 0, 1, 2);
    layout->addWidget(fileName_, 1, 0);
    layout->addWidget(browse_, 1, 1);
    layout->addWidget(globalOptions_, 2, 0, 1, 2);
    layout->addWidget(sessions_, 3, 0, 1, 2);
    layout->addWidget(buttons_, 4, 0, 1, 2);
    connect(globalOptions_, &QCheckBox::toggled, this, &ImportExportSettingsDialog::OnToggleGlobalOptionsOption);
    connect(sessions_, &QCheckBox::toggled, this, &ImportExportSettingsDialog::OnToggleSessionsOption);
    connect(fileName_, &QLineEdit::textChanged, this, &ImportExportSettingsDialog::OnFilenameChanged);
    connect(browse_, &QPushButton::clicked, this, &ImportExportSettingsDialog::OnBrowse);
    // OK runs the job first; the box's own accepted would close at once.
    connect(buttons_->button(QDialogButtonBox::Ok), &QPushButton::clicked, this, &ImportExportSettingsDialog::OnOK);
    connect(buttons_, &QDialogButtonBox::rejected, this, &ImportExportSettingsDialog::reject);
}

void ImportExportSettingsDialog::OnToggleGlobalOptionsOption(bool on) { SetGlobalOptions(on); }
void ImportExportSettingsDialog::OnToggleSessionsOption(bool on) { SetSessions(on); }

void ImportExportSettingsDialog::OnFilenameChanged(const QString& text)
{
    VString name;
    AssignVStringFromQString(name, text);
    SetFileName(name);
}

void ImportExportSettingsDialog::OnBrowse()
{
    VString filter = GetFileFilter();
    VString title = GetFileDialogTitle();
    // Export: any name, and no overwrite question.
    BrowseForFileToEdit(fileName_, IsImport(), nullptr, title.GetString(), nullptr, "xml", 0, filter.GetString(), this);
}

void ImportExportSettingsDialog::OnOK() { RunJob(); }

void ImportExportSettingsDialog::EnableOk(bool enable)
{
    buttons_->button(QDialogButtonBox::Ok)->setEnabled(enable);
}

int ImportExportSettingsDialog::RunExecutionDialog(uint32_t contentFlags)
{
    ImportExportExecutionDialog execution(IsImport(), GetFileName(), contentFlags, ConfigFolder(),
                                          PersonalDataSeparate(), Sink(), this);
    return execution.DoModal();
}
