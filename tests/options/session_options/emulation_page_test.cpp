// The Emulation page: the range checks and their order, the choices that
// move other controls (colour, key map, resize mode, TN3270 model), the
// custom key-map file, and the other terminal pages reading the emulation
// this page stored.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <fstream>

#include "support/temp_dir.h"
#include "options/session_options/emulation_page.h"
#include "options/session_options/session_options_support.h"
#include "options/session_options/session_page_shots.h"

namespace {

using twtest::SessionOptionsBed;
using twtest::Widget;

const auto* g_registry = ::testing::AddGlobalTestEnvironment(new twtest::BothClientsRegistry);

// Given to the page constructor as its limits. The range table spells the same numbers as text,
// 256 and 257, 128000 and 128001, so a change here has to be carried into those rows.
const int32_t kMaxColumns = 256;
const int32_t kMaxScrollback = 128000;

// The session is always named emu, the name later handed to bed.Ini and bed.Load. With no set
// function it keeps the bed's defaults, and these tests rely on those being the VT100 emulation
// with the Default key map.
VUnknownPointer<SessionConfig> Stored(SessionOptionsBed& bed, std::function<void(TerminalConfig&)> set = nullptr)
{
    return bed.StoreTerminal("emu", "SSH2", set);
}

std::string Text(QComboBox* combo) { return combo->currentText().toStdString(); }

// One edit, the text typed into it and the outcome. edit is the control's object name and also
// decides which stored value is read back when the text is accepted.
struct RangeCase {
    const char* name;
    const char* edit;
    const char* value;
    uint32_t code;   // 0: accepted
    // Numbers the message must contain; empty for accepted rows, where no box is expected.
    std::vector<int> inserts;
};

TEST(EmulationPage, RangeChecks)
{
    // Values on both sides of the limits: rows 5 to 200, columns 20 to kMaxColumns, scrollback
    // from 0 to kMaxScrollback. An empty edit is refused and not read as 0, which for scrollback
    // would have been accepted. Columns have a code of their own, and their message names a third
    // number, 32000.
    const RangeCase cases[] = {
        {"rows 5", "peditRows", "5", 0, {}},
        {"rows 200", "peditRows", "200", 0, {}},
        {"rows 4", "peditRows", "4", 0xE133000D, {5, 200}},
        {"rows 201", "peditRows", "201", 0xE133000D, {5, 200}},
        {"rows empty", "peditRows", "", 0xE133000D, {5, 200}},
        {"columns at the maximum", "peditColumns", "256", 0, {}},
        {"columns one more", "peditColumns", "257", 0xE1380004, {20, kMaxColumns, 32000}},
        {"columns 19", "peditColumns", "19", 0xE1380004, {20, kMaxColumns, 32000}},
        {"scrollback 0", "peditScrollbackBuffer", "0", 0, {}},
        {"scrollback at the maximum", "peditScrollbackBuffer", "128000", 0, {}},
        {"scrollback one more", "peditScrollbackBuffer", "128001", 0xE133000D, {0, kMaxScrollback}},
        {"scrollback empty", "peditScrollbackBuffer", "", 0xE133000D, {0, kMaxScrollback}},
    };
    for (const RangeCase& c : cases) {
        SessionOptionsBed bed(true);
        auto session = Stored(bed);
        SessionEmulationPage page(session.Get(), kMaxColumns, kMaxScrollback);
        page.show();
        // A change elsewhere on the page shows whether anything was written.
        twtest::Choose(Widget<QComboBox>(page, "pcomboEmulationType"), "Xterm");
        Widget<QLineEdit>(page, c.edit)->setText(c.value);
        // The watch has to exist before UpdateData, because a refusal raises its box from there
        // and the watch answers it with Ok.
        twtest::MessageBoxWatch watch(QMessageBox::Ok);
        bool accepted = page.UpdateData();
        twtest::Settle();
        TerminalConfig& t = session->GetTerminalConfig();
        EXPECT_EQ(accepted, c.code == 0) << c.name;
        EXPECT_EQ(watch.seen().code, c.code) << c.name;
        if (c.code) {
            EXPECT_EQ(page.focusWidget(), Widget<QWidget>(page, c.edit)) << c.name;
            for (int insert : c.inserts)
                EXPECT_TRUE(watch.seen().text.contains(QString::number(insert))) << c.name;
            // Xterm was chosen before the check, so VT100 still being stored shows that a refused
            // page does not write even its valid values.
            EXPECT_STREQ(t.m_emulation.GetValue().GetString(), "VT100") << c.name << ": nothing written";
        } else {
            EXPECT_STREQ(t.m_emulation.GetValue().GetString(), "Xterm") << c.name;
            // Picks the stored number that belongs to the edit, rows, columns or otherwise
            // scrollback, and turns it back into text to compare it with what was typed.
            EXPECT_EQ(QString::number(std::string(c.edit) == "peditRows"      ? t.m_rows.GetValue()
                                      : std::string(c.edit) == "peditColumns" ? t.m_cols.GetValue()
                                                                              : t.m_scrollback.GetValue())
                          .toStdString(),
                      c.value)
                << c.name;
        }
    }
}

// The caller's column maximum and the global scrollback maximum reach the page.
TEST(EmulationPage, LimitsComeFromTheCallerAndTheGlobalOptions)
{
    SessionOptionsBed bed(true);
    auto session = Stored(bed);
    // Set before the dialog runs, so the scrollback edit is limited to 1000 and 1001 is one too
    // many. The column limit is not set in this test; the expected message shows it as 132, so 133
    // is refused.
    bed.Global().SetNumber("Max Scrollback Buffer Size", 1000);
    std::vector<twtest::SeenBox> seen;
    twtest::RunDialog(&bed.Global(), session.Get(), {}, [&](SessionOptionsDialog& d) {
        twtest::Select(d, {"Terminal", "Emulation"});
        for (auto edit : {std::make_pair("peditColumns", "133"), std::make_pair("peditScrollbackBuffer", "1001")}) {
            // The good value is put back at the end of the round. Otherwise the 133 left in the
            // column edit would still be refused in the second round and could hide the scrollback
            // message.
            QString before = Widget<QLineEdit>(d, edit.first)->text();
            Widget<QLineEdit>(d, edit.first)->setText(edit.second);
            twtest::MessageBoxWatch watch(QMessageBox::Ok);
            // A refused OK leaves the dialog open, which lets both rounds run in the same one.
            twtest::PressOk(d);
            twtest::Settle();
            seen.push_back(watch.seen());
            Widget<QLineEdit>(d, edit.first)->setText(before);
        }
    });
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].code, 0xE1380004u);
    EXPECT_EQ(twtest::BoxText(seen[0]),
              "Please enter an integer between 20 and 132.\n\nThe maximum number of columns can be set up to 32000 "
              "on the Appearance page in the Global Options dialog.");
    EXPECT_EQ(twtest::BoxText(seen[1]), "Please enter an integer between 0 and 1000.");
}

