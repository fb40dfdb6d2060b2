#include "portage/dialogs/cached_copy_dialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "config/model/global_config.h"
#include "engine/os/operating_system.h"
#include "engine/records/file_attributes.h"
#include "engine/session/session.h"
#include "portage/dialogs/dialog_parts.h"
#include "widgets/helpers/text_elide.h"

namespace {

const char kUploadActionOption[] = "Remote Edit Upload Action";
const char kNeverUseCachedOption[] = "Never Use Cached File for Remote Editing";

QDialogButtonBox* YesNoButtons(QDialog* dialog)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Yes | QDialogButtonBox::No, dialog);
    buttons->setObjectName("pbtnbox");
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

}  // namespace

void GetRemoteFileNameAndPath(Session* session, const FileAttributes* file, VString& name, VString& path)
{
    name.Empty();
    path.Empty();
    OperatingSystem* os = session && file ? session->GetRemoteOperatingSystem() : nullptr;
    if (!os)
        return;
    VString folder;
    if (!os->SplitEntryPath(file, folder, name))
        name.Empty();
    if (!os->GetFullPath(file, path))
        path.Empty();
}

bool ApplyUploadAnswer(GlobalConfig* global, int result, bool dontAskAgain)
{
    bool upload = result == 6;
    if (dontAskAgain && global)
        global->SetNumber(kUploadActionOption, upload ? 1 : 2);
    return upload;
}

ConfirmUploadDialog::ConfirmUploadDialog(Session* session, const FileAttributes* file, QWidget* parent)
    : VDialog(parent)
{
    setObjectName("ConfirmUploadDialog");
    setWindowTitle(tr("Confirm Upload"));
    QGridLayout* grid = FormGrid(this);
    grid->addWidget(PictureLabel(":/PortageQt/Resources/ReplaceFile_32.png", "label", this), 0, 0, 2, 1);
    QLabel* fileName = PlainLabel("plblFilename", this);
    grid->addWidget(fileName, 0, 1, 1, 2);
    grid->addWidget(SeparatorLine("line", this), 1, 1, 1, 2);
    auto* explanation = new QLabel(tr("This file has been modified on the local machine and may be different than the "
                                      "corresponding file on the remote machine."),
                                   this);
    explanation->setObjectName("label_2");
    explanation->setWordWrap(true);
    grid->addWidget(explanation, 2, 1, 1, 2);
    QLabel* host = PlainLabel("plblTargetHost", this);
    host->setIndent(20);
    grid->addWidget(host, 3, 1, 1, 2);
    m_pathLabel = PlainLabel("plblTargetFilePath", this);
    m_pathLabel->setIndent(20);
    m_pathLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    grid->addWidget(m_pathLabel, 4, 1, 1, 2);
    auto* question = new QLabel(tr("Do you want to upload the new file?"), this);
    question->setObjectName("label_5");
    grid->addWidget(question, 5, 1, 1, 2);
    m_showDialog = new QCheckBox(tr("Show this dialog"), this);
    m_showDialog->setObjectName("pchkShowDialog");
    m_showDialog->setChecked(true);
    grid->addWidget(m_showDialog, 6, 1);
    QDialogButtonBox* buttons = YesNoButtons(this);
    grid->addWidget(buttons, 6, 2);
    grid->setColumnStretch(1, 1);
    setTabOrder(buttons, m_showDialog);
    setMinimumWidth(420);

    VString name;
    GetRemoteFileNameAndPath(session, file, name, m_path);
    fileName->setText(QString::fromLocal8Bit(name.GetString()));
    if (session)
        host->setText(QString::fromLocal8Bit(session->GetHostName().GetString()));
    RefreshPathText();
    connect(buttons->button(QDialogButtonBox::Yes), &QPushButton::clicked, this, &ConfirmUploadDialog::OnYes);
    connect(buttons->button(QDialogButtonBox::No), &QPushButton::clicked, this, &ConfirmUploadDialog::OnNo);
}

bool ConfirmUploadDialog::IsDontAskAgain() const
{
    return !m_showDialog->isChecked();
}

void ConfirmUploadDialog::resizeEvent(QResizeEvent* event)
{
    VDialog::resizeEvent(event);
    RefreshPathText();
}

void ConfirmUploadDialog::RefreshPathText()
{
    m_pathLabel->setText(QString::fromLocal8Bit(ElideTextForWidget(m_pathLabel, m_path).GetString()));
}

ConfirmUseCachedFileDialog::ConfirmUseCachedFileDialog(GlobalConfig* global, QWidget* parent)
    : VDialog(parent), m_global(global)
{
    setObjectName("ConfirmUseCachedFileDialog");
    setWindowTitle(tr("Confirm Use Cached File"));
    QGridLayout* grid = FormGrid(this);
    grid->addWidget(PictureLabel(":/PortageQt/Resources/FileUnknown_32.png", "label", this), 0, 0, 2, 1);
    auto* exists = new QLabel(tr("A copy of this file exists in cache."), this);
    exists->setObjectName("label_2");
    grid->addWidget(exists, 0, 1, 1, 2);
    auto* question = new QLabel(tr("Would you like to open the cached copy?"), this);
    question->setObjectName("label_3");
    grid->addWidget(question, 1, 1, 1, 2);
    m_never = new QCheckBox(tr("Never use cached file"), this);
    m_never->setObjectName("pchkNeverUseCached");
    grid->addWidget(m_never, 2, 1);
    QDialogButtonBox* buttons = YesNoButtons(this);
    grid->addWidget(buttons, 2, 2);
    setTabOrder(m_never, buttons);
    connect(buttons->button(QDialogButtonBox::Yes), &QPushButton::clicked, this, &ConfirmUseCachedFileDialog::OnYes);
    connect(buttons->button(QDialogButtonBox::No), &QPushButton::clicked, this, &ConfirmUseCachedFileDialog::OnNo);
}

void ConfirmUseCachedFileDialog::StoreNeverUseCached()
{
    if (m_global)
        m_global->SetFlag(kNeverUseCachedOption, m_never->isChecked());
}

void ConfirmUseCachedFileDialog::OnYes()
{
    StoreNeverUseCached();
    EndDialog(6);
}

void ConfirmUseCachedFileDialog::OnNo()
{
    StoreNeverUseCached();
    EndDialog(7);
}
