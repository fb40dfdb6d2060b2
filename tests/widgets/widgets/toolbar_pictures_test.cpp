// Both main windows' action tables name pictures that no resource holds; each
// name must still give a picture at every toolbar size, whatever its spelling.
#include "widgets/widgets/toolbar_pictures.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStyle>

#include "tests/support/temp_dir.h"
#include "tests/widgets/widgets/picture_check.h"
#include "widget_test_support.h"

namespace {

using twtest::IconShows;

// Runs 22 names through four sizes. IconShows looks for a pixel with alpha above 64, so a picture
// that exists but is transparent fails as well.
TEST(ToolbarPictureNames, EveryTableSpellingGivesAPictureAtEverySize)
{
    twtest::App();
    const QStyle* style = QApplication::style();
    // The file client's names, then the terminal client's.
    for (const char* file : {"Reconnect_32.png", "Synchronize_24.png", "QuickConnect.png", "SessionManager.png",
                             "connect_24.png", "quickconnect.png", "newtab.png", "disconnect_32.png",
                             "print-screen.png", "print-selection.png", "print_24.png", "copy.png", "paste.png",
                             "find.png", "properties.png", "options_32.png", "keymap-editor.png", "public-key.png",
                             "tools_24.png", "help_32.png", "Portage_16.png", "session-manager.png"})
        for (int size : {16, 24, 32, 48})
            EXPECT_TRUE(IconShows(ToolbarPicture(file, style), QSize(size, size))) << file << " at " << size;
    // An unknown name gives a null icon rather than a substitute, so a caller can tell that there
    // is no picture.
    EXPECT_TRUE(ToolbarPicture("NoSuchPicture.png", style).isNull());
    EXPECT_TRUE(ToolbarPicture("print-screen.png", nullptr).availableSizes().contains(QSize(48, 48)))
        << "a drawn picture needs no style";
}

TEST(ToolbarPictureNames, AResourceThatExistsWinsOverTheDrawnPicture)
{
    twtest::App();
    twtest::TempDir folder("pictures");
    QString prefix = QString::fromStdString(folder.path()) + "/";
    // The side of 20 is none of the toolbar sizes tested above, and the solid red is easy to
    // recognise, so size and colour both tell the file from a drawing.
    QImage red(20, 20, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(prefix + "copy_20.png"));
    // The second argument lists several file names separated by commas. Here "copy.png" does not
    // exist in the folder and "copy_20.png" does, so the missing one must not keep the other from
    // being used.
    QIcon icon = ActionPicture(prefix, "copy.png,copy_20.png", QApplication::style());
    EXPECT_EQ(icon.availableSizes(), QList<QSize>{QSize(20, 20)}) << "only the file there, not the drawing";
    EXPECT_EQ(icon.pixmap(20, 20).toImage().pixel(10, 10), QColor(Qt::red).rgb());
    // Neither "find" file is in the folder, so the icon has to come from the drawn picture.
    EXPECT_TRUE(IconShows(ActionPicture(prefix, "find.png,find_24.png", QApplication::style()), QSize(24, 24)));
    EXPECT_TRUE(ActionPicture(prefix, nullptr, QApplication::style()).isNull());
    EXPECT_TRUE(ActionPicture(prefix, "", QApplication::style()).isNull());
}

}  // namespace
