#include "halyard/session/term_doc.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <string>

#include "config/model/global_config.h"
#include "config/model/terminal_config.h"
#include "halyard/session/session_log.h"
#include "halyard/session/term_session_qt.h"
#include "support/peer.h"
#include "support/socat_peer.h"
#include "tab_bed.h"

namespace {

using twtest::MakeSessionConfig;
using twtest::PumpUntil;
using twtest::TabBed;

// The pointer takes over the one reference that MakeSessionConfig returns. In `TabBed
// bed(Config().Get())` that reference ends with the declaration, so tests that change the
// configuration first keep it in a variable.
VUnknownPointer<SessionConfig> Config(const char* protocol = "Raw", int port = 0)
{
    return VUnknownPointer<SessionConfig>(MakeSessionConfig(protocol, "s", port));
}

TEST(TermDoc, HostColumnRequestsResizeTheTabOnlyWhenTheCountChanges)
{
    struct Case {
        int columns;
        int requested;
        std::vector<std::string> viewCalls, tabCalls;
    };
    // Going to 132 columns picks the narrow font and going to 80 the normal one, with the 24 rows
    // kept. Asking for the present count leaves both lists empty.
    const Case cases[] = {
        {80, 132, {"font narrow"}, {"resize 24x132"}},
        {132, 80, {"font normal"}, {"resize 24x80"}},
        {132, 132, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + " to " + std::to_string(c.requested));
        // A new bed for each case, so its call lists start out empty.
        TabBed bed(Config().Get(), 24, c.columns);
        bed.session()->SetColumns(c.requested);
        EXPECT_EQ(bed.view.calls, c.viewCalls);
        EXPECT_EQ(bed.frame.tabs.calls, c.tabCalls);
    }
}

// A Wyse host's message reaches the main window; a host's "open " request
// is refused by the terminal document.
TEST(TermDoc, HostMessageGoesToTheMainWindowAndOpenIsRefused)
{
    TabBed bed(Config().Get(), 24, 80);
    Halyard::TerminalEmulator emulator(bed.session()->GetScreen(), bed.session(),
                                       Halyard::EmulatorOptions());
    emulator.SetEmulation("WYSE60");
    // An octal escape ends after three digits, so "z" is a character of its own. The message is
    // what stands between "(" and the carriage return.
    emulator.ProcessData("\033z(from host\r");
    EXPECT_EQ(bed.frame.calls, std::vector<std::string>{"host-message from host"});
    EXPECT_FALSE(bed.session()->OpenDocument("notes.txt"));
}

TEST(TermDoc, CloseRequestRunsFromTheEventLoop)
{
    GlobalConfig* global = GetGlobalConfig();
    ASSERT_NE(global, nullptr);
    {
        // The last session with "Exit When Last Session Is Disconnected": the window closes.
        global->SetFlag("Exit When Last Session Is Disconnected", true);
        TabBed bed(Config().Get());
        // Only the refresh of the tabs happens inside this call. The close is queued, so the
        // frame's list is still empty right after it.
        bed.doc->RequestClose();
        EXPECT_TRUE(bed.frame.calls.empty());
        EXPECT_EQ(bed.frame.tabs.calls, std::vector<std::string>{"refresh"});
        EXPECT_TRUE(PumpUntil([&] { return !bed.frame.calls.empty(); })) << "the window's close";
        // Runs whatever else is queued, so that a second close, or a close of the document as
        // well, would show in the lists.
        twtest::UntilQueuedRan();
        EXPECT_EQ(bed.frame.calls, std::vector<std::string>{"close"});
        EXPECT_TRUE(bed.view.calls.empty());
    }
    // The flag belongs to the whole program and not to one bed, so it has to be cleared for the
    // cases below and for later tests.
    global->SetFlag("Exit When Last Session Is Disconnected", false);
    for (bool closeOnDisconnect : {true, false}) {
        SCOPED_TRACE(closeOnDisconnect);
        VUnknownPointer<SessionConfig> config = Config();
        config->GetTerminalConfig().m_closeOnDisconnect.SetValue(closeOnDisconnect);
        TabBed bed(config.Get());
        bed.doc->RequestClose();
        // With the option off there is no call to wait for. Running the queue afterwards gives an
        // unwanted close its chance to appear.
        if (closeOnDisconnect) {
            EXPECT_TRUE(PumpUntil([&] { return !bed.view.calls.empty(); })) << "the document's close";
        }
        twtest::UntilQueuedRan();
        EXPECT_TRUE(bed.frame.calls.empty());
        EXPECT_EQ(bed.view.calls, closeOnDisconnect ? std::vector<std::string>{"close-document"}
                                                    : std::vector<std::string>{});
    }
}

TEST(TermDoc, ClosingAConnectedTabDisconnectsItFirst)
{
    twtest::SocatPeer echo(twtest::SocatPeer::Mode::Echo);
    TW_START_PEER_OR_SKIP(echo);
    TabBed bed(Config("Raw", echo.port()).Get());
    VReportMessageParams report;
    ASSERT_TRUE(bed.doc->Connect(report)) << report.GetText();
    ASSERT_TRUE(PumpUntil([&] { return bed.session()->GetState() == Halyard::kStateConnected; }, 20000));
    EXPECT_NE(bed.doc->GetConnection(), nullptr);
    bed.doc->OnTabClosing();
    EXPECT_TRUE(PumpUntil([&] { return !bed.session()->IsConnected(); }));
    // The idle timer's stop is the first call the view gets, and the detach is the last one the
    // frame gets. The order of the two lists against each other isn't checked.
    EXPECT_EQ(bed.view.calls.front(), "idle-off");
    EXPECT_EQ(bed.frame.calls.back(), "detach");
    EXPECT_EQ(bed.doc->GetConnection(), nullptr);
}

// Options changed in the dialog reach a live tab without ending its
// connection; only new rows or columns relay the tab out.
TEST(TermDoc, ChangedOptionsKeepTheConnectionAndRelayOutOnlyForANewSize)
{
    twtest::SocatPeer echo(twtest::SocatPeer::Mode::Echo);
    TW_START_PEER_OR_SKIP(echo);
    VUnknownPointer<SessionConfig> config = Config("Raw", echo.port());
    TabBed bed(config.Get());
    VReportMessageParams report;
    ASSERT_TRUE(bed.doc->Connect(report)) << report.GetText();
    ASSERT_TRUE(PumpUntil([&] { return bed.session()->GetState() == Halyard::kStateConnected; }, 20000));
    struct Case {
        const char* name;
        int addRows;
        bool relayout;
    };
    // The cursor style changes in both cases, so each has a change to apply; only the second
    // alters the size as well.
    for (const Case& c : {Case{"cursor style", 0, false}, Case{"five more rows", 5, true}}) {
        SCOPED_TRACE(c.name);
        // Drops what connecting and the case before have recorded, so a "relayout" found below
        // belongs to this change.
        bed.frame.calls.clear();
        // Edits a copy, because the session is still using its own configuration. Changing that
        // one in place would leave no difference between old and new to apply.
        VUnknownPointer<SessionConfig> changed(bed.session()->GetConfigPtr()->Clone());
        TerminalConfig& terminal = changed->GetTerminalConfig();
        terminal.m_cursorStyle.SetValue(terminal.m_cursorStyle + 1);
        terminal.m_rows.SetValue(terminal.m_rows + c.addRows);
        bed.doc->ApplyConfigChanges(changed.Get(), false);
        twtest::UntilQueuedRan();
        EXPECT_EQ(bed.session()->GetState(), Halyard::kStateConnected);
        EXPECT_NE(bed.doc->GetConnection(), nullptr);
        EXPECT_EQ(bed.session()->GetCursorStyle(), int(terminal.m_cursorStyle));
        // Looks for the one call and doesn't compare the whole list, so other calls to the frame
        // don't matter here.
        bool relaidOut = std::find(bed.frame.calls.begin(), bed.frame.calls.end(), "relayout") != bed.frame.calls.end();
        EXPECT_EQ(relaidOut, c.relayout);
    }
}

TEST(TermSessionQt, PromptAnswersWhatWasTypedOrNothingWhenCancelled)
{
    TabBed bed(Config().Get());
    struct Case {
        bool password;
        bool accept;
    };
    for (const Case& c : {Case{false, true}, Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(std::to_string(c.password) + std::to_string(c.accept));
        bool shown = false;
        QLineEdit::EchoMode echo = QLineEdit::Normal;
        // Prompt returns only when its dialog has been answered, so the answer must be arranged
        // beforehand. The variables caught by reference outlive the timer's call, which runs while
        // Prompt is still waiting.
        QTimer::singleShot(50, [&] {
            QInputDialog* dialog = nullptr;
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (widget->objectName() == "ScriptPromptDialog" && widget->isVisible())
                    dialog = qobject_cast<QInputDialog*>(widget);
            if (!dialog)
                return;
            shown = true;
            echo = dialog->textEchoMode();
            QLineEdit* edit = dialog->findChild<QLineEdit*>();
            // The field starts with "default" in it; with all of it selected, the typed text
            // replaces it and isn't joined to it.
            edit->selectAll();
            QTest::keyClicks(edit, "typed");
            std::string folder = std::string(getenv("TW_BINARY_DIR")) + "/screenshots";
            // Saving an image doesn't create missing folders.
            QDir().mkpath(QString::fromStdString(folder));
            dialog->grab().save(QString::fromStdString(folder + "/script_prompt.png"), "PNG");
            if (c.accept)
                dialog->accept();
            else
                dialog->reject();
        });
        // A value that the dialog never offers, so the last check can tell that cancelling left
        // the caller's string alone.
        VString result = "unchanged";
        bool answered = bed.session()->Prompt("Your name:", "", "default", c.password, &result);
        EXPECT_TRUE(shown);
        EXPECT_EQ(answered, c.accept);
        EXPECT_EQ(echo, c.password ? QLineEdit::Password : QLineEdit::Normal);
        EXPECT_EQ(std::string(result.GetString()), c.accept ? "typed" : "unchanged");
    }
}

TEST(TermDoc, LogNameIsAskedForInASaveDialog)
{
    twtest::TempDir dir("logdialog");
    TabBed bed(Config().Get());   // the document installs the dialog
    bool shown = false;
    QString preselected;
    // Armed before Open, which asks for the name in a dialog and waits for the answer.
    QTimer::singleShot(50, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            QFileDialog* dialog = qobject_cast<QFileDialog*>(widget);
            if (!dialog || widget->objectName() != "LogFileDialog" || !widget->isVisible())
                continue;
            shown = true;
            // value(0) gives an empty string for an empty selection, where indexing would fail.
            preselected = dialog->selectedFiles().value(0);
            std::string folder = std::string(getenv("TW_BINARY_DIR")) + "/screenshots";
            QDir().mkpath(QString::fromStdString(folder));
            dialog->grab().save(QString::fromStdString(folder + "/log_file_dialog.png"), "PNG");
            QLineEdit* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            // Typed without an extension: "chosen" comes back as "chosen.log" in the checks below.
            name->setText(QString::fromStdString(dir.File("chosen")));
            // Called by name because accept is a protected slot of QFileDialog.
            QMetaObject::invokeMethod(dialog, "accept");
        }
    });
    Halyard::SessionLog log;
    log.Configure("", "", "", "h", "s", 22, false, "", false);
    // Starts as true, so the check below passes only if Open has cleared it.
    bool cancelled = true;
    ASSERT_TRUE(log.Open(dir.File("first.log").c_str(), Halyard::SessionLog::kPrompt, &cancelled, false, true, true));
    EXPECT_TRUE(shown);
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(preselected.toStdString(), dir.File("first.log"));
    EXPECT_EQ(std::string(log.GetFileName().GetString()), dir.File("chosen.log"));
    // The name chosen in the dialog is also kept in the global configuration, not just in this
    // log.
    EXPECT_EQ(std::string(GetGlobalConfig()->GetText("Terminal Log File").GetString()), dir.File("chosen.log"));
}

