// Pictures for the main windows' actions when the program's resources hold
// none for a name: the style's standard icon where one fits, else a small
// picture drawn here at 16, 24, 32 and 48 pixels. A resource of that name,
// once there, wins.
#pragma once

#include <QIcon>
#include <QString>

class QStyle;

// `file` is a resource file name of the action tables ("Reconnect_24.png",
// "print-screen.png"); its size suffix and extension, its case and its
// hyphens are ignored. An unknown name gives a null icon.
QIcon ToolbarPicture(const QString& file, const QStyle* style);

// The icon of comma-separated resource files under `prefix` that exist;
// when none does, the picture of the first name.
QIcon ActionPicture(const QString& prefix, const char* files, const QStyle* style);
