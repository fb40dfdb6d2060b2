/*
 * Makes icons from the application style or the resource bundle and keeps them in one list whose
 * positions serve as their numbers. The Create functions only build an icon; LoadStockIcon and
 * AddFileTypeIcon store it and record its position, in m_stock or in the file type's definition.
 * Lookups read those records, and a type without one gets its icon added on the spot. Positions
 * stay valid until Reload, the one place that empties the list.
 */
#include "widgets/widgets/icon_manager.h"

#include <QApplication>
#include <QStyle>

#include <mutex>

#include "config/model/file_types.h"

// Outside any namespace, as the resource initialiser requires; a static
// build of the library needs the bundle registered by hand.
static void InitCommonUiBundle()
{
    Q_INIT_RESOURCE(common_ui);
}

namespace {

// In an empty list, the place here becomes the icon's index. kStockExecutable and kStockNone are
// left out, so GetStockIconIndex gives -1 for them unless LoadStockIcon is called with their ids.
const int kStockLoadOrder[] = {kStockComputer,    kStockFloppy,        kStockHardDisk,     kStockCdRom,
                               kStockNetworkDrive, kStockRamDisk,       kStockOtherDrive,   kStockFolder,
                               kStockFolderOpen,   kStockFolderClosed,  kStockFile,         kStockLinkUnknown,
                               kStockFolderLink,   kStockFileLink};

bool StandardIcon(QStyle::StandardPixmap which, QIcon& out)
{
    QStyle* style = QApplication::style();
    if (style == nullptr)
        return false;
    out = style->standardIcon(which);
    return true;
}

QIcon BundleIcon(const char* small, const char* large)
{
    static std::once_flag once;
    // The bundle must be registered before its paths can be found; call_once does it a single time
    // even when threads race.
    std::call_once(once, InitCommonUiBundle);
    QIcon icon;
    icon.addFile(small, QSize(16, 16), QIcon::Normal, QIcon::Off);
    icon.addFile(large, QSize(32, 32), QIcon::Normal, QIcon::Off);
    return icon;
}

// The manager's destructor does not reset this, so whoever sets it must clear it before deleting
// the manager.
VIconManager* g_shared = nullptr;

}  // namespace

VIconManager* VIconManager::GetShared()
{
    return g_shared;
}

void VIconManager::SetShared(VIconManager* icons)
{
    g_shared = icons;
}

VIconManager::VIconManager(VFileTypeManager* fileTypes) : m_fileTypes(fileTypes) {}

VIconManager::~VIconManager() = default;

// Stores nothing, and leaves `out` untouched when it returns false.
bool VIconManager::CreateStockIcon(int id, QIcon& out)
{
    switch (id) {
    case kStockComputer: return StandardIcon(QStyle::SP_ComputerIcon, out);
    case kStockFloppy: return StandardIcon(QStyle::SP_DriveFDIcon, out);
    case kStockHardDisk:
    case kStockRamDisk:
    case kStockOtherDrive: return StandardIcon(QStyle::SP_DriveHDIcon, out);
    case kStockNetworkDrive: return StandardIcon(QStyle::SP_DriveNetIcon, out);
    case kStockCdRom: return StandardIcon(QStyle::SP_DriveCDIcon, out);
    case kStockFolder: return StandardIcon(QStyle::SP_DirIcon, out);
    case kStockFolderClosed: return StandardIcon(QStyle::SP_DirClosedIcon, out);
    case kStockFolderOpen: return StandardIcon(QStyle::SP_DirOpenIcon, out);
    case kStockFile: return StandardIcon(QStyle::SP_FileIcon, out);
    case kStockExecutable:
        out = BundleIcon(":/CommonUiQt/Resources/FileExe_16.png", ":/CommonUiQt/Resources/FileExe_32.png");
        return true;
    case kStockLinkUnknown:
        out = BundleIcon(":/CommonUiQt/Resources/LinkUnknown_16.png", ":/CommonUiQt/Resources/LinkUnknown_32.png");
        return true;
    case kStockFolderLink: return StandardIcon(QStyle::SP_DirLinkIcon, out);
    case kStockFileLink: return StandardIcon(QStyle::SP_FileLinkIcon, out);
    case kStockNone: out = QIcon(); return true;
    default: return false;
    }
}

int VIconManager::LoadStockIcon(int id)
{
    QIcon icon;
    if (!CreateStockIcon(id, icon))
        return -1;
    m_icons.append(icon);
    int index = m_icons.size() - 1;
    // Loading an id again appends a second icon and points the id at it; the older one stays in
    // the list, so numbers already handed out keep their picture.
    m_stock[id] = index;
    return index;
}

