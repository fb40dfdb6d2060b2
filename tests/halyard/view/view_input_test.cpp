// The view's interaction as a user meets it: real key, mouse and wheel
// events on the view over a live local shell, with a raw-mode probe on the
// other end recording the exact bytes that reach the host.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QSignalSpy>
#include <QUrl>
#include <QTest>
#include <QTextCharFormat>
#include <QWheelEvent>

#include <functional>
#include <string>

#include "config/model/global_config.h"
#include "config/model/terminal_option_tables.h"
#include "halyard/emulation/terminal_emulator.h"
#include "halyard/view/term_view_tab.h"
#include "support/hex_text.h"
#include "session/shell_prompt.h"
#include "view_bed.h"

namespace {

using twtest::PumpUntil;
using twtest::ViewBed;

// A view whose host is the probe, started from the shell with the given escape sequences.
struct ProbeBed {
    // The setup function runs inside the bed's constructor, before the view exists; an empty
    // function leaves the bed's defaults alone. By the time the constructor body types the probe's
    // command, the shell is already connected.
    explicit ProbeBed(const std::string& sequences = "", std::function<void(TerminalConfig&)> setup = nullptr,
                      int rows = 24, int columns = 80)
        : bed([&](TerminalConfig& t) {
              if (setup)
                  setup(t);
          },
              rows, columns)
    {
        log = folder.File("bytes");
        // With exec the probe takes the shell's place, so no shell is left to echo or interpret
        // what a test sends. The sequences are not quoted, so the shell splits them into separate
        // arguments.
        bed.Type("exec python3 '" TW_INPUT_PROBE "' '" + log + "' " + sequences);
        ready = bed.WaitFor("ready");
        twtest::UntilQueuedRan();
    }
    // Reads the log from its start each time, so the result is everything received since the probe
    // began. Expected texts therefore grow within a test.
    std::string Bytes() { return twtest::ReadFileContents(log); }
    // Compares the whole log, not its end, so one surplus byte makes the wait run out. It returns
    // at the first match and can't notice bytes that come later; tests that expect nothing to be
    // sent therefore send a known byte afterwards and check that it stands alone.
    bool WaitBytes(const std::string& bytes)
    {
        return PumpUntil([&] { return Bytes() == bytes; }, 60000);
    }
    // The fraction is the horizontal place within the cell, 0 being its left edge. Row 3, column 3
    // with the default gives 3.5 cell widths and 3.5 cell heights.
    QPoint Cell(int row, int column, double fraction = 0.5)
    {
        return QPoint(int((column + fraction) * bed.view->GetCellWidth()),
                      int((row + 0.5) * bed.view->GetCellHeight()));
    }
    // Declared before the bed, so the folder with the log is removed only after the session that
    // writes to it has been closed.
    twtest::TempDir folder{"tw-probe"};
    ViewBed bed;
    std::string log;
    bool ready = false;
};

// The delta is in Qt's unit of an eighth of a degree, 120 for one notch of a common wheel;
// positive turns away from the user. sendEvent delivers at once, so the scroll position can be
// checked right after the call.
void Wheel(QWidget* view, int delta, QPoint at = QPoint(10, 10), Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWheelEvent event(at, view->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &event);
}

struct KeyCase {
    const char* name;
    const char* emulation;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    // A C string, so a case can't expect a NUL byte from its key.
    const char* bytes;
};
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

const KeyCase kKeyCases[] = {
    {"Up", "VT100", Qt::Key_Up, Qt::NoModifier, "\x1b[A"},
    {"F6", "Xterm", Qt::Key_F6, Qt::NoModifier, "\x1b[17~"},
    {"Keypad5", "VT100", Qt::Key_5, Qt::KeypadModifier, "5"},
    {"Tab", "VT100", Qt::Key_Tab, Qt::NoModifier, "\t"},
    {"Letter", "VT100", Qt::Key_A, Qt::NoModifier, "a"},
};

class ViewKeys : public testing::TestWithParam<KeyCase> {};

TEST_P(ViewKeys, ReachTheHostAsTheKeyMapGivesThem)
{
    const KeyCase& c = GetParam();
    ProbeBed probe("", [&](TerminalConfig& t) {
        // The key map is chosen along with the emulation, by the default name for it, because the
        // expected bytes depend on both settings.
        t.m_emulation.SetValue(c.emulation);
        t.m_keymapName.SetValue(DefaultKeymapName(c.emulation));
    });
    ASSERT_TRUE(probe.ready) << probe.bed.Screen();
    QTest::keyClick(probe.bed.view.get(), c.key, c.modifiers);
    EXPECT_TRUE(probe.WaitBytes(c.bytes)) << twtest::Hex(probe.Bytes()) << " instead of " << twtest::Hex(c.bytes);
}

// The names become part of the test names, so they have to be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(TermViewInput, ViewKeys, testing::ValuesIn(kKeyCases),
                         [](const testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

TEST(TermViewInput, ControlTabSwitchesTabsAndNeverReachesTheHost)
{
    ProbeBed probe;
    ASSERT_TRUE(probe.ready);
    QTest::keyClick(probe.bed.view.get(), Qt::Key_Tab, Qt::ControlModifier);
    QTest::keyClick(probe.bed.view.get(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyRelease(probe.bed.view.get(), Qt::Key_Control);
    // Input arrives in order, so a log of just this letter proves that neither tab key before it
    // sent a byte.
    QTest::keyClick(probe.bed.view.get(), Qt::Key_B);
    EXPECT_TRUE(probe.WaitBytes("b")) << twtest::Hex(probe.Bytes());
        // Each click lets Control go again; the lone release ends the switching once more.
    EXPECT_EQ(probe.bed.frame.GetTabSwitches(), (std::vector<int>{1, 0, -1, 0, 0}));
}

TEST(TermViewInput, WheelDeltasAccumulateAndScrollByThePowerRule)
{
    ViewBed bed;
    bed.Type("seq 1 200");
    ASSERT_TRUE(bed.WaitFor("200"));
    // The echo of the command already contains 200, so it is the prompt's return that tells the
    // output is over and will no longer move the screen.
    ASSERT_TRUE(PumpUntil([&] { return twtest::AtShellPrompt(bed.Screen()); }, 20000)) << bed.Screen();
    twtest::UntilQueuedRan();
    Halyard::TermEventHandler* display = bed.display();
    // A full notch of 120 counts as three lines, 40 units each. 3^1.5 is 5.19, cut to 5, and
    // scrolling back into history makes the position negative.
    Wheel(bed.view.get(), 120);
    EXPECT_EQ(display->GetScrollPosition(), -5) << "three lines give 3^1.5 truncated";
    // One unit short of a line: nothing scrolls and 39 is kept. The opposite turn that follows
    // brings the remainder back to 0 without scrolling either.
    Wheel(bed.view.get(), 39);
    EXPECT_EQ(display->GetScrollPosition(), -5);
    EXPECT_EQ(bed.view->GetWheelRemainder(), 39);
    Wheel(bed.view.get(), -39);
    EXPECT_EQ(display->GetScrollPosition(), -5);
    EXPECT_EQ(bed.view->GetWheelRemainder(), 0);
    // 60 units hold one whole line, and 1^1.5 is 1, so the position goes from -5 to -6. Once a
    // line has scrolled, the rest is not carried over.
    Wheel(bed.view.get(), 60);
    EXPECT_EQ(display->GetScrollPosition(), -6) << "one line at once, the remaining 20 dropped";
    EXPECT_EQ(bed.view->GetWheelRemainder(), 0);
    // The same rule holds downwards: three lines give 5 again, from -6 to -1.
    Wheel(bed.view.get(), -120);
    EXPECT_EQ(display->GetScrollPosition(), -1);
}

TEST(TermViewInput, PreeditTextLeavesTheScreenAsItWasOnceCommittedOrCancelled)
{
    ProbeBed probe;
    ASSERT_TRUE(probe.ready);
    // The probe does not echo, so this snapshot stays valid for comparison after text has been
    // sent to the host.
    std::string before = probe.bed.Screen();
    QTextCharFormat format;
    format.setUnderlineStyle(QTextCharFormat::DashUnderline);
    // The format covers both letters, from 0 for a length of 2. The cursor stands behind them at
    // 2, and its length of 1 makes it visible; 0 would hide it.
    QList<QInputMethodEvent::Attribute> attributes{
        {QInputMethodEvent::TextFormat, 0, 2, format}, {QInputMethodEvent::Cursor, 2, 1, QVariant()}};
    QInputMethodEvent compose(QString::fromUtf8("ni"), attributes);
    QApplication::sendEvent(probe.bed.view.get(), &compose);
    EXPECT_NE(probe.bed.Screen(), before) << "the composition is shown at the cursor";
    // An event with an empty preedit text ends the composition. Its commit string is one character
    // that takes three bytes in UTF-8, and those are the bytes the host should get.
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("\xe4\xbd\xa0"));
    QApplication::sendEvent(probe.bed.view.get(), &commit);
    EXPECT_EQ(probe.bed.Screen(), before);
    EXPECT_TRUE(probe.WaitBytes("\xe4\xbd\xa0")) << twtest::Hex(probe.Bytes());
    // A key press cancels a composition; Shift alone does not.
    QInputMethodEvent again(QString::fromUtf8("ma"), {});
    QApplication::sendEvent(probe.bed.view.get(), &again);
    QTest::keyClick(probe.bed.view.get(), Qt::Key_Shift);
    EXPECT_NE(probe.bed.Screen(), before);
    QTest::keyClick(probe.bed.view.get(), Qt::Key_Z);
    EXPECT_EQ(probe.bed.Screen(), before);
    // Only z has been added to the log: the cancelled "ma" was shown on the screen but never sent.
    EXPECT_TRUE(probe.WaitBytes("\xe4\xbd\xa0z")) << twtest::Hex(probe.Bytes());
}

TEST(TermViewInput, FilesDroppedOnALocalShellAreTypedWithTheirSpecialCharactersQuoted)
{
    ProbeBed probe;
    ASSERT_TRUE(probe.ready);
    // Dropping is an option of the view, so it is switched on here before the drag enters.
    probe.bed.view->SetAcceptDropsOn(true);
    QMimeData data;
    // The web address in the middle has to be left out without stopping the file after it. The
    // first path gets a backslash before each blank and before the semicolon, and one plain blank
    // ends each path.
    data.setUrls({QUrl::fromLocalFile("/tmp/my file;rm x"), QUrl("https://example.org/no"),
                  QUrl::fromLocalFile("/tmp/b")});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(probe.bed.view.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(probe.bed.view.get(), &drop);
    EXPECT_TRUE(probe.WaitBytes("/tmp/my\\ file\\;rm\\ x /tmp/b ")) << probe.Bytes();
    QMimeData web;
    // With no local file among its addresses, a drag is turned down on entering, before there can
    // be a drop.
    web.setUrls({QUrl("https://example.org/no")});
    QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(probe.bed.view.get(), &refused);
    EXPECT_FALSE(refused.isAccepted()) << "no local file";
}

// The clipboard's text reaches the host whole; the paste factory is reset on leaving.
TEST(TermViewEdit, PasteCommandsSendTheClipboardAndQuotationPrefixesEveryLine)
{
    ProbeBed probe;
    ASSERT_TRUE(probe.ready);
    Halyard::TermView* view = probe.bed.view.get();
    QApplication::clipboard()->setText("ab\ncd");
    // The view answers from the present clipboard and session state, which is why the same
    // question gets another answer further down.
    EXPECT_TRUE(view->CanPaste());
    view->OnEditPaste();
    // The line end is the session's to convert; the quotation keeps whatever it makes of it.
    ASSERT_TRUE(PumpUntil([&] { return probe.Bytes().size() == 5; }, 60000)) << twtest::Hex(probe.Bytes());
    std::string pasted = probe.Bytes();
    ASSERT_TRUE(pasted == "ab\rcd" || pasted == "ab\ncd") << twtest::Hex(pasted);
    // The line end really received is reused in the expected quotation, so the test holds for
    // either conversion.
    std::string end = pasted.substr(2, 1);
    view->OnEditPasteAsQuotation();
    // The prefix comes before the first line too: five bytes pasted plainly, then nine more for
    // the quoted pair of lines.
    std::string all = pasted + "> ab" + end + "> cd";
    EXPECT_TRUE(probe.WaitBytes(all)) << twtest::Hex(probe.Bytes());

    QApplication::clipboard()->clear();
    EXPECT_FALSE(view->CanPaste()) << "an empty clipboard";
    QApplication::clipboard()->setText("zz");
    probe.bed.session()->Lock(VString("pw"));
    EXPECT_FALSE(view->CanPaste()) << "a locked session";
    // Called although CanPaste says no, since the command itself has to refuse and not rely on a
    // disabled menu entry.
    view->OnEditPaste();
    // Unlocked, a key typed now is the next thing the peer sees.
    ASSERT_TRUE(probe.bed.session()->Unlock(VString("pw")));
    QTest::keyClick(view, Qt::Key_K);
    // Waits for growth instead of the exact text, so a wrongly pasted "zz" ends the wait as well
    // and shows up in the comparison below.
    ASSERT_TRUE(PumpUntil([&] { return probe.Bytes().size() > all.size(); }, 60000))
        << "the key typed after unlocking never arrived: " << twtest::Hex(probe.Bytes());
    EXPECT_EQ(probe.Bytes(), all + "k") << "nothing is pasted into a locked session";
}

TEST(TermViewEdit, CopyAndPasteSendsTheSelection)
{
    ProbeBed probe;
    ASSERT_TRUE(probe.ready);
    Halyard::TermView* view = probe.bed.view.get();
    // The cursor still stands on the row where the probe printed "ready". Column 2 lies inside
    // that word, and a double click selects all of it.
    int row = probe.bed.session()->GetCursorRow();
    QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, probe.Cell(row, 2));
    EXPECT_TRUE(PumpUntil([&] { return view->CanCopyPaste(); }, 60000));
    // Selection and paste are one command here; the test never puts the word on the clipboard
    // itself.
    view->OnEditCopyPaste();
    EXPECT_TRUE(probe.WaitBytes("ready")) << twtest::Hex(probe.Bytes());
}

TEST(TermViewEdit, ClipboardChangesRecomputeThePasteState)
{
    ViewBed bed;
    // Both spies have to exist before the clipboard changes, as a spy records only signals emitted
    // after its creation.
    QSignalSpy quotation(bed.view.get(), &Halyard::TermView::UpdateEditPasteAsQuotation);
    QSignalSpy paste(bed.view.get(), &Halyard::TermView::UpdateEditPaste);
    QApplication::clipboard()->setText("x");
    // Only the quotation signal is waited for. Reading paste.last() below needs the paste signal
    // to have been emitted by then.
    ASSERT_TRUE(PumpUntil([&] { return !quotation.isEmpty(); }, 2000));
    EXPECT_TRUE(quotation.last().at(0).toBool());
    EXPECT_TRUE(paste.last().at(0).toBool());
    QApplication::clipboard()->clear();
    // The first change has left an entry in the spy, so the wait is for a further one.
    ASSERT_TRUE(PumpUntil([&] { return quotation.size() > 1; }, 2000));
    EXPECT_FALSE(quotation.last().at(0).toBool());
    EXPECT_TRUE(paste.last().at(0).toBool()) << "Paste stays enabled";
}

struct ButtonCase {
    const char* name;
    Qt::MouseButton button;
    // Starting values of the three global options, set before the click.
    bool pasteOnMiddle, popupShown, pasteOnRight;
    int popupAnswer;
    // Expected results: whether the click pastes, opens the menu and asks, and what the "Right
    // Click Popup Shown" option holds afterwards.
    bool pastes, menu, asks, shownAfter;
};
void PrintTo(const ButtonCase& c, std::ostream* os) { *os << c.name; }

class ViewButtons : public testing::TestWithParam<ButtonCase> {};

// Offscreen there is no selection buffer: the middle button pastes only by its option.
TEST_P(ViewButtons, PasteAskOrShowTheMenuByTheGlobalOptions)
{
    const ButtonCase& c = GetParam();
    ProbeBed probe;
    ASSERT_TRUE(probe.ready);
    // This configuration is shared by the whole program, so the options set here reach beyond this
    // test and are set again at its end.
    GlobalConfig* global = GetGlobalConfig();
    global->SetFlag("Paste On Middle Button", c.pasteOnMiddle);
    global->SetFlag("Right Click Popup Shown", c.popupShown);
    global->SetFlag("Paste On Right Button", c.pasteOnRight);
    probe.bed.frame.SetRightClickAnswer(c.popupAnswer);
    QApplication::clipboard()->setText("clip");
    // Taken before the click, so that the check below counts only the questions this click caused.
    int asked = probe.bed.frame.GetRightClickAsks();
    QTest::mouseClick(probe.bed.view.get(), c.button, Qt::NoModifier, probe.Cell(3, 3));
    if (c.pastes) {
        EXPECT_TRUE(probe.WaitBytes("clip")) << twtest::Hex(probe.Bytes());
    } else {
        // Text sent now is the next thing the peer sees.
        probe.bed.session()->SendText(L"k", 1);
        ASSERT_TRUE(PumpUntil([&] { return !probe.Bytes().empty(); }, 60000))
            << "the text sent after the click never arrived";
        EXPECT_EQ(probe.Bytes(), "k") << "the click pasted nothing";
    }
    QMenu* menu = probe.bed.frame.GetContextMenu();
    // A frame without a context menu gives null, which counts as not shown.
    EXPECT_EQ(menu && menu->isVisible(), c.menu);
    if (menu)
        menu->close();
    EXPECT_EQ(probe.bed.frame.GetRightClickAsks() - asked, c.asks ? 1 : 0);
    EXPECT_EQ(global->GetFlag("Right Click Popup Shown"), c.shownAfter);
    global->SetFlag("Paste On Middle Button", false);
    global->SetFlag("Right Click Popup Shown", false);
    global->SetFlag("Paste On Right Button", true);
}

// The right button asks only while "Right Click Popup Shown" is off. Confirming turns the option
// on, and that click does nothing more, even with pasting enabled. Declining opens the menu and
// leaves the option off. The middle button neither asks nor opens the menu.
INSTANTIATE_TEST_SUITE_P(
    Cases, ViewButtons,
    testing::Values(
        ButtonCase{"MiddleWithItsOption", Qt::MiddleButton, true, true, false, 0, true, false, false, true},
        ButtonCase{"MiddleWithout", Qt::MiddleButton, false, true, false, 0, false, false, false, true},
        ButtonCase{"RightPastesOnceAnswered", Qt::RightButton, false, true, true, 0, true, false, false, true},
        ButtonCase{"RightShowsTheMenuOnceAnswered", Qt::RightButton, false, true, false, 0, false, true, false, true},
        ButtonCase{"RightAsksFirstAndConfirmed", Qt::RightButton, false, false, true, 1, false, false, true, true},
        ButtonCase{"RightAsksFirstAndDeclined", Qt::RightButton, false, false, false, 0, false, true, true, false}),
    [](const testing::TestParamInfo<ButtonCase>& info) { return std::string(info.param.name); });

TEST(TermViewEdit, TheIdleTimerRunsTheAntiIdleCheckOnceATickWhileConnected)
{
    ProbeBed probe("", [](TerminalConfig& t) {
        t.m_idleCheck.SetValue(true);
        // The timeout counts ticks of the idle timer, not seconds, so the short interval set below
        // speeds the test up without changing the count.
        t.m_idleTimeout.SetValue(2);
        t.m_idleString.SetValue(VString("i"));
    });
    ASSERT_TRUE(probe.ready);
    QTimer* idle = probe.bed.frame.GetIdleTimer();
    idle->setInterval(50);
    probe.bed.view->StartIdleTimer();
    probe.bed.view->StartIdleTimer();   // connected once only
    // Counted after the view's connection: when it reaches n, the view had n
    // ticks. While stepping, each tick stops the timer, so that what a tick
    // did is looked at before the next can come, however slow the machine.
    int ticks = 0;
    bool stepping = true;
    // Serves as the connection's context and is declared after the variables the lambda refers to.
    // It is destroyed before them, which ends the connection while they are still valid.
    QObject counter;
    QObject::connect(idle, &QTimer::timeout, &counter, [&] {
        ++ticks;
        if (stepping)
            idle->stop();
    });
    // Lets one tick happen: the timer is started, and the counting slot stops it again while
    // stepping is true. False means that no tick came within three seconds.
    auto tick = [&] {
        int before = ticks;
        idle->start();
        return PumpUntil([&] { return ticks > before; }, 3000);
    };
    // Written past the session, so as not to count as typing: the next thing the peer sees.
    auto mark = [&](char byte) {
        // The byte is searched for anywhere in the log, so each mark needs a letter that has not
        // been received before; "a" and "k" also differ from the idle text "i".
        const uint8_t written = uint8_t(byte);
        probe.bed.session()->GetStream()->Write(&written, 1);
        return PumpUntil([&] { return probe.Bytes().find(byte) != std::string::npos; }, 60000);
    };
    ASSERT_TRUE(tick());
    ASSERT_TRUE(tick());
    ASSERT_TRUE(mark('a')) << "the byte written after two ticks never arrived: " << twtest::Hex(probe.Bytes());
    EXPECT_EQ(probe.Bytes(), "a") << "two ticks are not past the timeout of 2";
    // The mark did not restart the idle count, so this is the third tick in a row without typing,
    // the first one past 2.
    ASSERT_TRUE(tick());
    EXPECT_TRUE(probe.WaitBytes("ai")) << "the third tick sends";
    probe.bed.view->StopIdleTimer();
    // From here the timer runs freely. Six ticks are enough for another "i" if the checks were
    // still running, since three sufficed before.
    stepping = false;
    idle->start();
    int stoppedAt = ticks;
    ASSERT_TRUE(PumpUntil([&] { return ticks >= stoppedAt + 6; }, 3000));
    ASSERT_TRUE(mark('k')) << "the byte written after stopping never arrived: " << twtest::Hex(probe.Bytes());
    EXPECT_EQ(probe.Bytes(), "aik") << "no checks once stopped";
    // The timer belongs to the frame, so it gets a one-second interval back in place of the test's
    // 50 milliseconds.
    idle->setInterval(1000);
}

}  // namespace

namespace {

// Activation and focus take effect through the event loop, hence the wait. It ends after two
// seconds at the latest, and the caller is not told whether the focus came.
void FocusView(ViewBed& bed)
{
    bed.view->activateWindow();
    bed.view->setFocus();
    PumpUntil([&] { return bed.view->hasFocus(); }, 2000);
}

TEST(TermViewInput, TheMenuKeyOpensTheContextMenuAtTheCursorAndSendsNothing)
{
    ProbeBed probe;
    ASSERT_TRUE(probe.ready) << probe.bed.Screen();
    FocusView(probe.bed);
    QTest::keyClick(probe.bed.view.get(), Qt::Key_Menu);
    QMenu* menu = probe.bed.frame.GetContextMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return menu->isVisible(); }, 2000));
    // The cursor's rectangle is in the view's coordinates, while a menu's position is global. Two
    // pixels of tolerance absorb the rounding to whole points.
    QRectF cursor = probe.bed.display()->GetCursorRect();
    QPoint at = probe.bed.view->mapToGlobal(cursor.center().toPoint());
    EXPECT_LE((menu->pos() - at).manhattanLength(), 2) << "at the text cursor";
    menu->grab().save(QString::fromStdString(twtest::ShotFolder() + "/term_menu_key.png"), "PNG");
    // The menu is closed first, then the letter is typed: a byte sent for the Menu key would stand
    // before it in the log.
    menu->close();
    QTest::keyClick(probe.bed.view.get(), Qt::Key_B);
    EXPECT_TRUE(probe.WaitBytes("b")) << twtest::Hex(probe.Bytes()) << ": the Menu key itself reached the host";
}

