/*
 * Lets the user choose an icon file and an icon number on private copies, and hands them back
 * through the caller's pointers when OK is pressed. The base class holds the copies and the rules,
 * and reaches the widgets through four virtual calls that the derived window implements. Edits,
 * browsing and OK first pull the line edit into the file name copy, and a new file name resets the
 * number. InitControls has to run after the widgets exist, since it calls those virtuals.
 */
#include "options/session_options/change_icon_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "widgets/choosers/file_dialog.h"
#include "widgets/helpers/string_bridges.h"
#include "options/session_options/page_widgets.h"

ChangeIconDialogBase::ChangeIconDialogBase(VString* iconFile, int32_t* iconNumber, QWidget* parent)
    : VDialog(parent), callerFile_(iconFile), callerNumber_(iconNumber)
{
}

// Runs from the derived constructor, not the base one, where the virtual calls could not reach the
// derived class.
void ChangeIconDialogBase::InitControls()
{
    number_ = *callerNumber_;
    file_ = *callerFile_;
    ExchangeFileName(false);
    SelectIcon(0);
    ClearIcons();
}

void ChangeIconDialogBase::OnSelChange() { number_ = GetSelectedIcon(); }

void ChangeIconDialogBase::OnChangeFileName()
{
    ExchangeFileName(true);
    number_ = 0;
    ClearIcons();
}

void ChangeIconDialogBase::OnBrowse()
{
    // The typed name is taken over first, so the chooser starts from it even when it was just
    // edited; cancelling leaves the number alone.
    ExchangeFileName(true);
    VFileDialog dialog(true, nullptr, nullptr, nullptr, nullptr, file_.GetString(), 0, "|", nullptr);
    if (dialog.DoModal() != kResultOk)
        return;
    // setText does not emit textEdited, so OnChangeFileName does not run for a browsed file and
    // the number is reset here.
    number_ = 0;
    file_ = dialog.GetPathName();
    ExchangeFileName(false);
    ClearIcons();
}

void ChangeIconDialogBase::OnOK()
{
    ExchangeFileName(true);
    *callerNumber_ = number_;
    *callerFile_ = file_;
    VDialog::OnOK();
}

ChangeIconDialog::ChangeIconDialog(VString* iconFile, int32_t* iconNumber, QWidget* parent)
    : ChangeIconDialogBase(iconFile, iconNumber, parent)
{
    setObjectName("ChangeIconDialog");
    setWindowTitle(tr("Change Icon"));
    auto* grid = new QGridLayout(this);
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    fileName_ = NamedWidget<QLineEdit>("peditFilename", this);
    icons_ = NamedWidget<QListWidget>("plistIcons", this);
    icons_->setViewMode(QListView::IconMode);
    icons_->setFlow(QListView::LeftToRight);
    icons_->setMovement(QListView::Static);
    icons_->setResizeMode(QListView::Adjust);
    icons_->setUniformItemSizes(true);
    buttons_ = NamedWidget<QDialogButtonBox>("pbtnbox", this);
    buttons_->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Open | QDialogButtonBox::Cancel);
    buttons_->button(QDialogButtonBox::Open)->setText(tr("Browse..."));
    grid->addWidget(BuddyLabel("&File name:", "label", fileName_, this), 0, 0, 1, 2);
    grid->addWidget(fileName_, 1, 0, 1, 2);
    grid->addWidget(BuddyLabel("Current &icon:", "label_2", icons_, this), 2, 0, 1, 2);
    grid->addWidget(icons_, 3, 0, 1, 2);
    grid->addWidget(buttons_, 4, 1);
    fileName_->setMinimumWidth(300);
    setTabOrder(fileName_, icons_);
    setTabOrder(icons_, buttons_);

    InitControls();

    connect(fileName_, &QLineEdit::textEdited, this, [this] { OnChangeFileName(); });
    connect(icons_, &QListWidget::currentRowChanged, this, [this] { OnSelChange(); });
    // Ok and Open both have the accept role, so the box's accepted signal would fire for Browse as
    // well; each button is connected by itself.
    connect(buttons_->button(QDialogButtonBox::Ok), &QPushButton::clicked, this, [this] { OnOK(); });
    connect(buttons_->button(QDialogButtonBox::Open), &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void ChangeIconDialog::ClearIcons() { icons_->clear(); }

int ChangeIconDialog::SelectIcon(int row)
{
    icons_->setCurrentRow(row);
    return row;
}

int ChangeIconDialog::GetSelectedIcon() { return icons_->currentRow(); }

void ChangeIconDialog::ExchangeFileName(bool fromWidget)
{
    if (fromWidget)
        VStringFromQString(file_, fileName_->text());
    else
        fileName_->setText(ToQString(file_));
}
