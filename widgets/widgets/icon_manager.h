// The file client's one list of icons, indexed by number: the stock icons
// (computer, drives, folders, files, links) and one icon per file type of
// the file-type manager, added when a type is first asked for. Views keep
// the numbers and fetch the icons when they paint.
#pragma once

#include <QIcon>
#include <QList>

#include <cstdint>
#include <map>

#include "widgets/widgets/icon_numbers.h"

class VFileTypeManager;

class VIconManager : public IIconNumbers {
public:
    // The file types are not owned; null means no file-type icons.
    explicit VIconManager(VFileTypeManager* fileTypes);
    virtual ~VIconManager();
    VIconManager(const VIconManager&) = delete;
    VIconManager& operator=(const VIconManager&) = delete;

    // Stock ids 0 to 14 get the style's or the bundle's icon, 15 a null
    // icon; false for any other id (and without an application style).
    static bool CreateStockIcon(int id, QIcon& out);
    // Appends the icon; its index, or -1.
    int LoadStockIcon(int id);
    // Ids 0, 1, 2, 4, 3, 5, 6, 7, 9, 8, 10, 12, 13, 14 at indexes 0 to 13;
    // false when one cannot be made.
    bool LoadStockIcons();
    int GetStockIconIndex(int id) const override;

    // False outside the list or for a null icon.
    bool GetIcon(int index, QIcon& out) const;
    bool GetStockIcon(int id, QIcon& out) const { return GetIcon(GetStockIconIndex(id), out); }

    // The executable type's icon for the designated type, the generic file
    // icon for the others; false for an index without a definition.
    bool CreateFileTypeIcon(int typeIndex, QIcon& out) const;
    // The generic file icon for any path; false for a null one.
    static bool GetIconForIconFile(const char* path, int iconNumber, QIcon& out);
    // A negative list index appends the type's icon and becomes its place;
    // another replaces the icon there. The definition records the index.
    bool AddFileTypeIcon(int typeIndex, int& listIndex);
    // The type's recorded index, else its icon added now; -1 on failure.
    int GetFileTypeIconIndex(int typeIndex);
    // The type's icon made again in its place; -1 (and no index recorded)
    // on failure.
    int ReloadFileTypeIcon(int typeIndex);
    void LoadFileTypeIcons();
    int GetIconIndexForFile(const char* fileName) override;
    // Everything made again, after the file types were edited; the types'
    // indexes may change.
    bool Reload();

    int GetIconCount() const { return m_icons.size(); }
    VFileTypeManager* GetFileTypes() const { return m_fileTypes; }

    // The program's own list, which its views paint from; null until
    // start-up made one. Not owned.
    static VIconManager* GetShared();
    static void SetShared(VIconManager* icons);

private:
    VFileTypeManager* m_fileTypes;
    std::map<int32_t, int32_t> m_stock;   // stock id -> list index
    QList<QIcon> m_icons;
};