TEST(EmulationPage, AnsiColorFollowsTheEmulation)
{
    struct Case {
        const char* emulation;
        bool ansi;
    };
    const Case cases[] = {{"Xterm", true}, {"SCOANSI", true}, {"Linux", true}, {"ANSI", true},
                          {"VT220", false}, {"Keepstone", true}};
    for (const Case& c : cases) {
        SessionOptionsBed bed(true);
        // The stored value is the opposite of the expected one, so the check box is right only if
        // choosing the emulation moved it: Xterm starts off and must end on, VT220 starts on and
        // must end off.
        auto session = Stored(bed, [&](TerminalConfig& t) { t.m_ansiColor.SetValue(!c.ansi); });
        SessionEmulationPage page(session.Get(), kMaxColumns, kMaxScrollback);
        auto* list = Widget<QComboBox>(page, "pcomboEmulationType");
        if (list->findText(c.emulation) < 0)
            continue;   // not offered by this product
        twtest::Choose(list, c.emulation);
        EXPECT_EQ(Widget<QCheckBox>(page, "pchkAnsiColor")->isChecked(), c.ansi) << c.emulation;
        EXPECT_EQ(Widget<QWidget>(page, "pchkUseColorScheme")->isEnabled(), c.ansi) << c.emulation;
        if (c.ansi)
            Widget<QCheckBox>(page, "pchkUseColorScheme")->setChecked(true);
        ASSERT_TRUE(page.UpdateData());
        bed.Save(*session);
        std::string ini = bed.Ini("emu");
        // Numbers are saved as eight hex digits: seven zeros here and the last digit from the
        // expected flag.
        EXPECT_NE(ini.find(std::string("D:\"ANSI Color\"=0000000") + (c.ansi ? "1" : "0")), std::string::npos)
            << c.emulation << "\n" << ini;
        if (c.ansi) {
            EXPECT_NE(ini.find("D:\"Color Scheme Overrides Ansi Color\"=00000001"), std::string::npos) << ini;
        }
    }
}

