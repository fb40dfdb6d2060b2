// The map-button dialog as a user fills it in, the bar's context menu and
// its colour icons, and the buttons that run key functions.
#include "halyard/mainframe/button_bar_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

#include <functional>
#include <string>
#include <vector>

#include "config/model/global_config.h"
#include "config/model/session_config.h"
#include "config/model/session_database.h"
#include "config/model/terminal_config.h"
#include "config/profile_store.h"
#include "halyard/mainframe/button_colour_icons.h"
#include "halyard/mainframe/main_menu_bar.h"
#include "halyard/mainframe/user_button_bar.h"
#include "halyard/mainframe/window_lifecycle.h"
#include "tests/halyard/app/app_bed.h"
#include "widgets/mdi/client_area.h"
#include "tests/halyard/mainframe/modal_answers.h"
#include "tests/halyard/mainframe/recording_window_bed.h"

namespace {

using Halyard::ButtonBarDialog;
using Item = ProfileUserButtonMap::Item;

// Builds a bar in memory from lines in the stored form; nothing is written to the configuration. A
// button set at the current count is appended, so the lines keep their order as buttons 0, 1, 2. A
// line that does not parse fails the test and is named in the message.
VUnknownPointer<ProfileUserButtonMap> Bar(const char* name, const std::vector<const char*>& lines)
{
    VUnknownPointer<ProfileUserButtonMap> bar(new ProfileUserButtonMap(nullptr, name));
    for (const char* line : lines) {
        Item item;
        EXPECT_TRUE(ParseButtonLine(VString(line), item)) << line;
        bar->SetButton(bar->GetButtonCount(), item);
    }
    return bar;
}

// The way back from Bar(): with the buttons as text, one comparison covers kind, value, label,
// flag and colour together.
std::vector<std::string> Lines(ProfileUserButtonMap& bar)
{
    std::vector<std::string> lines;
    for (int i = 0; i < bar.GetButtonCount(); ++i)
        lines.push_back(FormatButtonLine(bar.GetButton(i)).GetString());
    return lines;
}

// What the configuration holds for the bar now.
std::vector<std::string> StoredLines(const char* name)
{
    // Reads through a store of its own, so a change that was made to a bar in memory and not saved
    // does not show. A bar that cannot be loaded leaves the pointer null and gives an empty list.
    VProfileStore store(nullptr);
    ProfileUserButtonMap* loaded = nullptr;
    if (store.GetRootKey())
        SessionDatabase(*store.GetRootKey()).LoadButtonBar(name, loaded);
    VUnknownPointer<ProfileUserButtonMap> bar(loaded);
    return bar ? Lines(*bar) : std::vector<std::string>{};
}

template <class T>
T* Child(QWidget* parent, const char* name)
{
    T* child = parent->findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// A shown dialog with helpers that reach its fields by object name. It is opened with show() and
// not exec(), so control comes back to the test, which can fill in the form step by step.
struct DialogBed {
    DialogBed(ProfileUserButtonMap* bar, int index) : dialog(bar, index)
    {
        dialog.show();
        // Key presses and focus need a window that is really on the screen.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }
    QComboBox* Kinds() { return Child<QComboBox>(&dialog, "pcomboFunction"); }
    QComboBox* Functions() { return Child<QComboBox>(&dialog, "pcomboMenu"); }
    QComboBox* Colours() { return Child<QComboBox>(&dialog, "pcomboIconColor"); }
    QPushButton* Ok() { return Child<QDialogButtonBox>(&dialog, "pbtnResetOkCancel")->button(QDialogButtonBox::Ok); }
    QPushButton* Button(QDialogButtonBox::StandardButton which)
    {
        return Child<QDialogButtonBox>(&dialog, "pbtnResetOkCancel")->button(which);
    }
    // Text goes in at the cursor, so what the field holds already stays unless it was selected
    // first. A "\\r" in these tests types two characters, a backslash and an r.
    void Type(const char* name, const char* text)
    {
        QWidget* field = Child<QWidget>(&dialog, name);
        field->setFocus();
        QTest::keyClicks(field, text);
    }
    void Pick(QComboBox* combo, const char* text)
    {
        // findText gives -1 for a missing entry. The assertion then leaves this helper alone, with
        // the combo unchanged, and the test goes on after the call.
        int index = combo->findText(text);
        ASSERT_GE(index, 0) << text;
        combo->setCurrentIndex(index);
    }
    void Shot(const char* file)
    {
        twtest::UntilQueuedRan();
        dialog.grab().save(QString::fromStdString(twtest::AppShotFolder() + "/" + file), "PNG");
    }
    ButtonBarDialog dialog;
};

TEST(ButtonMapDialogs, ANewButtonStartsAsGreenSendStringAndOkWaitsForALabelOrText)
{
    twtest::TabTestApp();
    VUnknownPointer<ProfileUserButtonMap> bar = Bar("MapNew", {});
    // Index 0 of an empty bar lies one past its last button, which opens the dialog for a new one.
    DialogBed bed(bar.Get(), 0);
    EXPECT_EQ(bed.dialog.windowTitle().toStdString(), "Map Button");
    EXPECT_EQ(bed.Kinds()->count(), 9) << "every kind but Disable";
    EXPECT_EQ(bed.Kinds()->currentText().toStdString(), "Send String");
    EXPECT_EQ(bed.Colours()->currentText().toStdString(), "Green");
    EXPECT_FALSE(Child<QCheckBox>(&bed.dialog, "pchkDisableTooltip")->isChecked());
    EXPECT_TRUE(Child<QWidget>(&bed.dialog, "pgrpboxSendStringCmd")->isVisible());
    EXPECT_EQ(bed.Button(QDialogButtonBox::Reset)->text().toStdString(), "Clear");
    EXPECT_FALSE(bed.Ok()->isEnabled());
    bed.Shot("button_map_new.png");
    // Return with nothing to store does nothing (OK is disabled).
    QTest::keyClick(Child<QWidget>(&bed.dialog, "peditSendString"), Qt::Key_Return);
    EXPECT_TRUE(bed.dialog.isVisible());
    EXPECT_EQ(bar->GetButtonCount(), 0);
    // Label and text count separately: "x" as the label enables OK, taking it away disables it,
    // and "ls" with the label still empty enables it again.
    bed.Type("peditLabel", "x");
    EXPECT_TRUE(bed.Ok()->isEnabled());
    QTest::keyClick(Child<QLineEdit>(&bed.dialog, "peditLabel"), Qt::Key_Backspace);
    EXPECT_FALSE(bed.Ok()->isEnabled());
    bed.Type("peditSendString", "ls");
    EXPECT_TRUE(bed.Ok()->isEnabled());
}

// Each case fills the form as a user would and presses OK (or Return).
struct FormCase {
    // Goes into the name of the test and of the bar, so it must be unique and made of letters,
    // digits and underscores.
    const char* name;
    const char* start;   // the stored line edited; null: a new button
    // May close the dialog itself, as Return does in the first case; the test then leaves out the
    // click on OK.
    std::function<void(DialogBed&)> fill;
    const char* line;    // the stored line after OK
};

void PrintTo(const FormCase& c, std::ostream* out) { *out << c.name; }

class ButtonMapForms : public ::testing::TestWithParam<FormCase> {};

TEST_P(ButtonMapForms, WhatIsTypedIsWhatTheBarStoresAndSaves)
{
    twtest::TabTestApp();
    const FormCase& c = GetParam();
    std::string barName = std::string("Form") + c.name;
    VUnknownPointer<ProfileUserButtonMap> bar =
        Bar(barName.c_str(), c.start ? std::vector<const char*>{c.start} : std::vector<const char*>{});
    {
        DialogBed bed(bar.Get(), 0);
        c.fill(bed);
        if (bed.dialog.isVisible()) {
            ASSERT_TRUE(bed.Ok()->isEnabled());
            QTest::mouseClick(bed.Ok(), Qt::LeftButton);
        }
        // 1 is QDialog::Accepted, so a dialog that was closed by Cancel fails here.
        EXPECT_EQ(bed.dialog.result(), 1);
    }
    ASSERT_EQ(bar->GetButtonCount(), 1);
    EXPECT_EQ(Lines(*bar), std::vector<std::string>{c.line});
    // Bar() built the starting line in memory without saving it, so what the configuration holds
    // now comes from the dialog's OK.
    EXPECT_EQ(StoredLines(barName.c_str()), std::vector<std::string>{c.line}) << "saved at once";
}

// A stored line reads: kind or function name, value, label, a field left empty here, script
// arguments, 1 for no tooltip, colour number. The colours met in these cases are 1 Green, 3 Cyan,
// 7 Red and 10 Grey.
INSTANTIATE_TEST_SUITE_P(
    Buttons, ButtonMapForms,
    ::testing::Values(
        // Ctrl+Return adds the line break; Return alone stores and closes.
        FormCase{"SendTwoLines", nullptr,
                 [](DialogBed& bed) {
                     bed.Type("peditLabel", "both");
                     // Storing doubles a typed backslash and writes the line break as \r\n: typing
                     // ls\r, a break and pwd\r gives ls\\r\r\npwd\\r.
                     bed.Type("peditSendString", "ls\\r");
                     QTest::keyClick(bed.dialog.findChild<QWidget*>("peditSendString"), Qt::Key_Return,
                                     Qt::ControlModifier);
                     bed.Type("peditSendString", "pwd\\r");
                     QTest::keyClick(bed.dialog.findChild<QWidget*>("peditSendString"), Qt::Key_Return);
                     EXPECT_FALSE(bed.dialog.isVisible()) << "Return stores the button";
                 },
                 "SEND,ls\\\\r\\r\\npwd\\\\r,both,,,0,1,"},
        FormCase{"LaunchXterm", nullptr,
                 [](DialogBed& bed) {
                     bed.Pick(bed.Kinds(), "Launch Application");
                     EXPECT_EQ(bed.dialog.findChild<QLabel*>("plabelArgs")->text().toStdString(), "Arguments");
                     bed.Type("peditFilename", "/usr/bin/xterm");
                     // The dialog has two fields for the program and its arguments and stores them
                     // as one value, the program in quotes: "/usr/bin/xterm" -e top.
                     bed.Type("peditFunctionParameterArgs", "-e top");
                     bed.Type("peditLabel", "top");
                     bed.Pick(bed.Colours(), "Red");
                     bed.Shot("button_map_launch.png");
                 },
                 "LAUNCH,\"/usr/bin/xterm\" -e top,top,,,0,7,"},
        // Loading shows the program without quotes; only the arguments change.
        FormCase{"LaunchArgumentsEdited", "LAUNCH,\"/usr/bin/xterm\" -e top,top,,,0,1,",
                 [](DialogBed& bed) {
                     EXPECT_EQ(bed.dialog.findChild<QLineEdit*>("peditFilename")->text().toStdString(),
                               "/usr/bin/xterm");
                     auto* arguments = bed.dialog.findChild<QLineEdit*>("peditFunctionParameterArgs");
                     EXPECT_EQ(arguments->text().toStdString(), "-e top");
                     // Selecting first makes the typing replace "-e top"; otherwise the new text
                     // would be added to it.
                     arguments->selectAll();
                     bed.Type("peditFunctionParameterArgs", "-e htop");
                 },
                 "LAUNCH,\"/usr/bin/xterm\" -e htop,top,,,0,1,"},
        // Each kind keeps its values while another is shown.
        FormCase{"MenuFunctionKeptAcrossKinds", nullptr,
                 [](DialogBed& bed) {
                     bed.Pick(bed.Kinds(), "Menu Function");
                     bed.Pick(bed.Functions(), "MENU_CONNECT");
                     bed.Pick(bed.Kinds(), "VT Function");
                     // One combo serves both kinds and is refilled on a switch, so its first entry
                     // shows that the VT list is in it now. The menu choice has to be kept
                     // elsewhere meanwhile and comes back with its list.
                     EXPECT_EQ(bed.Functions()->itemText(0).toStdString(), "VT_PF1");
                     bed.Pick(bed.Kinds(), "Menu Function");
                     EXPECT_EQ(bed.Functions()->currentText().toStdString(), "MENU_CONNECT");
                     EXPECT_EQ(bed.Functions()->findText("MENU_ZOOM_IN"), -1) << "unsupported here";
                 },
                 "MENU_CONNECT,,,,,0,1,"},
        FormCase{"UnsupportedMenuCodeBecomesTheFirst", "MENU_THEMES_SILVER,,themes,,,0,10,",
                 [](DialogBed& bed) {
                     // The stored function is not in the list, so the combo stands on its first
                     // entry. Pressing OK without touching it stores that entry; the label and
                     // colour 10 stay as they were.
                     EXPECT_EQ(bed.Kinds()->currentText().toStdString(), "Menu Function");
                     EXPECT_EQ(bed.Functions()->currentText().toStdString(), "MENU_NEW_WINDOW");
                     EXPECT_EQ(bed.Colours()->currentText().toStdString(), "Grey");
                 },
                 "MENU_NEW_WINDOW,,themes,,,0,10,"},
        FormCase{"VtFunction", nullptr,
                 [](DialogBed& bed) {
                     // A function has no value of its own: its name takes the place of the kind
                     // and the second field stays empty.
                     bed.Pick(bed.Kinds(), "VT Function");
                     bed.Pick(bed.Functions(), "VT_PF2");
                     bed.Type("peditLabel", "PF2");
                 },
                 "VT_PF2,,PF2,,,0,1,"},
        // Clear empties the label and goes back to Send String; the script
        // path waits for a switch back.
        FormCase{"ClearKeepsTheScriptPath", "RUN,/s/a.py,go,,--fast,0,1,",
                 [](DialogBed& bed) {
                     QTest::mouseClick(bed.Button(QDialogButtonBox::Reset), Qt::LeftButton);
                     EXPECT_EQ(bed.Kinds()->currentText().toStdString(), "Send String");
                     EXPECT_TRUE(bed.dialog.findChild<QLineEdit*>("peditLabel")->text().isEmpty());
                     // With Send String shown and nothing typed, OK would be disabled. Back on Run
                     // Script the kept path is enough, even without a label, and the arguments
                     // "--fast" are stored again too.
                     bed.Pick(bed.Kinds(), "Run Script");
                     EXPECT_EQ(bed.dialog.findChild<QLineEdit*>("peditFilename")->text().toStdString(), "/s/a.py");
                 },
                 "RUN,/s/a.py,,,--fast,0,1,"},
        FormCase{"TooltipDisabled", "SEND,pwd\\\\r,where,,,0,3,",
                 [](DialogBed& bed) {
                     EXPECT_EQ(bed.Colours()->currentText().toStdString(), "Cyan");
                     QTest::mouseClick(bed.dialog.findChild<QCheckBox*>("pchkDisableTooltip"), Qt::LeftButton);
                 },
                 "SEND,pwd\\\\r,where,,,1,3,"}),
    [](const ::testing::TestParamInfo<FormCase>& info) { return std::string(info.param.name); });

// Editing, switching kinds and back, then Cancel: the stored button stays.
TEST(ButtonMapDialogs, CancelLeavesTheButtonAsItWas)
{
    twtest::TabTestApp();
    const char* line = "SEND,ls\\\\r,list,,,0,2,";
    VUnknownPointer<ProfileUserButtonMap> bar = Bar("MapCancel", {line});
    {
        DialogBed bed(bar.Get(), 0);
        // Loading undoes the doubling: the stored ls\\r is shown as ls\r.
        EXPECT_EQ(bed.dialog.findChild<QTextEdit*>("peditSendString")->toPlainText().toStdString(), "ls\\r");
        bed.Pick(bed.Kinds(), "Run Script");
        EXPECT_FALSE(bed.dialog.findChild<QWidget*>("pgrpboxSendStringCmd")->isVisible());
        // A path typed under another kind gives the dialog something to lose; Cancel must drop it.
        bed.Type("peditFilename", "/tmp/x.py");
        bed.Shot("button_map_script.png");
        bed.Pick(bed.Kinds(), "Send String");
        EXPECT_EQ(bed.dialog.findChild<QTextEdit*>("peditSendString")->toPlainText().toStdString(), "ls\\r");
        QTest::mouseClick(bed.Button(QDialogButtonBox::Cancel), Qt::LeftButton);
        EXPECT_EQ(bed.dialog.result(), 0);
    }
    // The bar in memory is checked here: the edits must not reach it without OK.
    EXPECT_EQ(Lines(*bar), std::vector<std::string>{line});
}

TEST(ButtonColours, TheComboListsNamesAlphabeticallyAndEachSphereHasItsColour)
{
    twtest::TabTestApp();
    std::vector<std::string> names;
    for (const Halyard::ButtonColourItem& item : Halyard::ButtonColourItems())
        names.push_back(item.name.toStdString());
    EXPECT_EQ(names, (std::vector<std::string>{"Black", "Blue", "Cyan", "Green", "Grey", "Magenta", "Orange",
                                               "Purple", "Red", "White", "Yellow"}));
    // This loop goes by the stored colour number, which is not the place in the combo: Green is
    // number 1 but fourth in the list, Red is 7 but ninth.
    for (int colour = 0; colour < kButtonColourCount; ++colour) {
        QImage image = Halyard::ButtonColourIcon(colour).pixmap(16, 16).toImage();
        QColor centre = image.pixelColor(8, 9), expected(Halyard::ButtonColourRgb(colour));
        // The differences of the three channels are added up, so 90 allows for example 30 in each;
        // the pixel comes from a drawn sphere and need not have the exact colour.
        EXPECT_LE(std::abs(centre.red() - expected.red()) + std::abs(centre.green() - expected.green()) +
                      std::abs(centre.blue() - expected.blue()),
                  90)
            << colour << " " << centre.name().toStdString() << " " << expected.name().toStdString();
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << "the corners stay clear";
    }
    EXPECT_TRUE(Halyard::ButtonColourIcon(11).isNull());
    EXPECT_TRUE(Halyard::ButtonColourIcon(-1).isNull());
}

}  // namespace

namespace {

// Puts a bar into the configuration before the window is built, so that SelectBar can find it by
// name. The assertion can only leave this helper, not the test that calls it.
void StoreBar(const char* name, const std::vector<const char*>& lines)
{
    twtest::TabTestApp();
    VUnknownPointer<ProfileUserButtonMap> bar = Bar(name, lines);
    ASSERT_TRUE(Halyard::SaveButtonBarNow(*bar));
}

Halyard::UserDefinedButtonBar* ShownBar(twtest::RecordingWindowBed& bed, const char* name)
{
    auto* bar = bed.window->findChild<Halyard::UserDefinedButtonBar*>("UserDefinedButtonBar");
    EXPECT_NE(bar, nullptr);
    if (!bar)
        return nullptr;
    // Turning the action on makes the bar visible, which clicks on its buttons rely on. The tests
    // that use this helper leave the action off at their end.
    bed.window->GetMenuBar()->Action("actionViewButtonBar")->setChecked(true);
    bar->SelectBar(name);
    return bar;
}

// Lists what a user could choose now. Object names are used, so the result does not depend on the
// texts shown, and separators are left out.
std::vector<std::string> Enabled(QMenu* menu)
{
    std::vector<std::string> names;
    for (QAction* action : menu->actions())
        if (!action->isSeparator() && action->isEnabled())
            names.push_back(action->objectName().toStdString());
    return names;
}

// What the context menu offers over each place of a three-button bar.
TEST(ButtonBarMenus, TheMenuOffersWhatTheButtonUnderTheMouseAllows)
{
    StoreBar("Menus", {"SEND,a,A,,,0,1,", "SEND,b,B,,,0,2,", "SEND,c,C,,,0,7,"});
    twtest::RecordingWindowBed bed;
    Halyard::UserDefinedButtonBar* bar = ShownBar(bed, "Menus");
    ASSERT_NE(bar, nullptr);
    // The entries that need no button under the mouse. Paste is in none of the lists because
    // nothing has been copied yet; the next test sees it after a copy.
    const std::vector<std::string> always = {"actionNewButton", "actionNewButtonBar", "actionDeleteButtonBar"};
    struct {
        const char* name;
        int index;
        std::vector<std::string> enabled;
    } cases[] = {
        {"no button", -1, always},
        {"first", 0, {"actionNewButton", "actionEditButton", "actionMoveButtonRight", "actionDeleteButton",
                      "actionCopyButton", "actionNewButtonBar", "actionDeleteButtonBar"}},
        {"middle", 1, {"actionNewButton", "actionEditButton", "actionMoveButtonLeft", "actionMoveButtonRight",
                       "actionDeleteButton", "actionCopyButton", "actionNewButtonBar", "actionDeleteButtonBar"}},
        {"last", 2, {"actionNewButton", "actionEditButton", "actionMoveButtonLeft", "actionDeleteButton",
                     "actionCopyButton", "actionNewButtonBar", "actionDeleteButtonBar"}},
    };
    // The index stands for the button under the mouse, -1 for none. The first button cannot move
    // left, nor the last one right.
    for (const auto& c : cases)
        EXPECT_EQ(Enabled(bar->PrepareContextMenu(c.index)), c.enabled) << c.name;
    bar->SelectBar("Default");
    EXPECT_EQ(Enabled(bar->PrepareContextMenu(-1)), (std::vector<std::string>{"actionNewButton", "actionNewButtonBar"}))
        << "Default cannot be deleted";
    bar->SelectBar("Menus");

    // The menu opens over the button the mouse is on, with the texts in order.
    ASSERT_TRUE(twtest::PumpUntil([&] {
        // A button is named by its index, so this is the second one. The wait matters because the
        // position used below is right only once the button is laid out and visible.
        auto* button = bar->findChild<QToolButton*>("pbtnUserButton1");
        return button && button->isVisible();
    }, 10000)) << "the Menus bar's buttons were shown";
    auto* second = bar->findChild<QToolButton*>("pbtnUserButton1");
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(second->isVisible());
    std::vector<std::string> texts;
    // The menu runs its own event loop inside sendEvent, which returns when the menu closes. The
    // timer is therefore set first: it fires within that loop, reads the texts and closes the
    // menu. Without it the call would not come back.
    QTimer::singleShot(50, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* action : menu->actions())
                texts.push_back(action->isSeparator() ? "-" : action->text().toStdString());
            menu->grab().save(QString::fromStdString(twtest::AppShotFolder() + "/button_bar_menu.png"), "PNG");
            menu->close();
        }
    });
    // The event goes to the bar and not to the button, so the bar has to work out from the
    // position which button is meant.
    QPoint at = second->geometry().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, bar->mapToGlobal(at));
    QApplication::sendEvent(bar, &event);
    EXPECT_EQ(bar->GetCurrentIndex(), 1);
    EXPECT_EQ(texts, (std::vector<std::string>{"&New Button...", "&Edit Button...", "Move Button &Left",
                                                "Move Button &Right", "&Delete Button", "-", "&Copy Button",
                                                "&Paste Button", "-", "New &Button Bar...", "Dele&te Button Bar"}));
    bed.window->GetMenuBar()->Action("actionViewButtonBar")->setChecked(false);
}

