/*
 * Passes the program's names and the wait cursor on to Qt, and tells by mode number which option
 * fields are locked.
 */
#include "ui/common/dialogs/application_name.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>

#include "foundation/text/vstring.h"
#include "ui/common/helpers/string_bridges.h"

const char kOrganizationName[] = "Tarnwick";

void SetApplicationNames(const char* programName)
{
    QCoreApplication::setApplicationName(QString::fromUtf8(programName));
    QCoreApplication::setOrganizationName(QString::fromUtf8(kOrganizationName));
}

const char* GetApplicationName()
{
    // Built once, so the returned pointer stays valid between calls, but a name set after the
    // first call is not picked up. SetApplicationNames therefore has to run first.
    static const VString name = [] {
        VString text;
        AssignVStringFromQString(text, QCoreApplication::applicationName());
        return text;
    }();
    return name.GetString();
}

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
