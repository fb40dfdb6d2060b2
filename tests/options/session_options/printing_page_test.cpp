// The session's Printing page: greyed when printing cannot be edited, the
// global choice written at once, the session's own settings written only
// while it does not use the global ones, and bad margins keeping the page.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "config/model/terminal_config.h"
#include "options/session_options/printing_page.h"
#include "options/session_options/session_options_support.h"
#include "options/session_options/session_page_shots.h"

namespace {

using twtest::SessionOptionsBed;
using twtest::Click;
using twtest::Widget;

// The initialiser runs before main, which gtest needs: an environment must be registered before
// the tests are run. gtest owns and deletes the object, so the pointer kept here is only a way to
// make the call happen.
const auto* g_registry = ::testing::AddGlobalTestEnvironment(new twtest::BothClientsRegistry);

// PanelEnabled treats these six as one group, so a control belongs here only if the page greys and
// enables it together with the rest.
const char* const kPanelControls[] = {"peditLeft",     "pbtnChoose",         "pcomboPrinters",
                                      "pbtnPageSetup", "pchkDisablePassThrough", "pchkForceBlackOnWhite"};

// Reduces the six controls to one answer and checks that they agree. With 4 of 6 enabled the
// expectation fails and prints 4, and the function still returns true, so the caller's own check
// runs as well.
bool PanelEnabled(QWidget& page)
{
    int enabled = 0;
    for (const char* name : kPanelControls)
        enabled += Widget<QWidget>(page, name)->isEnabled() ? 1 : 0;
    EXPECT_TRUE(enabled == 0 || enabled == int(std::size(kPanelControls))) << enabled;
    return enabled != 0;
}

// Sets the two side margins only; top and bottom stay as the page loaded them.
void SetMargins(QWidget& page, const char* left, const char* right)
{
    Widget<QLineEdit>(page, "peditLeft")->setText(left);
    Widget<QLineEdit>(page, "peditRight")->setText(right);
}

TEST(SessionPrintPage, WithoutPrintingAllIsGreyedAndLeavingChangesNothing)
{
    // Both values are tried because a page using the global settings has a greyed panel anyway;
    // only the "own" round shows that the missing printing right greys it too.
    for (bool useGlobal : {true, false}) {
        SCOPED_TRACE(useGlobal ? "global" : "own");
        SessionOptionsBed bed(true);
        auto session = bed.StoreTerminal("p", "SSH2", [&](TerminalConfig& t) {
            t.m_useGlobalPrint.SetValue(useGlobal);
            t.m_pageMargins.SetValue(VMarginData(0.5, 0.5, 0.5, 0.5));
        });
        SessionPrintingPage page(session.Get(), false);
        EXPECT_FALSE(Widget<QCheckBox>(page, "pchkUseGlobalPrintSettings")->isEnabled());
        EXPECT_EQ(Widget<QCheckBox>(page, "pchkUseGlobalPrintSettings")->isChecked(), useGlobal);
        EXPECT_FALSE(PanelEnabled(page));
        // setText also changes a disabled edit, so the page really holds 1 when UpdateData runs,
        // and the 0.5 read back shows that it was not written.
        SetMargins(page, "1", "1");
        EXPECT_TRUE(page.UpdateData());
        EXPECT_DOUBLE_EQ(session->GetTerminalConfig().m_pageMargins.GetValue().left, 0.5);
        EXPECT_EQ(session->GetTerminalConfig().m_useGlobalPrint.GetValue(), useGlobal);
    }
}

TEST(SessionPrintPage, TheBoxIsWrittenAtOnceAndOwnSettingsOnlyWhenUnchecked)
{
    SessionOptionsBed bed(true);
    auto session = bed.StoreTerminal("p", "SSH2", [&](TerminalConfig& t) {
        t.m_useGlobalPrint.SetValue(true);
        t.m_pageMargins.SetValue(VMarginData(0.5, 0.5, 0.5, 0.5));
        t.m_forceBlackOnWhite.SetValue(false);
    });
    // A reference into the live session, so each check sees what the page has written so far
    // without loading the session again.
    TerminalConfig& t = session->GetTerminalConfig();
    SessionPrintingPage page(session.Get(), true);
    auto* box = Widget<QCheckBox>(page, "pchkUseGlobalPrintSettings");
    EXPECT_TRUE(box->isEnabled());
    EXPECT_FALSE(PanelEnabled(page));

    Click(box);
    EXPECT_FALSE(t.m_useGlobalPrint.GetValue());   // before the page is left
    EXPECT_TRUE(PanelEnabled(page));
    // Typed while the panel is enabled, but held by the page alone until UpdateData.
    SetMargins(page, "0.75", "0.75");
    Click(Widget<QCheckBox>(page, "pchkForceBlackOnWhite"));

    // Back to the global settings with 0.75 still in the edits: UpdateData succeeds and leaves the
    // stored 0.5 and the unticked colour box as they were.
    Click(box);
    EXPECT_TRUE(t.m_useGlobalPrint.GetValue());
    EXPECT_FALSE(PanelEnabled(page));
    EXPECT_TRUE(page.UpdateData());
    EXPECT_DOUBLE_EQ(t.m_pageMargins.GetValue().left, 0.5);
    EXPECT_FALSE(t.m_forceBlackOnWhite.GetValue());

    // The third click returns to own settings. The page has kept the earlier entries, so this time
    // the same 0.75 and the ticked box are stored.
    Click(box);
    ASSERT_TRUE(page.UpdateData());
    EXPECT_DOUBLE_EQ(t.m_pageMargins.GetValue().left, 0.75);
    EXPECT_DOUBLE_EQ(t.m_pageMargins.GetValue().right, 0.75);
    EXPECT_TRUE(t.m_forceBlackOnWhite.GetValue());
}

// Through the dialog: overlapping margins keep it open on the page while the
// session has its own settings, and are not looked at while it uses the
// global ones; OK then keeps the choice.
TEST(SessionPrintPage, BadMarginsKeepTheDialogOnlyForOwnSettings)
{
    SessionOptionsBed bed(true);
    bed.StoreTerminal("p", "SSH2", [](TerminalConfig& t) { t.m_useGlobalPrint.SetValue(false); });
    auto session = bed.Load("p");
    std::vector<twtest::SeenBox> seen;
    bool stayed = false;
    twtest::RunArgs args;
    args.printing = true;
    int result = twtest::RunDialog(&bed.Global(), session.Get(), args, [&](SessionOptionsDialog& d) {
        twtest::Select(d, {"Terminal", "Printing"});
        SetMargins(d, "5", "5");
        {
            twtest::MessageBoxWatch watch(QMessageBox::Ok);
            twtest::PressOk(d);
            twtest::Settle();
            // Copied while the watch still exists. The block then ends it, so the second watch
            // reports boxes from the second OK alone.
            seen = watch.all();
        }
        stayed = d.isVisible() && twtest::CurrentText(d) == "Printing";
        // The edits still hold 5 and 5; only the box changes, so the second OK getting through
        // shows that the margins are skipped.
        Click(Widget<QCheckBox>(d, "pchkUseGlobalPrintSettings"));
        twtest::MessageBoxWatch none(QMessageBox::Ok);
        twtest::PressOk(d);
        twtest::Settle();
        EXPECT_TRUE(none.all().empty()) << (none.all().empty() ? "" : twtest::BoxText(none.all()[0]));
    });
    EXPECT_EQ(result, QDialog::Accepted);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(twtest::BoxText(seen[0]), "Margins are either off the page or overlap");
    EXPECT_TRUE(stayed);
    // Saved and loaded again, so the last check reads the store and not the object the dialog
    // worked on.
    bed.Save(*session);
    EXPECT_TRUE(bed.Load("p")->GetTerminalConfig().m_useGlobalPrint.GetValue());
}

// Run in a child process on the Xvfb display by the test below.
TEST(SessionPrintPageScreen, DISABLED_Shots)
{
    // gtest leaves out tests with the DISABLED_ prefix unless it is told to run them, so an
    // ordinary run takes no pictures here.
    SessionOptionsBed bed(true);
    auto session = bed.StoreTerminal("p", "SSH2", [](TerminalConfig& t) {
        t.m_useGlobalPrint.SetValue(false);
        t.m_pageMargins.SetValue(VMarginData(0.5, 0.75, 0.5, 0.75));
    });
    twtest::ShootSessionPage(bed, *session, {"Terminal", "Printing"}, "session_printing_page", true);
    // The session is the same in both shots and has its own settings, so the greyed panel can come
    // only from the last argument.
    twtest::ShootSessionPage(bed, *session, {"Terminal", "Printing"}, "session_printing_page_greyed", false);
}

TEST(SessionPrintPageScreen, ScreenshotsUnderXvfb)
{
    // The filter and the picture names repeat the strings of the test above; renaming either there
    // means changing it here.
    twtest::RunScreenshotsUnderXvfb("SessionPrintPageScreen.DISABLED_Shots",
                                    {"session_printing_page", "session_printing_page_greyed"});
}

}  // namespace