TEST(ButtonBarMenus, MovesCopiesPastesAndDeletesAreSavedAtOnce)
{
    StoreBar("Edits", {"SEND,a,A,,,0,1,", "SEND,b,B & C,,,0,2,", "SEND,c,C,,,0,7,"});
    twtest::RecordingWindowBed bed;
    Halyard::UserDefinedButtonBar* bar = ShownBar(bed, "Edits");
    ASSERT_NE(bar, nullptr);
    // Counts up from pbtnUserButton0 until a name is missing, so it reads the buttons on the bar,
    // not the stored lines.
    auto labels = [&] {
        std::vector<std::string> shown;
        for (int i = 0;; ++i) {
            auto* button = bar->findChild<QToolButton*>(QString("pbtnUserButton%1").arg(i));
            if (!button)
                return shown;
            shown.push_back(button->text().toStdString());
        }
    };
    // Qt takes a single ampersand in a button's text for a mnemonic, so the label "B & C" has to
    // be set as "B && C" to be shown as typed.
    EXPECT_EQ(labels(), (std::vector<std::string>{"A", "B && C", "C"})) << "no mnemonic from the ampersand";
    twtest::UntilQueuedRan();
    bar->grab().save(QString::fromStdString(twtest::AppShotFolder() + "/button_bar_colours.png"), "PNG");

    // Stands for the right click: it sets the current button that the calls after it work on.
    bar->PrepareContextMenu(0);
    bar->OnMoveButtonRight();
    EXPECT_EQ(StoredLines("Edits"),
              (std::vector<std::string>{"SEND,b,B & C,,,0,2,", "SEND,a,A,,,0,1,", "SEND,c,C,,,0,7,"}));
    // Index 0 now means B, not the button that was moved, so the next move needs the menu prepared
    // anew.
    EXPECT_EQ(bar->GetCurrentIndex(), 0) << "the index stays";
    bar->PrepareContextMenu(2);
    bar->OnMoveButtonLeft();
    EXPECT_EQ(StoredLines("Edits"),
              (std::vector<std::string>{"SEND,b,B & C,,,0,2,", "SEND,c,C,,,0,7,", "SEND,a,A,,,0,1,"}));

    // The copy outlives the button it came from.
    bar->PrepareContextMenu(1);
    bar->OnCopyButton();
    twtest::ModalAnswers answers;
    // The answer is queued before the call, because OnDeleteButton asks in a modal box and goes on
    // only when it has been answered.
    answers.Then([](QWidget* box) { twtest::ModalAnswers::Press(box, QDialogButtonBox::Yes); });
    bar->OnDeleteButton();
    EXPECT_EQ(answers.Seen(), std::vector<std::string>{"Are you sure you want to delete the button called \"C\"?"});
    EXPECT_EQ(StoredLines("Edits"), (std::vector<std::string>{"SEND,b,B & C,,,0,2,", "SEND,a,A,,,0,1,"}));
    std::vector<std::string> offered = Enabled(bar->PrepareContextMenu(-1));
    EXPECT_NE(std::find(offered.begin(), offered.end(), "actionPasteButton"), offered.end());
    // The menu was prepared with -1, so there is no button to paste beside and the copy goes to
    // the end.
    bar->OnPasteButton();
    EXPECT_EQ(StoredLines("Edits"),
              (std::vector<std::string>{"SEND,b,B & C,,,0,2,", "SEND,a,A,,,0,1,", "SEND,c,C,,,0,7,"}));
    EXPECT_EQ(labels(), (std::vector<std::string>{"B && C", "A", "C"}));

    // No keeps the button.
    twtest::ModalAnswers refuse;
    refuse.Then([](QWidget* box) { twtest::ModalAnswers::Press(box, QDialogButtonBox::No); });
    bar->PrepareContextMenu(0);
    bar->OnDeleteButton();
    EXPECT_EQ(StoredLines("Edits").size(), 3u);
    bed.window->GetMenuBar()->Action("actionViewButtonBar")->setChecked(false);
}

