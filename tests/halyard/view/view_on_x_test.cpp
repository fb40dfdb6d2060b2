// The view on a real X display (a fresh Xvfb): xdotool drives the pointer
// and the keyboard, xclip reads the PRIMARY selection and the clipboard.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QProcess>
#include <QTest>

#include <string>

#include "config/model/global_config.h"
#include "config/model/terminal_option_tables.h"
#include "support/hex_text.h"
#include "support/peer.h"
#include "support/process.h"
#include "support/xvfb_server.h"
#include "view_bed.h"

namespace {

using twtest::PumpFor;
using twtest::PumpUntil;
using twtest::ViewBed;

// Runs the disabled test of the same suite in a child on the display.
void RunOnX(const char* test)
{
    twtest::XvfbServer xvfb;
    if (!xvfb.Start())
        TW_SKIP_WITHOUT_PEER(xvfb.why());
    for (const char* program : {"xdotool", "xclip"})
        if (!twtest::HaveProgram(program))
            TW_SKIP_WITHOUT_PEER(std::string(program) + " is not installed");
    // Qt picks its platform plugin from the environment when the application object is built, and
    // a running application cannot move to xcb. The test program therefore starts itself again
    // with these variables set for the child.
    twtest::ProcessResult child = twtest::RunProcess(
        {"/proc/self/exe", std::string("--gtest_filter=TermViewOnX.DISABLED_") + test, "--gtest_also_run_disabled_tests"},
        "",
        {{"QT_QPA_PLATFORM", "xcb"}, {"QT_XCB_GL_INTEGRATION", "none"}, {"DISPLAY", xvfb.display()},
         {"XAUTHORITY", xvfb.authorityFile()}});
    EXPECT_EQ(child.exitCode, 0) << child.output << child.errors;
    // Exit code 0 is not enough: gtest can also exit with 0 when the filter matches nothing or the
    // test skipped itself, and then reports 0 tests passed. A misspelled name given to RunOnX is
    // caught here.
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
}

void Xdotool(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "xdotool");
    twtest::RunProcess(arguments);
    PumpFor(30);
}

// xclip asks this process for the selection: the event loop must run meanwhile.
std::string Xclip(const QStringList& arguments)
{
    QProcess xclip;
    xclip.start("xclip", arguments);
    // start() sets the state to Starting at once, so the wait cannot end before the program has
    // begun. If it fails to start or outlasts 5 s, the caller gets what was written so far,
    // possibly nothing.
    PumpUntil([&] { return xclip.state() == QProcess::NotRunning; }, 5000);
    return xclip.readAllStandardOutput().toStdString();
}

std::string Window(ViewBed& bed) { return std::to_string(bed.view->winId()); }

void Focus(ViewBed& bed)
{
    // windowfocus sets the X input focus directly and needs no window manager. Qt learns of the
    // change through an event, so --sync alone is not enough and hasFocus() is polled too.
    Xdotool({"windowfocus", "--sync", Window(bed)});
    PumpUntil([&] { return bed.view->hasFocus(); }, 2000);
    twtest::WaitOutClickGuard();
}

// Only builds the arguments; the caller hands them to Xdotool. The fraction places the pointer
// across the cell, which decides whether a selection takes the character; the row is hit at
// mid-height. With cells of 8 by 16 pixels, row 0, column 6, fraction 0.2 gives x = int(49.6) = 49
// and y = 8, relative to the view's window.
std::vector<std::string> MoveTo(ViewBed& bed, int row, int column, double fraction)
{
    int x = int((column + fraction) * bed.view->GetCellWidth()), y = int((row + 0.5) * bed.view->GetCellHeight());
    return {"mousemove", "--window", Window(bed), std::to_string(x), std::to_string(y)};
}

TEST(TermViewOnX, APointerDragFillsPrimaryAndTheClipboardWithRichText) { RunOnX("PointerDrag"); }

TEST(TermViewOnX, DISABLED_PointerDrag)
{
    GetGlobalConfig()->SetFlag("Copy On Select", true);
    ViewBed bed([](TerminalConfig& t) { t.m_copyRtf.SetValue(true); });
    ASSERT_TRUE(bed.connected);
    bed.Type("clear; printf 'first line\\n%0100d\\ncaf\\303\\251 {x}\\n' 0");
    ASSERT_TRUE(bed.WaitFor("{x}")) << bed.Screen();
    Focus(bed);
    // The drag starts in the left half of the "l" of "line" and ends in the right half of the
    // closing brace in column 7, so both end characters are taken. The 100 zeros wrap over rows 1
    // and 2, which puts the last line on row 3.
    Xdotool(MoveTo(bed, 0, 6, 0.2));
    Xdotool({"mousedown", "1"});
    Xdotool(MoveTo(bed, 2, 10, 0.5));
    Xdotool(MoveTo(bed, 3, 7, 0.8));
    Xdotool({"mouseup", "1"});
    std::string expected = "line\n" + std::string(100, '0') + "\ncaf\xc3\xa9 {x}";
    EXPECT_EQ(Xclip({"-o", "-selection", "primary"}), expected);
    EXPECT_EQ(Xclip({"-o", "-selection", "clipboard"}), expected);
    std::string rtf = Xclip({"-o", "-selection", "clipboard", "-t", "text/richtext"});
    EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u) << rtf;
    EXPECT_NE(rtf.find("\\cf"), std::string::npos) << rtf;
    // The accented letter is U+00E9, decimal 233, and the "?" is the fallback for readers without
    // Unicode. Braces delimit groups in RTF, so those in the text must be escaped.
    EXPECT_NE(rtf.find("caf\\u233? \\{x\\}"), std::string::npos) << rtf;
    bed.Shot("x_primary_selection");
    GetGlobalConfig()->SetFlag("Copy On Select", false);
}

