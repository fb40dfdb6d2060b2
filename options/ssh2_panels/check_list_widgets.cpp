/*
 * Builds the list and the arrow buttons that the ordered check-list panels share, and looks up a
 * list entry by its text.
 */
#include "options/ssh2_panels/check_list_widgets.h"

#include <QFile>
#include <QIcon>
#include <QListWidget>
#include <QToolButton>

namespace SSH2 {

QListWidget* MakeCheckList(QWidget* parent, const char* name, int height)
{
    auto* list = new QListWidget(parent);
    list->setObjectName(name);
    // A height of zero or less leaves the sizing to the layout.
    if (height > 0)
        list->setFixedHeight(height);
    return list;
}

QToolButton* MakeMoveButton(QWidget* parent, const char* name, bool down, const char* text)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    if (text)
        button->setText(text);
    QString icon = down ? ":/Resources/movedown.png" : ":/Resources/moveup.png";
    // Without the icon resource, a style-drawn arrow still shows the direction.
    if (QFile::exists(icon))
        button->setIcon(QIcon(icon));
    else
        button->setArrowType(down ? Qt::DownArrow : Qt::UpArrow);
    return button;
}

bool ListHasItem(QListWidget* list, const char* text)
{
    // The name is decoded in the local 8-bit encoding before the comparison.
    QString wanted = QString::fromLocal8Bit(text);
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text() == wanted)
            return true;
    return false;
}

}  // namespace SSH2
