// xterm mouse reports from real mouse and wheel events on the view, as the
// probe on the host side receives them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWheelEvent>

#include <functional>
#include <string>

#include "support/hex_text.h"
#include "view_bed.h"

namespace {

using twtest::PumpUntil;
using twtest::ViewBed;

struct ProbeBed {
    ProbeBed(const std::string& sequences, const std::function<void(TerminalConfig&)>& setup, int columns)
        : bed(
              [&](TerminalConfig& t) {
                  // Some tests pass nullptr, and calling an empty std::function would throw.
                  if (setup)
                      setup(t);
              },
              24, columns)
    {
        log = folder.File("bytes");
        // exec replaces the shell, so later input reaches the probe itself. The single quotes hand
        // over the sequences unchanged: "\\x1b" in a test is the four characters \x1b on the
        // command line, not an escape byte.
        bed.Type("exec python3 '" TW_INPUT_PROBE "' '" + log + "' '" + sequences + "'");
        ready = bed.WaitFor("ready");
        // The click that brings the focus is never reported: these come later.
        twtest::FocusForClicks(bed.view.get());
    }
    std::string Bytes() { return twtest::ReadFileContents(log); }
    // Takes the row first, while Report takes the column first: a click at Cell(2, 4) is expected
    // as Report(32, 4, 2).
    QPoint Cell(int row, int column)
    {
        return QPoint(int((column + 0.5) * bed.view->GetCellWidth()), int((row + 0.5) * bed.view->GetCellHeight()));
    }
    // held is the set of buttons down after the event, as Qt defines it: a press includes its own
    // button, the release of a sole button leaves NoButton, and a drag passes NoButton as button
    // with the pressed one in held.
    void Send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held,
              Qt::KeyboardModifiers modifiers)
    {
        QMouseEvent event(type, at, bed.view->mapToGlobal(at), button, held, modifiers);
        QApplication::sendEvent(bed.view.get(), &event);
    }
    void Click(QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier, Qt::MouseButton button = Qt::LeftButton)
    {
        Send(QEvent::MouseButtonPress, at, button, button, modifiers);
        Send(QEvent::MouseButtonRelease, at, button, Qt::NoButton, modifiers);
    }
    // What the toolkit delivers for a fast double click: the second press
    // comes as a double click.
    void DoubleClick(QPoint at, Qt::MouseButton button)
    {
        Click(at, Qt::NoModifier, button);
        // Stands in place of the second press, so code that handles only MouseButtonPress would
        // lose one of the two reports.
        Send(QEvent::MouseButtonDblClick, at, button, button, Qt::NoModifier);
        Send(QEvent::MouseButtonRelease, at, button, Qt::NoButton, Qt::NoModifier);
    }
    void Wheel(int delta)
    {
        // A fixed cell, so the wheel cases expect column 2 and row 1. A delta of 120 is one notch
        // of a common wheel, positive for up.
        QPoint at = Cell(1, 2);
        QWheelEvent event(at, bed.view->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(bed.view.get(), &event);
    }
    twtest::TempDir folder{"tw-mouse"};
    ViewBed bed;
    std::string log;
    bool ready = false;
};

// cb comes with its offset of 32 already added. The zero-based coordinates get 33, which is 32
// plus one for counting from 1: Report(32, 4, 2) ends in the bytes 32, 37 and 35. Column 222 gives
// 255, the last value that fits in a byte.
std::string Report(int cb, int column, int row)
{
    return std::string("\x1b[M") + char(cb) + char(33 + column) + char(33 + row);
}

std::string Twice(const std::string& bytes)
{
    return bytes + bytes;
}

struct MouseCase {
    const char* name;
    const char* sequences;
    bool shiftForcesLocal;
    std::function<void(ProbeBed&)> act;
    // Without the closing "z", which the test appends; empty when the gesture must send nothing.
    std::string bytes;
};
void PrintTo(const MouseCase& c, std::ostream* os) { *os << c.name; }

// The first byte is 32 plus the button, 0 for left, 1 for middle and 2 for right; a release is 35
// whichever button it was. Shift adds 4 and Control 16, so Control with the right button is 32 + 2
// + 16 = 50. The releases expected here carry no modifiers, and the X10 press drops Control as
// well.
const MouseCase kMouseCases[] = {
    {"X10PressWithoutModifiersAndNoRelease", "\\x1b[?9h", true,
     [](ProbeBed& p) { p.Click(p.Cell(2, 4), Qt::ControlModifier); }, Report(32, 4, 2)},
    {"X10ShiftClickIsLocal", "\\x1b[?9h", false, [](ProbeBed& p) { p.Click(p.Cell(2, 4), Qt::ShiftModifier); }, ""},
    {"NormalPressAndRelease", "\\x1b[?1000h", true, [](ProbeBed& p) { p.Click(p.Cell(2, 4)); },
     Report(32, 4, 2) + Report(35, 4, 2)},
    {"NormalShiftIsReportedWhenShiftDoesNotForceLocal", "\\x1b[?1000h", false,
     [](ProbeBed& p) { p.Click(p.Cell(0, 0), Qt::ShiftModifier); }, Report(36, 0, 0) + Report(35, 0, 0)},
    {"NormalShiftClickIsLocalWhenShiftForcesLocal", "\\x1b[?1000h", true,
     [](ProbeBed& p) { p.Click(p.Cell(0, 0), Qt::ShiftModifier); }, ""},
    {"NormalControlRightButton", "\\x1b[?1000h", true,
     [](ProbeBed& p) { p.Click(p.Cell(5, 10), Qt::ControlModifier, Qt::RightButton); },
     Report(32 + 2 + 16, 10, 5) + Report(35, 10, 5)},
    {"ButtonEventMotionWithTheLeftButton", "\\x1b[?1002h", true,
     [](ProbeBed& p) {
         p.Send(QEvent::MouseButtonPress, p.Cell(3, 4), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
         // Motion adds 32 to the button code, so the left button gives 64. The jump from column 4
         // to column 6 is one event and one report, at the new cell.
         p.Send(QEvent::MouseMove, p.Cell(3, 6), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
         p.Send(QEvent::MouseButtonRelease, p.Cell(3, 6), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
     },
     Report(32, 4, 3) + Report(64, 6, 3) + Report(35, 6, 3)},
    // A left click right after a double click selects lines: one double click.
    {"LeftDoubleClickIsTwoPressesAndReleases", "\\x1b[?1000h", true,
     [](ProbeBed& p) { p.DoubleClick(p.Cell(1, 3), Qt::LeftButton); }, Twice(Report(32, 3, 1) + Report(35, 3, 1))},
    {"MiddleDoubleClicksAreFourPressesAndReleases", "\\x1b[?1000h", true,
     [](ProbeBed& p) {
         // Two double clicks in a row are eight events, and the nested Twice expects four
         // identical pairs of press and release.
         p.DoubleClick(p.Cell(1, 3), Qt::MiddleButton);
         p.DoubleClick(p.Cell(1, 3), Qt::MiddleButton);
     },
     Twice(Twice(Report(33, 3, 1) + Report(35, 3, 1)))},
    {"RightDoubleClicksAreFourPressesAndReleases", "\\x1b[?1002h", true,
     [](ProbeBed& p) {
         p.DoubleClick(p.Cell(4, 7), Qt::RightButton);
         p.DoubleClick(p.Cell(4, 7), Qt::RightButton);
     },
     Twice(Twice(Report(34, 7, 4) + Report(35, 7, 4)))},
    // X10 reports presses only, so a double click is two reports.
    {"X10MiddleAndRightDoubleClicksReportEachPress", "\\x1b[?9h", true,
     [](ProbeBed& p) {
         // Eight events leave four reports, as the releases are silent: 33 twice for the middle
         // button, then 34 twice for the right one.
         p.DoubleClick(p.Cell(2, 5), Qt::MiddleButton);
         p.DoubleClick(p.Cell(2, 5), Qt::RightButton);
     },
     Twice(Report(33, 5, 2)) + Twice(Report(34, 5, 2))},
    {"WheelUpAndDown", "\\x1b[?1000h", true,
     [](ProbeBed& p) {
         // Wheel steps add 64: 32 + 64 = 96 for up and 97 for down, with no release after either.
         p.Wheel(120);
         p.Wheel(-120);
     },
     Report(96, 2, 1) + Report(97, 2, 1)},
    {"AlternateScreenWheelSendsCursorKeys", "\\x1b[?1049h", true,
     [](ProbeBed& p) {
         // No mouse mode is switched on here, so the wheel arrives as keys, one cursor up and one
         // cursor down for the two notches.
         p.Wheel(120);
         p.Wheel(-120);
     },
     "\x1bOA\x1bOB"},
};

class ViewMouse : public testing::TestWithParam<MouseCase> {};

TEST_P(ViewMouse, ReportsReachTheHost)
{
    const MouseCase& c = GetParam();
    ProbeBed probe(c.sequences,
                   [&](TerminalConfig& t) {
                       // Runs while the bed is being built, so both settings are in place before
                       // the probe starts and any event is sent.
                       t.m_shiftForcesLocalMouse.SetValue(c.shiftForcesLocal);
                       t.m_wheelToRemote.SetValue(true);
                   },
                   80);
    ASSERT_TRUE(probe.ready) << probe.bed.Screen();
    c.act(probe);
    // A key after the gesture marks the end of what it sent.
    QTest::keyClick(probe.bed.view.get(), Qt::Key_Z);
    // The comparison is exact. In a case with no bytes the "z" still gives the wait something to
    // end on, and a stray report before it would break the match.
    std::string expected = c.bytes + "z";
    EXPECT_TRUE(PumpUntil([&] { return probe.Bytes() == expected; }, 3000))
        << twtest::Hex(probe.Bytes()) << " instead of " << twtest::Hex(expected);
}

INSTANTIATE_TEST_SUITE_P(TermViewMouse, ViewMouse, testing::ValuesIn(kMouseCases),
                         [](const testing::TestParamInfo<MouseCase>& info) { return info.param.name; });

TEST(TermViewMouse, ALockedSessionSendsNoReports)
{
    ProbeBed probe("\\x1b[?1000h", [](TerminalConfig& t) { t.m_wheelToRemote.SetValue(true); }, 80);
    ASSERT_TRUE(probe.ready);
    probe.bed.session()->Lock(VString("secret"));
    probe.Click(probe.Cell(2, 4));
    probe.Wheel(120);
    // Unlocked before the key, so the key goes through. Reports held back during the lock and sent
    // now would stand before the "z" and fail the test.
    ASSERT_TRUE(probe.bed.session()->Unlock(VString("secret")));
    QTest::keyClick(probe.bed.view.get(), Qt::Key_Z);
    EXPECT_TRUE(PumpUntil([&] { return probe.Bytes() == "z"; }, 3000)) << twtest::Hex(probe.Bytes());
}

TEST(TermViewMouse, ColumnsPast222StopAt255InTheOneByteCoordinate)
{
    ProbeBed probe("\\x1b[?1000h", nullptr, 260);
    ASSERT_TRUE(probe.ready);
    probe.Click(probe.Cell(0, 221));
    // Column 221 still fits, 33 + 221 = 254, but 240 would need 273 and is sent as 255.
    probe.Click(probe.Cell(0, 240));
    QTest::keyClick(probe.bed.view.get(), Qt::Key_Z);
    // Written out because Report would wrap 273 to 17. Each literal is six bytes: escape, "[M",
    // the button byte (a blank for the press, '#' for the release), 0xff and '!' for row 0.
    std::string expected = Report(32, 221, 0) + Report(35, 221, 0) + std::string("\x1b[M \xff!", 6) +
                           std::string("\x1b[M#\xff!", 6) + "z";
    EXPECT_TRUE(PumpUntil([&] { return probe.Bytes() == expected; }, 3000))
        << twtest::Hex(probe.Bytes()) << " instead of " << twtest::Hex(expected);
}

TEST(TermViewMouse, TheClickThatBringsTheFocusSelectsAndIsNotReported)
{
    ProbeBed probe("\\x1b[?1000h", nullptr, 80);
    ASSERT_TRUE(probe.ready);
    // The ProbeBed constructor has already prepared the view for reported clicks, so the focus is
    // taken away and given back to make the next press the one that follows a focus change.
    probe.bed.view->clearFocus();
    twtest::UntilQueuedRan();
    QApplication::setActiveWindow(probe.bed.view.get());
    probe.bed.view->setFocus();
    twtest::UntilQueuedRan();
    ASSERT_TRUE(probe.bed.view->hasFocus());
    probe.Send(QEvent::MouseButtonPress, probe.Cell(0, 0), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // Checked while the button is still down, since this is about a selection in progress.
    EXPECT_TRUE(probe.bed.display()->IsSelecting());
    probe.Send(QEvent::MouseMove, probe.Cell(0, 3), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    probe.Send(QEvent::MouseButtonRelease, probe.Cell(0, 3), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QTest::keyClick(probe.bed.view.get(), Qt::Key_Z);
    EXPECT_TRUE(PumpUntil([&] { return probe.Bytes() == "z"; }, 3000)) << twtest::Hex(probe.Bytes());
}

}  // namespace