TEST(TermViewOnX, KeysFromTheKeyboardReachTheHost) { RunOnX("Keys"); }

TEST(TermViewOnX, DISABLED_Keys)
{
    twtest::TempDir folder("tw-xkeys");
    std::string log = folder.File("bytes");
    ViewBed bed([](TerminalConfig& t) {
        t.m_emulation.SetValue("Xterm");
        t.m_keymapName.SetValue(DefaultKeymapName("Xterm"));
    });
    ASSERT_TRUE(bed.connected);
    bed.Type("exec python3 '" TW_INPUT_PROBE "' '" + log + "'");
    ASSERT_TRUE(bed.WaitFor("ready")) << bed.Screen();
    Focus(bed);
    Xdotool({"key", "--clearmodifiers", "Up", "F6", "KP_5", "ctrl+Tab", "Tab", "x"});
    // Up gives ESC [ A, F6 gives ESC [ 17 ~, then come "5", a tab and "x". ctrl+Tab adds no bytes
    // because it ends up in the frame as a tab switch, checked below.
    std::string expected = "\x1b[A\x1b[17~5\tx";
    EXPECT_TRUE(PumpUntil([&] { return twtest::ReadFileContents(log) == expected; }, 3000))
        << twtest::Hex(twtest::ReadFileContents(log)) << " instead of " << twtest::Hex(expected);
    EXPECT_EQ(bed.frame.GetTabSwitches().front(), 1);
}

TEST(TermViewOnX, MouseButtonsAndTheMenuKeyPasteAndOpenTheMenu) { RunOnX("PasteAndMenus"); }

TEST(TermViewOnX, DISABLED_PasteAndMenus)
{
    GlobalConfig* global = GetGlobalConfig();
    global->SetFlag("Right Click Popup Shown", true);
    global->SetFlag("Paste On Right Button", false);
    twtest::TempDir folder("tw-xpaste");
    std::string log = folder.File("bytes");
    ViewBed bed;
    ASSERT_TRUE(bed.connected);
    bed.Type("exec python3 '" TW_INPUT_PROBE "' '" + log + "'");
    ASSERT_TRUE(bed.WaitFor("ready")) << bed.Screen();
    QApplication::clipboard()->setText("clip");
    ASSERT_EQ(Xclip({"-o", "-selection", "clipboard"}), "clip") << "the clipboard is the display's";
    Focus(bed);
    // The log grows through the whole test and is compared in full: clip, clipclip, clipclipx. An
    // unwanted byte from one step therefore fails the later comparisons as well.
    auto received = [&](const std::string& bytes) {
        return PumpUntil([&] { return twtest::ReadFileContents(log) == bytes; }, 3000);
    };
    // The middle button pastes where the display has a selection buffer.
    Xdotool(MoveTo(bed, 5, 5, 0.5));
    Xdotool({"click", "2"});
    EXPECT_TRUE(received("clip")) << twtest::Hex(twtest::ReadFileContents(log));
    // The right button opens the menu; its Paste entry, clicked, pastes once more.
    Xdotool({"click", "3"});
    QMenu* menu = bed.frame.GetContextMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return menu->isVisible(); }, 2000));
    QAction* paste = menu->findChild<QAction*>("contextPaste");
    ASSERT_NE(paste, nullptr);
    EXPECT_TRUE(paste->isEnabled());
    menu->grab().save(QString::fromStdString(twtest::ShotFolder() + "/x_context_menu.png"), "PNG");
    // Without --window xdotool takes screen coordinates, hence mapToGlobal here instead of MoveTo.
    QPoint at = menu->mapToGlobal(menu->actionGeometry(paste).center());
    Xdotool({"mousemove", std::to_string(at.x()), std::to_string(at.y())});
    Xdotool({"click", "1"});
    EXPECT_TRUE(received("clipclip")) << twtest::Hex(twtest::ReadFileContents(log));
    EXPECT_TRUE(PumpUntil([&] { return !menu->isVisible(); }, 2000));
    // The Menu key opens it at the text cursor and sends nothing; Escape closes it.
    Focus(bed);
    Xdotool({"key", "Menu"});
    menu = bed.frame.GetContextMenu();
    ASSERT_TRUE(PumpUntil([&] { return menu && menu->isVisible(); }, 2000));
    QPoint cursor = bed.view->mapToGlobal(bed.display()->GetCursorRect().center().toPoint());
    EXPECT_LE((menu->pos() - cursor).manhattanLength(), 2);
    Xdotool({"key", "Escape"});
    EXPECT_TRUE(PumpUntil([&] { return !menu->isVisible(); }, 2000));
    // The "x" is a marker: when it directly follows clipclip, neither Menu nor Escape has sent
    // anything to the host.
    Xdotool({"key", "x"});
    EXPECT_TRUE(received("clipclipx")) << twtest::Hex(twtest::ReadFileContents(log));
    global->SetFlag("Right Click Popup Shown", false);
    global->SetFlag("Paste On Right Button", true);
}

}  // namespace