TEST(TermSessionQt, CommandWindowIsToggledOnlyWhenItDiffers)
{
    TabBed bed(Config().Get());
    bed.session()->SetCommandWindowVisible(false);
    EXPECT_TRUE(bed.frame.calls.empty());
    bed.session()->SetCommandWindowVisible(true);
    // The frame can only toggle, so a second toggle would hide the window again. The session has
    // to compare with the present state first, and the list holds a single call.
    bed.session()->SetCommandWindowVisible(true);
    EXPECT_EQ(bed.frame.calls, std::vector<std::string>{"toggle-command-window"});
    EXPECT_TRUE(bed.session()->IsCommandWindowVisible());
}

TEST(TermSessionQt, WithoutItsDocumentTheSessionDoesNothing)
{
    TabBed bed(Config().Get());
    // From here on the session has no way to the view or the frame. The object itself lives on,
    // and the bed still asks it for its state when it is destroyed.
    bed.session()->DetachDocument();
    EXPECT_EQ(bed.session()->GetDocument(), nullptr);
    EXPECT_FALSE(bed.session()->OnDataAvailable());
    // With a document this would lead to receive passes on the frame's timer; without one the
    // timer must stay idle.
    bed.session()->OnDataReady();
    bed.session()->RefreshView();
    EXPECT_FALSE(bed.frame.timer.isActive());
    EXPECT_EQ(bed.view.repaints, 0);
}

}  // namespace
