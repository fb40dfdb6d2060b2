// Screenshots of the file types and filters: the File Types page with a
// selected type and its details, the file type editor while an extension is
// typed over its placeholder, the change icon dialog, and the Filters page.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "config/model/file_types.h"
#include "file_type_support.h"
#include "widgets/widgets/icon_manager.h"
#include "options/global_options/global_options_support.h"
#include "options/global_options/file_types_page.h"
#include "options/screenshot_support.h"
#include "options/session_options/change_icon_dialog.h"
#include "options/session_options/file_type_editor.h"

namespace {

using namespace twtest;

// Four pictures are drawn by the DISABLED_ test, which gtest passes over in a plain run and which
// the last test starts by its full name in a child process. Both of its blocks use a type manager
// filled with the same four definitions: the first shows pages of the global options dialog, the
// second the file type editor. A third block opens the icon dialog by itself. Each block destroys
// its widgets before the next begins.
void Fill(VFileTypeManager& types)
{
    AddFileType(types, "Archive", {"zip", "tgz", "gz"}, kFileTypeBinary, "file-roller %1");
    AddFileType(types, "Text Document", {"txt", "log", "md"}, kFileTypeAscii, "\"/usr/bin/gedit\" --new-window %1",
            {L"README", L"NEWS", L"ChangeLog"});
    AddFileType(types, "Image", {"png", "jpg"}, kFileTypeBinary, "eog");
    AddFileType(types, "Script", {"sh", "py"}, kFileTypeUseGlobalTransfer, "");
}

// Run in a child process on the Xvfb display by the test below.
TEST(FileTypesScreen, DISABLED_Shots)
{
    {
        GlobalOptionsBed bed;
        bed.folder.Put("Filters/Temporary files.ini",
                       "D:\"Filter Type\"=00000001\nZ:\"Filter Criteria\"=00000003\n *.tmp\n *.bak\n *~\n");
        bed.folder.Put("Filters/Sources.ini", "D:\"Filter Type\"=00000000\nZ:\"Filter Criteria\"=00000002\n"
                                              " *.cpp\n *.h\n");
        VFileTypeManager types;
        Fill(types);
        VIconManager icons(&types);
        bool changed = false;
        GlobalOptionsArgs args = ClientArgs(bed.Product());
        // The dialog is given the addresses of changed, types and icons, so all three are declared
        // before it. Locals are destroyed in reverse order, which takes the dialog down first,
        // then what it points to, and the bed with its configuration last.
        GlobalOptionsDialog dialog(bed.Global(), "", args.trayEnabled, false, false, args.blinkInterval,
                                   args.printing, false, &changed, &types, &icons, nullptr, false);
        dialog.GetTree()->expandAll();
        dialog.show();
        Select(dialog, {"File Transfer", "File Types"});
        auto* list = dialog.findChild<GlobalFileTypesPage*>()->findChild<QTreeWidget*>("plistFileTypes");
        list->setCurrentItem(list->topLevelItem(3));
        UntilShown(&dialog);
        SaveScreenshot(&dialog, "global_options_file_types");
        Select(dialog, {"File Transfer", "Filters"});
        UntilShown(&dialog);
        SaveScreenshot(&dialog, "global_options_filters");
    }
    {
        VFileTypeManager types;
        Fill(types);
        VIconManager icons(&types);
        // The editor gets a local copy of the definition, not the object inside the manager.
        VFileTypeDefinition definition(*types.GetDefinition(1));
        EditFileTypesDialog editor(&definition, &types, &icons);
        editor.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
        editor.findChild<QPushButton*>("pbtnAddExt")->click();
        QLineEdit* typing = OpenEditor(editor.findChild<QTreeWidget*>("plistExtensions"));
        ASSERT_TRUE(typing);
        // No Enter follows the typed text, so the line edit is still open over its row when the
        // picture is taken.
        QTest::keyClicks(typing, "*.mark");
        UntilShown(&editor);
        SaveScreenshot(&editor, "file_type_editor_typing");
    }
    {
        VString file("/usr/share/icons/hicolor/48x48/apps/org.gnome.gedit.png");
        int32_t number = 0;
        ChangeIconDialog dialog(&file, &number);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        UntilShown(&dialog);
        SaveScreenshot(&dialog, "change_icon_dialog");
    }
}

TEST(FileTypesScreen, ScreenshotsUnderXvfb)
{
    // The first argument must match the test's suite and name, and the list repeats the names
    // given to SaveScreenshot above. A picture added or renamed there has to be changed here too.
    RunScreenshotsUnderXvfb("FileTypesScreen.DISABLED_Shots", {"global_options_file_types", "global_options_filters",
                                                               "file_type_editor_typing", "change_icon_dialog"});
}

}  // namespace