bool VIconManager::LoadStockIcons()
{
    // Stops at the first failure; the icons loaded before it stay.
    for (int id : kStockLoadOrder)
        if (LoadStockIcon(id) < 0)
            return false;
    return true;
}

int VIconManager::GetStockIconIndex(int id) const
{
    auto found = m_stock.find(id);
    return found == m_stock.end() ? -1 : found->second;
}

bool VIconManager::GetIcon(int index, QIcon& out) const
{
    if (index < 0 || index >= m_icons.size())
        return false;
    out = m_icons[index];
    // A null icon, such as that of kStockNone, has a place in the list but still reports false
    // here.
    return !out.isNull();
}

bool VIconManager::CreateFileTypeIcon(int typeIndex, QIcon& out) const
{
    if (m_fileTypes == nullptr || m_fileTypes->GetDefinition(typeIndex) == nullptr)
        return false;
    // The definitions' own icon files are not read: every type shows as a
    // file, the executable type as a program.
    return CreateStockIcon(m_fileTypes->IsDesignated(typeIndex) ? kStockExecutable : kStockFile, out);
}

bool VIconManager::GetIconForIconFile(const char* path, int, QIcon& out)
{
    return path != nullptr && CreateStockIcon(kStockFile, out);
}

bool VIconManager::AddFileTypeIcon(int typeIndex, int& listIndex)
{
    QIcon icon;
    if (!CreateFileTypeIcon(typeIndex, icon))
        return false;
    // An index past the end also appends, leaving no gap: with 14 icons, 20 comes back as 14.
    if (listIndex < 0 || listIndex >= m_icons.size()) {
        m_icons.append(icon);
        listIndex = m_icons.size() - 1;
    } else {
        m_icons[listIndex] = icon;
    }
    m_fileTypes->SetIconIndex(typeIndex, listIndex);
    return true;
}

int VIconManager::GetFileTypeIconIndex(int typeIndex)
{
    const VFileTypeDefinition* definition = m_fileTypes ? m_fileTypes->GetDefinition(typeIndex) : nullptr;
    if (definition == nullptr)
        return -1;
    // The recorded index is returned without a check against the list, so clearing the list calls
    // for new records; LoadFileTypeIcons writes them.
    if (definition->m_loadedIconIndex >= 0)
        return definition->m_loadedIconIndex;
    int index = -1;
    return AddFileTypeIcon(typeIndex, index) ? index : -1;
}

int VIconManager::ReloadFileTypeIcon(int typeIndex)
{
    const VFileTypeDefinition* definition = m_fileTypes ? m_fileTypes->GetDefinition(typeIndex) : nullptr;
    if (definition == nullptr)
        return -1;
    // Passing the old index on replaces the icon in place, so views keep their number; a type with
    // none, at -1, gets a new place.
    int index = definition->m_loadedIconIndex;
    if (AddFileTypeIcon(typeIndex, index))
        return index;
    // The old icon stays in the list so that later indexes do not shift; only the type's link to
    // it is dropped.
    m_fileTypes->SetIconIndex(typeIndex, -1);
    return -1;
}

void VIconManager::LoadFileTypeIcons()
{
    if (m_fileTypes == nullptr)
        return;
    for (int i = 0; i < m_fileTypes->GetCount(); ++i) {
        // Starting from -1 each time appends even for types that have an icon, so this belongs
        // after the list is cleared.
        int index = -1;
        if (!AddFileTypeIcon(i, index))
            m_fileTypes->SetIconIndex(i, -1);
    }
}

int VIconManager::GetIconIndexForFile(const char* fileName)
{
    const VFileTypeDefinition* definition =
        m_fileTypes && fileName ? m_fileTypes->FindForFileName(fileName) : nullptr;
    // A file with no matching type, or whose icon fails, falls back to the generic file icon; that
    // is -1 too if the stock icons were never loaded.
    int index = definition ? GetFileTypeIconIndex(m_fileTypes->IndexOf(definition)) : -1;
    return index >= 0 ? index : GetStockIconIndex(kStockFile);
}

bool VIconManager::Reload()
{
    m_icons.clear();
    // A stock id loaded on its own would otherwise keep an index that now
    // belongs to another icon.
    m_stock.clear();
    // The stock icons go first into the emptied list, so they take 0 to 13 again and the first
    // file type's icon gets 14.
    if (!LoadStockIcons())
        return false;
    LoadFileTypeIcons();
    return true;
}