TEST(EmulationPage, KeymapFollowsTheEmulationUnlessAlternate)
{
    struct Case {
        const char* emulation;
        const char* keymap;
    };
    // An emulation need not have a key map of its own name: VT102 and ANSI use VT100, Dumb uses
    // Default. None of the rows expects the stored Wyse50, so a name left over would be seen.
    for (Case c : {Case{"VT102", "VT100"}, Case{"Dumb", "Default"}, Case{"Xterm", "Xterm"}, Case{"ANSI", "VT100"}}) {
        SessionOptionsBed bed(true);
        auto session = Stored(bed, [](TerminalConfig& t) { t.m_keymapName.SetValue("Wyse50"); });
        SessionEmulationPage page(session.Get(), kMaxColumns, kMaxScrollback);
        EXPECT_FALSE(Widget<QWidget>(page, "pcomboKeymap")->isEnabled());
        twtest::Choose(Widget<QComboBox>(page, "pcomboEmulationType"), c.emulation);
        EXPECT_EQ(Text(Widget<QComboBox>(page, "pcomboKeymap")), c.keymap) << c.emulation;
        ASSERT_TRUE(page.UpdateData());
        // With the alternate box off, the emulation's own map replaces the stored name on
        // UpdateData, although the combo was disabled throughout.
        EXPECT_STREQ(session->GetTerminalConfig().m_keymapName.GetValue().GetString(), c.keymap) << c.emulation;
    }

    // The stored name is the remembered alternate; a choice survives off and on.
    SessionOptionsBed bed(true);
    auto session = Stored(bed, [](TerminalConfig& t) { t.m_keymapName.SetValue("Wyse50"); });
    SessionEmulationPage page(session.Get(), kMaxColumns, kMaxScrollback);
    auto* alternate = Widget<QCheckBox>(page, "pchkUseAlternateKeymap");
    auto* keymap = Widget<QComboBox>(page, "pcomboKeymap");
    // Switching the box on brings up Wyse50, the stored name the page kept while the combo
    // displayed the map of VT100.
    alternate->click();
    EXPECT_TRUE(keymap->isEnabled());
    EXPECT_EQ(Text(keymap), "Wyse50");
    // VT320 now becomes the remembered alternate. With the box off the combo shows Default, then
    // Xterm after the emulation changes; with it on again VT320 returns, and the later change to
    // VT220 leaves it alone.
    twtest::Choose(keymap, "VT320");
    alternate->click();
    EXPECT_EQ(Text(keymap), "Default");   // VT100's own
    twtest::Choose(Widget<QComboBox>(page, "pcomboEmulationType"), "Xterm");
    EXPECT_EQ(Text(keymap), "Xterm");
    alternate->click();
    EXPECT_EQ(Text(keymap), "VT320");
    twtest::Choose(Widget<QComboBox>(page, "pcomboEmulationType"), "VT220");
    EXPECT_EQ(Text(keymap), "VT320") << "an alternate stays when the emulation changes";
    ASSERT_TRUE(page.UpdateData());
    EXPECT_STREQ(session->GetTerminalConfig().m_keymapName.GetValue().GetString(), "VT320");
    EXPECT_TRUE(session->GetTerminalConfig().m_alternateKeyboard.GetValue());
}

