// The "Map Selected Key" window over a key map with the Xterm map behind
// it: the page it opens on, the controls of each kind, what the pages keep,
// what OK writes, and the notice of a mapping equal to the built-in one.
#include "options/keymaps/selected_key_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "config/keys/builtin_keymaps.h"
#include "config/keys/keymap.h"
#include "config/model/global_config.h"
#include "support/case_names.h"
#include "widgets/widget_test_support.h"

namespace {

// Drives the real dialog through its widgets, found by object name, and checks what it shows and
// what it writes into the key map. The fixture holds the config, the edited map with the Xterm map
// as its fallback, and a second Xterm map passed as the defaults. Tests either open the dialog
// directly and click its buttons, or call RunSelectedKeyDialog, which blocks, so a ModalWatch set
// up beforehand has to answer it. Each test gets a new fixture, so entries and flags do not pass
// from one test to the next.
std::string S(const QString& text) { return text.toStdString(); }

const uint32_t kFreeKey = kKeyMeta | kKeyAlt | 0x7B;   // Meta+Alt+F12: nothing maps it
const int32_t kMenuCopy = MenuCommandFromName("MENU_COPY");

std::unique_ptr<Keymap> Builtin(const char* name)
{
    // Returns a new map at each call. The fixture needs two: the edited map takes ownership of
    // one, the other is lent to the dialog as a plain pointer.
    VReportMessageParams ignored;
    return CreateBuiltInKeymap(name, "", ignored);
}

// The first key the map sends a string for.
uint32_t FirstSendKey(const Keymap& map)
{
    // Takes the first entry in enumeration order that sends a non-empty string. Returns 0 if there
    // is none, so a caller that needs a real key has to check for it.
    std::unique_ptr<KeymapEnumerator> entries = map.CreateEnumerator();
    uint32_t key = 0;
    int32_t function = 0;
    VString argument, argument2;
    while (entries->Next(key, function, argument, argument2))
        if (function == kKeyFunctionSend && !argument.IsEmpty())
            return key;
    return 0;
}

class SelectedKeyWindow : public ::testing::Test {
protected:
    SelectedKeyWindow() : global(nullptr)
    {
        // The application object must exist before a test creates its first widget.
        twtest::App();
        edited.SetFallback(Builtin("Xterm"));
        defaults = Builtin("Xterm");
    }
    std::unique_ptr<SelectedKeyDialog> Open(uint32_t key)
    {
        // The dialog works on the fixture's own map, not on a copy: OK writes into edited, which
        // the tests then read. The map, config and defaults must therefore outlive the returned
        // dialog.
        auto dialog = std::make_unique<SelectedKeyDialog>(key, &global, edited, defaults.get(), nullptr);
        return dialog;
    }
    // The lookups depend on the object names set in the dialog. findChild gives null for an
    // unknown name and most callers use the result at once, so renaming a control breaks these
    // tests with a crash, not a failed check.
    static QComboBox* Kinds(QDialog& d) { return d.findChild<QComboBox*>("pcmbFunction"); }
    static QComboBox* Functions(QDialog& d) { return d.findChild<QComboBox*>("pcmbFunctionParameter"); }
    static QLineEdit* Parameter(QDialog& d) { return d.findChild<QLineEdit*>("peditFunctionParameter"); }
    static QLineEdit* Arguments(QDialog& d) { return d.findChild<QLineEdit*>("peditFunctionParameterArgs"); }
    static void PressOk(QDialog& d)
    {
        // Clicks the real button, so the dialog's own OK handling runs, including the write to the
        // map and a possible notice.
        d.findChild<QDialogButtonBox*>("pbtnOkCancel")->button(QDialogButtonBox::Ok)->click();
    }

