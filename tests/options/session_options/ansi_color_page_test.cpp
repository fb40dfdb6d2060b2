// The ANSI colour panel and the session's ANSI Color page: the table shown
// on the buttons, choices kept in a working copy until the page is left,
// the Default buttons, and the global choice written at once.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTest>

#include "config/model/ansi_colors.h"
#include "config/model/terminal_config.h"
#include "options/ansi_color_support.h"
#include "options/session_options/ansi_color_panel.h"
#include "options/session_options/session_ansi_color_page.h"
#include "options/session_options/session_options_support.h"
#include "options/session_options/session_page_shots.h"

namespace {

using twtest::AnsiButton;
using twtest::IconColorRef;
using twtest::SessionOptionsBed;
using twtest::Widget;

// GoogleTest takes ownership of the environment and sets it up after main has started, before the
// first test. The pointer is kept so that this registration has an initialiser to run in.
const auto* g_registry = ::testing::AddGlobalTestEnvironment(new twtest::BothClientsRegistry);

// Sixteen colours none of which is a default.
CustomColors OwnTable()
{
    CustomColors table;
    // Each step adds 1 to all three colour bytes, from 0x00102030 at entry 0 to 0x001F2F3F at
    // entry 15. No byte carries into the next, so the sixteen values stay distinct and a swapped
    // pair of entries shows up.
    for (int i = 0; i < 16; ++i)
        table.colors[i] = 0x00102030u + uint32_t(i) * 0x00010101u;
    return table;
}

struct Panel {
    Panel() : table(OwnTable())
    {
        twtest::App();
        // The panel is given the address of table, and UpdateData writes back through it. A Panel
        // must therefore stay where it was built while the panel is in use.
        panel = new AnsiColorPlugin(&owner, nullptr, &table);
    }
    QWidget owner;
    CustomColors table;
    AnsiColorPlugin* panel;
};

TEST(AnsiColorPanel, ButtonsShowTheTableItWasBuiltOver)
{
    Panel p;
    for (int i = 0; i < 16; ++i) {
        QToolButton* button = AnsiButton(p.owner, i);
        EXPECT_EQ(button->property("AnsiColorIndex").toInt(), i);
        EXPECT_EQ(button->size(), QSize(32, 32));
        EXPECT_EQ(button->iconSize(), QSize(24, 24));
        EXPECT_EQ(button->icon().pixmap(24, 24).size(), QSize(24, 24));
        EXPECT_EQ(IconColorRef(button), p.table.colors[i]) << i;
    }
}

TEST(AnsiColorPanel, AChoiceChangesOneButtonAndTheTargetOnlyAtUpdateData)
{
    Panel p;
    const CustomColors before = p.table;
    {
        // The scripted answer covers this one click. A count of 1 shows that the chooser opened
        // and took the colour, so a button that did nothing could not pass unnoticed.
        twtest::ChooseColors chooser({0x000000FFu});
        AnsiButton(p.owner, 9)->click();
        EXPECT_EQ(chooser.answered(), 1u);
    }
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(IconColorRef(AnsiButton(p.owner, i)), i == 9 ? 0x000000FFu : before.colors[i]) << i;
    // The button already shows the new colour here while the caller's table is untouched. Only the
    // UpdateData call below carries entry 9 across.
    EXPECT_TRUE(p.table == before);
    EXPECT_TRUE(p.panel->UpdateData());
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(p.table.colors[i], i == 9 ? 0x000000FFu : before.colors[i]) << i;
}

TEST(AnsiColorPanel, EachDefaultButtonRestoresItsHalfInTheWorkingCopy)
{
    struct Case {
        const char* button;
        int first;
    };
    for (const Case& c : {Case{"pbtnNormalDefault", 0}, Case{"pbtnBoldDefault", 8}}) {
        // A fresh panel for each button keeps the first restore from hiding what the second one
        // does.
        Panel p;
        const CustomColors before = p.table;
        Widget<QPushButton>(p.owner, c.button)->click();
        EXPECT_TRUE(p.table == before) << c.button;
        for (int i = 0; i < 16; ++i) {
            // With first = 8, entries 8 to 15 must be defaults and entries 0 to 7 must keep the
            // own colours. With first = 0 it is the other way round.
            bool restored = i >= c.first && i < c.first + 8;
            uint32_t expected = restored ? kDefaultAnsiColors.colors[i] : before.colors[i];
            EXPECT_EQ(p.panel->Color(i), expected) << c.button << " " << i;
            EXPECT_EQ(IconColorRef(AnsiButton(p.owner, i)), expected) << c.button << " " << i;
        }
    }
    // The table of the defaults themselves.
    EXPECT_EQ(kDefaultAnsiColors.colors[1], 0x0000A0u);
    EXPECT_EQ(kDefaultAnsiColors.colors[7], 0xC0C0C0u);
    EXPECT_EQ(kDefaultAnsiColors.colors[8], 0x808080u);
    // The words are 0x00BBGGRR, so 0xFFFF00 has blue and green full and is cyan, not yellow.
    EXPECT_EQ(kDefaultAnsiColors.colors[14], 0xFFFF00u);
}

TEST(AnsiColorPanel, DisablingLeavesTheGroupTitles)
{
    Panel p;
    p.panel->EnableControls(false);
    for (int i = 0; i < 16; ++i)
        EXPECT_FALSE(AnsiButton(p.owner, i)->isEnabled()) << i;
    EXPECT_FALSE(Widget<QPushButton>(p.owner, "pbtnNormalDefault")->isEnabled());
    EXPECT_FALSE(Widget<QPushButton>(p.owner, "pbtnBoldDefault")->isEnabled());
    // Qt disables children along with their parent, so disabling the two group boxes would satisfy
    // the button checks above. These two lines require that the buttons are switched one by one
    // and the titles keep their normal look.
    EXPECT_TRUE(Widget<QGroupBox>(p.owner, "pGroupNormal")->isEnabled());
    EXPECT_TRUE(Widget<QGroupBox>(p.owner, "pgroupBold")->isEnabled());
    p.panel->EnableControls(true);
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(AnsiButton(p.owner, i)->isEnabled()) << i;
}

// True only if all sixteen colour buttons and both Default buttons are in the asked state. A
// mixture gives false for either argument, so AllEnabled(page, false) means that each one is
// disabled.
bool AllEnabled(QWidget& page, bool enabled)
{
    bool all = true;
    for (int i = 0; i < 16; ++i)
        all = all && AnsiButton(page, i)->isEnabled() == enabled;
    return all && Widget<QPushButton>(page, "pbtnNormalDefault")->isEnabled() == enabled &&
           Widget<QPushButton>(page, "pbtnBoldDefault")->isEnabled() == enabled;
}

// Clicks near the left edge at mid height, where the box itself is drawn. A click without a
// position goes to the widget's centre, which in a wide check box can lie beyond its label and
// toggle nothing.
void Tick(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }

TEST(SessionAnsiColorPage, ANewSessionUsesTheGlobalTable)
{
    SessionOptionsBed bed(true);
    VUnknownPointer<SessionConfig> session(new SessionConfig());
    SessionAnsiColorPage page(session.Get(), &bed.Global());
    auto* box = Widget<QCheckBox>(page, "pchkUseGlobalAnsiColors");
    EXPECT_EQ(box->text(), "&Use global ANSI color settings");
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(AllEnabled(page, false));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(IconColorRef(AnsiButton(page, i)), kDefaultAnsiColors.colors[i]) << i;

    Tick(box);
    EXPECT_TRUE(AllEnabled(page, true));
    // The flag does not wait in the working copy as the colours do: one tick changes the session
    // at once, and the second tick below puts it back.
    EXPECT_FALSE(session->GetTerminalConfig().m_useGlobalAnsiColors.GetValue());   // before the page is left
    Tick(box);
    EXPECT_TRUE(AllEnabled(page, false));
    EXPECT_TRUE(session->GetTerminalConfig().m_useGlobalAnsiColors.GetValue());
}

// Through the dialog, read back from the session's file.
TEST(SessionAnsiColorPage, OkStoresTheOwnTableOnlyWhileTheSessionUsesIt)
{
    struct Case {
        const char* name;
        bool checkAgain;   // the box checked again after the colour was changed
    };
    for (const Case& c : {Case{"own table", false}, Case{"global again", true}}) {
        SCOPED_TRACE(c.name);
        SessionOptionsBed bed(true);
        bed.StoreTerminal("a", "SSH2", [](TerminalConfig& t) { t.m_useGlobalAnsiColors.SetValue(true); });
        auto session = bed.Load("a");
        const std::string before = bed.Ini("a");
        const twtest::StoredBinary stored = twtest::ReadBinary(before, "ANSI Color RGB");
        // The length in the header is hexadecimal: 0x40 is 64 bytes, sixteen colours of four bytes
        // each.
        ASSERT_EQ(stored.header, "B:\"ANSI Color RGB\"=00000040") << before;
        int result = twtest::RunDialog(&bed.Global(), session.Get(), {}, [&](SessionOptionsDialog& d) {
            twtest::Select(d, {"Terminal", "Appearance", "ANSI Color"});
            Tick(Widget<QCheckBox>(d, "pchkUseGlobalAnsiColors"));
            {
                twtest::ChooseColors chooser({0x00332211u});
                AnsiButton(d, 1)->click();
            }
            // The second tick goes back to the global table after entry 1 was changed, so the
            // changed colour must not reach the file.
            if (c.checkAgain)
                Tick(Widget<QCheckBox>(d, "pchkUseGlobalAnsiColors"));
            twtest::PressOk(d);
        });
        EXPECT_EQ(result, QDialog::Accepted);
        // OK changes the session object; the file follows with this save, and the checks below
        // read the file.
        bed.Save(*session);
        const twtest::StoredBinary after = twtest::ReadBinary(bed.Ini("a"), "ANSI Color RGB");
        if (c.checkAgain) {
            EXPECT_EQ(after.header, stored.header);
            EXPECT_EQ(after.bytes, stored.bytes);
            continue;
        }
        // An assertion that ends the test, since the comparison below is only useful for a table
        // of full length.
        ASSERT_EQ(after.bytes.size(), 64u) << bed.Ini("a");
        // Sixteen little-endian 0x00BBGGRR words in the panel's order.
        std::vector<uint8_t> expected;
        for (int i = 0; i < 16; ++i) {
            uint32_t word = i == 1 ? 0x00332211u : kDefaultAnsiColors.colors[i];
            // The low byte goes first: 0x00332211 becomes 11 22 33 00.
            for (int b = 0; b < 4; ++b)
                expected.push_back(uint8_t(word >> (8 * b)));
        }
        EXPECT_EQ(after.bytes, expected);
        // Checks the byte order without the loop above: bytes 4 to 7 of the table stored before
        // the edit are entry 1, 0x000000A0.
        EXPECT_EQ(std::vector<uint8_t>(stored.bytes.begin() + 4, stored.bytes.begin() + 8),
                  (std::vector<uint8_t>{0xa0, 0, 0, 0}));
        EXPECT_FALSE(bed.Load("a")->GetTerminalConfig().m_useGlobalAnsiColors.GetValue());
    }
}

// Run in a child process on the Xvfb display by the test below.
TEST(SessionAnsiColorPageScreen, DISABLED_Shots)
{
    SessionOptionsBed bed(true);
    // The DISABLED_ prefix keeps this test out of an ordinary run. Each page gets a stored session
    // of its own, one with the flag set and one with the own table, so the two pictures differ in
    // both state and colours.
    auto global = bed.StoreTerminal("g", "SSH2", [](TerminalConfig& t) { t.m_useGlobalAnsiColors.SetValue(true); });
    twtest::ShootSessionPage(bed, *global, {"Terminal", "Appearance", "ANSI Color"}, "session_ansi_color_disabled");
    auto own = bed.StoreTerminal("o", "SSH2", [](TerminalConfig& t) {
        t.m_useGlobalAnsiColors.SetValue(false);
        t.m_ansiColors.SetValue(OwnTable());
    });
    twtest::ShootSessionPage(bed, *own, {"Terminal", "Appearance", "ANSI Color"}, "session_ansi_color_enabled");
}

TEST(SessionAnsiColorPageScreen, ScreenshotsUnderXvfb)
{
    // The first argument is the suite and test name from above, and the list repeats the names
    // given to ShootSessionPage. Renaming one side means renaming the other.
    twtest::RunScreenshotsUnderXvfb("SessionAnsiColorPageScreen.DISABLED_Shots",
                                    {"session_ansi_color_disabled", "session_ansi_color_enabled"});
}

}  // namespace
