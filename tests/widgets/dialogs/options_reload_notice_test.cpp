// A reload of the global options under an open options dialog: the warning
// over the dialog, then the dialog ends asking to be opened again.
#include "widgets/dialogs/options_reload_notice.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QVBoxLayout>

#include "config/ini_backend.h"
#include "config/model/config_folder.h"
#include "config/model/product_identity.h"
#include "widgets/dialogs/vdialog.h"
#include "widget_test_support.h"

namespace {

TEST(OptionsReloadNotice, WarnsOverTheDialogThenEndsItToRunAgainOnTheReloadedOptions)
{
    twtest::App();
    twtest::ConfigFolder folder;
    folder.Put("Global.ini", twtest::Dword("Hide Dot Files", 1));
    // The old configuration is dropped before the factory changes, so that GetGlobalConfig loads
    // from this folder and finds the flag set.
    ReleaseGlobalConfig();
    VIniFileStoreFactory* previous = SetIniFileStoreFactory(&folder.Factory());
    GlobalConfig* held = GetGlobalConfig(kProductFileClient);
    ASSERT_TRUE(held->GetFlag("Hide Dot Files"));

    VDialog dialog;
    dialog.setObjectName("globalOptions");
    dialog.setWindowTitle("Global Options");
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel("Hide dot files: on", &dialog));
    dialog.resize(320, 120);

    // The warning is looked at, photographed and answered as it shows.
    QImage shot;
    bool openWhenWarned = false;
    uint32_t code = 0;
    QWidget* parent = nullptr;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString text;
    int buttons = 0;
    QTimer answer;
    // DoModal and the warning both block this thread, so the box is polled for every 5 ms from the
    // event loops they run. What is seen goes into locals, for the checks come after the box has
    // closed.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QMessageBox* box = twtest::FindShown<QMessageBox>();
        if (!box)
            return;
        // Stopped first, so that a further tick cannot handle the same box twice.
        answer.stop();
        openWhenWarned = dialog.isVisible();
        code = box->property("tw_message_code").toUInt();
        parent = box->parentWidget();
        icon = box->icon();
        text = box->text();
        buttons = box->buttons().size();
        shot = box->grab().toImage();
        // The click comes last because it lets the box close.
        box->button(QMessageBox::Ok)->click();
    });
    answer.start(5);
    GlobalConfig* config = nullptr;
    twtest::Later([&] {
        // The file changes before the reload, so the cleared flag checked later can only come from
        // the new contents.
        folder.Put("Global.ini", twtest::Dword("Hide Dot Files", 0));
        OptionsReloadNotice notice(&dialog);
        ReloadGlobalConfig(&notice, config);
    }, 50);
    EXPECT_EQ(dialog.DoModal(), kResultNo) << "the runner opens it again";

    EXPECT_EQ(code, kMsgGlobalSettingsChangedOutside);
    EXPECT_EQ(parent, &dialog);
    EXPECT_EQ(icon, QMessageBox::Warning);
    EXPECT_EQ(buttons, 1) << "OK only";
    EXPECT_TRUE(text.startsWith("The global settings were changed outside of this dialog.")) << text.toStdString();
    EXPECT_TRUE(openWhenWarned);
    // The reload updates the object already handed out, so a pointer taken before it stays valid
    // and sees the new flag.
    EXPECT_EQ(config, held);
    EXPECT_FALSE(config->GetFlag("Hide Dot Files"));
    ASSERT_FALSE(shot.isNull());
    QDir().mkpath("artifacts");
    shot.save("artifacts/options_reload_warning.png");

    // Released before the old factory returns, so that later tests do not go on using what was
    // loaded from this folder.
    ReleaseGlobalConfig();
    SetIniFileStoreFactory(previous);
}

}  // namespace
