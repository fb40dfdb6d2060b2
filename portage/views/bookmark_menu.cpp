/*
 * Rebuilds a menu from the bookmark list, each bookmark's entry passing its index to a callback.
 */
#include "portage/views/bookmark_menu.h"

#include <QAction>
#include <QMenu>

void FillBookmarkMenu(QMenu* menu, const VStringArray& bookmarks, std::function<void(int)> open)
{
    menu->clear();
    for (unsigned int i = 0; i < bookmarks.GetCount(); i++) {
        QAction* action = menu->addAction(QString::fromUtf8(bookmarks[i].GetString()));
        action->setStatusTip("Opens this bookmark");
        action->setData(int(i));
        // The lambda copies open and i because both are gone by the time a click comes.
        QObject::connect(action, &QAction::triggered, menu, [open, i] { open(int(i)); });
    }
    if (bookmarks.GetCount() == 0)
        menu->addAction("<empty>")->setEnabled(false);
}
