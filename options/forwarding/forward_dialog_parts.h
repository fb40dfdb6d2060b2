// Building blocks the two port-forward edit dialogs share.
#pragma once

#include <QStyle>
#include <QString>

class QBoxLayout;
class QCheckBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QWidget;

namespace forwarding {

// A group with its picture in the first column; the rows go to `grid`
// from column 1.
QGroupBox* PictureGroup(QWidget* parent, const QString& title, const char* groupName, const char* pictureName,
                        QStyle::StandardPixmap picture, QGridLayout*& grid);
// A word-wrapped description across the group's columns.
QLabel* Description(QWidget* parent, const QString& text, const char* name);
// A label and its edit; a narrow edit is 90 pixels wide and holds a port
// (the integer validator for 1 to 65535).
QLineEdit* LabelledEdit(QWidget* parent, QGridLayout* grid, int row, const QString& label, const char* labelName,
                        const char* editName, bool port, QLabel** labelOut = nullptr);

// The "Name" group both dialogs open with, added to `outer`; the name edit.
QLineEdit* NameGroup(QWidget* parent, QBoxLayout* outer, const QString& title, const char* descriptionName);
// A check box across the group's columns.
QCheckBox* CheckRow(QWidget* group, QGridLayout* grid, int row, const QString& text, const char* name);

}  // namespace forwarding