TEST(EmulationPage, CustomKeymapFile)
{
    twtest::TempDir dir("keymaps");
    // The temporary stream is closed at the end of this statement, so the file exists before any
    // page looks for it.
    std::ofstream(dir.path() + "/my.key") << "\n";
    setenv("TW_KEYMAP_DIR", dir.path().c_str(), 1);
    // Set but empty, so the text that refers to it is not empty until it is expanded.
    setenv("TW_EMPTY_KEYMAP", "", 1);
    struct Case {
        const char* name;
        std::string file;
        uint32_t code;
    };
    // Two refusals: one code when nothing remains after expansion, another when the expanded path
    // is not an existing file, which a folder does not satisfy. The last row is checked in its
    // expanded form and stored with the variable still in it.
    const Case cases[] = {
        {"empty", "", 0xE1380010},
        {"variables that expand to nothing", "%TW_EMPTY_KEYMAP%", 0xE1380010},
        {"missing file", dir.path() + "/none.key", 0xE1380011},
        {"a folder", "%TW_KEYMAP_DIR%", 0xE1380011},
        {"existing file, stored as typed", "%TW_KEYMAP_DIR%/my.key", 0},
    };
    for (const Case& c : cases) {
        SessionOptionsBed bed(true);
        auto session = Stored(bed);
        SessionEmulationPage page(session.Get(), kMaxColumns, kMaxScrollback);
        page.show();
        auto* file = Widget<QLineEdit>(page, "peditKeymapFilename");
        EXPECT_FALSE(file->isEnabled());
        // The file edit opens after two steps, the alternate box and then the Custom entry; the
        // box comes first, as the key map combo is disabled without it.
        Widget<QCheckBox>(page, "pchkUseAlternateKeymap")->click();
        twtest::Choose(Widget<QComboBox>(page, "pcomboKeymap"), "Custom");
        EXPECT_TRUE(file->isEnabled());
        EXPECT_TRUE(Widget<QWidget>(page, "pbtnBrowse")->isEnabled());
        file->setText(QString::fromStdString(c.file));
        twtest::MessageBoxWatch watch(QMessageBox::Ok);
        bool accepted = page.UpdateData();
        twtest::Settle();
        EXPECT_EQ(accepted, c.code == 0) << c.name;
        EXPECT_EQ(watch.seen().code, c.code) << c.name;
        TerminalConfig& t = session->GetTerminalConfig();
        if (c.code) {
            EXPECT_EQ(page.focusWidget(), file) << c.name;
            EXPECT_STREQ(t.m_keymapName.GetValue().GetString(), "Default") << c.name << ": nothing written";
        } else {
            EXPECT_STREQ(t.m_keymapName.GetValue().GetString(), "Custom");
            EXPECT_EQ(t.m_keymapFilename.GetValue().GetString(), c.file);
        }
    }
    // Here Custom comes from the stored session and no control is touched: a page left as it was
    // opened is refused as well when the file name is empty. The lambda is called at once and
    // returns the box by value, so the result outlives the bed, page and watch inside.
    EXPECT_EQ(twtest::BoxText([] {
                  SessionOptionsBed bed(true);
                  auto session = Stored(bed, [](TerminalConfig& t) {
                      t.m_alternateKeyboard.SetValue(true);
                      t.m_keymapName.SetValue("Custom");
                  });
                  SessionEmulationPage page(session.Get(), kMaxColumns, kMaxScrollback);
                  twtest::MessageBoxWatch watch(QMessageBox::Ok);
                  page.UpdateData();
                  twtest::Settle();
                  return watch.seen();
              }()),
              "Custom keymap filename cannot be empty.");
}

TEST(EmulationPage, BrowseOpensTheKeymapChooser)
{
    SessionOptionsBed bed(true);
    auto session = Stored(bed);
    SessionEmulationPage page(session.Get(), kMaxColumns, kMaxScrollback);
    Widget<QCheckBox>(page, "pchkUseAlternateKeymap")->click();
    twtest::Choose(Widget<QComboBox>(page, "pcomboKeymap"), "Custom");
    QString title;
    QStringList filters;
    // Installed before the click because a modal dialog keeps click from returning until it is
    // closed; the callback notes the title and filters and rejects the dialog. If another kind of
    // dialog came up, filters would stay empty and the last check would fail.
    twtest::ModalWatch watch([&](QDialog* d) {
        title = d->windowTitle();
        if (auto* files = qobject_cast<QFileDialog*>(d))
            filters = files->nameFilters();
        d->reject();
    });
    Widget<QToolButton>(page, "pbtnBrowse")->click();
    EXPECT_EQ(title.toStdString(), "Select Keymap File");
    EXPECT_EQ(filters, (QStringList{"Keymap Files (*.key)", "All Files (*)"}));
}

struct ResizeCase {
    const char* name;
    // 0 is synchronize, 1 scale and 2 retain, as the rows and their expected buttons show.
    int storedMode;
    std::vector<const char*> moves;   // emulations, or radio buttons by object name
    const char* checked;
};

