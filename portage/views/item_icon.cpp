#include "portage/views/item_icon.h"

#include <QFileIconProvider>

#include "engine/records/file_attributes.h"
#include "portage/core/item_display.h"
#include "widgets/widgets/icon_manager.h"

namespace {

// The icon at `index` of the program's list, else the style's.
QIcon IconAt(VIconManager* icons, int index, bool folder)
{
    QIcon icon;
    if (icons && icons->GetIcon(index, icon))
        return icon;
    // Asking the disk for each row would slow the drawing.
    static QFileIconProvider style;
    return style.icon(folder ? QFileIconProvider::Folder : QFileIconProvider::File);
}

}  // namespace

QIcon ItemIcon(const FileAttributes* entry, bool parentEntry)
{
    bool folder = entry == nullptr || parentEntry;
    VIconManager* icons = VIconManager::GetShared();
    int index = -1;
    if (icons) {
        index = icons->GetStockIconIndex(kStockFolder);
        if (!folder) {
            ItemDisplay display;
            display.flags = ItemDisplay::kIcon;
            FillItemDisplay(nullptr, entry, icons, display);
            index = display.icon;
        }
    }
    return IconAt(icons, index, folder || entry->IsDirectory());
}

QIcon NewFileIcon(const char* name)
{
    VIconManager* icons = VIconManager::GetShared();
    return IconAt(icons, icons && name ? icons->GetIconIndexForFile(name) : -1, false);
}