    GlobalConfig global;
    Keymap edited;
    std::unique_ptr<Keymap> defaults;
};

TEST_F(SelectedKeyWindow, OpensOnThePageOfTheKeysFunction)
{
    const uint32_t key = kKeyShift | kKeyMeta | 0x70;
    // The unmapped case needs a key that the Xterm fallback leaves alone too, as GetFunction also
    // looks there.
    ASSERT_EQ(edited.GetFunction(key), kKeyFunctionNone);
    // 17 is the lowest menu code. A menu code missing from the list, such as 70 or 151, leaves the
    // list on its first entry, which is this one. The std::string keeps the characters alive for
    // the c_str pointers in the table.
    const std::string firstMenu = KeymapFunctionName(17).GetString();
    struct {
        const char* name;
        // -1 stores no entry at all, so the key stays unmapped.
        int32_t function;
        const char* argument;
        const char* argument2;
        int kind;
        const char* parameter;   // the edit, or the current list item
        // Null skips the check, while an empty string demands an empty edit.
        const char* arguments;
    } cases[] = {
        {"unmapped", -1, "", "", kCategorySendString, "", ""},
        {"send", kKeyFunctionSend, "\\033[1~", "", kCategorySendString, "\\033[1~", ""},
        {"listed menu function", kMenuCopy, "", "", kCategoryMenu, "MENU_COPY", nullptr},
        {"theme menu code", 70, "", "", kCategoryMenu, firstMenu.c_str(), nullptr},
        {"zoom menu code", 151, "", "", kCategoryMenu, firstMenu.c_str(), nullptr},
        {"vt f15", 242, "", "", kCategoryVt, "VT_F15 (HELP)", nullptr},
        {"run", kKeyFunctionRun, "/home/u/logon.py", "-v host", kCategoryRunScript, "/home/u/logon.py",
         "-v host"},
        {"launch", kKeyFunctionLaunch, "/usr/bin/xterm -e top", "", kCategoryLaunch, "/usr/bin/xterm", "-e top"},
        {"quoted launch", kKeyFunctionLaunch, "\"/opt/my tools/run\" --fast", "", kCategoryLaunch,
         "/opt/my tools/run", "--fast"},
        {"disabled", kKeyFunctionDisabled, "", "", kCategoryDisable, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the previous case's entry, so each case starts from a key without a mapping of its
        // own.
        edited.SetFunction(key, kKeyFunctionNone);
        if (c.function >= 0)
            edited.SetEntry(key, c.function, c.argument, c.argument2);
        auto dialog = Open(key);
        EXPECT_EQ(Kinds(*dialog)->currentIndex(), c.kind);
        EXPECT_EQ(S(dialog->findChild<QLabel*>("plabelKeyboardCombination")->text()), "Shift-Meta-F1");
        EXPECT_EQ(S(dialog->findChild<QLabel*>("plabelFunctionParameter")->text()),
                  S(Kinds(*dialog)->currentText()));
        // The expected text sits in the list for kinds that show only the function list and in the
        // line edit for the others. The kind's visibility bits decide which one is read.
        if (c.parameter && SelectedKeyDialog::VisibilityOfKind(c.kind) == kShowFunctionList) {
            EXPECT_EQ(S(Functions(*dialog)->currentText()), c.parameter);
        } else if (c.parameter) {
            EXPECT_EQ(S(Parameter(*dialog)->text()), c.parameter);
        }
        if (c.arguments) {
            EXPECT_EQ(S(Arguments(*dialog)->text()), c.arguments);
        }
    }
}

TEST_F(SelectedKeyWindow, ListsLeaveOutThemeAndZoomAndNameTheVtKeys)
{
    auto dialog = Open(kFreeKey);
    Kinds(*dialog)->setCurrentIndex(kCategoryMenu);
    QComboBox* menu = Functions(*dialog);
    // Samples from the two left-out groups. Codes 68 and 149, the ones just before each group,
    // must still be listed, so a filter that starts one code too early fails as well.
    for (int32_t code : {69, 75, 81, 150, 152})
        EXPECT_EQ(menu->findData(code), -1) << code;
    EXPECT_NE(menu->findData(68), -1);
    EXPECT_NE(menu->findData(149), -1);
    Kinds(*dialog)->setCurrentIndex(kCategoryVt);
    QComboBox* vt = Functions(*dialog);
    EXPECT_EQ(S(vt->itemText(vt->findData(242))), "VT_F15 (HELP)");
    EXPECT_EQ(S(vt->itemText(vt->findData(243))), "VT_F16 (DO)");
    // Both ends count: 253 - 208 + 1 = 46 VT functions, none of them filtered out.
    EXPECT_EQ(vt->count(), 253 - 208 + 1);
}

TEST_F(SelectedKeyWindow, EachKindShowsExactlyItsControls)
{
    auto dialog = Open(kFreeKey);
    // Pairs each control with the bit that should show it. The arguments edit and its label share
    // one bit, so they appear and vanish together.
    struct {
        const char* name;
        int bit;
    } controls[] = {{"pcmbFunctionParameter", kShowFunctionList}, {"peditFunctionParameter", kShowParameterEdit},
                    {"pbtnBrowse", kShowBrowse},                  {"peditFunctionParameterArgs", kShowArguments},
                    {"plabelArgs", kShowArguments},               {"plabelSendString", kShowOctalHint}};
    for (int kind = 0; kind < kCategoryCount; ++kind) {
        Kinds(*dialog)->setCurrentIndex(kind);
        const int bits = SelectedKeyDialog::VisibilityOfKind(kind);
        for (const auto& control : controls) {
            QWidget* widget = dialog->findChild<QWidget*>(control.name);
            ASSERT_NE(widget, nullptr) << control.name;
            // The dialog is never shown here, so isVisible would be false for every control.
            // isVisibleTo tells whether the control would appear once the dialog is shown.
            EXPECT_EQ(widget->isVisibleTo(dialog.get()), (bits & control.bit) != 0)
                << "kind " << kind << " " << control.name;
        }
        // The caption has no bit of its own; it is hidden for the disable kind only.
        EXPECT_EQ(dialog->findChild<QLabel*>("plabelFunctionParameter")->isVisibleTo(dialog.get()),
                  kind != kCategoryDisable);
    }
}

TEST_F(SelectedKeyWindow, PagesKeepWhatWasTypedAcrossVisits)
{
    auto dialog = Open(kFreeKey);
    QComboBox* kinds = Kinds(*dialog);
    // The free key opens on the send page, so this text belongs to that page. Send, launch and run
    // script share one line edit, so the dialog must store the text when a page is left and put it
    // back on return.
    Parameter(*dialog)->setText("hello\\r");
    kinds->setCurrentIndex(kCategoryLaunch);
    // Empty on a first visit: the text of the send page must not carry over.
    EXPECT_EQ(S(Parameter(*dialog)->text()), "");
    Parameter(*dialog)->setText("/usr/bin/xterm");
    Arguments(*dialog)->setText("-e top");
    kinds->setCurrentIndex(kCategoryRunScript);
    Parameter(*dialog)->setText("/home/u/a.py");
    kinds->setCurrentIndex(kCategoryScrollBar);
    Functions(*dialog)->setCurrentIndex(3);
    // Keeps the code, not the row, because the code is what OK stores.
    const int32_t scrollCode = Functions(*dialog)->currentData().toInt();
    kinds->setCurrentIndex(kCategorySendString);
    EXPECT_EQ(S(Parameter(*dialog)->text()), "hello\\r");
    kinds->setCurrentIndex(kCategoryLaunch);
    EXPECT_EQ(S(Parameter(*dialog)->text()), "/usr/bin/xterm");
    EXPECT_EQ(S(Arguments(*dialog)->text()), "-e top");
    kinds->setCurrentIndex(kCategoryRunScript);
    EXPECT_EQ(S(Parameter(*dialog)->text()), "/home/u/a.py");
    // No arguments were typed on the script page, so "-e top" from the launch page would show up
    // here if the pages shared their storage.
    EXPECT_EQ(S(Arguments(*dialog)->text()), "");
    kinds->setCurrentIndex(kCategoryScrollBar);
    EXPECT_EQ(Functions(*dialog)->currentData().toInt(), scrollCode);

    // OK reads the chosen page only.
    PressOk(*dialog);
    EXPECT_EQ(edited.GetFunction(kFreeKey), scrollCode);
    EXPECT_TRUE(dialog->IsModified());
}

TEST_F(SelectedKeyWindow, OkWritesTheMappingAndReportsOnlyChanges)
{
    const uint32_t key = kKeyCtrl | 0x75;
    struct {
        const char* name;
        int32_t function;
        const char* argument;
        const char* argument2;
        // Left empty when the case only presses OK.
        std::function<void(SelectedKeyDialog&)> edit;
        int32_t storedFunction;
        const char* storedArgument;
        const char* storedArgument2;
        // Tells whether the stored mapping differs from the earlier one. For the first case,
        // "/usr/bin/xterm -e top" is split into program and arguments and joined again with the
        // program in quotes, so plain OK already counts as a change. The second case starts with
        // the quotes and stays the same.
        bool modified;
    } cases[] = {
        {"launch unchanged gains its quotes", kKeyFunctionLaunch, "/usr/bin/xterm -e top", "", nullptr,
         kKeyFunctionLaunch, "\"/usr/bin/xterm\" -e top", "", true},
        {"quoted launch unchanged", kKeyFunctionLaunch, "\"/usr/bin/xterm\" -e top", "", nullptr,
         kKeyFunctionLaunch, "\"/usr/bin/xterm\" -e top", "", false},
        {"send unchanged", kKeyFunctionSend, "abc", "", nullptr, kKeyFunctionSend, "abc", "", false},
        {"send edited", kKeyFunctionSend, "abc", "",
         [](SelectedKeyDialog& d) { Parameter(d)->setText("abd"); }, kKeyFunctionSend, "abd", "", true},
        {"run arguments edited", kKeyFunctionRun, "/s.py", "a", [](SelectedKeyDialog& d) { Arguments(d)->setText("b"); },
         kKeyFunctionRun, "/s.py", "b", true},
        {"disabled", kKeyFunctionSend, "abc", "",
         [](SelectedKeyDialog& d) { Kinds(d)->setCurrentIndex(kCategoryDisable); }, kKeyFunctionDisabled, "", "",
         true},
        {"menu function", kKeyFunctionDisabled, "", "",
         [](SelectedKeyDialog& d) {
             // The kind has to be chosen first, because the function list holds the entries of the
             // current kind and findData would not find the menu code in another one.
             Kinds(d)->setCurrentIndex(kCategoryMenu);
             Functions(d)->setCurrentIndex(Functions(d)->findData(kMenuCopy));
         },
         kMenuCopy, "", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        edited.SetEntry(key, c.function, c.argument, c.argument2);
        // Starts as the opposite of the expected value, so a call that leaves the flag untouched
        // fails the check.
        bool modified = !c.modified;
        // Must exist before RunSelectedKeyDialog, which returns only after the dialog has closed.
        // The cast relies on the key window being the only dialog that comes up in these cases.
        twtest::ModalWatch watch([&](QDialog* d) {
            if (c.edit)
                c.edit(*static_cast<SelectedKeyDialog*>(d));
            PressOk(*d);
        });
        EXPECT_EQ(RunSelectedKeyDialog(key, &global, &edited, defaults.get(), modified, nullptr), kResultOk);
        EXPECT_EQ(modified, c.modified);
        EXPECT_EQ(edited.GetFunction(key), c.storedFunction);
        EXPECT_EQ(std::string(edited.GetArgument(key).GetString()), c.storedArgument);
        EXPECT_EQ(std::string(edited.GetArgument2(key).GetString()), c.storedArgument2);
    }

    // Cancel: nothing written, the flag left alone.
    edited.SetEntry(key, kKeyFunctionSend, "abc");
    // Starts as true, so a cancel that reset the flag would be noticed.
    bool modified = true;
    twtest::ModalWatch cancel([](QDialog* d) {
        Parameter(*d)->setText("changed");
        d->findChild<QDialogButtonBox*>("pbtnOkCancel")->button(QDialogButtonBox::Cancel)->click();
    });
    EXPECT_EQ(RunSelectedKeyDialog(key, &global, &edited, defaults.get(), modified, nullptr), kResultCancel);
    EXPECT_TRUE(modified);
    EXPECT_EQ(std::string(edited.GetArgument(key).GetString()), "abc");
}

// What the notice showed, answered with its box ticked or not.
struct SeenNotice {
    // Adds up over all notices, while the other fields hold what the latest one showed.
    int count = 0;
    std::string text, check, button;
    bool hasIcon = false;
    int visibleButtons = 0;
};

TEST_F(SelectedKeyWindow, DefaultMappingNoticeUntilSuppressed)
{
    // Needs a key with a built-in string, so that OK without any edit gives exactly the default
    // mapping.
    const uint32_t key = FirstSendKey(*defaults);
    ASSERT_NE(key, 0u);
    SeenNotice seen;
    // Captured by reference, so changing it later changes how the next notice is answered.
    bool tick = false;
    // The notice comes while the window's OK runs: answered from the loop.
    twtest::ModalWatch watch([&](QDialog* box) {
        if (box->objectName() != "OptionalMessageBox")
            return;
        ++seen.count;
        seen.text = S(box->findChild<QLabel*>("plabelMessageText")->text());
        seen.check = S(box->findChild<QCheckBox*>("pchkShowDialog")->text());
        seen.hasIcon = !box->findChild<QLabel*>("plabelIcon")->pixmap(Qt::ReturnByValue).isNull();
        // Reset for each notice, or the buttons of earlier ones would be added in.
        seen.visibleButtons = 0;
        // Only buttons that would be visible count, as the box may hold hidden ones too.
        for (QAbstractButton* b : box->findChild<QDialogButtonBox*>("pbtnbox")->buttons())
            if (b->isVisibleTo(box)) {
                ++seen.visibleButtons;
                seen.button = S(b->text());
            }
        // Ticked before the button is clicked, since that click ends the notice.
        if (tick)
            box->findChild<QCheckBox*>("pchkShowDialog")->click();
        box->findChild<QDialogButtonBox*>("pbtnbox")->buttons().first()->click();
    });
    auto okWithDefault = [&] {
        auto dialog = Open(key);   // opens on the built-in string
        PressOk(*dialog);
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        // Written whatever the notice, and unchanged as the key map sees it.
        EXPECT_NE(edited.FindEntry(key), nullptr);
        EXPECT_FALSE(dialog->IsModified());
        // Removes that own entry again, so the next round starts from the built-in mapping.
        edited.SetFunction(key, kKeyFunctionNone);
    };

    global.SetFlag("Show Default Key Mappings", true);
    // With the defaults listed the mapping would be visible, so there is nothing to tell and the
    // count stays at 0.
    okWithDefault();
    EXPECT_EQ(seen.count, 0);

    global.SetFlag("Show Default Key Mappings", false);
    okWithDefault();
    ASSERT_EQ(seen.count, 1);
    EXPECT_EQ(seen.text, "The specified mapping is the default and will not be displayed in the list.");
    EXPECT_EQ(seen.check, "&Do not display this message again");
    EXPECT_TRUE(seen.hasIcon);
    EXPECT_EQ(seen.visibleButtons, 1);
    EXPECT_EQ(seen.button, "Close");
    // Closing the notice without the tick must not suppress it.
    EXPECT_FALSE(global.GetFlag("Suppress Mapped Key Is Default Warning"));

    tick = true;
    // The second notice still appears and its tick sets the suppress flag; the call after it
    // brings none, so the count stays at 2.
    okWithDefault();
    EXPECT_EQ(seen.count, 2);
    EXPECT_TRUE(global.GetFlag("Suppress Mapped Key Is Default Warning"));
    okWithDefault();
    EXPECT_EQ(seen.count, 2);

    // A mapping that differs from the built-in one never asks.
    global.SetFlag("Suppress Mapped Key Is Default Warning", false);
    auto dialog = Open(key);
    Parameter(*dialog)->setText("other");
    PressOk(*dialog);
    EXPECT_EQ(seen.count, 2);
    EXPECT_TRUE(dialog->IsModified());
}

}  // namespace

// Choosing another kind with the keyboard never resizes the shown window,
// whichever page it opened on.
TEST_F(SelectedKeyWindow, KeepsOneSizeAcrossAllPages)
{
    for (uint32_t key : {kFreeKey, FirstSendKey(edited)}) {
        auto dialog = Open(key);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        // Taken once the window is exposed; an earlier size might not be the final one.
        const QSize shown = dialog->size();
        QComboBox* kinds = Kinds(*dialog);
        kinds->setFocus();
        // The second round returns to pages already visited, where stored text is put back.
        for (int round = 0; round < 2; ++round) {
            QTest::keyClick(kinds, Qt::Key_Home);
            for (int kind = 0; kind < kCategoryCount; ++kind) {
                // Lets pending layout and resize events run, so that a late size change is caught.
                QTest::qWait(20);
                // Shows that the key presses really reach the box. Without it, the size check
                // would pass on a window that never changed page.
                EXPECT_EQ(kinds->currentIndex(), kind);
                EXPECT_EQ(dialog->size(), shown) << "round " << round << " kind " << S(kinds->currentText());
                // On the last kind this press has nowhere to go; Home starts the next round from
                // row 0.
                QTest::keyClick(kinds, Qt::Key_Down);
            }
        }
    }
}
