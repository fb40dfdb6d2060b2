#include "portage/dialogs/open_action_dialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "config/model/file_types.h"
#include "foundation/reports/report_message.h"
#include "portage/dialogs/dialog_parts.h"
#include "widgets/helpers/text_elide.h"
#include "options/helpers/command_line.h"

namespace {

const char kHazardText[] =
    "Opening a file that has been downloaded from the Internet is a potentially hazardous operation.  It is "
    "possible that the file may contain a virus that could compromise the integrity of your operating system.";

QLabel* TextLabel(const QString& text, QWidget* parent, bool wrap = false)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(wrap);
    return label;
}

}  // namespace

FileOpenActionDialogBase::FileOpenActionDialogBase(const VFileTypeDefinition* fileType, int32_t* action,
                                                   bool* remember, QWidget* parent)
    : VDialog(parent), m_fileType(fileType), m_action(action), m_remember(remember)
{
    m_programText = fileType ? fileType->m_openCommand : VString();
    if (m_programText.IsEmpty())
        return;
    if (StripCommandArguments(m_programText) && !m_programText.IsEmpty()) {
        m_programValid = true;
        return;
    }
    VReportMessageParams invalid(kMsgInvalidOpenCommand);
    m_programText = invalid.GetTextNoNewline();
}

FileOpenActionDialog::FileOpenActionDialog(const VFileTypeDefinition* fileType, int32_t* action, bool* remember,
                                           QWidget* parent)
    : FileOpenActionDialogBase(fileType, action, remember, parent)
{
    setObjectName("FileOpenActionDialog");
    setWindowTitle(tr("Open Remote File"));
    QGridLayout* grid = FormGrid(this);
    grid->addWidget(WarningIconLabel("plblDialogIcon", this), 0, 0, 2, 1);
    grid->addWidget(TextLabel(tr("File type:"), this), 0, 1);
    QLabel* type = PlainLabel("plblTypeDescription", this);
    type->setText(QString::fromLocal8Bit(fileType ? fileType->GetName().GetString() : ""));
    grid->addWidget(type, 0, 2);
    grid->addWidget(TextLabel(tr("Open with:"), this), 1, 1);
    m_program = PlainLabel("plblExecutable", this);
    m_program->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    grid->addWidget(m_program, 1, 2);
    grid->addWidget(SeparatorLine("line", this), 2, 1, 1, 2);
    grid->addWidget(TextLabel(tr(kHazardText), this, true), 3, 1, 1, 2);
    grid->addWidget(TextLabel(tr("You should only open files obtained from sites you trust."), this), 4, 1, 1, 2);
    grid->addWidget(TextLabel(tr("What do you want to do with this file?"), this), 5, 1, 1, 2);
    m_open = new QRadioButton(tr("&Open it"), this);
    m_open->setObjectName("pradioOpen");
    grid->addWidget(m_open, 6, 1, 1, 2);
    m_save = new QRadioButton(tr("&Save it to disk"), this);
    m_save->setObjectName("pradioSaveAs");
    m_save->setChecked(true);
    grid->addWidget(m_save, 7, 1, 1, 2);
    m_store = new QCheckBox(tr("Save this setting for this file type &permanently."), this);
    m_store->setObjectName("pchkStoreSetting");
    grid->addWidget(m_store, 8, 1, 1, 2);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName("pbtnbox");
    grid->addWidget(buttons, 9, 1, 1, 2);
    grid->setColumnStretch(2, 1);
    setTabOrder(buttons, m_open);
    setTabOrder(m_open, m_save);
    setTabOrder(m_save, m_store);
    setMinimumWidth(460);
    m_open->setEnabled(m_programValid);
    ShowProgram();
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void FileOpenActionDialog::ShowProgram()
{
    VString shown = m_programValid ? ElideTextForWidget(m_program, m_programText) : m_programText;
    m_program->setText(QString::fromLocal8Bit(shown.GetString()));
}

void FileOpenActionDialog::resizeEvent(QResizeEvent* event)
{
    FileOpenActionDialogBase::resizeEvent(event);
    ShowProgram();
}

void FileOpenActionDialog::OnOK()
{
    *m_action = m_open->isChecked() ? kOpenActionOpen : kOpenActionSave;
    *m_remember = m_store->isChecked();
    VDialog::OnOK();
}

FileOpenActionNoTypeDialog::FileOpenActionNoTypeDialog(int32_t* action, QWidget* parent)
    : VDialog(parent), m_action(action)
{
    setObjectName("FileOpenActionNoTypeDialog");
    setWindowTitle(tr("Open Remote File of Unknown Type"));
    QGridLayout* grid = FormGrid(this);
    grid->addWidget(WarningIconLabel("plblDialogIcon", this), 0, 0, 2, 1);
    grid->addWidget(TextLabel(tr("You have chosen to open a file of unknown type."), this), 0, 1);
    grid->addWidget(TextLabel(tr(kHazardText), this, true), 1, 1);
    grid->addWidget(TextLabel(tr("What do you want to do with this file?"), this), 2, 1);
    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Open | QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    buttons->setObjectName("pbtnbox");
    QPushButton* open = buttons->button(QDialogButtonBox::Open);
    QPushButton* save = buttons->button(QDialogButtonBox::Save);
    open->setText(tr("Open Wit&h..."));
    save->setText(tr("Save &As..."));
    grid->addWidget(buttons, 3, 1);
    setMinimumWidth(460);
    // Each button ends the run itself; accepted() would end it a second time.
    buttons->disconnect(this);
    connect(open, &QPushButton::clicked, this, &FileOpenActionNoTypeDialog::OnOpenWith);
    connect(save, &QPushButton::clicked, this, &FileOpenActionNoTypeDialog::OnSaveAs);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void FileOpenActionNoTypeDialog::OnOpenWith()
{
    *m_action = kOpenActionOpenWith;
    VDialog::OnOK();
}

void FileOpenActionNoTypeDialog::OnSaveAs()
{
    *m_action = kOpenActionSave;
    VDialog::OnOK();
}
