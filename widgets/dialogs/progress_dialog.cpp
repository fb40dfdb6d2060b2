/*
 * Keeps a frameless busy window open until a worker reports the end of its job. The worker calls
 * Finish, which sets an atomic flag and posts a close event to the dialog's thread; closeEvent
 * refuses any close before the flag is set. Return, Enter and Escape are swallowed throughout.
 */
#include "widgets/dialogs/progress_dialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "widgets/dialogs/application_name.h"
#include "widgets/helpers/string_bridges.h"

void VProgressDialogBase::Finish()
{
    // The flag must be set before the event is posted. In the other order the close could arrive
    // first and be ignored, and with no second event the dialog would stay open.
    finished_.store(true);
    PostClose();
}

bool VProgressDialogBase::SwallowsKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape;
}

VProgressDialog::VProgressDialog(const char* message, int, QWidget* parent) : VDialog(parent)
{
    setObjectName("VProgressDialog");
    resize(375, 74);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName("verticalLayout");
    info_ = new QLabel(this);
    info_->setObjectName("plblInfo");
    info_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    info_->setWordWrap(true);
    layout->addWidget(info_);
    bar_ = new QProgressBar(this);
    bar_->setObjectName("pProgressBar");
    // A maximum equal to the minimum of 0 makes Qt draw a moving busy bar instead of a percentage.
    bar_->setMaximum(0);
    bar_->setValue(-1);
    bar_->setTextVisible(false);
    layout->addWidget(bar_);
    layout->addItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));

    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    info_->setText(ToQString(VString(message)));
    setWindowTitle(QString::fromUtf8(GetApplicationName()));
    resize(sizeHint());
}

void VProgressDialog::PostClose()
{
    // Thread-safe: the event is delivered on the dialog's thread.
    QCoreApplication::postEvent(this, new QCloseEvent());
}

void VProgressDialog::keyPressEvent(QKeyEvent* event)
{
    // QDialog answers Escape with reject, which must not happen while the worker is running.
    if (SwallowsKey(event->key())) {
        event->accept();
        return;
    }
    VDialog::keyPressEvent(event);
}

void VProgressDialog::closeEvent(QCloseEvent* event)
{
    if (!IsFinished()) {
        event->ignore();
        return;
    }
    // QDialog handles the close as a reject, so DoModal answers kResultCancel after a normal
    // finish too.
    VDialog::closeEvent(event);
}
