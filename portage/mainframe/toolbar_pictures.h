// Pictures for the main window's actions when the program's resources hold
// none for a name: the style's standard icon where one fits, else a small
// picture drawn here. A resource of that name, once there, wins.
#pragma once

#include <QIcon>
#include <QString>

class QStyle;

// `file` is a resource file name of the action tables ("Reconnect_24.png");
// its size suffix and extension are ignored. An unknown name gives a null
// icon.
QIcon ToolbarPicture(const QString& file, const QStyle* style);
