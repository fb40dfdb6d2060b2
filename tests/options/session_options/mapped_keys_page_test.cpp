// The Mapped Keys page: the key options greyed for TN3270 and written as
// they stand, the session's own keys in the panel, and an unmapped key
// undone by Cancel and stored by OK.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "options/session_options/mapped_keys_page.h"
#include "options/session_options/session_options_support.h"
#include "options/session_options/session_page_shots.h"

namespace {

using twtest::SessionOptionsBed;
using twtest::Widget;

const auto* g_registry = ::testing::AddGlobalTestEnvironment(new twtest::BothClientsRegistry);

// The key code that the page must list as "F2".
const uint32_t kF2 = 0x71;

TEST(MappedKeysPage, OptionsGreyedForTn3270AndWrittenAsTheyStand)
{
    struct {
        const char* name;
        const char* emulation;
        bool backspace, del, cua;
        bool swapsEnabled;
    } cases[] = {
        {"all off", "VT100", false, false, false, true},
        {"all on", "Xterm", true, true, true, true},
        {"TN3270 greys the swaps only", "TN3270", true, false, true, false},
    };
    // The table gives the stored values and whether the two swap boxes should be enabled. The
    // TN3270 row mixes true, false, true, so a page that confused the backspace and delete boxes
    // would be noticed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionOptionsBed bed(true);
        auto session = bed.StoreTerminal("keys", "SSH2", [&](TerminalConfig& t) {
            t.m_emulation.SetValue(c.emulation);
            t.m_mapBackspace.SetValue(c.backspace);
            t.m_mapDelete.SetValue(c.del);
            t.m_cuaCopyPaste.SetValue(c.cua);
            t.m_keymap.SetEntry(kF2, kKeyFunctionSend, "hello");
        });
        SessionMappedKeysPage page(session.Get());
        // No dialog hosts the page here to activate it, so the test makes the call itself before
        // looking at the enabled states.
        page.OnSetActive();
        EXPECT_EQ(Widget<QCheckBox>(page, "pchkBackspaceSendsDelete")->isChecked(), c.backspace);
        EXPECT_EQ(Widget<QCheckBox>(page, "pchkDeleteSendsBackspace")->isChecked(), c.del);
        EXPECT_EQ(Widget<QCheckBox>(page, "pchkUseCUA")->isChecked(), c.cua);
        EXPECT_EQ(Widget<QWidget>(page, "pchkBackspaceSendsDelete")->isEnabled(), c.swapsEnabled);
        EXPECT_EQ(Widget<QWidget>(page, "pchkDeleteSendsBackspace")->isEnabled(), c.swapsEnabled);
        EXPECT_TRUE(Widget<QWidget>(page, "pchkUseCUA")->isEnabled());
        // The page is never shown, so isVisible would be false for every widget on it. isVisibleTo
        // asks instead whether the box would appear if the page did.
        EXPECT_FALSE(Widget<QWidget>(page, "pchkShowDefaultMappings")->isVisibleTo(&page));
        auto* keys = Widget<QTreeWidget>(page, "ptreeMappedKeys");
        // Just the one key set above: the default mappings must not be mixed in with the session's
        // own.
        ASSERT_EQ(keys->topLevelItemCount(), 1);
        EXPECT_EQ(keys->topLevelItem(0)->text(0).toStdString(), "F2");
        // Turned over, then written: greyed boxes are written too.
        for (const char* box : {"pchkBackspaceSendsDelete", "pchkDeleteSendsBackspace", "pchkUseCUA"})
            Widget<QCheckBox>(page, box)->setChecked(!Widget<QCheckBox>(page, box)->isChecked());
        ASSERT_TRUE(page.UpdateData());
        TerminalConfig& t = session->GetTerminalConfig();
        // In the TN3270 row, backspace goes from true to false and delete from false to true
        // although both boxes are greyed. The boxes were turned with setChecked because click does
        // nothing on a disabled button.
        EXPECT_EQ(t.m_mapBackspace.GetValue(), !c.backspace);
        EXPECT_EQ(t.m_mapDelete.GetValue(), !c.del);
        EXPECT_EQ(t.m_cuaCopyPaste.GetValue(), !c.cua);
    }
}

TEST(MappedKeysPage, UnmappedKeyUndoneByCancelStoredByOk)
{
    SessionOptionsBed bed(true);
    bed.StoreTerminal("keys", "SSH2", [](TerminalConfig& t) { t.m_keymap.SetEntry(kF2, kKeyFunctionSend, "hello"); });
    const std::string before = bed.Ini("keys");
    // Without this, the later check that "hello" is gone would pass even if the key had never been
    // written.
    ASSERT_NE(before.find("hello"), std::string::npos) << before;
    // Cancel must come first. It leaves the stored session as it was, so the OK round still finds
    // the key to delete; after an OK round the key would be gone from the file.
    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        auto session = bed.Load("keys");
        twtest::RunDialog(&bed.Global(), session.Get(), {}, [&](SessionOptionsDialog& d) {
            twtest::Select(d, {"Terminal", "Emulation", "Mapped Keys"});
            // The test picks no row itself, so the button has to act on the single listed key as
            // the page stands.
            QTest::mouseClick(Widget<QPushButton>(d, "pbtnDelete"), Qt::LeftButton);
            EXPECT_EQ(Widget<QTreeWidget>(d, "ptreeMappedKeys")->topLevelItemCount(), 0);
            // In the Cancel round the callback returns without accepting the dialog, and that is
            // what must discard the deletion.
            if (ok)
                twtest::PressOk(d);
        });
        // Checks the session in memory before it is saved: the entry is still found after Cancel
        // and is null after OK.
        EXPECT_EQ(session->GetTerminalConfig().m_keymap.FindEntry(kF2) != nullptr, !ok);
        bed.Save(*session);
        // The whole text is compared, so saving after Cancel may not alter any other setting
        // either.
        if (!ok)
            EXPECT_EQ(bed.Ini("keys"), before);
        else
            EXPECT_EQ(bed.Ini("keys").find("hello"), std::string::npos);
    }
}

// Run in a child process on the Xvfb display by the test below.
TEST(MappedKeysScreen, DISABLED_Shots)
{
    SessionOptionsBed bed(true);
    auto session = bed.StoreTerminal("keys", "SSH2", [](TerminalConfig& t) {
        // The doubled backslash keeps the escape as typed text: the entry holds a backslash
        // followed by 033, not the escape character itself.
        t.m_keymap.SetEntry(kF2, kKeyFunctionSend, "\\033[12~");
        // Modifiers are combined with the key code into one value, so this entry is a different
        // key from the bare 0x70.
        t.m_keymap.SetEntry(kKeyCtrl | kKeyShift | 0x70, kKeyFunctionRun, "/home/user/logon.py", "-v");
    });
    twtest::ShootSessionPage(bed, *session, {"Terminal", "Emulation", "Mapped Keys"}, "mapped_keys_page");
}

TEST(MappedKeysScreen, ScreenshotsUnderXvfb)
{
    // Both strings must agree with the test above: the first with its suite and name, the second
    // with the name it gives its picture.
    twtest::RunScreenshotsUnderXvfb("MappedKeysScreen.DISABLED_Shots", {"mapped_keys_page"});
}

}  // namespace
