#include "portage/app/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

bool CopyTextToClipboard(const VString& text)
{
    QGuiApplication::clipboard()->setText(QString::fromUtf8(text.GetString(), text.GetLength()));
    return true;
}

VString GetClipboardText()
{
    return VString(QGuiApplication::clipboard()->text().toUtf8().constData());
}
