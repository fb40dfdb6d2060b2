// The file client's icon list: stock icons by id, file-type icons added once.
#include "widgets/widgets/icon_manager.h"

#include <gtest/gtest.h>

#include "config/model/file_types.h"
#include "widget_test_support.h"

namespace {

// Builds a definition with one extension and gives back what VFileTypeManager::Add returns. The
// fixture takes a negative result as failure and otherwise uses it as the type's index.
int AddType(VFileTypeManager& types, const char* name, const char* extension)
{
    VFileTypeDefinition definition;
    definition.SetName(name);
    definition.m_extensions.Add(VString(extension));
    VReportMessageParams report;
    return types.Add(definition, report);
}

// Starts with two file types and the stock icons loaded, so the first icon a test adds lands
// behind the stock ones.
class IconManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        twtest::App();
        text = AddType(types, "Text Document", "txt");
        program = AddType(types, "Program", "bin");
        ASSERT_GE(text, 0);
        ASSERT_GE(program, 0);
        // Marks "Program" as the designated type, which TheExecutableTypeShowsAsAProgram relies on
        // to get the executable's picture for "tool.bin".
        types.SetDesignated(program);
        ASSERT_TRUE(icons.LoadStockIcons());
    }
    // Declared before `icons`, which holds its address: members are destroyed in reverse order, so
    // the types outlive the icon list.
    VFileTypeManager types;
    VIconManager icons{&types};
    int text = -1;
    int program = -1;
};

TEST_F(IconManager, StockIconsTakeTheirPlacesInLoadOrder)
{
    // The position in this table is the expected list index, the value is the stock id. The two
    // differ in places: id 4 sits at index 3 and id 3 at index 4.
    const int order[] = {0, 1, 2, 4, 3, 5, 6, 7, 9, 8, 10, 12, 13, 14};
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(icons.GetStockIconIndex(order[i]), i) << "stock id " << order[i];
    EXPECT_EQ(icons.GetIconCount(), 14);
    // The executable and the null icon are not preloaded.
    EXPECT_EQ(icons.GetStockIconIndex(kStockExecutable), -1);
    EXPECT_EQ(icons.GetStockIconIndex(kStockNone), -1);

    QIcon icon;
    for (int id : order)
        EXPECT_TRUE(icons.GetStockIcon(id, icon)) << "stock id " << id;
    EXPECT_FALSE(icons.GetIcon(-1, icon));
    // With 14 icons the valid indexes are 0 to 13, so 14 is the first one past the end.
    EXPECT_FALSE(icons.GetIcon(14, icon));
    EXPECT_FALSE(icons.GetStockIcon(kStockExecutable, icon));
}

TEST_F(IconManager, BundleIconsLoadAndUnknownIdsFail)
{
    QIcon icon;
    ASSERT_TRUE(VIconManager::CreateStockIcon(kStockExecutable, icon));
    EXPECT_FALSE(icon.isNull());
    // Both sizes come from the bundle, so the image is really there.
    EXPECT_EQ(icon.availableSizes().size(), 2);
    EXPECT_FALSE(icon.pixmap(32, 32).isNull());
    ASSERT_TRUE(VIconManager::CreateStockIcon(kStockLinkUnknown, icon));
    EXPECT_FALSE(icon.pixmap(16, 16).isNull());

    // The null icon is a stock icon, but GetIcon does not hand it out.
    int none = icons.LoadStockIcon(kStockNone);
    // The null icon takes index 14 and counts as an entry even though GetIcon refuses it. The
    // failed load of id 16 adds nothing, so the count ends at 15.
    EXPECT_EQ(none, 14);
    EXPECT_FALSE(icons.GetIcon(none, icon));
    EXPECT_FALSE(VIconManager::CreateStockIcon(16, icon));
    EXPECT_FALSE(VIconManager::CreateStockIcon(-1, icon));
    EXPECT_EQ(icons.LoadStockIcon(16), -1);
    EXPECT_EQ(icons.GetIconCount(), 15);
}