TEST(EmulationPage, Tn3270MovesTheResizeChoice)
{
    // Synchronize cannot be used under TN3270, so a stored 0 moves to retain and returns to
    // synchronize on leaving, even if scale was picked in between. A stored 1 or 2 is usable in
    // both and stays where it is.
    const ResizeCase cases[] = {
        {"synchronize to retain", 0, {"TN3270"}, "pradioRetain"},
        {"and back", 0, {"TN3270", "VT100"}, "pradioSynchronize"},
        {"back after scale was picked", 0, {"TN3270", "pradioScale", "VT100"}, "pradioSynchronize"},
        {"scale kept", 1, {"TN3270"}, "pradioScale"},
        {"scale kept on leaving", 1, {"TN3270", "VT100"}, "pradioScale"},
        {"retain kept on leaving", 2, {"TN3270", "Xterm"}, "pradioRetain"},
    };
    for (const ResizeCase& c : cases) {
        SessionOptionsBed bed(true);
        auto session = Stored(bed, [&](TerminalConfig& t) { t.m_resizeMode.SetValue(c.storedMode); });
        SessionEmulationPage page(session.Get(), kMaxColumns, kMaxScrollback);
        for (const char* move : c.moves) {
            if (QString(move).startsWith("pradio"))
                Widget<QRadioButton>(page, move)->click();
            else
                twtest::Choose(Widget<QComboBox>(page, "pcomboEmulationType"), move);
        }
        EXPECT_TRUE(Widget<QRadioButton>(page, c.checked)->isChecked()) << c.name;
        // Only the emulation at the end counts, so moves must not be empty and its last entry must
        // be an emulation, not a button.
        bool tn3270 = std::string(c.moves.back()) == "TN3270";
        EXPECT_EQ(Widget<QWidget>(page, "pradioSynchronize")->isEnabled(), !tn3270) << c.name;
        // isHidden reports a control's own hidden state. The page is never shown in this test, so
        // isVisible would be false for all of them.
        for (const char* name : {"peditRows", "plblRows", "peditColumns", "plblColumns"})
            EXPECT_EQ(Widget<QWidget>(page, name)->isHidden(), tn3270) << c.name << " " << name;
        for (const char* name : {"pcomboTerminalType", "plblTerminalType"})
            EXPECT_EQ(Widget<QWidget>(page, name)->isHidden(), !tn3270) << c.name << " " << name;
    }
}

TEST(EmulationPage, Tn3270ModelGivesTheSize)
{
    SessionOptionsBed bed(true);
    auto session = Stored(bed);
    SessionEmulationPage page(session.Get(), kMaxColumns, kMaxScrollback);
    // Sizes the model must replace: left in place they would be saved as 00000032 and 00000064
    // instead of the 27 and 132 of the chosen model.
    Widget<QLineEdit>(page, "peditRows")->setText("50");
    Widget<QLineEdit>(page, "peditColumns")->setText("100");
    twtest::Choose(Widget<QComboBox>(page, "pcomboEmulationType"), "VT100");
    twtest::Choose(Widget<QComboBox>(page, "pcomboEmulationType"), "TN3270");
    twtest::Choose(Widget<QComboBox>(page, "pcomboTerminalType"), "IBM-3278-5 (27x132)");
    ASSERT_TRUE(page.UpdateData());
    bed.Save(*session);
    std::string ini = bed.Ini("emu");
    // 27 is hex 1b and 132 is hex 84. The saved terminal type is the bare name, without the size
    // shown in the combo; resize mode 2 is retain, and the key map has followed the emulation.
    for (const char* line : {"D:\"Rows\"=0000001b", "D:\"Cols\"=00000084", "S:\"Terminal Type\"=IBM-3278-5",
                             "D:\"Resize Mode\"=00000002", "S:\"Emulation\"=TN3270", "S:\"Keymap Name\"=TN3270"})
        EXPECT_NE(ini.find(line), std::string::npos) << line << "\n" << ini;

    // Reopened: the model shown, the size controls hidden.
    auto again = bed.Load("emu");
    // Built from a session loaded from the saved text, so the model shown has been through the
    // file and not just kept in memory.
    SessionEmulationPage reopened(again.Get(), kMaxColumns, kMaxScrollback);
    EXPECT_EQ(Text(Widget<QComboBox>(reopened, "pcomboTerminalType")), "IBM-3278-5 (27x132)");
    EXPECT_TRUE(Widget<QWidget>(reopened, "peditRows")->isHidden());
    EXPECT_FALSE(Widget<QWidget>(reopened, "pradioSynchronize")->isEnabled());
}