// A bar made from the menu takes a button from the map dialog and runs it
// in the same run; deleting the shown bar goes back to "Default".
TEST(ButtonBarMenus, ANewBarTakesAButtonThatRunsAndDeletingItShowsDefault)
{
    twtest::RecordingWindowBed bed;
    bed.Open("one");
    Halyard::UserDefinedButtonBar* bar = ShownBar(bed, "Default");
    ASSERT_NE(bar, nullptr);
    twtest::ModalAnswers answers;
    answers.Then([](QWidget* dialog) {
        twtest::ModalAnswers::Type(dialog, "peditButtonBarName", "Fresh");
        twtest::ModalAnswers::Press(dialog, QDialogButtonBox::Ok);
    });
    bar->OnNewToolbar();
    EXPECT_EQ(bar->GetBarName(), "Fresh");
    auto names = bar->GetBarNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "Fresh"), names.end());
    EXPECT_EQ(bar->findChild<QComboBox*>("pcomboBarName")->currentText().toStdString(), "Fresh");

    answers.Then([](QWidget* dialog) {
        twtest::ModalAnswers::Type(dialog, "peditLabel", "hi");
        auto* send = dialog->findChild<QWidget*>("peditSendString");
        send->setFocus();
        // The same text has three forms: the field shows echo hi\r, the stored line has echo
        // hi\\r, and the click below sends a real carriage return.
        QTest::keyClicks(send, "echo hi\\r");
        dialog->grab().save(QString::fromStdString(twtest::AppShotFolder() + "/button_map_filled.png"), "PNG");
        twtest::ModalAnswers::Press(dialog, QDialogButtonBox::Ok);
    });
    // No button is under the mouse, and in the still empty bar the new one becomes button 0.
    bar->PrepareContextMenu(-1);
    bar->OnNewButton();
    EXPECT_EQ(StoredLines("Fresh"), std::vector<std::string>{"SEND,echo hi\\\\r,hi,,,0,1,"});
    auto* button = bar->findChild<QToolButton*>("pbtnUserButton0");
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->icon().isNull()) << "the green sphere";
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(bed.WaitReceived(0, "echo hi\r")) << bed.Received(0);

    answers.Then([](QWidget* box) { twtest::ModalAnswers::Press(box, QDialogButtonBox::Yes); });
    bar->OnDeleteToolbar();
    EXPECT_EQ(answers.Seen().back(), "Are you sure you want to delete the button bar called \"Fresh\"?");
    EXPECT_EQ(bar->GetBarName(), "Default");
    names = bar->GetBarNames();
    EXPECT_EQ(std::find(names.begin(), names.end(), "Fresh"), names.end());
    EXPECT_EQ(bar->findChild<QComboBox*>("pcomboBarName")->findText("Fresh"), -1);
    bed.window->GetMenuBar()->Action("actionViewButtonBar")->setChecked(false);
}

