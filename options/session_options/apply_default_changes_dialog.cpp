/*
 * Asks whether changes to the default session should go to all sessions, and returns the answer
 * without applying anything itself. The "all" button accepts the dialog and the "default only"
 * button rejects it, so closing the window or pressing Escape counts as the narrower choice.
 */
#include "options/session_options/apply_default_changes_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "options/session_options/page_widgets.h"

ApplyDefaultSessionChangesDialog::ApplyDefaultSessionChangesDialog(QWidget* parent) : VDialog(parent)
{
    setObjectName("ApplyDefaultSessionChangesDialog");
    setWindowTitle(QString());
    auto* grid = new QGridLayout(this);
    auto* icon = NamedWidget<QLabel>("plblIcon", this);
    // Size and picture both come from the current style, so the icon matches the platform's own
    // message boxes.
    int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, this).pixmap(size, size));
    icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* message = TextWidget<QLabel>("Do you want to apply the changes that you made to the default session to "
                                       "ALL of your sessions?\n\nWARNING: There is no UNDO for this change.",
                                       "plblMessage", this);
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(icon, 0, 0);
    grid->addWidget(message, 0, 1);
    auto* buttons = new QHBoxLayout();
    buttons->setObjectName("playout");
    defaultOnly_ = TextWidget<QPushButton>("Change &Default session only", "pbtnDefaultOnly", this);
    changeAll_ = TextWidget<QPushButton>("Change &ALL sessions (no undo)", "pbtnChangeAll", this);
    // Together with the focus set at the end, this makes Enter or Space pick the narrower change;
    // the one without undo takes a deliberate step.
    defaultOnly_->setDefault(true);
    buttons->addWidget(defaultOnly_);
    buttons->addWidget(changeAll_);
    grid->addLayout(buttons, 1, 0, 1, 2);
    // On the press, not the release: the answer cannot be taken back by
    // sliding off the button.
    connect(defaultOnly_, &QPushButton::pressed, this, &QDialog::reject);
    connect(changeAll_, &QPushButton::pressed, this, &QDialog::accept);
    defaultOnly_->setFocus();
}

// Blocks until answered. True means all sessions; every other way out gives false.
bool RunApplyDefaultSessionChangesDialog(QWidget* parent)
{
    ApplyDefaultSessionChangesDialog dialog(parent);
    return dialog.DoModal() == kResultOk;
}
