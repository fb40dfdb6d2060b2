/*
 * Pushes and pops Qt's override cursor, so each begin needs one end, and tests mode numbers for
 * locked fields.
 */
#include "widgets/dialogs/application_name.h"

#include <QApplication>
#include <QCursor>

void BeginWaitCursor()
{
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void EndWaitCursor()
{
    QApplication::restoreOverrideCursor();
}

bool IsConnectionInfoLockedMode(int mode)
{
    return mode == 1 || mode == 2;
}

bool IsHostInfoLockedMode(int mode)
{
    return mode >= 1 && mode <= 4;
}
