/*
 * Asks whether to replace a remote file whose existence is unknown, and sends the answer to the
 * base class. The constructor does all the work here: it lays out the form, shows the base's
 * m_fileName and connects every button, so DoModal has only to run it. Yes, No and their to-all
 * forms each reach their own base handler, and Cancel rejects.
 */
#include "portage/dialogs/confirm_replace_dialog.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "portage/dialogs/dialog_parts.h"
#include "widgets/helpers/string_bridges.h"

ConfirmReplaceDialog::ConfirmReplaceDialog(const char* fileName, int32_t* action, bool* all, QWidget* parent)
    : VDialog(parent), ConfirmReplaceDialogBase(fileName, action, all)
{
    setObjectName("ConfirmReplaceDialog");
    setWindowTitle("Confirm File Replace");
    auto* grid = new QGridLayout(this);
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    grid->addWidget(PictureLabel(":/PortageQt/Resources/ReplaceFile_32.png", "label", this), 0, 0, 2, 1);
    QLabel* name = PlainLabel("plblFilename", this);
    name->setText(ToQString(m_fileName));
    grid->addWidget(name, 0, 1);
    grid->addWidget(SeparatorLine("frame", this), 1, 1);
    auto* explanation = new QLabel("The existence of the remote file could not be verified.", this);
    explanation->setObjectName("plblExplanationText");
    grid->addWidget(explanation, 2, 1);
    auto* question = new QLabel("Do you want to replace it, if it exists?", this);
    question->setObjectName("plblQuestionText");
    grid->addWidget(question, 3, 1);
    // The set is fixed, so button() finds each of them below and its result is used without a null
    // test.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Yes | QDialogButtonBox::YesToAll | QDialogButtonBox::No |
                                             QDialogButtonBox::NoToAll | QDialogButtonBox::Cancel,
                                         this);
    buttons->setObjectName("pbtnbox");
    grid->addWidget(buttons, 4, 0, 1, 2);
    // The box's accepted signal comes for Yes and Yes to All alike; connecting each button's own
    // clicked signal keeps the answers apart.
    connect(buttons->button(QDialogButtonBox::Yes), &QPushButton::clicked, this, &ConfirmReplaceDialog::OnYes);
    connect(buttons->button(QDialogButtonBox::No), &QPushButton::clicked, this, &ConfirmReplaceDialog::OnNo);
    connect(buttons->button(QDialogButtonBox::YesToAll), &QPushButton::clicked, this,
            &ConfirmReplaceDialog::OnYesToAll);
    connect(buttons->button(QDialogButtonBox::NoToAll), &QPushButton::clicked, this,
            &ConfirmReplaceDialog::OnNoToAll);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}