TEST(EmulationPage, StoredValuesShown)
{
    SessionOptionsBed bed(true);
    // The numbers are hex: 1e is 30, 64 is 100 and 190 is 400. No key map name is given, so the
    // combo has to take Xterm from the emulation.
    bed.Put("emu", "S:\"Protocol Name\"=SSH2\nS:\"Transfer Protocol Name\"=None\nS:\"Emulation\"=Xterm\n"
                   "D:\"Rows\"=0000001e\nD:\"Cols\"=00000064\nD:\"Scrollback\"=00000190\nD:\"Resize Mode\"=00000009\n"
                   "D:\"ANSI Color\"=00000000\nS:\"Keymap Filename\"=%HOME%/k.key\n");
    auto session = bed.Load("emu");
    SessionEmulationPage page(session.Get(), kMaxColumns, kMaxScrollback);
    EXPECT_EQ(Text(Widget<QComboBox>(page, "pcomboEmulationType")), "Xterm");
    EXPECT_EQ(Text(Widget<QComboBox>(page, "pcomboKeymap")), "Xterm");
    EXPECT_EQ(Widget<QLineEdit>(page, "peditRows")->text().toStdString(), "30");
    EXPECT_EQ(Widget<QLineEdit>(page, "peditColumns")->text().toStdString(), "100");
    EXPECT_EQ(Widget<QLineEdit>(page, "peditScrollbackBuffer")->text().toStdString(), "400");
    EXPECT_TRUE(Widget<QRadioButton>(page, "pradioSynchronize")->isChecked()) << "an unknown mode";
    EXPECT_FALSE(Widget<QCheckBox>(page, "pchkAnsiColor")->isChecked());
    EXPECT_FALSE(Widget<QWidget>(page, "pchkUseColorScheme")->isEnabled());
    EXPECT_EQ(Widget<QLineEdit>(page, "peditKeymapFilename")->text().toStdString(), "%HOME%/k.key");
    EXPECT_TRUE(Widget<QWidget>(page, "pcomboTerminalType")->isHidden());
    ASSERT_TRUE(page.UpdateData());
    // The unknown mode 9 was shown as synchronize, and UpdateData stores what is shown, so 9
    // becomes 0.
    EXPECT_EQ(session->GetTerminalConfig().m_resizeMode.GetValue(), 0);
}

// An emulation the tables lack shows the first one with that one's key map,
// and the page can be left without naming a key-map file.
TEST(EmulationPage, UnknownEmulationShowsTheFirst)
{
    SessionOptionsBed bed(true);
    auto session = Stored(bed, [](TerminalConfig& t) { t.m_emulation.SetValue("vt100"); });
    SessionEmulationPage page(session.Get(), kMaxColumns, kMaxScrollback);
    EXPECT_EQ(Text(Widget<QComboBox>(page, "pcomboEmulationType")), "ANSI") << "case counts";
    EXPECT_EQ(Text(Widget<QComboBox>(page, "pcomboKeymap")), "VT100");
    twtest::MessageBoxWatch watch(QMessageBox::Ok);
    EXPECT_TRUE(page.UpdateData());
    twtest::Settle();
    EXPECT_FALSE(watch.seen().shown);
    // Leaving the page without any choice replaces the unknown name by the one displayed.
    EXPECT_STREQ(session->GetTerminalConfig().m_emulation.GetValue().GetString(), "ANSI");
}

// The next control in the Tab chain, whether shown or enabled now or not.
QWidget* NextFocusable(QWidget* from)
{
    // The focus chain is a ring, so the walk ends when it is back at the start. Labels and other
    // controls whose policy lacks the Tab bit are passed over; strong and wheel focus include that
    // bit.
    for (QWidget* w = from->nextInFocusChain(); w && w != from; w = w->nextInFocusChain())
        if (w->focusPolicy() & Qt::TabFocus)
            return w;
    return nullptr;
}