// A VT function button sends what the terminal's key sends; with Shift to
// every tab.
TEST(ButtonRuns, AKeyFunctionButtonSendsTheKeysBytes)
{
    twtest::RecordingWindowBed bed;
    bed.Open("one");
    bed.Open("two");
    std::vector<Halyard::TermSession*> sessions = bed.Sessions();
    ASSERT_EQ(sessions.size(), 2u);
    // The button is parsed and run directly, without a bar, so what is tested is the command
    // itself and its choice of tabs.
    Item pf1;
    ASSERT_TRUE(ParseButtonLine(VString("VT_PF1,,PF1,,,0,1,"), pf1));
    EXPECT_TRUE(Halyard::RunButtonCommand(pf1, sessions, sessions[0], false));
    EXPECT_TRUE(bed.WaitReceived(0, "\033OP")) << bed.Received(0);
    EXPECT_TRUE(Halyard::RunButtonCommand(pf1, sessions, sessions[0], true));
    EXPECT_TRUE(bed.WaitReceived(1, "\033OP")) << bed.Received(1);
    EXPECT_TRUE(bed.WaitReceived(0, "\033OP\033OP")) << bed.Received(0);
}

// A menu-function button runs the window's menu command.
TEST(ButtonRuns, AMenuFunctionButtonRunsTheWindowsCommand)
{
    StoreBar("MenuRun", {"MENU_TOGGLE_BUTTON_BAR,,hide,,,0,1,"});
    twtest::RecordingWindowBed bed;
    Halyard::UserDefinedButtonBar* bar = ShownBar(bed, "MenuRun");
    ASSERT_NE(bar, nullptr);
    QAction* toggle = bed.window->GetMenuBar()->Action("actionViewButtonBar");
    // ShownBar has turned the action on; the button's command must turn it off, and the bar hides
    // together with the button that was clicked.
    ASSERT_TRUE(toggle->isChecked());
    auto* button = bar->findChild<QToolButton*>("pbtnUserButton0");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->statusTip().toStdString(), "MENU_TOGGLE_BUTTON_BAR");
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(twtest::PumpUntil([&] { return !toggle->isChecked(); }, 2000));
    EXPECT_FALSE(bar->isVisible());
}

}  // namespace

