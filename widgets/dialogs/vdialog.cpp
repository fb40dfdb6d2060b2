/*
 * Runs a dialog modally and turns the way it ended into a result code, which EndDialog stores and
 * Abort can override.
 */
#include "widgets/dialogs/vdialog.h"

namespace {
thread_local int modalDepth = 0;
}  // namespace

VDialog::VDialog(QWidget* parent) : QDialog(parent, Qt::WindowFlags())
{
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

int VDialog::ModalDepth()
{
    return modalDepth;
}

int VDialog::DoModal()
{
    // At depth 24 one more run is allowed, at 25 it is refused.
    if (modalDepth > kMaxModalDepth - 1)
        return kResultCancel;
    result_ = 0;
    ++modalDepth;
    int loop = exec();
    --modalDepth;
    // An abort with 7 outranks a stored code, and the flag is not reset between runs. After that
    // the stored code wins over Qt's accepted or rejected, so EndDialog(6) answers 6 rather than
    // 1.
    if (aborted_)
        return kResultNo;
    if (result_ != 0)
        return result_;
    return loop == QDialog::Accepted ? kResultOk : kResultCancel;
}

void VDialog::OnOK()
{
    EndDialog(kResultOk);
}

void VDialog::EndDialog(int code)
{
    result_ = code;
    if (code == kResultOk || code == kResultYes)
        accept();
    else if (code == kResultCancel || code == kResultNo)
        reject();
}

void VDialog::Abort(int code)
{
    aborted_ = code == kResultNo;
    done(code == kResultOk ? QDialog::Accepted : QDialog::Rejected);
}

void VDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
}