TEST_F(IconManager, AFileTypesIconIsAddedOnceOnFirstUse)
{
    // The index is cached in the type's definition, with -1 for not loaded yet. The first lookup
    // appends at 14 and stores that; the upper-case name then finds the same entry.
    EXPECT_EQ(types.GetDefinition(text)->m_loadedIconIndex, -1);
    int first = icons.GetIconIndexForFile("notes.txt");
    EXPECT_EQ(first, 14);
    EXPECT_EQ(types.GetDefinition(text)->m_loadedIconIndex, first);
    EXPECT_EQ(icons.GetIconIndexForFile("OTHER.TXT"), first);
    EXPECT_EQ(icons.GetFileTypeIconIndex(text), first);
    EXPECT_EQ(icons.GetIconCount(), 15);

    // No type: the generic file icon, nothing added.
    EXPECT_EQ(icons.GetIconIndexForFile("archive.unknown"), icons.GetStockIconIndex(kStockFile));
    EXPECT_EQ(icons.GetIconIndexForFile("README"), 10);
    EXPECT_EQ(icons.GetIconIndexForFile(nullptr), 10);
    EXPECT_EQ(icons.GetFileTypeIconIndex(99), -1);
    EXPECT_EQ(icons.GetIconCount(), 15);
}

TEST_F(IconManager, TheExecutableTypeShowsAsAProgram)
{
    QIcon exe, generic, typed;
    ASSERT_TRUE(VIconManager::CreateStockIcon(kStockExecutable, exe));
    ASSERT_TRUE(icons.GetStockIcon(kStockFile, generic));
    ASSERT_TRUE(icons.GetIcon(icons.GetIconIndexForFile("tool.bin"), typed));
    // QIcon has no equality operator, so the rendered pixels are compared instead.
    EXPECT_EQ(typed.pixmap(32, 32).toImage(), exe.pixmap(32, 32).toImage());
    EXPECT_NE(typed.pixmap(32, 32).toImage(), generic.pixmap(32, 32).toImage());
    // A type can have its own list entry and still look like the generic file icon, as the text
    // type does here.
    ASSERT_TRUE(icons.GetIcon(icons.GetIconIndexForFile("a.txt"), typed));
    EXPECT_EQ(typed.pixmap(16, 16).toImage(), generic.pixmap(16, 16).toImage());

    QIcon any;
    EXPECT_TRUE(VIconManager::GetIconForIconFile("", 3, any));
    EXPECT_FALSE(any.isNull());
    EXPECT_FALSE(VIconManager::GetIconForIconFile(nullptr, 0, any));
}

TEST_F(IconManager, ReloadingReplacesInPlaceAndRebuildsTheList)
{
    // This first request appends the icon at 14, so the reload below has an entry to replace.
    int txt = icons.GetFileTypeIconIndex(text);
    EXPECT_EQ(icons.ReloadFileTypeIcon(text), txt);
    EXPECT_EQ(icons.GetIconCount(), 15);
    // A type without an icon yet gets one appended.
    EXPECT_EQ(icons.ReloadFileTypeIcon(program), 15);
    EXPECT_EQ(icons.ReloadFileTypeIcon(99), -1);

    // A stock id loaded on its own must not point at another icon later.
    int exe = icons.LoadStockIcon(kStockExecutable);
    // The stock icons hold 0 to 13, the two types 14 and 15, so this one comes last. After Reload
    // it is gone and the count is 14 + 2 = 16.
    EXPECT_EQ(exe, 16);
    ASSERT_TRUE(icons.Reload());
    EXPECT_EQ(icons.GetStockIconIndex(kStockFolderOpen), 8);
    EXPECT_EQ(icons.GetStockIconIndex(kStockExecutable), -1);
    EXPECT_EQ(types.GetDefinition(text)->m_loadedIconIndex, 14);
    EXPECT_EQ(types.GetDefinition(program)->m_loadedIconIndex, 15);
    EXPECT_EQ(icons.GetIconCount(), 16);
    EXPECT_EQ(icons.GetIconIndexForFile("x.bin"), 15);
}

}  // namespace
