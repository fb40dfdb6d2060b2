#include "portage/views/item_icon.h"

#include <QFileIconProvider>

#include "engine/records/file_attributes.h"
#include "portage/core/item_display.h"
#include "widgets/widgets/icon_manager.h"

QIcon ItemIcon(const FileAttributes* entry, bool parentEntry)
{
    bool folder = entry == nullptr || parentEntry;
    QIcon icon;
    if (VIconManager* icons = VIconManager::GetShared()) {
        int index = icons->GetStockIconIndex(kStockFolder);
        if (!folder) {
            ItemDisplay display;
            display.flags = ItemDisplay::kIcon;
            FillItemDisplay(nullptr, entry, icons, display);
            index = display.icon;
        }
        if (icons->GetIcon(index, icon))
            return icon;
    }
    // Asking the disk for each row would slow the drawing.
    static QFileIconProvider style;
    return style.icon(folder || entry->IsDirectory() ? QFileIconProvider::Folder : QFileIconProvider::File);
}