namespace {

// With Shift a menu function goes to the window once per tab, naming the
// tab; the active-only ones (and MENU_SCRIPT_CANCEL) run once, for the
// window alone.
TEST(ButtonRuns, ShiftRunsAMenuFunctionPerTabExceptTheActiveOnlyOnes)
{
    twtest::RecordingWindowBed bed;
    bed.Open("one");
    bed.Open("two");
    std::vector<Halyard::TermSession*> sessions = bed.Sessions();
    ASSERT_EQ(sessions.size(), 2u);
    struct {
        const char* function;
        bool shift;
        std::vector<int> targets;   // tab index, -1 the window alone
    } cases[] = {
        {"MENU_DISCONNECT", true, {0, 1}},          {"MENU_DISCONNECT", false, {-1}},
        {"MENU_TOGGLE_BUTTON_BAR", true, {-1}},     {"MENU_SCRIPT_CANCEL", true, {-1}},
        {"MENU_TAB_NEXT", true, {-1}},
    };
    for (const auto& c : cases) {
        Item button;
        ASSERT_TRUE(ParseButtonLine(VString((std::string(c.function) + ",,x,,,0,1,").c_str()), button));
        std::vector<int> seen;
        // The callback takes the window's place and notes who each call was for. Tab 1 is the
        // active one here, yet a call for the window alone names no tab.
        Halyard::RunButtonCommand(button, sessions, sessions[1], c.shift, [&](int32_t code, Halyard::TermSession* s) {
            EXPECT_EQ(code, button.function);
            // A session outside the list would give 2, which is in none of the expected lists.
            seen.push_back(s ? int(std::find(sessions.begin(), sessions.end(), s) - sessions.begin()) : -1);
            return true;
        });
        EXPECT_EQ(seen, c.targets) << c.function << (c.shift ? " with Shift" : "");
    }
    EXPECT_TRUE(Halyard::IsActiveOnlyFunction(3)) << "LAUNCH";
    EXPECT_FALSE(Halyard::IsActiveOnlyFunction(1)) << "SEND";
}

}  // namespace

