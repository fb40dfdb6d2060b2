// Starting the other graphical client of the pair, detached, with an
// argument list. No shell and no command text: each argument reaches the
// program as one value, whatever quotes or blanks it holds.
#pragma once

#include <QStringList>

class QWidget;

// False for an empty path or a start that fails. A path between a pair of
// double quotes loses them.
bool LaunchProgram(const QString& path, const QStringList& arguments);
// LaunchProgram on the partner's path; a failure shows why over the parent.
bool LaunchTerminalClient(QWidget* parent, const QStringList& arguments);
bool LaunchFileClient(QWidget* parent, const QStringList& arguments);
