// The Terminal page over the real registry: the checks of the anti-idle
// sends and their order, the NO-OP row following the terminal protocol,
// the three-state reconnect and the cursor-position choice as stored.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "options/session_options/session_page_shots.h"
#include "options/session_options/session_options_support.h"
#include "options/session_options/terminal_page.h"

namespace {

using twtest::SessionOptionsBed;
using twtest::Widget;

// Registered during static initialisation, so gtest sets the environment up before the first test
// runs. gtest owns the object from then on, and nothing here may delete it.
const auto* g_registry = ::testing::AddGlobalTestEnvironment(new twtest::BothClientsRegistry);

// Stores one session named "term" and hands it back; `set` changes its terminal settings for tests
// that need particular stored values. The cursor-position test loads the session again by this
// same name.
VUnknownPointer<SessionConfig> Stored(SessionOptionsBed& bed, const char* protocol,
                                      std::function<void(TerminalConfig&)> set = nullptr)
{
    return bed.StoreTerminal("term", protocol, set);
}

// One row holds what is put into the page and what OK must answer. With `code` 0 the loop reads
// neither `focus` nor `inserts`, so accepted rows leave them null and empty.
struct CheckCase {
    const char* name;
    bool idle;
    const char* idleString;
    const char* idleTimeout;
    bool noop;
    const char* noopTimeout;
    uint32_t code;          // 0: accepted
    const char* focus;      // the edit given the focus
    std::vector<int> inserts;
};

TEST(TerminalPage, AntiIdleChecks)
{
    // The first row is wrong in three places at once, an empty string, interval 0 and NO-OP time
    // 0, and expects the code of the string, which fixes the order of the checks. "bounds" shows
    // that 1 and 9999999 themselves are allowed. The last row has 0 and 10000000, both out of
    // range, but passes because neither box is checked.
    const CheckCase cases[] = {
        {"empty string first", true, "", "0", true, "0", 0xE138000F, "peditIdleString", {}},
        {"interval 0", true, "x", "0", false, "60", 0xE133000D, "peditIdleTimeout", {1, 9999999}},
        {"interval too large", true, "x", "10000000", false, "60", 0xE133000D, "peditIdleTimeout", {1, 9999999}},
        {"interval empty", true, "x", "", false, "60", 0xE133000D, "peditIdleTimeout", {1, 9999999}},
        {"noop 0", false, "", "60", true, "0", 0xE133000D, "peditIdleNoopTimeout", {1, 9999999}},
        {"noop empty", false, "", "60", true, "", 0xE133000D, "peditIdleNoopTimeout", {1, 9999999}},
        {"bounds", true, "x", "1", true, "9999999", 0, nullptr, {}},
        {"unchecked 0 stored", false, "", "0", false, "10000000", 0, nullptr, {}},
    };
    for (const CheckCase& c : cases) {
        // A new bed, session and page for each row, so a value stored by an accepted row cannot
        // become the starting value of the next.
        SessionOptionsBed bed(true);
        auto session = Stored(bed, "SSH2");
        SessionTerminalPage page(session.Get());
        page.show();
        Widget<QCheckBox>(page, "pchkIdleCheck")->setChecked(c.idle);
        Widget<QLineEdit>(page, "peditIdleString")->setText(c.idleString);
        Widget<QLineEdit>(page, "peditIdleTimeout")->setText(c.idleTimeout);
        Widget<QCheckBox>(page, "pchkIdleNoopCheck")->setChecked(c.noop);
        Widget<QLineEdit>(page, "peditIdleNoopTimeout")->setText(c.noopTimeout);
        // A reference into the session, not a copy: the reads after UpdateData see what the page
        // wrote.
        TerminalConfig& t = session->GetTerminalConfig();
        int32_t before = t.m_idleTimeout.GetValue();
        // The watch has to exist before UpdateData, because a refusal raises its box inside that
        // call and the box needs an answer for the call to return.
        twtest::MessageBoxWatch watch(QMessageBox::Ok);
        bool accepted = page.UpdateData();
        twtest::Settle();
        EXPECT_EQ(accepted, c.code == 0) << c.name;
        // For accepted rows this compares with 0, so a box carrying any other code fails them too.
        EXPECT_EQ(watch.seen().code, c.code) << c.name;
        if (c.code) {
            // focusWidget gives the child of the page that last took the focus, which Qt remembers
            // even while the window is not the active one.
            EXPECT_EQ(page.focusWidget(), Widget<QWidget>(page, c.focus)) << c.name;
            // The limits are looked for as plain decimal digits, so a text that groups them, as in
            // 9,999,999, would not match.
            for (int insert : c.inserts)
                EXPECT_TRUE(watch.seen().text.contains(QString::number(insert))) << c.name;
            EXPECT_EQ(t.m_idleTimeout.GetValue(), before) << c.name << ": nothing written";
        } else {
            // The expected number is parsed from the typed text. For the last row that is 0 and
            // 10000000: values behind an unchecked box are stored as typed, without a range check.
            EXPECT_EQ(t.m_idleTimeout.GetValue(), QString(c.idleTimeout).toInt()) << c.name;
            EXPECT_EQ(t.m_idleNoopTimeout.GetValue(), QString(c.noopTimeout).toInt()) << c.name;
        }
    }
}

TEST(TerminalPage, NoopFollowsTheProtocol)
{
    // `enabled` is the only thing that differs between protocols here; the checked state, the
    // refusal of 0 and the stored flag are expected alike for all six.
    struct Case {
        const char* protocol;
        bool enabled;
    };
    const Case cases[] = {{"SSH2", true}, {"Telnet", true}, {"SSH1", false},
                          {"Serial", false}, {"Raw", false}, {"Local Shell", false}};
    for (const Case& c : cases) {
        SessionOptionsBed bed(true);
        // The flag is stored as on for protocols that grey the row as well, so the test can tell a
        // greyed box from a cleared one.
        auto session = Stored(bed, c.protocol, [](TerminalConfig& t) {
            t.m_idleNoopCheck.SetValue(true);
            t.m_idleNoopTimeout.SetValue(45);
        });
        SessionTerminalPage page(session.Get());
        auto* box = Widget<QCheckBox>(page, "pchkIdleNoopCheck");
        EXPECT_TRUE(box->isChecked()) << c.protocol;
        EXPECT_EQ(box->isEnabled(), c.enabled) << c.protocol;
        EXPECT_EQ(Widget<QWidget>(page, "peditIdleNoopTimeout")->isEnabled(), c.enabled) << c.protocol;
        // Greyed, still checked on OK and still stored.
        Widget<QLineEdit>(page, "peditIdleNoopTimeout")->setText("0");
        // This one watch covers both calls of UpdateData below: the first must raise the range
        // message, the second is expected to pass.
        twtest::MessageBoxWatch watch(QMessageBox::Ok);
        EXPECT_FALSE(page.UpdateData()) << c.protocol;
        twtest::Settle();
        EXPECT_EQ(watch.seen().code, 0xE133000Du) << c.protocol;
        // 30 lies within 1 to 9999999, so the same page now accepts. The flag read afterwards must
        // still be true, also where the user could not have reached the box.
        Widget<QLineEdit>(page, "peditIdleNoopTimeout")->setText("30");
        EXPECT_TRUE(page.UpdateData()) << c.protocol;
        EXPECT_TRUE(session->GetTerminalConfig().m_idleNoopCheck.GetValue()) << c.protocol;
    }
}

TEST(TerminalPage, ProtocolChangedOnConnectionPageEnablesNoop)
{
    SessionOptionsBed bed(true);
    auto session = Stored(bed, "Serial");
    // Both start with the opposite of what is expected at the end, so the test fails if the
    // function given to RunDialog never runs.
    bool before = true, after = false;
    // The states are copied out while the dialog is open and compared after it has ended.
    twtest::RunDialog(&bed.Global(), session.Get(), {}, [&](SessionOptionsDialog& d) {
        twtest::Select(d, {"Terminal"});
        before = Widget<QWidget>(d, "pchkIdleNoopCheck")->isEnabled();
        twtest::Select(d, {"Connection"});
        // Only the combo box changes between the two looks at the Terminal page, with no OK in
        // between. The row therefore has to follow the choice pending in the dialog.
        twtest::Choose(Widget<QComboBox>(d, "pcomboTerminal"), "SSH2");
        twtest::Select(d, {"Terminal"});
        after = Widget<QWidget>(d, "pchkIdleNoopCheck")->isEnabled();
    });
    EXPECT_FALSE(before);
    EXPECT_TRUE(after);
}

TEST(TerminalPage, ThreeStatesAndCursorPosition)
{
    // A row goes through the page once: `storedReconnect` is loaded and must appear as `shown`,
    // then `set` is put into the box and must be saved as `written`.
    struct Case {
        const char* name;
        int32_t storedReconnect;
        Qt::CheckState shown;
        Qt::CheckState set;
        int32_t written;
    };
    // The stored numbers are 0 for unchecked, 1 for checked and 2 for partly checked. Qt numbers
    // the last two the other way round, so casting a Qt::CheckState to the stored value would swap
    // them. A stored 7 appears as partly checked and is written back as 2.
    const Case reconnect[] = {
        {"unchecked", 2, Qt::PartiallyChecked, Qt::Unchecked, 0},
        {"checked", 0, Qt::Unchecked, Qt::Checked, 1},
        {"partly", 1, Qt::Checked, Qt::PartiallyChecked, 2},
        {"stored 7", 7, Qt::PartiallyChecked, Qt::PartiallyChecked, 2},
    };
    for (const Case& c : reconnect) {
        SessionOptionsBed bed(true);
        auto session = Stored(bed, "SSH2", [&](TerminalConfig& t) { t.m_autoReconnect.SetValue(c.storedReconnect); });
        SessionTerminalPage page(session.Get());
        auto* box = Widget<QCheckBox>(page, "pchkAutoReconnect");
        EXPECT_EQ(box->checkState(), c.shown) << c.name;
        box->setCheckState(c.set);
        // ASSERT leaves the whole test here, so the remaining rows are not tried once a page
        // refuses.
        ASSERT_TRUE(page.UpdateData());
        EXPECT_EQ(session->GetTerminalConfig().m_autoReconnect.GetValue(), c.written) << c.name;
    }
    struct Position {
        const char* name;
        bool checked;
        const char* choice;
        int32_t written;
    };
    // One stored number holds both the box and the choice: 0 is off, 1 is left, 2 is ALT+left. The
    // first row picks ALT+left with the box unchecked and still expects 0, so the box decides
    // before the choice does.
    const Position positions[] = {
        {"unchecked on ALT", false, "ALT+left", 0}, {"left", true, "left", 1}, {"ALT+left", true, "ALT+left", 2}};
    for (const Position& p : positions) {
        SessionOptionsBed bed(true);
        auto session = Stored(bed, "SSH2");
        {
            // The inner block ends this page before the session is saved and loaded, so the page
            // made afterwards can show only what was stored.
            SessionTerminalPage page(session.Get());
            Widget<QCheckBox>(page, "pchkPositionCursorLeftClick")->setChecked(p.checked);
            EXPECT_EQ(Widget<QWidget>(page, "pcmbCursorPosition")->isEnabled(), p.checked) << p.name;
            // Choose runs for the unchecked row too, where the combo box has just been found
            // disabled.
            twtest::Choose(Widget<QComboBox>(page, "pcmbCursorPosition"), p.choice);
            ASSERT_TRUE(page.UpdateData());
            EXPECT_EQ(session->GetTerminalConfig().m_positionCursorOnClick.GetValue(), p.written) << p.name;
        }
        bed.Save(*session);
        auto again = bed.Load("term");
        SessionTerminalPage page(again.Get());
        // Only a stored 2 is looked at again: it must come back from the saved session as the
        // ALT+left entry.
        if (p.written == 2) {
            EXPECT_EQ(Widget<QComboBox>(page, "pcmbCursorPosition")->currentText().toStdString(), "ALT+left");
        }
    }
}

TEST(TerminalPage, MinimizeDrawingFollowsJumpScroll)
{
    SessionOptionsBed bed(true);
    auto session = Stored(bed, "SSH2");
    SessionTerminalPage page(session.Get());
    auto* jump = Widget<QCheckBox>(page, "pchkJumpScroll");
    // The three values are worked out before the loop starts, so setChecked does not change them.
    // A box that starts checked gives true, false, true. The first round sets the state the box
    // already has and so tests what the page set up by itself; the other two test the reaction to
    // a change.
    for (bool on : {jump->isChecked(), !jump->isChecked(), jump->isChecked()}) {
        jump->setChecked(on);
        EXPECT_EQ(Widget<QWidget>(page, "pchkMinimizeDrawing")->isEnabled(), on);
    }
    // findChild compares object names letter by letter, so the group box in the page must carry
    // exactly this spelling.
    ASSERT_TRUE(page.findChild<QWidget*>("pgrpAnitIdle"));
}

// Run in a child process on the Xvfb display by the test below.
TEST(TerminalScreen, DISABLED_Shots)
{
    // gtest leaves out tests whose name starts with DISABLED_ unless told otherwise, so an
    // ordinary run does not take the pictures.
    SessionOptionsBed bed(true);
    // Serial together with a stored NO-OP flag gives the state worth a picture: the box checked
    // and greyed.
    auto session = Stored(bed, "Serial", [](TerminalConfig& t) { t.m_idleNoopCheck.SetValue(true); });
    twtest::ShootSessionPage(bed, *session, {"Terminal"}, "terminal_serial");
}

TEST(TerminalScreen, ScreenshotsUnderXvfb)
{
    // Both strings repeat names from the test above, its suite and test name and the name of the
    // shot; renaming one there means renaming it here.
    twtest::RunScreenshotsUnderXvfb("TerminalScreen.DISABLED_Shots", {"terminal_serial"});
}

}  // namespace
