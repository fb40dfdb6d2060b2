/*
 * Shows both files of an overwrite conflict and turns the user's click into one of the base
 * class's answers. The constructor only lays out widgets; DoModal fills them from the base's
 * texts, connects the buttons, picks the default one and runs the dialog. UpdateButtons fits the
 * buttons to m_choices and m_batch, and UpdateData moves data between the base's members and the
 * widgets in either direction. ElidePath and resizeEvent keep the two paths fitted to their
 * labels, and OnRename asks for another name through a file chooser.
 */
#include "portage/dialogs/confirm_overwrite_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "portage/dialogs/dialog_parts.h"
#include "widgets/choosers/file_dialog.h"
#include "widgets/helpers/string_bridges.h"
#include "widgets/helpers/text_elide.h"

ConfirmOverwriteDialog::ConfirmOverwriteDialog(int32_t* action, uint32_t choices, bool* all, bool batch,
                                               QWidget* parent)
    : VDialog(parent), ConfirmOverwriteDialogBase(action, choices, all, batch)
{
    setObjectName("ConfirmOverwriteDialog");
    setWindowTitle("Confirm File Replace");
    auto* grid = new QGridLayout(this);
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    auto* picture = PictureLabel(":/PortageQt/Resources/ReplaceFile_32.png", "label", this);
    grid->addWidget(picture, 0, 0, 3, 1);
    int row = 0;
    m_name = PlainLabel("plblFilename", this);
    grid->addWidget(m_name, row++, 1, 1, 2);
    grid->addWidget(SeparatorLine("frame", this), row++, 1, 1, 2);
    auto* exists = new QLabel("A file with this name already exists in the destination folder.", this);
    exists->setObjectName("label_2");
    grid->addWidget(exists, row++, 1, 1, 2);
    // Captures row by reference, so each call takes the next row and the order of the calls is the
    // order on screen.
    auto sideLabel = [&](const char* name) {
        QLabel* label = PlainLabel(name, this);
        label->setIndent(25);
        grid->addWidget(label, row++, 1, 1, 2);
        return label;
    };
    m_targetPath = sideLabel("plblTargetFilePath");
    m_targetSize = sideLabel("plblTargetFileSize");
    m_targetTime = sideLabel("plblTargetFileTime");
    m_targetLocalTime = sideLabel("plblTargetLocalTime");
    grid->addWidget(SeparatorLine("frame_2", this), row, 1);
    m_rename = new QPushButton("Rena&me...", this);
    m_rename->setObjectName("pbtnRename");
    grid->addWidget(m_rename, row++, 2);
    auto* question = new QLabel("Do you want to replace the existing file with this one?", this);
    question->setObjectName("label_3");
    grid->addWidget(question, row++, 1, 1, 2);
    m_sourcePath = sideLabel("plblSourceFilePath");
    m_sourceSize = sideLabel("plblSourceFileSize");
    m_sourceTime = sideLabel("plblSourceFileTime");
    m_sourceLocalTime = sideLabel("plblSourceLocalTime");
    m_showDialogBox = new QCheckBox("Show this dialog", this);
    m_showDialogBox->setObjectName("pchkShowDialog");
    grid->addWidget(m_showDialogBox, row++, 1, 1, 2);
    // All six are created whatever the question offers; UpdateButtons removes or disables some. Ok
    // serves as Resume.
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Yes | QDialogButtonBox::YesToAll | QDialogButtonBox::No |
                                         QDialogButtonBox::NoToAll | QDialogButtonBox::Ok | QDialogButtonBox::Cancel,
                                     this);
    m_buttons->setObjectName("pbtnbox");
    grid->addWidget(m_buttons, row, 0, 1, 3);
    setTabOrder(m_buttons, m_showDialogBox);
}