TEST(TermViewInput, TypingHidesThePointerByTheOptionAndMovingOrLeavingShowsIt)
{
    GlobalConfig* global = GetGlobalConfig();
    // With the option off the pointer has to remain an arrow throughout, so both rounds share the
    // checks after moving and leaving.
    for (bool hide : {true, false}) {
        SCOPED_TRACE(hide ? "hidden on a key press" : "the option off");
        global->SetFlag("Hide Mouse Pointer On Keypress", hide);
        ViewBed bed;
        FocusView(bed);
        QWidget* view = bed.view.get();
        QTest::keyClick(view, Qt::Key_X);
        EXPECT_EQ(view->cursor().shape(), hide ? Qt::BlankCursor : Qt::ArrowCursor);
        QTest::mouseMove(view, QPoint(30, 30));
        // Sent straight to the view, so the check does not depend on how the platform turns the
        // simulated movement into events.
        QMouseEvent move(QEvent::MouseMove, QPoint(31, 30), view->mapToGlobal(QPoint(31, 30)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view, &move);
        EXPECT_EQ(view->cursor().shape(), Qt::ArrowCursor) << "a move shows it";
        // Hides the pointer once more, so that losing the focus has something to undo.
        QTest::keyClick(view, Qt::Key_Y);
        QWidget other;
        other.show();
        other.activateWindow();
        other.setFocus();
        ASSERT_TRUE(PumpUntil([&] { return !view->hasFocus(); }, 2000));
        EXPECT_EQ(view->cursor().shape(), Qt::ArrowCursor) << "leaving the view shows it";
    }
    global->SetFlag("Hide Mouse Pointer On Keypress", true);
}

TEST(TermViewInput, HoldingTheScrollBarLeavesHostOutputWaitingUntilItIsLetGo)
{
    ViewBed bed;
    Halyard::TermViewTab tab(bed.view.get());
    tab.resize(bed.view->width() + 40, bed.view->height() + 40);
    tab.show();
    bed.Type("seq 1 60");
    // The line feeds on both sides keep the echoed "seq 1 60" from matching, as a blank stands
    // before its 60.
    ASSERT_TRUE(bed.WaitFor("\n60\n")) << bed.Screen();
    ASSERT_TRUE(PumpUntil([&] { return twtest::AtShellPrompt(bed.Screen()); }, 20000)) << bed.Screen();
    twtest::UntilQueuedRan();
    QScrollBar* bar = tab.VerticalBar();
    ASSERT_LT(bar->minimum(), bar->maximum()) << "a scrollback to scroll";
    // The style needs a filled option to tell where the slider is, and the scroll bar's own method
    // for filling one is protected. The press has to land on the slider itself; beside it the bar
    // would page instead of being held.
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Vertical;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = option.sliderValue = bar->value();
    option.pageStep = bar->pageStep();
    option.singleStep = bar->singleStep();
    QRect slider = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, slider.center());
    ASSERT_TRUE(bar->isSliderDown());
    // The command's echo is output too: nothing of it appears while the bar is held.
    bed.Type("printf '\\150eld\\n'");
    // The printed line has reached the session and waits there, unshown.
    VUnknownPointer<Halyard::TermStream> stream = bed.session()->GetStream();
    ASSERT_TRUE(stream);
    // Peeks at the stream's buffer by index until there is no byte left. Nothing is taken out, so
    // the output is still there for the session to show once the bar is released.
    auto waiting = [&] {
        std::string text;
        uint8_t byte;
        for (int i = 0; stream->ReceiveBuffer().PeekAt(i, &byte); ++i)
            text += char(byte);
        return text;
    };
    // Octal 150 is 104, the letter h, so printf writes "held" while the echoed command reads
    // "150eld". Finding "held" therefore means that the command has run, not just that its echo
    // came back.
    ASSERT_TRUE(PumpUntil([&] { return waiting().find("held") != std::string::npos; }, 20000))
        << "the printed line never reached the session: " << twtest::Hex(waiting());
    EXPECT_EQ(bed.Screen().find("150eld"), std::string::npos) << bed.Screen();
    EXPECT_TRUE(bed.session()->IsOutputHeld());
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, slider.center());
    EXPECT_TRUE(bed.WaitFor("\nheld\n")) << bed.Screen();
    EXPECT_FALSE(bed.session()->IsOutputHeld());
    // The bed's unique_ptr owns the view. It is taken out before the tab is destroyed, because a
    // Qt parent deletes its child widgets.
    tab.TakeView();
}

}  // namespace