namespace {

// Picking a bar records it for the active session (for this run only
// without "Auto Save Options"); activating a tab shows its bar.
TEST(ButtonBarWindows, EachTabKeepsTheBarPickedWhileItWasActive)
{
    StoreBar("Left", {"SEND,l,L,,,0,1,"});
    StoreBar("Right", {"SEND,r,R,,,0,2,"});
    twtest::RecordingWindowBed bed;
    GlobalConfig* global = GetGlobalConfig();
    // With the option off a picked bar lasts for this run. The test turns it on later and off
    // again at the end, as the global configuration is shared with the other tests of the process.
    global->SetFlag("Auto Save Options", false);
    bed.Open("one");
    bed.Open("two");
    std::vector<Halyard::TermSession*> sessions = bed.Sessions();
    ASSERT_EQ(sessions.size(), 2u);
    Halyard::UserDefinedButtonBar* bar = ShownBar(bed, "Default");
    ASSERT_NE(bar, nullptr);
    VMdiClientArea* area = bed.window->GetCentralArea();
    QList<QMdiSubWindow*> windows = area->AllSubWindows();
    ASSERT_EQ(windows.size(), 2);
    // Windows and sessions are indexed alike; waiting for sessions[tab] to become active also
    // checks that both lists have the same order.
    auto activate = [&](int tab) {
        area->ActivateSubWindow(windows[tab]);
        return twtest::PumpUntil([&] { return bed.window->GetActiveSession() == sessions[size_t(tab)]; }, 3000);
    };
    auto terminal = [&](int tab) -> TerminalConfig& { return sessions[size_t(tab)]->GetConfigPtr()->GetTerminalConfig(); };

    ASSERT_TRUE(activate(0));
    // Picked in the combo as a user does; the keys then go to the terminal.
    auto* combo = bar->findChild<QComboBox*>("pcomboBarName");
    ASSERT_NE(combo, nullptr);
    bed.window->activateWindow();
    // The combo gets the keyboard focus only in an active window; without that the focus checks
    // below would say nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(bed.window));
    combo->setFocus();
    ASSERT_TRUE(combo->hasFocus());
    combo->setCurrentIndex(combo->findText("Left"));
    EXPECT_EQ(bar->GetBarName(), "Left");
    EXPECT_FALSE(combo->hasFocus()) << "the focus went back to the terminal";
    ASSERT_TRUE(activate(1));
    bar->SelectBar("Right");
    // The name in use and the name to be saved are two values: the first is "Right" now, the
    // second is still empty.
    EXPECT_STREQ(terminal(1).GetButtonBarName().GetString(), "Right");
    EXPECT_STREQ(terminal(1).m_userButtonBarName.GetValue().GetString(), "") << "for this run only";
    ASSERT_TRUE(activate(0));
    // "Left" was recorded for tab 0 and must come back, although the bar has shown "Right" for tab
    // 1 since.
    EXPECT_TRUE(twtest::PumpUntil([&] { return bar->GetBarName() == "Left"; }, 3000)) << bar->GetBarName();
    ASSERT_TRUE(activate(1));
    EXPECT_TRUE(twtest::PumpUntil([&] { return bar->GetBarName() == "Right"; }, 3000)) << bar->GetBarName();

    // Kept for good with the option; a tab on "<use current>" keeps that.
    global->SetFlag("Auto Save Options", true);
    bar->SelectBar("Left");
    EXPECT_STREQ(terminal(1).m_userButtonBarName.GetValue().GetString(), "Left");
    terminal(0).SetUserButtonBarName("<use current>");
    ASSERT_TRUE(activate(0));
    // The bar should not change here, so there is nothing to wait for; letting the queued work run
    // gives a late switch its chance to show.
    twtest::UntilQueuedRan();
    EXPECT_EQ(bar->GetBarName(), "Left") << "the shown bar stays for a <use current> tab";
    // Even with the option on, a pick must not replace the tab's setting to use the current bar.
    bar->SelectBar("Right");
    EXPECT_STREQ(terminal(0).m_userButtonBarName.GetValue().GetString(), "<use current>");
    global->SetFlag("Auto Save Options", false);
    bed.window->GetMenuBar()->Action("actionViewButtonBar")->setChecked(false);
}

}  // namespace

