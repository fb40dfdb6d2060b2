/*
 * Checks user button bars from the edit record through storage to the bytes a terminal tab
 * receives. Plain value tests turn a ButtonEdit into a stored item, format it as a text line,
 * parse it back and load it again, so a change to one conversion shows up as a mismatch in the
 * next. The later tests open a window with two recorded tabs and run buttons directly or by mouse
 * click, comparing what each tab got. Modal boxes are answered by callbacks that must be queued
 * before the call that opens the box, because that call blocks.
 */
#include "halyard/mainframe/button_bar_name_dialog.h"
#include "halyard/mainframe/button_commands.h"

#include <gtest/gtest.h>

#include <QToolButton>

#include <string>
#include <vector>

#include "config/model/session_database.h"
#include "config/profile_store.h"
#include "halyard/mainframe/main_menu_bar.h"
#include "halyard/mainframe/user_button_bar.h"
#include "halyard/mainframe/window_lifecycle.h"
#include "halyard/session/term_session.h"
#include "tests/halyard/app/app_bed.h"
#include "tests/halyard/mainframe/modal_answers.h"
#include "tests/halyard/mainframe/recording_window_bed.h"

namespace {

using Halyard::ButtonBarDialogBase;
using Halyard::ButtonEdit;
using Item = ProfileUserButtonMap::Item;

TEST(ButtonBars, DefaultComesFirstAndTheRestIgnoreCase)
{
    EXPECT_EQ(Halyard::OrderButtonBars({"b", "A", "Default"}), (std::vector<std::string>{"Default", "A", "b"}));
    // The input has no "Default", yet the result starts with it, so the function adds the entry as
    // well as moving it to the front.
    EXPECT_EQ(Halyard::OrderButtonBars({"zeta"}), (std::vector<std::string>{"Default", "zeta"}));
}

TEST(ButtonBars, ANewBarsNameMustBeFreeAndNotReserved)
{
    twtest::TabTestApp();
    const std::vector<std::string> stored = {"Default", "Work"};
    // A taken name gives 0x6100007E and a reserved or empty one 0x6100007F, while 0 accepts.
    // "work" passes against the stored "Work" because it is also the starting name, compared
    // without case. The empty name equals its empty starting name and is still refused, so that
    // exemption must not cover it.
    struct {
        const char* entered;
        const char* starting;
        uint32_t refusal;
    } cases[] = {{"default", "", 0x6100007E}, {"WORK", "", 0x6100007E},     {"work", "Work", 0},
                 {"new...", "", 0x6100007F},  {"<USE CURRENT>", "", 0x6100007F}, {"", "", 0x6100007F},
                 {"Servers", "", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(Halyard::CheckButtonBarName(c.entered, c.starting, stored), c.refusal) << '"' << c.entered << '"';
}

struct StoreCase {
    const char* name;
    ButtonEdit edit;
    int32_t function;
    const char* command;      // text0
    const char* commandText;  // text1
    const char* line;         // the stored "ButtonBarV4" line
};
// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of StoreCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const StoreCase& c, std::ostream* os) { *os << c.name; }

// Sets only the five fields the cases vary. The colour keeps its ButtonEdit default, which is why
// the expected lines in the store cases end in "0,1,".
ButtonEdit Edit(int kind, const char* label, const char* text, const char* file = "", const char* arguments = "")
{
    ButtonEdit edit;
    edit.kind = kind;
    edit.label = label;
    edit.sendText = text;
    edit.fileName = file;
    edit.arguments = arguments;
    return edit;
}

// The instantiated cases are reported under "Kinds/ButtonStores", which keeps them apart from the
// plain TEST cases that use the suite name ButtonStores.
class ButtonStores : public ::testing::TestWithParam<StoreCase> {};

TEST_P(ButtonStores, TheRecordAndItsLineAreWhatTheBarKeeps)
{
    const StoreCase& c = GetParam();
    Item item = ButtonBarDialogBase::Store(c.edit);
    EXPECT_EQ(item.function, c.function);
    EXPECT_STREQ(item.text0.GetString(), c.command);
    EXPECT_STREQ(item.text1.GetString(), c.commandText);
    EXPECT_STREQ(FormatButtonLine(item).GetString(), c.line);
    // The parsed item must rebuild text0 even where the line carries the text with its line
    // breaks. For SendTwoLines the line holds text1, and reading it back has to drop the CR LF
    // again.
    Item back;
    ASSERT_TRUE(ParseButtonLine(FormatButtonLine(item), back));
    EXPECT_STREQ(back.text0.GetString(), c.command);
}

// Read the literals with C++ escaping removed. In SendTwoLines the typed text is ls\r, a real line
// feed, then pwd\r. text0 joins the two lines without the break, text1 keeps it as CR LF, and the
// stored line doubles each typed backslash while writing the real break as \r\n. For launch
// buttons the program is quoted unless it already is, and a blank precedes the arguments only if
// there are any, so an empty program with argument x gives " x". The case names become test name
// suffixes and must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ButtonStores,
    ::testing::Values(
        StoreCase{"SendTwoLines", Edit(ButtonEdit::kSendString, "both", "ls\\r\npwd\\r"), 1, "ls\\rpwd\\r",
                  "ls\\r\r\npwd\\r", "SEND,ls\\\\r\\r\\npwd\\\\r,both,,,0,1,"},
        StoreCase{"LaunchQuotesTheProgram", Edit(ButtonEdit::kLaunch, "top", "", "/usr/bin/xterm", "-e top"), 3,
                  "\"/usr/bin/xterm\" -e top", "\"/usr/bin/xterm\" -e top", "LAUNCH,\"/usr/bin/xterm\" -e top,top,,,0,1,"},
        StoreCase{"LaunchQuotedOnce", Edit(ButtonEdit::kLaunch, "", "", "\"/opt/a b/run\"", ""), 3,
                  "\"/opt/a b/run\"", "\"/opt/a b/run\"", "LAUNCH,\"/opt/a b/run\",,,,0,1,"},
        StoreCase{"LaunchWithoutProgram", Edit(ButtonEdit::kLaunch, "x", "", "", "x"), 3, " x", " x",
                  "LAUNCH, x,x,,,0,1,"},
        StoreCase{"RunKeepsItsArguments", Edit(ButtonEdit::kRunScript, "go", "", "/s/a.py", "--fast"), 2, "/s/a.py",
                  "/s/a.py", "RUN,/s/a.py,go,,--fast,0,1,"},
        StoreCase{"NothingTypedIsNone", Edit(ButtonEdit::kSendString, "", ""), 0, "", "", "NONE,,,,,0,1,"}),
    [](const ::testing::TestParamInfo<StoreCase>& info) { return std::string(info.param.name); });

// Loading shows the program without quotes; the arguments came back with
// the blank before them, which grew by one on every save.
TEST(ButtonStores, ALaunchButtonSavedUnchangedStaysTheSame)
{
    Item item = ButtonBarDialogBase::Store(Edit(ButtonEdit::kLaunch, "top", "", "/usr/bin/xterm", "-e top"));
    for (int save = 0; save < 3; ++save) {
        ButtonEdit shown = ButtonBarDialogBase::Load(item);
        EXPECT_EQ(shown.fileName.toStdString(), "/usr/bin/xterm");
        EXPECT_EQ(shown.arguments.toStdString(), "-e top");
        item = ButtonBarDialogBase::Store(shown);
    }
    EXPECT_STREQ(item.text0.GetString(), "\"/usr/bin/xterm\" -e top");
    QString program;
    QStringList arguments;
    // Splitting works on the stored command, quotes included, so it must strip them from the
    // program itself.
    ASSERT_TRUE(Halyard::SplitLaunchCommand(item.text0, program, arguments));
    EXPECT_EQ(program.toStdString(), "/usr/bin/xterm");
    EXPECT_EQ(arguments, (QStringList{"-e", "top"})) << "each argument a word of its own, no shell";
}

TEST(ButtonStores, StoredColoursOutsideTheTableReadAsGreen)
{
    // The colour is the seventh field. Values 0 to 10 load unchanged, while 11 and -1 both become
    // 1. Parsing still succeeds for those two, so the correction happens in Load and the item
    // keeps what was stored.
    struct {
        const char* line;
        int colour;
    } cases[] = {{"SEND,a,b,,,0,10,", 10}, {"SEND,a,b,,,0,11,", 1}, {"SEND,a,b,,,0,-1,", 1}, {"SEND,a,b,,,0,0,", 0}};
    for (const auto& c : cases) {
        Item item;
        ASSERT_TRUE(ParseButtonLine(VString(c.line), item)) << c.line;
        EXPECT_EQ(ButtonBarDialogBase::Load(item).colour, c.colour) << c.line;
    }
}

TEST(ButtonDialogs, OkNeedsALabelOrWhatTheKindSendsAndReturnOnlyActsWhenOkCould)
{
    EXPECT_FALSE(ButtonBarDialogBase::CanAccept(Edit(ButtonEdit::kSendString, "", "")));
    EXPECT_TRUE(ButtonBarDialogBase::CanAccept(Edit(ButtonEdit::kSendString, "", "ls")));
    EXPECT_TRUE(ButtonBarDialogBase::CanAccept(Edit(ButtonEdit::kLaunch, "x", "")));
    EXPECT_FALSE(ButtonBarDialogBase::CanAccept(Edit(ButtonEdit::kRunScript, "", "")));
    // A menu function is acceptable with label and text both blank, unlike the send and run kinds
    // above.
    EXPECT_TRUE(ButtonBarDialogBase::CanAccept(Edit(ButtonEdit::kMenuFunction, "", "")));
    // Modifiers 4 and 5 give action 1, but 7 gives 2, so the value 4 alone does not decide the
    // result. With no modifier the outcome depends on okEnabled: 2 when it is true, -1 when it is
    // false.
    struct {
        uint32_t modifiers;
        bool okEnabled;
        int action;
    } cases[] = {{1, true, 0}, {4, true, 1}, {5, true, 1}, {7, true, 2}, {0, true, 2}, {0, false, -1}, {2, true, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(ButtonBarDialogBase::ReturnKeyAction(c.modifiers, c.okEnabled), c.action)
            << c.modifiers << " ok " << c.okEnabled;
}

TEST(ButtonRuns, ASendButtonGoesToTheActiveTabAndWithShiftToEveryTab)
{
    twtest::RecordingWindowBed bed;
    bed.Open("one");
    bed.Open("two");
    std::vector<Halyard::TermSession*> sessions = bed.Sessions();
    ASSERT_EQ(sessions.size(), 2u);
    Item hello;
    // The four backslashes are two in the line, which parse to the single escape \r, and that is
    // sent as a carriage return.
    ASSERT_TRUE(ParseButtonLine(VString("SEND,echo hi\\\\r,hi,,,0,1,"), hello));
    EXPECT_TRUE(Halyard::RunButtonCommand(hello, sessions, sessions[1], false));
    EXPECT_TRUE(bed.WaitReceived(1, "echo hi\r")) << bed.Received(1);
    EXPECT_EQ(bed.Received(0), "");
    EXPECT_TRUE(Halyard::RunButtonCommand(hello, sessions, sessions[1], true));
    EXPECT_TRUE(bed.WaitReceived(0, "echo hi\r")) << bed.Received(0);
    // Received text accumulates. The active tab gets one further copy from the send to all tabs,
    // not two, although it is passed both in the list and as the active session.
    EXPECT_TRUE(bed.WaitReceived(1, "echo hi\recho hi\r")) << bed.Received(1);

    Item rz;
    ASSERT_TRUE(ParseButtonLine(VString("SEND,rz\\\\r,rz,,,0,1,"), rz));
    twtest::ModalAnswers answers;
    answers.Then([](QWidget* box) { twtest::ModalAnswers::Press(box, QDialogButtonBox::Ok); });
    EXPECT_FALSE(Halyard::RunButtonCommand(rz, sessions, sessions[1], true));
    // Comparing the whole list also proves that exactly one box appeared. The message names the
    // command without its trailing \r.
    EXPECT_EQ(answers.Seen(), std::vector<std::string>{"The command 'rz' cannot be sent to all sessions."});
    // The refused send would go out from the loop: what was queued has run.
    twtest::UntilQueuedRan();
    EXPECT_EQ(bed.Received(0), "echo hi\r");
}

}  // namespace

namespace {

// Saves a bar under the given name, with the parsed line as button 0, or with no button set when
// line is null. The ASSERT macros need a void function and leave only this helper, so the calling
// test carries on after a failure here.
void StoreBar(const char* name, const char* line)
{
    VProfileStore store(nullptr);
    ASSERT_NE(store.GetRootKey(), nullptr);
    SessionDatabase database(*store.GetRootKey());
    VUnknownPointer<ProfileUserButtonMap> bar(new ProfileUserButtonMap(nullptr, name));
    if (line) {
        Item item;
        ASSERT_TRUE(ParseButtonLine(VString(line), item));
        bar->SetButton(0, item);
    }
    ASSERT_TRUE(database.SaveButtonBar(*bar));
}

TEST(ButtonBarWindows, TheBarListsItsBarsInOrderAndAShiftClickReachesEveryTab)
{
    twtest::TabTestApp();
    // Stored in the reverse of the expected order, and before the window exists, so the list
    // checked below cannot simply mirror the order of saving.
    StoreBar("b", nullptr);
    StoreBar("A", "SEND,echo hi\\\\r,Say hi,,,0,2,");
    twtest::RecordingWindowBed bed;
    bed.Open("one");
    bed.Open("two");
    auto* bar = bed.window->findChild<Halyard::UserDefinedButtonBar*>("UserDefinedButtonBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetBarNames(), (std::vector<std::string>{"Default", "A", "b"}));
    bed.window->GetMenuBar()->Action("actionViewButtonBar")->setChecked(true);
    bar->SelectBar("A");
    // Index 0 in the object name matches the slot StoreBar fills.
    auto* button = bar->findChild<QToolButton*>("pbtnUserButton0");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text().toStdString(), "Say hi");
    EXPECT_EQ(button->toolTip().toStdString(), "echo hi\n") << "the escape shown as a line break";
    twtest::UntilQueuedRan();
    bar->grab().save(QString::fromStdString(twtest::AppShotFolder() + "/button_bar.png"), "PNG");
    // The tab opened last is the active one, so a plain click must reach index 1 and leave index 0
    // empty.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(bed.WaitReceived(1, "echo hi\r")) << bed.Received(1);
    EXPECT_EQ(bed.Received(0), "");
    QTest::mouseClick(button, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_TRUE(bed.WaitReceived(0, "echo hi\r")) << bed.Received(0);
    EXPECT_TRUE(bed.WaitReceived(1, "echo hi\recho hi\r")) << bed.Received(1);
    bed.window->GetMenuBar()->Action("actionViewButtonBar")->setChecked(false);
}

}  // namespace

namespace {

TEST(ButtonBarNameDialogs, AnEmptyOrTakenNameIsRefusedAndAFreeOneAccepted)
{
    twtest::TabTestApp();
    struct {
        const char* typed;
        const char* refusal;  // null: accepted
    } cases[] = {{"", "\"\" is an invalid name. Please choose a new name."},
                 {"default", "There is already a button bar with that name. Please choose a new name."},
                 {"Tools", nullptr}};
    for (const auto& c : cases) {
        // Created afresh for each case, so answers and recorded texts from one name cannot leak
        // into the next.
        twtest::ModalAnswers answers;
        answers.Then([&](QWidget* dialog) {
            EXPECT_EQ(dialog->windowTitle().toStdString(), "New Button Bar");
            twtest::ModalAnswers::Type(dialog, "peditButtonBarName", c.typed);
            twtest::ModalAnswers::Press(dialog, QDialogButtonBox::Ok);
        });
        // A refusal needs three answers in order: OK on the name dialog, OK on the message box,
        // then Cancel on the name dialog, which stays open after the refusal. Without the last one
        // DoModal would not return.
        if (c.refusal) {
            answers.Then([](QWidget* box) { twtest::ModalAnswers::Press(box, QDialogButtonBox::Ok); });
            answers.Then([](QWidget* dialog) {
                dialog->grab().save(QString::fromStdString(twtest::AppShotFolder() + "/button_bar_name.png"), "PNG");
                twtest::ModalAnswers::Press(dialog, QDialogButtonBox::Cancel);
            });
        }
        Halyard::ButtonBarNameDialog dialog("");
        EXPECT_EQ(dialog.DoModal(), c.refusal ? 2 : 1) << c.typed;
        // Entry 0 of Seen belongs to the name dialog and entry 1 to the message box. An accepted
        // name opens no box, so there the name the dialog hands back is checked instead.
        if (c.refusal)
            EXPECT_EQ(answers.Seen()[1], c.refusal);
        else
            EXPECT_EQ(dialog.GetName(), "Tools");
    }
}

}  // namespace
