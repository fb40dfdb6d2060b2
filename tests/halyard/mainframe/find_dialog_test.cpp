// The find dialog as a user drives it over a local shell: its controls,
// the search through the window's sink with "End of buffer reached" at the
// end, and the dialog following the active tab.
#include "halyard/mainframe/find_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest/QtTest>

#include "halyard/mainframe/main_frame_find.h"
#include "halyard/screen/term_row.h"
#include "halyard/session/term_session.h"
#include "halyard/view/term_view.h"
#include "halyard/view/term_view_tab.h"
#include "tests/halyard/mainframe/window_bed.h"
#include "tests/widgets/widget_test_support.h"
#include "widgets/mdi/client_area.h"

namespace {

using Halyard::VFindDialog;

struct CountingSink : Halyard::IFindDialogSink {
    void OnFindNext() override { ++next; }
    void OnFindDialogClosing() override { closingWhileShown = dialog && dialog->isVisible(); }
    void OnFindDialogActivation() override {}
    int next = 0;
    bool closingWhileShown = false;
    VFindDialog* dialog = nullptr;
};

TEST(FindDialog, ControlsFollowTheOptionBitsAndTheText)
{
    TerminalGlobals();
    struct Case {
        uint32_t options;
        bool wholeWord, matchCase, down;
    };
    for (const Case& c : {Case{7, true, true, true}, Case{0, false, false, false}, Case{4, false, true, false}}) {
        CountingSink sink;
        VFindDialog dialog(L"", c.options, &sink, nullptr);
        EXPECT_EQ(dialog.findChild<QCheckBox*>("pchkWholeWord")->isChecked(), c.wholeWord) << c.options;
        EXPECT_EQ(dialog.findChild<QCheckBox*>("pchkMatchCase")->isChecked(), c.matchCase) << c.options;
        EXPECT_EQ(dialog.findChild<QRadioButton*>("pradioDown")->isChecked(), c.down) << c.options;
        EXPECT_EQ(dialog.findChild<QRadioButton*>("pradioUp")->isChecked(), !c.down) << c.options;
        EXPECT_EQ(dialog.GetOptions(), c.options);
    }
    CountingSink sink;
    auto* dialog = new VFindDialog(L"", 1, &sink, nullptr);
    sink.dialog = dialog;
    auto* findNext = dialog->findChild<QPushButton*>("pbtnFindNext");
    EXPECT_FALSE(findNext->isEnabled());
    dialog->ShowAt(-1, -1, true);
    QTest::keyClick(dialog->findChild<QLineEdit*>("peditFind"), Qt::Key_X);
    EXPECT_TRUE(findNext->isEnabled());
    QTest::keyClick(dialog->findChild<QLineEdit*>("peditFind"), Qt::Key_Backspace);
    EXPECT_FALSE(findNext->isEnabled());
    QTest::keyClicks(dialog->findChild<QLineEdit*>("peditFind"), "ab");
    findNext->click();
    EXPECT_EQ(sink.next, 1);
    dialog->grab().save(QString::fromStdString(ShotFolder() + "/find_dialog.png"), "PNG");
    QPointer<VFindDialog> watched = dialog;
    dialog->findChild<QPushButton*>("pbtnCancel")->click();
    EXPECT_TRUE(sink.closingWhileShown) << "the sink is told before the dialog goes";
    ASSERT_TRUE(PumpUntil([&] { return watched.isNull(); }));
}

TEST(MainFrameFindDialog, FindsInTheActiveSessionUntilTheEndOfTheBuffer)
{
    WindowBed bed;
    ASSERT_TRUE(bed.Open("shell"));
    Halyard::TermSession* session = bed.window->GetActiveSession();
    ASSERT_TRUE(PumpUntil([&] { return session->IsConnected(); }));
    session->Paste(U"echo needle\r");
    ASSERT_TRUE(PumpUntil([&] {
        std::string text = twtest::ScreenText(session->GetScreen());
        return text.find("needle") != text.rfind("needle");
    }));
    bed.Action("actionEditFind")->trigger();
    VFindDialog* dialog = bed.window->GetFind()->GetDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->isVisible());
    dialog->findChild<QRadioButton*>("pradioDown")->setChecked(true);
    QTest::keyClicks(dialog->findChild<QLineEdit*>("peditFind"), "NEEDLE");
    auto* findNext = dialog->findChild<QPushButton*>("pbtnFindNext");
    // The typed command and its output: two hits, then the end.
    int hits = 0;
    for (int i = 0; i < 4; ++i) {
        twtest::MessageBoxWatch watch;
        findNext->click();
        PumpFor(30);
        if (watch.seen().shown) {
            EXPECT_EQ(watch.seen().code, 0x6133001Fu);
            EXPECT_TRUE(watch.seen().text.startsWith("End of buffer reached"));
            break;
        }
        ++hits;
    }
    EXPECT_EQ(hits, 2);
    EXPECT_EQ(std::string(session->GetFindText().GetString()), "NEEDLE");
    // With "Match case" the capitals match nothing.
    session->RestartFind();
    dialog->findChild<QCheckBox*>("pchkMatchCase")->setChecked(true);
    twtest::MessageBoxWatch watch;
    findNext->click();
    EXPECT_TRUE(PumpUntil([&] { return !watch.all().empty(); }, 10000)) << "no message that nothing matched";
    EXPECT_EQ(watch.seen().code, 0x6133001Fu);
    bed.Shot("main_frame_find");
}

TEST(MainFrameFindDialog, TheDialogFollowsTheActiveTab)
{
    WindowBed bed;
    ASSERT_TRUE(bed.Open("first"));
    ASSERT_TRUE(bed.Open("second"));
    auto frame = [&](int index) { return qobject_cast<QMdiSubWindow*>(bed.window->GetTabs()[size_t(index)]->parentWidget()); };
    bed.window->GetCentralArea()->ActivateSubWindow(frame(0));
    ASSERT_TRUE(PumpUntil([&] { return bed.window->GetActiveSession() == bed.window->GetTabs()[0]->GetView()->GetSession(); }));
    bed.Action("actionEditFind")->trigger();
    QPointer<VFindDialog> first = bed.window->GetFind()->GetDialog();
    ASSERT_TRUE(first && first->isVisible());

    bed.window->GetCentralArea()->ActivateSubWindow(frame(1));
    ASSERT_TRUE(PumpUntil([&] { return !first->isVisible(); }));
    EXPECT_EQ(bed.window->GetFind()->GetDialog(), nullptr);

    bed.window->GetCentralArea()->ActivateSubWindow(frame(0));
    ASSERT_TRUE(PumpUntil([&] { return first->isVisible(); }));
    EXPECT_EQ(bed.window->GetFind()->GetDialog(), first.data());

    // Its tab closing takes it along.
    frame(0)->close();
    ASSERT_TRUE(PumpUntil([&] { return first.isNull(); }));
}

}  // namespace