namespace {

// LAUNCH starts the program itself with its words as a list (a quoted word
// keeps its blank, no shell reads it) and "%NAME%" takes the variable's
// value; a program that cannot start answers false.
TEST(ButtonRuns, ALaunchStartsTheProgramWithItsWordsAndTheEnvironmentsValues)
{
    twtest::TabTestApp();
    twtest::TempDir folder("launch");
    // The lines below name this variable between percent signs, since the folder's path is not
    // known beforehand.
    setenv("TW_LAUNCH_DIR", folder.path().c_str(), 1);
    struct {
        const char* name;
        const char* line;
        // Says that the program could be started, not that it succeeded: in the "no shell" case
        // touch fails on a path in a missing folder, and the answer is still true.
        bool started;
        std::vector<std::string> made;   // files the program made in the folder
    } cases[] = {
        {"quoted word with a blank", "LAUNCH,\"/usr/bin/touch\" \"%TW_LAUNCH_DIR%/a b\",t,,,0,1,", true, {"a b"}},
        {"two words", "LAUNCH,\"/usr/bin/touch\" %TW_LAUNCH_DIR%/c %TW_LAUNCH_DIR%/d,t,,,0,1,", true, {"c", "d"}},
        // A shell would make f; touch gets one odd name and makes nothing.
        {"no shell", "LAUNCH,\"/usr/bin/touch\" \"%TW_LAUNCH_DIR%/e;touch %TW_LAUNCH_DIR%/f\",t,,,0,1,", true, {}},
        {"missing program", "LAUNCH,\"/nonexistent/program\",t,,,0,1,", false, {}},
    };
    for (const auto& c : cases) {
        Item launch;
        ASSERT_TRUE(ParseButtonLine(VString(c.line), launch)) << c.name;
        // There are no sessions and no active one: a launch does not need a tab.
        EXPECT_EQ(Halyard::RunButtonCommand(launch, {}, nullptr, false), c.started) << c.name;
        for (const std::string& file : c.made) {
            std::string path = folder.path() + "/" + file;
            // The program runs beside the test, so its files may appear after the call has
            // returned.
            EXPECT_TRUE(twtest::PumpUntil([&] { return access(path.c_str(), F_OK) == 0; }, 5000)) << c.name << ": " << path;
        }
    }
    EXPECT_NE(access((folder.path() + "/f").c_str(), F_OK), 0) << "a shell ran the arguments";
    // The environment belongs to the whole process, so the variable would otherwise stay set for
    // later tests.
    unsetenv("TW_LAUNCH_DIR");
}

}  // namespace
