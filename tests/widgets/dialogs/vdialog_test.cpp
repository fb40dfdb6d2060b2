/*
 * Runs modal dialogs and checks the code DoModal gives back for different ways of ending them.
 * DoModal blocks, so a test first queues the ending step with twtest::Later and then starts the
 * run, whose event loop carries the step out. The dialogs share one modal depth, which limits
 * nesting and has to be back at 0 when the runs are over. A progress dialog ignores Escape and
 * close and ends through Finish, called here from a worker thread.
 */
#include "widgets/dialogs/vdialog.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>

#include <memory>
#include <thread>
#include <vector>

#include "support/case_names.h"
#include "widgets/dialogs/parentable.h"
#include "widgets/dialogs/progress_dialog.h"
#include "widget_test_support.h"

namespace {

// How a run is ended from its event loop.
struct EndCase {
    std::string name;
    std::function<void(VDialog&)> end;
    int answer;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class DialogEnds : public ::testing::TestWithParam<EndCase> {};

TEST_P(DialogEnds, AnswerTheCode)
{
    twtest::App();
    VDialog dialog;
    twtest::Later([&] { GetParam().end(dialog); });
    EXPECT_EQ(dialog.DoModal(), GetParam().answer);
    EXPECT_EQ(VDialog::ModalDepth(), 0);
}

void CloseButton(VDialog& d) { d.close(); }
void Escape(VDialog& d)
{
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&d, &key);
}

// Codes 1, 2, 6 and 7 end the run at once, while 3, 4 and 5 are only stored. A stored code then
// wins over close, accept and Abort(1), but not over OnOK: 3 followed by OnOK gives 1. Abort given
// 3 answers 2.
INSTANTIATE_TEST_SUITE_P(
    Codes, DialogEnds,
    ::testing::Values(
        EndCase{"end_ok", [](VDialog& d) { d.EndDialog(1); }, 1},
        EndCase{"end_yes", [](VDialog& d) { d.EndDialog(6); }, 6},
        EndCase{"end_cancel", [](VDialog& d) { d.EndDialog(2); }, 2},
        EndCase{"end_no", [](VDialog& d) { d.EndDialog(7); }, 7},
        EndCase{"on_ok", [](VDialog& d) { d.OnOK(); }, 1},
        EndCase{"close_button", CloseButton, 2},
        EndCase{"escape", Escape, 2},
        EndCase{"abort_no", [](VDialog& d) { d.Abort(7); }, 7},
        EndCase{"abort_ok", [](VDialog& d) { d.Abort(1); }, 1},
        EndCase{"abort_other", [](VDialog& d) { d.Abort(3); }, 2},
        EndCase{"stored_three_then_close", [](VDialog& d) { d.EndDialog(3); d.close(); }, 3},
        EndCase{"stored_three_then_ok", [](VDialog& d) { d.EndDialog(3); d.OnOK(); }, 1},
        EndCase{"stored_four_then_abort_ok", [](VDialog& d) { d.EndDialog(4); d.Abort(1); }, 4},
        EndCase{"stored_five_then_accept", [](VDialog& d) { d.EndDialog(5); d.accept(); }, 5}),
    twtest::NameOfCase());

TEST(VDialog, EndDialogWithOtherCodeKeepsItOpen)
{
    twtest::App();
    VDialog dialog;
    bool stillOpen = false;
    twtest::Later([&] { dialog.EndDialog(3); });
    // By 30 ms the first step has run, so the visibility read here shows that code 3 alone did not
    // close the dialog.
    twtest::Later([&] { stillOpen = dialog.isVisible(); dialog.close(); }, 30);
    EXPECT_EQ(dialog.DoModal(), 3);
    EXPECT_TRUE(stillOpen);
}

TEST(VDialog, AbortNoHoldsForLaterRuns)
{
    twtest::App();
    VDialog dialog;
    twtest::Later([&] { dialog.Abort(7); });
    EXPECT_EQ(dialog.DoModal(), 7);
    twtest::Later([&] { dialog.EndDialog(1); });
    // An abort with 7 stays with the object, so the EndDialog(1) queued for the second run does
    // not change its answer.
    EXPECT_EQ(dialog.DoModal(), 7);
}

TEST(VDialog, NoContextHelpButton)
{
    twtest::App();
    VDialog dialog;
    EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
}

// Each level opens the next from its own event loop until the limit, then
// checks the refusal and a fresh run after the innermost has closed.
struct Nest {
    // Outer levels are still running while the vector grows, so the dialogs are held by pointer to
    // keep their addresses fixed.
    std::vector<std::unique_ptr<VDialog>> dialogs;
    std::vector<int> answers;
    int refused = -1;
    int depthAtRefusal = -1;
    int reopened = -1;