TEST(EmulationPage, TabOrder)
{
    SessionOptionsBed bed(true);
    auto session = Stored(bed, [](TerminalConfig& t) {
        t.m_alternateKeyboard.SetValue(true);
        t.m_keymapName.SetValue("Custom");
    });
    SessionEmulationPage page(session.Get(), kMaxColumns, kMaxScrollback);
    const char* order[] = {"pcomboEmulationType", "pchkAnsiColor", "pchkUseColorScheme", "pchkUseAlternateKeymap",
                           "pcomboKeymap",        "peditKeymapFilename", "pbtnBrowse", "peditRows",
                           "peditColumns",        "pcomboTerminalType",  "pradioSynchronize", "pradioScale",
                           "pradioRetain",        "peditScrollbackBuffer"};
    // Compares neighbours, so 14 names give 13 checks. The list also names controls hidden for the
    // current emulation, such as pcomboTerminalType, which works because NextFocusable ignores
    // visibility.
    for (size_t i = 1; i < sizeof order / sizeof order[0]; ++i)
        EXPECT_EQ(NextFocusable(Widget<QWidget>(page, order[i - 1])), Widget<QWidget>(page, order[i]))
            << order[i - 1];
    EXPECT_EQ(Widget<QLabel>(page, "plblRows")->buddy(), Widget<QWidget>(page, "peditRows"));
    EXPECT_EQ(page.findChild<QButtonGroup*>("pbtngrpResize")->buttons().size(), 3);
}

// The pages below Emulation read what it stored when they are shown.
TEST(EmulationGroup, OtherPagesReadTheChosenEmulation)
{
    SessionOptionsBed bed(true);
    auto session = Stored(bed);
    struct Seen {
        bool modes, advanced, emacs;
    };
    std::vector<Seen> seen;
    twtest::RunDialog(&bed.Global(), session.Get(), {}, [&](SessionOptionsDialog& d) {
        // TN3270 first and VT100 second, in one dialog, so a page that kept its first state would
        // fail the second round.
        for (const char* emulation : {"TN3270", "VT100"}) {
            twtest::Select(d, {"Terminal", "Emulation"});
            twtest::Choose(Widget<QComboBox>(d, "pcomboEmulationType"), emulation);
            Seen s{};
            // Going to another page is what stores the chosen emulation; OK is pressed only after
            // both rounds.
            twtest::Select(d, {"Terminal", "Emulation", "Modes"});
            s.modes = Widget<QWidget>(d, "pchkInitialLineWrap")->isEnabled();
            twtest::Select(d, {"Terminal", "Emulation", "Advanced"});
            s.advanced = Widget<QWidget>(d, "pchkLocalEcho")->isEnabled();
            twtest::Select(d, {"Terminal", "Emulation", "Emacs"});
            s.emacs = Widget<QWidget>(d, "pchkEmacsMode")->isEnabled();
            seen.push_back(s);
        }
        twtest::PressOk(d);
    });
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen[0].modes || seen[0].advanced || seen[0].emacs) << "TN3270 greys them";
    EXPECT_TRUE(seen[1].modes && seen[1].advanced && seen[1].emacs) << "VT100 makes them usable";
    EXPECT_STREQ(session->GetTerminalConfig().m_emulation.GetValue().GetString(), "VT100");
}

// Run in a child process on the Xvfb display by the test below.
TEST(EmulationScreen, DISABLED_Shots)
{
    SessionOptionsBed bed(true);
    // Custom with a file name, so the picture shows the key map combo, the file edit and Browse
    // enabled.
    auto vt100 = Stored(bed, [](TerminalConfig& t) {
        t.m_alternateKeyboard.SetValue(true);
        t.m_keymapName.SetValue("Custom");
        t.m_keymapFilename.SetValue("%HOME%/keys/session.key");
    });
    twtest::ShootSessionPage(bed, *vt100, {"Terminal", "Emulation"}, "emulation_vt100");
    auto ibm = bed.StoreTerminal("ibm", "Telnet", [](TerminalConfig& t) { t.m_emulation.SetValue("TN3270"); });
    twtest::ShootSessionPage(bed, *ibm, {"Terminal", "Emulation"}, "emulation_tn3270");
}

TEST(EmulationScreen, ScreenshotsUnderXvfb)
{
    // The names must match the test above and its two shots.
    twtest::RunScreenshotsUnderXvfb("EmulationScreen.DISABLED_Shots", {"emulation_vt100", "emulation_tn3270"});
}

}  // namespace
