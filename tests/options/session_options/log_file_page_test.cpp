// The Log File page: the stored file name (".log" added, the midnight rule),
// raw logging and the custom lines, the write-back, the browse dialog, and
// the terminal pages that write nothing unless they were shown.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include "config/path_variables.h"
#include "options/session_options/log_file_page.h"
#include "options/session_options/session_options_support.h"
#include "options/session_options/session_page_shots.h"

namespace {

using twtest::SessionOptionsBed;
using twtest::Widget;

// googletest takes ownership of the environment. The initializer runs before main, so the
// registration is in time for RUN_ALL_TESTS; the pointer itself is not read again.
const auto* g_registry = ::testing::AddGlobalTestEnvironment(new twtest::BothClientsRegistry);

// Stores an SSH2 session under the name "log", which the later bed.Ini("log") calls look up, so
// the two have to agree. The optional callback changes the terminal settings before a page is
// built on them.
VUnknownPointer<SessionConfig> Stored(SessionOptionsBed& bed, std::function<void(TerminalConfig&)> set = nullptr)
{
    return bed.StoreTerminal("log", "SSH2", set);
}

// One round through the page: stored is the name in the settings when the page opens, typed is
// what the user enters, accepted is what UpdateData returns. written is the name left in the
// settings, so a refused row repeats its stored name there.
struct NameCase {
    const char* name;
    const char* stored;
    const char* typed;
    bool midnight;
    bool accepted;
    const char* written;
};

TEST(LogFilePage, FileNames)
{
    // The suffix goes on when the typed text has no dot and differs from the stored name: mylog
    // over other.log becomes mylog.log, but mylog over mylog stays. The dot is looked for in the
    // whole path, so /home/a.b/mylog gets nothing added. The midnight rule is case sensitive: %d
    // is refused, %D passes, and a bare log-%D passes and still gets its suffix.
    const NameCase cases[] = {
        {"bare new name", "other.log", "mylog", false, true, "mylog.log"},
        {"a dot in a folder counts", "", "/home/a.b/mylog", false, true, "/home/a.b/mylog"},
        {"stored bare name kept", "mylog", "mylog", false, true, "mylog"},
        {"empty stays empty", "x.log", "", false, true, ""},
        {"midnight needs %D", "x.log", "log-%d.txt", true, false, "x.log"},
        {"midnight with %D", "x.log", "log-%D.txt", true, true, "log-%D.txt"},
        {"midnight on a bare %D name", "", "log-%D", true, true, "log-%D.log"},
    };
    for (const NameCase& c : cases) {
        // A new bed, session and page for each row, so a name written by one row cannot become the
        // stored name of the next.
        SessionOptionsBed bed(true);
        auto session = Stored(bed, [&](TerminalConfig& t) { t.m_logFilename.SetValue(c.stored); });
        SessionLogFilePage page(session.Get());
        page.show();
        Widget<QLineEdit>(page, "peditLogFile")->setText(c.typed);
        Widget<QCheckBox>(page, "pchkMidnightNewLog")->setChecked(c.midnight);
        // Serves as a witness for the write-back: this box is valid in itself, so if a refused
        // page had written anything, m_startLogOnConnect would be true below.
        Widget<QCheckBox>(page, "pchkStart")->setChecked(true);
        // Has to exist before UpdateData: the warning is modal and would otherwise wait for a user
        // to press OK.
        twtest::MessageBoxWatch watch(QMessageBox::Ok);
        bool accepted = page.UpdateData();
        twtest::Settle();
        TerminalConfig& t = session->GetTerminalConfig();
        EXPECT_EQ(accepted, c.accepted) << c.name;
        EXPECT_STREQ(t.m_logFilename.GetValue().GetString(), c.written) << c.name;
        if (!c.accepted) {
            EXPECT_EQ(watch.seen().code, 0xE1380012u) << c.name;
            EXPECT_EQ(twtest::BoxText(watch.seen()),
                      "Log file name must contain '%D' when 'Start new log at midnight' is checked.");
            EXPECT_EQ(watch.seen().parent, nullptr) << "no parent window";
            EXPECT_EQ(watch.seen().icon, QMessageBox::Warning);
            // After a refusal the focus is back in the field that has to be corrected.
            EXPECT_EQ(page.focusWidget(), Widget<QWidget>(page, "peditLogFile")) << c.name;
            EXPECT_FALSE(t.m_startLogOnConnect.GetValue()) << c.name << ": nothing written";
        } else {
            EXPECT_FALSE(watch.seen().shown) << c.name;
            EXPECT_TRUE(t.m_startLogOnConnect.GetValue()) << c.name;
        }
    }
    // The stored key of a name, and the older key with backslashes.
    SessionOptionsBed bed(true);
    auto session = Stored(bed, [](TerminalConfig& t) { t.m_logFilename.SetValue("mylog.log"); });
    bed.Save(*session);
    EXPECT_NE(bed.Ini("log").find("S:\"Log Filename V2\"=mylog.log"), std::string::npos) << bed.Ini("log");
    // Has just the older key, without the V2 one, so the name must come from there. The C++
    // literal stands for logs\a\b.log, which the page shows as logs/a/b.log.
    bed.Put("old", "S:\"Protocol Name\"=SSH2\nS:\"Transfer Protocol Name\"=None\nS:\"Log Filename\"=logs\\a\\b.log\n");
    auto old = bed.Load("old");
    SessionLogFilePage page(old.Get());
    EXPECT_EQ(Widget<QLineEdit>(page, "peditLogFile")->text().toStdString(), "logs/a/b.log");
}

TEST(LogFilePage, RawLogAndCustomLines)
{
    SessionOptionsBed bed(true);
    // A custom line with visible text is needed from the start, or pchkOnlyCustom would be
    // disabled for a reason other than raw logging.
    auto session = Stored(bed, [](TerminalConfig& t) {
        t.m_customLogConnect.SetValue("connected to %H");
        t.m_logOnlyCustom.SetValue(true);
    });
    SessionLogFilePage page(session.Get());
    // The three edits and their labels, which follow raw logging alone. pchkOnlyCustom is left out
    // because it also depends on the text of the lines.
    const char* custom[] = {"peditUponConnect", "plblConnect", "peditUponDisconnect", "plblDisconnect",
                            "peditEachLine",    "plblEachLine"};
    EXPECT_TRUE(Widget<QWidget>(page, "pchkOnlyCustom")->isEnabled());
    Widget<QCheckBox>(page, "pchkRawLog")->click();
    for (const char* name : custom)
        EXPECT_FALSE(Widget<QWidget>(page, name)->isEnabled()) << name;
    EXPECT_FALSE(Widget<QWidget>(page, "pchkOnlyCustom")->isEnabled());
    EXPECT_TRUE(Widget<QCheckBox>(page, "pchkOnlyCustom")->isChecked()) << "the mark stays";
    // Disabled controls are written like enabled ones, so switching raw logging on for a while
    // does not lose the custom lines or the mark.
    ASSERT_TRUE(page.UpdateData());
    TerminalConfig& t = session->GetTerminalConfig();
    EXPECT_TRUE(t.m_rawLog.GetValue());
    EXPECT_TRUE(t.m_logOnlyCustom.GetValue()) << "written while disabled";
    EXPECT_STREQ(t.m_customLogConnect.GetValue().GetString(), "connected to %H");
    Widget<QCheckBox>(page, "pchkRawLog")->click();
    for (const char* name : custom)
        EXPECT_TRUE(Widget<QWidget>(page, name)->isEnabled()) << name;

    // Blank lines do not count, and are stored as typed.
    auto* connectEdit = Widget<QLineEdit>(page, "peditUponConnect");
    // Selected first so that the typed blanks replace "connected to %H" instead of being appended
    // to it.
    connectEdit->selectAll();
    QTest::keyClicks(connectEdit, "   ");
    QTest::keyClicks(Widget<QLineEdit>(page, "peditEachLine"), " ");
    // At this point the lines are three blanks, nothing and one blank, so no line has visible
    // text.
    EXPECT_FALSE(Widget<QWidget>(page, "pchkOnlyCustom")->isEnabled());
    // One line with text is enough, whichever of the three it is.
    QTest::keyClicks(Widget<QLineEdit>(page, "peditUponDisconnect"), "bye");
    EXPECT_TRUE(Widget<QWidget>(page, "pchkOnlyCustom")->isEnabled());
    ASSERT_TRUE(page.UpdateData());
    EXPECT_STREQ(t.m_customLogConnect.GetValue().GetString(), "   ");
    EXPECT_STREQ(t.m_customLogEachLine.GetValue().GetString(), " ");
    EXPECT_EQ(Widget<QLineEdit>(page, "peditEachLine")->maxLength(), 256);
}

// The rule through the logic half alone.
TEST(LogFileBase, OnlyCustomNeedsALineAndNoRawLog)
{
    struct Case {
        const char* name;
        const char *connect, *disconnect, *each;
        bool raw;
        bool enabled;
    };
    // The result is true when at least one line holds something other than white space and raw
    // logging is off. A tab counts as blank, and raw logging wins over a filled line, as the last
    // row shows.
    const Case cases[] = {{"none", "", "", "", false, false},
                          {"blanks only", "  ", "\t", " ", false, false},
                          {"one line", "", "x", "", false, true},
                          {"a line under raw log", "x", "", "", true, false}};
    SessionOptionsBed bed(true);
    auto session = Stored(bed);
    // The base class takes the texts and the raw flag as arguments, so the rule is checked without
    // building any widgets.
    SessionLogFilePageBase base(session.Get());
    for (const Case& c : cases)
        EXPECT_EQ(base.RefreshCustomLines(c.connect, c.disconnect, c.each, c.raw), c.enabled) << c.name;
}

TEST(LogFilePage, ModeTabOrderAndLabels)
{
    // Starts from each mode and clicks the other one, so a page that ignored the stored value, or
    // wrote nothing back, would fail in at least one of the two rounds.
    for (bool append : {true, false}) {
        SessionOptionsBed bed(true);
        auto session = Stored(bed, [&](TerminalConfig& t) { t.m_logAppend.SetValue(append); });
        SessionLogFilePage page(session.Get());
        EXPECT_EQ(Widget<QRadioButton>(page, "pradioAppend")->isChecked(), append);
        EXPECT_EQ(Widget<QRadioButton>(page, "pradioOverwrite")->isChecked(), !append);
        Widget<QRadioButton>(page, append ? "pradioOverwrite" : "pradioAppend")->click();
        ASSERT_TRUE(page.UpdateData());
        EXPECT_EQ(session->GetTerminalConfig().m_logAppend.GetValue(), !append);
    }
    SessionOptionsBed bed(true);
    auto session = Stored(bed);
    SessionLogFilePage page(session.Get());
    QStringList texts;
    // findChildren returns the labels in child order, so the expected list follows that order and
    // not their place on the screen.
    for (QLabel* label : page.findChild<QWidget*>("pgrpSubstitutions")->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_EQ(texts, (QStringList{"%H - hostname", "%M - 2-digit month", "%h - 2-digit hour", "%S - session name",
                                  "%D - 2-digit day", "%m - 2-digit minute"}));
    const char* order[] = {"peditLogFile",    "pbtnBrowse",   "pchkPrompt",       "pchkStart",
                           "pchkRawLog",      "pchkMidnightNewLog", "pradioOverwrite", "pradioAppend",
                           "peditUponConnect", "peditUponDisconnect", "peditEachLine", "pchkOnlyCustom"};
    // Compares each name with the tab stop found after the name before it, hence the start at 1.
    // The chain also holds widgets that Tab does not reach, such as labels, and these are stepped
    // over. The enabled state is not looked at, so pchkOnlyCustom counts even while disabled.
    for (size_t i = 1; i < sizeof order / sizeof order[0]; ++i) {
        QWidget* next = Widget<QWidget>(page, order[i - 1])->nextInFocusChain();
        while (next && !(next->focusPolicy() & Qt::TabFocus))
            next = next->nextInFocusChain();
        EXPECT_EQ(next, Widget<QWidget>(page, order[i])) << order[i - 1];
    }
    // text() returns the label with its ampersand, so the shortcut letter is checked too.
    EXPECT_EQ(Widget<QCheckBox>(page, "pchkMidnightNewLog")->text().toStdString(),
              "Start &new log at midnight (must use %D in log file name)");
}

TEST(LogFilePage, BrowseIsASaveDialogInTheDataFolder)
{
    SessionOptionsBed bed(true);
    // Points the data folder at the bed's own folder, so the dialog's start folder can be compared
    // exactly. The setting outlives the page, which is why it is reset right after the dialog has
    // closed.
    SetUserDataPathVariable(bed.folder.Path().c_str());
    auto session = Stored(bed);
    SessionLogFilePage page(session.Get());
    QString title, suffix, folder, file;
    QStringList filters;
    bool save = false;
    // The click below returns only when the modal dialog is finished, so the watch is set up first
    // and copies what it needs while the dialog is open. If the dialog were not a QFileDialog,
    // save would stay false and the checks would fail.
    twtest::ModalWatch watch([&](QDialog* d) {
        title = d->windowTitle();
        if (auto* files = qobject_cast<QFileDialog*>(d)) {
            filters = files->nameFilters();
            suffix = files->defaultSuffix();
            save = files->acceptMode() == QFileDialog::AcceptSave;
            folder = files->directory().absolutePath();
            // value(0) gives an empty string when nothing is selected, where an index would be out
            // of range.
            file = files->selectedFiles().value(0);
        }
        d->reject();
    });
    Widget<QToolButton>(page, "pbtnBrowse")->click();
    SetUserDataPathVariable("");
    EXPECT_EQ(title.toStdString(), "Select Log File");
    EXPECT_TRUE(save);
    EXPECT_EQ(suffix.toStdString(), "log");
    EXPECT_EQ(filters, (QStringList{"Log Files (*.log)", "All Files (*)", "Text Files (*.txt)"}));
    EXPECT_EQ(folder.toStdString(), bed.folder.Path());
    EXPECT_TRUE(file.endsWith("session.log")) << file.toStdString();
    EXPECT_TRUE(Widget<QLineEdit>(page, "peditLogFile")->text().isEmpty()) << "cancel changes nothing";
}

// OK on the Connection page: the terminal pages never shown leave their
// lines as another run stored them, odd values included.
TEST(TerminalPages, NeverShownWriteNothing)
{
    SessionOptionsBed bed(true);
    bed.Put("odd", "S:\"Protocol Name\"=SSH2\nS:\"Transfer Protocol Name\"=None\nS:\"Hostname\"=127.0.0.1\n"
                   "S:\"Log Filename V2\"=mylog\nD:\"XModem Send Packet Size\"=00000007\nD:\"Show Chat Window\"=00000005\n"
                   "S:\"User Button Bar Name\"=Gone\nS:\"Emulation\"=vt100\nD:\"Resize Mode\"=00000009\n"
                   "S:\"Upload Directory\"=/nowhere/up\n");
    auto session = bed.Load("odd");
    // Saves once before comparing, so that before is in the form Save itself writes. Any
    // difference after the second save then comes from the dialog and not from the hand-written
    // text.
    bed.Save(*session);
    std::string before = bed.Ini("odd");
    twtest::RunDialog(&bed.Global(), session.Get(), {}, [](SessionOptionsDialog& d) { twtest::PressOk(d); });
    bed.Save(*session);
    EXPECT_EQ(bed.Ini("odd"), before);
}

TEST(TerminalPages, LeavingTwiceWritesTheSame)
{
    SessionOptionsBed bed(true);
    auto session = Stored(bed, [](TerminalConfig& t) { t.m_logFilename.SetValue("mylog"); });
    std::string first, second;
    twtest::RunDialog(&bed.Global(), session.Get(), {}, [&](SessionOptionsDialog& d) {
        twtest::Select(d, {"Terminal", "Log File"});
        // The first leave turns this into fresh.log. In the second round the page is left with
        // that name already stored, and nothing more may change.
        Widget<QLineEdit>(d, "peditLogFile")->setText("fresh");
        for (int round = 0; round < 2; ++round) {
            // Leaving a page writes it, so the list ends with Connection: by then each terminal
            // page in it has been left, and the save that follows sees their values.
            for (std::vector<QString> page : std::vector<std::vector<QString>>{
                     {"Terminal", "Emulation"}, {"Terminal", "Appearance", "Window"}, {"Terminal", "Log File"},
                     {"Terminal", "X/Y/Zmodem"}, {"Connection"}}) {
                twtest::Select(d, page);
            }
            bed.Save(*session);
            (round == 0 ? first : second) = bed.Ini("log");
        }
        twtest::PressOk(d);
    });
    EXPECT_EQ(first, second);
    EXPECT_NE(first.find("S:\"Log Filename V2\"=fresh.log"), std::string::npos) << first;
}

// Run in a child process on the Xvfb display by the test below.
TEST(LogFileScreen, DISABLED_Shots)
{
    // googletest skips tests whose name starts with DISABLED_ unless told otherwise, so an
    // ordinary run does not take this path.
    SessionOptionsBed bed(true);
    auto session = Stored(bed, [](TerminalConfig& t) {
        // Raw logging together with a filled connect line shows the custom lines disabled but with
        // their text still in place.
        t.m_rawLog.SetValue(true);
        t.m_logFilename.SetValue("%S-%D.log");
        t.m_customLogConnect.SetValue("connected to %H");
    });
    twtest::ShootSessionPage(bed, *session, {"Terminal", "Log File"}, "log_file_raw");
}

TEST(LogFileScreen, ScreenshotsUnderXvfb)
{
    // The filter has to match the suite and test name above, and the list has to match the shot
    // name passed to ShootSessionPage.
    twtest::RunScreenshotsUnderXvfb("LogFileScreen.DISABLED_Shots", {"log_file_raw"});
}

}  // namespace