    // The recursion goes through the event loops: the lambda of one level calls Run for the next,
    // and that returns only when the inner dialog has closed. With a limit of 25, level 24 is the
    // innermost and tries one dialog too many; level 23 then opens a fresh one in the freed place.
    int Run(int level)
    {
        dialogs.push_back(std::make_unique<VDialog>());
        VDialog* dialog = dialogs.back().get();
        twtest::Later([this, level, dialog] {
            if (level + 1 < VDialog::kMaxModalDepth) {
                answers.push_back(Run(level + 1));
            } else {
                depthAtRefusal = VDialog::ModalDepth();
                VDialog extra;
                // Nothing is queued to end this dialog, so the refusal has to return by itself,
                // with the same 2 as a cancel.
                refused = extra.DoModal();
            }
            if (level + 2 == VDialog::kMaxModalDepth) {
                // The innermost has closed: one more fits again.
                VDialog again;
                twtest::Later([&again] { again.EndDialog(6); });
                reopened = again.DoModal();
            }
            dialog->EndDialog(1);
        });
        return dialog->DoModal();
    }
};

TEST(VDialog, NestingStopsAtTheLimit)
{
    twtest::App();
    Nest nest;
    EXPECT_EQ(nest.Run(0), 1);
    EXPECT_EQ(nest.depthAtRefusal, 25);
    EXPECT_EQ(nest.refused, 2);
    EXPECT_EQ(nest.reopened, 6);
    // Level 0 hands its answer to the test instead of the list, so 25 levels leave 24 entries.
    EXPECT_EQ(nest.answers.size(), 24u);
    EXPECT_EQ(VDialog::ModalDepth(), 0);
}

TEST(VParentable, TakesTheActiveWindowAndCopies)
{
    twtest::App();
    VParentable none;
    QWidget window;
    none.SetParent(&window);
    VParentable copy(none);
    EXPECT_EQ(copy.GetParent(), &window);
}

TEST(ProgressDialog, RefusesToCloseUntilFinished)
{
    twtest::App();
    VProgressDialog dialog("Working on a message long enough to need more than one line in a label "
                           "that wraps its words",
                           0, nullptr);
    bool openAfterEscape = false;
    bool openAfterClose = false;
    std::thread worker;
    twtest::Later([&] {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&dialog, &key);
        openAfterEscape = dialog.isVisible();
        dialog.close();
        openAfterClose = dialog.isVisible();
        worker = std::thread([&] { dialog.Finish(); });
    }, 10);
    EXPECT_EQ(dialog.DoModal(), 2);
    // Destroying a joinable std::thread terminates the program, so the join comes before an ASSERT
    // could leave the test.
    worker.join();
    EXPECT_TRUE(openAfterEscape);
    EXPECT_TRUE(openAfterClose);
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(dialog.windowTitle(), "WidgetTest");
    auto* label = dialog.findChild<QLabel*>("plblInfo");
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->wordWrap());
}

TEST(ProgressDialog, FinishBeforeTheRunClosesAtOnce)
{
    twtest::App();
    VProgressDialog dialog("Done already", 0, nullptr);
    std::thread worker([&] { dialog.Finish(); });
    worker.join();
    // The join puts Finish before the run, and DoModal has to honour it and return 2 instead of
    // waiting.
    EXPECT_EQ(dialog.DoModal(), 2);
}

}  // namespace
