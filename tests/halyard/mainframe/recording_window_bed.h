// A main window over shells that record every byte they receive, each in
// a file of its own, with the window's command window at hand.
#pragma once

#include <QDir>
#include <QtTest/QtTest>

#include <algorithm>
#include <string>
#include <vector>

#include "config/model/global_config.h"
#include "config/model/product_identity.h"
#include "halyard/mainframe/command_window.h"
#include "halyard/mainframe/main_frame_window.h"
#include "halyard/mainframe/window_lifecycle.h"
#include "halyard/streams/local_stream.h"
#include "tests/halyard/session/tab_bed.h"

namespace twtest {

using Halyard::CommandEdit;
using Halyard::CommandWindow;
using Halyard::MainFrameWindow;

// The account lookup below is a lambda without captures, so it can't reach the bed's members and
// reads the shell and home from these functions. Being inline, they share one string across all
// source files that include this header.
inline std::string& RecordingShell() { static std::string shell; return shell; }
inline std::string& RecordingHome() { static std::string home; return home; }

// The bed installs its account lookup before any tab is opened, and a test reads a tab's bytes by
// the order of its Open calls: the first opened is 0, the second 1.
struct RecordingWindowBed {
    RecordingWindowBed()
    {
        twtest::TabTestApp();
        global = GetGlobalConfig(kProductTerminalClient);
        global->SetFlag("Show Confirm Disconnect Dialog", false);
        global->SetFlag("Swap Enter and Ctrl+Enter in Command Window", false);
        global->SetFlag("Show Chat Window", true);
        // Set before the script is written, because the script's text holds this folder. "$$" is
        // the shell's process id, so a shell with id 4711 records into keys.4711; raw mode without
        // echo passes the typed bytes on unedited.
        RecordingHome() = home.path();
        // Each shell records what it receives in its own file.
        RecordingShell() = home.Write("record.sh", "#!/bin/sh\nstty raw -echo\nprintf ready\nexec cat > '" + RecordingHome() + "/keys.'$$\n", 0700);
        Halyard::LocalStream::SetAccountLookup([](Halyard::LocalAccount& account) {
            account.shell = RecordingShell();
            account.home = RecordingHome();
            return true;
        });
        window = new MainFrameWindow(true, 0);
        window->show();
        pane = window->findChild<CommandWindow*>("CommandWindow");
        edit = pane ? pane->GetCommandEdit() : nullptr;
    }
    ~RecordingWindowBed()
    {
        // The window goes first and its queued work runs while the lookup is still in place. A
        // window the test already destroyed leaves the pointer null, and deleting null does
        // nothing.
        delete window.data();
        twtest::UntilQueuedRan();
        Halyard::LocalStream::SetAccountLookup(nullptr);
        global->SetFlag("Show Chat Window", false);
    }
    // Opens a tab and learns the file its shell records into.
    void Open(const char* name)
    {
        QDir folder(QString::fromStdString(RecordingHome()));
        // The shell creates its file when it reaches the last line of the script, so one file more
        // than before means the new tab is recording.
        int before = int(folder.entryList({"keys.*"}).size());
        VUnknownPointer<SessionConfig> config(twtest::MakeSessionConfig("Local Shell", name));
        VReportMessageParams report;
        ASSERT_TRUE(window->OpenSession(config.Get(), report)) << report.GetText();
        ASSERT_TRUE(PumpUntil([&] { return int(folder.entryList({"keys.*"}).size()) > before; }, 5000));
        QStringList names = folder.entryList({"keys.*"}, QDir::Files, QDir::Time);
        // A file not yet in the list belongs to the tab just opened. Adding it at the end keeps
        // the index equal to the order of opening.
        for (const QString& file : names)
            if (std::find(files.begin(), files.end(), RecordingHome() + "/" + file.toStdString()) == files.end())
                files.push_back(RecordingHome() + "/" + file.toStdString());
    }
    std::string Received(size_t tab) { return twtest::ReadFileContents(files[tab]); }
    // The window's sessions, group by group.
    std::vector<Halyard::TermSession*> Sessions()
    {
        std::vector<Halyard::TermSession*> all;
        for (auto& group : window->GetLifecycle()->GetSessionGroups())
            all.insert(all.end(), group.begin(), group.end());
        return all;
    }
    bool WaitReceived(size_t tab, const std::string& bytes)
    {
        // The whole recording is compared, so the expected bytes must include everything sent to
        // this tab since it opened, and one byte too many makes the wait fail.
        return PumpUntil([&] { return Received(tab) == bytes; }, 5000);
    }
    void Type(const char* text)
    {
        edit->setFocus();
        QTest::keyClicks(edit, text);
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(edit, key, modifiers); }

    // Declared first and so destroyed last, after the destructor's body has deleted the window
    // whose shells write here.
    twtest::TempDir home{"commandwindow"};
    GlobalConfig* global;
    QPointer<MainFrameWindow> window;
    // Both belong to the window and are dangling once it is deleted; they stay null if the window
    // has no such child.
    CommandWindow* pane = nullptr;
    CommandEdit* edit = nullptr;
    std::vector<std::string> files;
};

}  // namespace twtest
