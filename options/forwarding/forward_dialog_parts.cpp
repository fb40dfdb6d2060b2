#include "options/forwarding/forward_dialog_parts.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>

namespace forwarding {

QGroupBox* PictureGroup(QWidget* parent, const QString& title, const char* groupName, const char* pictureName,
                        QStyle::StandardPixmap picture, QGridLayout*& grid)
{
    auto* group = new QGroupBox(title, parent);
    group->setObjectName(groupName);
    grid = new QGridLayout(group);
    auto* icon = new QLabel(group);
    icon->setObjectName(pictureName);
    icon->setPixmap(group->style()->standardIcon(picture).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    grid->addWidget(icon, 0, 0, -1, 1, Qt::AlignTop);
    grid->setColumnStretch(2, 1);
    return group;
}

QLabel* Description(QWidget* parent, const QString& text, const char* name)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

QLineEdit* LabelledEdit(QWidget* parent, QGridLayout* grid, int row, const QString& label, const char* labelName,
                        const char* editName, bool port, QLabel** labelOut)
{
    auto* caption = new QLabel(label, parent);
    caption->setObjectName(labelName);
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(editName);
    caption->setBuddy(edit);
    grid->addWidget(caption, row, 1);
    if (port) {
        edit->setFixedWidth(90);
        edit->setValidator(new QIntValidator(1, 65535, edit));
        grid->addWidget(edit, row, 2, Qt::AlignLeft);
    } else {
        grid->addWidget(edit, row, 2);
    }
    if (labelOut)
        *labelOut = caption;
    return edit;
}

QLineEdit* NameGroup(QWidget* parent, QBoxLayout* outer, const QString& title, const char* descriptionName)
{
    QGridLayout* grid = nullptr;
    QGroupBox* group =
        PictureGroup(parent, title, "pgrpName", "plblNameIcon", QStyle::SP_FileDialogDetailedView, grid);
    grid->addWidget(Description(group, QObject::tr("Enter a descriptive name for this forwarded connection."),
                                descriptionName),
                    0, 1, 1, 2);
    QLineEdit* name = LabelledEdit(group, grid, 1, QObject::tr("&Name:"), "plabelName", "peditName", false);
    outer->addWidget(group);
    return name;
}

QCheckBox* CheckRow(QWidget* group, QGridLayout* grid, int row, const QString& text, const char* name)
{
    auto* box = new QCheckBox(text, group);
    box->setObjectName(name);
    grid->addWidget(box, row, 1, 1, 2);
    return box;
}

}  // namespace forwarding
