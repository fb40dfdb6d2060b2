// A main window as the program makes one, over local shells in a home of
// their own, for the window's tests.
#pragma once

#include <QPointer>

#include <string>
#include <vector>

#include "config/model/global_config.h"
#include "config/model/product_identity.h"
#include "halyard/mainframe/main_frame_window.h"
#include "halyard/mainframe/main_menu_bar.h"
#include "halyard/streams/local_stream.h"
#include "tests/foundation/qt_test_loop.h"
#include "tests/halyard/app/app_bed.h"
#include "tests/halyard/session/tab_bed.h"

namespace {

using Halyard::MainFrameWindow;
using twtest::PumpFor;
using twtest::PumpUntil;

std::string ShotFolder() { return twtest::AppShotFolder(); }

GlobalConfig* TerminalGlobals()
{
    twtest::TabTestApp();
    GlobalConfig* global = GetGlobalConfig(kProductTerminalClient);
    // These windows close with live shells; the disconnect question has tests of its own.
    global->SetFlag("Show Confirm Disconnect Dialog", false);
    // Tabs here take the window's size; the geometry warning has tests of its own.
    global->SetFlag("Suppress Different Geometry Dialog", true);
    return global;
}

// Sets a global flag for one test.
struct FlagFor {
    FlagFor(const char* name, bool value) : name(name), old(GetGlobalConfig()->GetFlag(name))
    {
        GetGlobalConfig()->SetFlag(name, value);
    }
    ~FlagFor() { GetGlobalConfig()->SetFlag(name, old); }
    const char* name;
    bool old;
};

// A window as the program makes one, over local shells in a home of their own.
struct WindowBed {
    WindowBed()
    {
        TerminalGlobals();
        static twtest::TempDir* home = new twtest::TempDir("mainframehome");
        static std::string homePath = home->path();
        Halyard::LocalStream::SetAccountLookup([](Halyard::LocalAccount& account) {
            account.shell = "/bin/sh";
            account.home = homePath;
            return true;
        });
        window = new MainFrameWindow(true, 0);
        window->show();
        PumpFor(20);
    }
    ~WindowBed()
    {
        delete window.data();
        PumpFor(20);
        Halyard::LocalStream::SetAccountLookup(nullptr);
    }
    bool Open(const char* name)
    {
        VUnknownPointer<SessionConfig> config(twtest::MakeSessionConfig("Local Shell", name));
        VReportMessageParams report;
        return window->OpenSession(config.Get(), report);
    }
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (int i = 0; i < window->GetSessionCount(); ++i)
            names.push_back(window->GetTabTitle(i).toStdString());
        return names;
    }
    QAction* Action(const char* name) { return window->GetMenuBar()->Action(name); }
    void Shot(const char* name)
    {
        PumpFor(50);
        window->grab().save(QString::fromStdString(ShotFolder() + "/" + name + ".png"), "PNG");
    }
    QPointer<MainFrameWindow> window;
};

}  // namespace
