// Screenshots on Xvfb of the key-map panel with and without the default
// mappings, the two key windows (the selected-key window on each kind), the
// default-mapping notice, the filter window and the print panel enabled and
// disabled.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "config/keys/builtin_keymaps.h"
#include "config/keys/keymap.h"
#include "config/model/filter_config.h"
#include "config/model/global_config.h"
#include "config/model/printer_config.h"
#include "config_test_support.h"
#include "screenshot_support.h"
#include "widgets/widget_test_support.h"
#include "options/dialogs/filter_properties_dialog.h"
#include "options/helpers/print_plugin.h"
#include "options/keymaps/capture_key_dialog.h"
#include "options/keymaps/keymap_editor_plugin.h"
#include "options/keymaps/selected_key_dialog.h"

namespace {

// Draws the key-map panels, dialogs and print panel and saves each as a named picture. The enabled
// test at the end passes the disabled test's name and the list of expected pictures to the Xvfb
// runner; the disabled test does the drawing, every picture passing through Shoot. One
// GlobalConfig and one Keymap are shared by the scenes, so their order matters: a flag left set by
// one scene would show in the next. The array below is indexed by category number, so its names
// must stay in the order of the categories.
const char* const kKindShots[kCategoryCount] = {
    "selected_key_send_string", "selected_key_menu",   "selected_key_scroll_bar", "selected_key_telnet",
    "selected_key_tn3270",      "selected_key_vt",     "selected_key_ssh",        "selected_key_run_script",
    "selected_key_launch",      "selected_key_disable"};

std::vector<std::string> AllShots()
{
    // These eleven names plus the ten per kind must match the names given to Shoot below; a new
    // shot needs its name in both places.
    std::vector<std::string> names = {"keymap_panel",         "keymap_panel_defaults", "keymap_panel_session",
                                      "capture_key",          "default_mapping_notice", "filter_properties",
                                      "print_panel",          "print_panel_disabled",
                                      "selected_key_shown",   "selected_key_run_script_switched",
                                      "selected_key_launch_switched"};
    names.insert(names.end(), std::begin(kKindShots), std::end(kKindShots));
    return names;
}

std::unique_ptr<Keymap> Builtin(const char* name)
{
    // Each call builds a separate map that the caller owns, so one can be moved into SetFallback
    // while another stays behind as the dialogs' defaults.
    VReportMessageParams ignored;
    return CreateBuiltInKeymap(name, "", ignored);
}

void Shoot(QWidget* widget, const std::string& name)
{
    // A window already on screen keeps its size, so the shots taken after switching pages show it
    // as the user would see it.
    if (!widget->isVisible())
        widget->resize(widget->sizeHint());
    widget->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(widget)) << name;
    twtest::UntilShown(widget);
    twtest::SaveScreenshot(widget, name);
}

QStringList Printers() { return {"Office LaserJet", "Plotter A1"}; }

