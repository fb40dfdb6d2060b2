#include "widgets/helpers/action_shortcut.h"

#include <QAction>
#include <QShortcut>
#include <QWidget>

bool ConnectActionAndShortcut(QWidget* receiver, QAction* action, const char* slot, QShortcut** shortcut)
{
    if (!QObject::connect(action, SIGNAL(triggered()), receiver, slot))
        return false;
    auto* made = new QShortcut(action->shortcut(), receiver);
    made->setContext(Qt::WidgetShortcut);
    if (shortcut != nullptr)
        *shortcut = made;
    return (bool)QObject::connect(made, SIGNAL(activated()), receiver, slot);
}

bool ConnectActionAndShortcut(QWidget* receiver, QAction* action, const char* slot)
{
    return ConnectActionAndShortcut(receiver, action, slot, nullptr);
}
