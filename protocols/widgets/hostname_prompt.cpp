#include "protocols/widgets/hostname_prompt.h"

#include <QInputDialog>
#include <QWidget>

#include "widgets/dialogs/result_codes.h"

int RunHostnamePrompt(void* parentWidget, VString& hostName)
{
    bool ok = false;
    QString text = QInputDialog::getText(static_cast<QWidget*>(parentWidget), QObject::tr("Hostname"),
                                         QObject::tr("&Hostname:"), QLineEdit::Normal, QString(), &ok);
    text = text.trimmed();
    if (!ok || text.isEmpty())
        return kResultNone;
    hostName = text.toUtf8().constData();
    return kResultOk;
}