int ConfirmOverwriteDialog::DoModal()
{
    PrepareTexts();
    UpdateData(false);
    // Connections are added at each call, so one object serves one run; after a second call a
    // click would reach its handler twice.
    connect(m_rename, &QPushButton::clicked, this, &ConfirmOverwriteDialog::OnRename);
    connect(m_buttons->button(QDialogButtonBox::Yes), &QPushButton::clicked, this, &ConfirmOverwriteDialog::OnYes);
    connect(m_buttons->button(QDialogButtonBox::Ok), &QPushButton::clicked, this, &ConfirmOverwriteDialog::OnResume);
    connect(m_buttons->button(QDialogButtonBox::No), &QPushButton::clicked, this, &ConfirmOverwriteDialog::OnNo);
    // Outside a batch UpdateButtons deletes the to-all buttons, and button() then returns null for
    // them.
    if (m_batch) {
        connect(m_buttons->button(QDialogButtonBox::YesToAll), &QPushButton::clicked, this,
                &ConfirmOverwriteDialog::OnYesToAll);
        connect(m_buttons->button(QDialogButtonBox::NoToAll), &QPushButton::clicked, this,
                &ConfirmOverwriteDialog::OnNoToAll);
    }
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    m_buttons->button(QDialogButtonBox::Ok)->setText("&Resume");
    // Return answers the question the dialog asks, replacing the file; it
    // never appends to a file that may differ.
    QPushButton* yes = m_buttons->button(QDialogButtonBox::Yes);
    QPushButton* no = m_buttons->button(QDialogButtonBox::No);
    for (QAbstractButton* button : m_buttons->buttons())
        if (auto* push = qobject_cast<QPushButton*>(button))
            push->setDefault(false);
    // UpdateButtons disables Yes when m_choices lacks its bit. With only No and Resume offered, No
    // becomes the default, not Resume.
    if (yes && yes->isEnabled())
        yes->setDefault(true);
    else if (no)
        no->setDefault(true);
    return VDialog::DoModal();
}

void ConfirmOverwriteDialog::UpdateButtons()
{
    if (!m_batch) {
        for (QDialogButtonBox::StandardButton b :
             {QDialogButtonBox::YesToAll, QDialogButtonBox::NoToAll, QDialogButtonBox::Cancel}) {
            if (QPushButton* button = m_buttons->button(b)) {
                // removeButton takes the button out of the box without destroying it, hence the
                // delete. On a later call button() finds nothing and the loop passes over it.
                m_buttons->removeButton(button);
                delete button;
            }
        }
    }
    auto enable = [this](QDialogButtonBox::StandardButton which, bool on) {
        if (QPushButton* button = m_buttons->button(which))
            button->setEnabled(on);
    };
    // One bit rules a button and its to-all form: with the No bit alone, No and No to All are
    // enabled while Yes, Yes to All and Resume are greyed.
    enable(QDialogButtonBox::Yes, m_choices & kOverwriteOfferYes);
    enable(QDialogButtonBox::YesToAll, m_choices & kOverwriteOfferYes);
    enable(QDialogButtonBox::No, m_choices & kOverwriteOfferNo);
    enable(QDialogButtonBox::NoToAll, m_choices & kOverwriteOfferNo);
    enable(QDialogButtonBox::Ok, m_choices & kOverwriteOfferResume);
    // Rename is hidden as well when not offered; the buttons above only go grey.
    bool rename = (m_choices & kOverwriteOfferRename) != 0;
    m_rename->setEnabled(rename);
    m_rename->setVisible(rename);
}

void ConfirmOverwriteDialog::UpdateData(bool save)
{
    // The check box is the one value the user can change, so saving copies nothing else.
    if (save) {
        m_showDialog = m_showDialogBox->isChecked();
        return;
    }
    m_name->setText(ToQString(m_nameText));
    m_targetPath->setText(ToQString(m_targetPathText));
    m_targetSize->setText(ToQString(m_targetSizeText));
    m_targetTime->setText(ToQString(m_targetDateText));
    m_targetLocalTime->setText(ToQString(m_targetLocalTimeText));
    m_sourcePath->setText(ToQString(m_sourcePathText));
    m_sourceSize->setText(ToQString(m_sourceSizeText));
    m_sourceTime->setText(ToQString(m_sourceDateText));
    m_sourceLocalTime->setText(ToQString(m_sourceLocalTimeText));
    m_showDialogBox->setChecked(m_showDialog);
}

VString ConfirmOverwriteDialog::ElidePath(bool source, const VString& path)
{
    return ElideTextForWidget(source ? m_sourcePath : m_targetPath, path);
}

void ConfirmOverwriteDialog::resizeEvent(QResizeEvent* event)
{
    VDialog::resizeEvent(event);
    // The base's path texts are refreshed first because the two labels are then set from them;
    // these are the texts ElidePath fits to a label.
    RefreshPathTexts();
    m_sourcePath->setText(ToQString(m_sourcePathText));
    m_targetPath->setText(ToQString(m_targetPathText));
}

void ConfirmOverwriteDialog::OnRename()
{
    VString folder, file;
    GetRenameStart(folder, file);
    VFileDialog chooser(false, file.GetString(), nullptr, nullptr, nullptr, nullptr, 6, "All files (*.*)||", this);
    chooser.SetInitialDirectory(folder.GetString());
    // Any result but 1 leaves the question open and unanswered.
    if (chooser.DoModal() != 1)
        return;
    OnRenamed(chooser.GetPathName(), chooser.GetFileName());
}
