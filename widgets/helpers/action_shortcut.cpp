#include "widgets/helpers/action_shortcut.h"

#include <QAction>
#include <QShortcut>
#include <QWidget>

bool ConnectActionAndShortcut(QWidget* receiver, QAction* action, std::function<void()> handler, QShortcut** shortcut)
{
    if (action == nullptr || receiver == nullptr || !handler)
        return false;
    QObject::connect(action, &QAction::triggered, receiver, handler);
    auto* made = new QShortcut(action->shortcut(), receiver);
    made->setContext(Qt::WidgetShortcut);
    if (shortcut != nullptr)
        *shortcut = made;
    QObject::connect(made, &QShortcut::activated, receiver, handler);
    return true;
}