TEST(KeymapScreens, DISABLED_Shots)
{
    twtest::App();
    GlobalConfig global(nullptr);
    Keymap keymap;
    // The fallback has to be in place first, because the entry for 0x74 below is copied out of it.
    keymap.SetFallback(Builtin("Xterm"));
    // The doubled backslash stores a backslash and digits as text, not an escape character.
    keymap.SetEntry(0x71, kKeyFunctionSend, "\\033[12~", "");
    keymap.SetEntry(kKeyCtrl | kKeyShift | 0x70, kKeyFunctionRun, "/home/user/scripts/logon.py", "--host web01");
    // A launch keeps program and arguments in one string, hence the inner quotes; the run entry
    // above has its arguments in the second one.
    keymap.SetEntry(kKeyAlt | 0x07, kKeyFunctionLaunch, "\"/usr/bin/xterm\" -e top", "");
    keymap.SetEntry(0x75, kKeyFunctionDisabled, "", "");
    keymap.SetEntry(kKeyCtrl | 0x43, MenuCommandFromName("MENU_COPY"), "", "");
    // An own entry equal to the built-in one: listed with the defaults only.
    keymap.SetEntry(0x74, keymap.GetFallback()->GetFunction(0x74),
                    keymap.GetFallback()->GetArgument(0x74).GetString(), "");
    {
        KeymapEditorPlugin panel(true, "Xterm", &keymap, &global, nullptr);
        Shoot(&panel, "keymap_panel");
        panel.findChild<QCheckBox*>("pchkShowDefaultMappings")->click();
        Shoot(&panel, "keymap_panel_defaults");
        // The config outlives this panel. Clearing the flag undoes what the click may have left,
        // and the notice further down needs it off.
        global.SetFlag("Show Default Key Mappings", false);
    }
    {
        KeymapEditorPlugin session(false, "VT100", &keymap, &global, nullptr);
        Shoot(&session, "keymap_panel_session");
    }
    {
        CaptureKeyDialog capture(nullptr);
        Shoot(&capture, "capture_key");
    }
    auto defaults = Builtin("Xterm");
    const uint32_t launchKey = kKeyAlt | 0x07;
    for (int kind = 0; kind < kCategoryCount; ++kind) {
        // A fresh dialog for each kind keeps text from one page out of the next picture.
        SelectedKeyDialog dialog(launchKey, &global, keymap, defaults.get(), nullptr);
        dialog.findChild<QComboBox*>("pcmbFunction")->setCurrentIndex(kind);
        if (kind == kCategorySendString)
            dialog.findChild<QLineEdit*>("peditFunctionParameter")->setText("\\033[15~");
        Shoot(&dialog, kKindShots[kind]);
    }
    {
        // Shown first, then walked through every page to the last two.
        SelectedKeyDialog dialog(launchKey, &global, keymap, defaults.get(), nullptr);
        Shoot(&dialog, "selected_key_shown");
        QComboBox* kinds = dialog.findChild<QComboBox*>("pcmbFunction");
        kinds->setFocus();
        // Home selects row 0, so seven Down presses reach Run Script at 7 and the one after it
        // reaches Launch at 8.
        QTest::keyClick(kinds, Qt::Key_Home);
        for (int kind = 1; kind <= kCategoryRunScript; ++kind)
            QTest::keyClick(kinds, Qt::Key_Down);
        Shoot(&dialog, "selected_key_run_script_switched");
        QTest::keyClick(kinds, Qt::Key_Down);
        Shoot(&dialog, "selected_key_launch_switched");
    }
    {
        // OK on a key's built-in string brings the notice.
        uint32_t key = 0x74;   // F5
        // Installed before OK is clicked, since the notice holds up that click until its own
        // button is pressed.
        twtest::ModalWatch watch([](QDialog* box) {
            if (box->objectName() != "OptionalMessageBox")
                return;
            Shoot(box, "default_mapping_notice");
            box->findChild<QDialogButtonBox*>("pbtnbox")->buttons().first()->click();
        });
        // With no own entries the dialog opens on the fallback's string for F5, so OK writes a
        // mapping equal to the default.
        Keymap plain;
        plain.SetFallback(Builtin("Xterm"));
        SelectedKeyDialog dialog(key, &global, plain, defaults.get(), nullptr);
        dialog.show();
        dialog.findChild<QDialogButtonBox*>("pbtnOkCancel")->button(QDialogButtonBox::Ok)->click();
    }
    {
        twtest::ConfigFolder folder;
        folder.Open();
        VUnknownPointer<FilterConfig> filter(new FilterConfig("Build output"));
        VStringArray criteria;
        for (const char* c : {"*.o", "*.obj", "build/*", "*.tmp"})
            criteria.Add(c);
        filter->SetCriteria(criteria);
        filter->SetType(kFilterExclude);
        FilterPropertiesDialog dialog(filter.Get(), false, folder.Root(), nullptr);
        Shoot(&dialog, "filter_properties");
    }
    // Set before either panel is built and cleared afterwards, so the made-up printers do not stay
    // behind in the process.
    SetPrinterNamesSource(Printers);
    PrinterConfig printer;
    {
        PrintPlugin panel(&printer, true);
        Shoot(&panel, "print_panel");
    }
    {
        PrintPlugin panel(&printer, false);
        Shoot(&panel, "print_panel_disabled");
    }
    SetPrinterNamesSource(nullptr);
}

TEST(KeymapScreens, ShowWhatTheyHold)
{
    twtest::RunScreenshotsUnderXvfb("KeymapScreens.DISABLED_Shots", AllShots());
}

}  // namespace
