// A main window over local shells whose tabs run real Python scripts
// through the window's own script ends, with the program's arguments.
#pragma once

#include <initializer_list>
#include <string>

#include "halyard/mainframe/window_scripts.h"
#include "halyard/scripting/python_engine.h"
#include "halyard/scripting/script_host.h"
#include "halyard/session/term_session.h"
#include "halyard/view/term_view.h"
#include "halyard/view/term_view_tab.h"
#include "mainframe/window_bed.h"
#include "support/temp_dir.h"

namespace {

struct ScriptWindow : WindowBed {
    ScriptWindow() : dir("tw-window-scripts")
    {
        EXPECT_TRUE(Halyard::StartPython());
        Halyard::WindowScripts::Install();
        Halyard::SetProgramScriptArguments({"first", "two words"});
    }
    ~ScriptWindow() { Halyard::SetProgramScriptArguments({}); }
    Halyard::TermSession* Tab(int index) { return window->GetTabs()[size_t(index)]->GetView()->GetSession(); }
    std::string Screen(int index) { return twtest::ScreenText(Tab(index)->GetScreen()); }
    bool Prompted(int index)
    {
        return PumpUntil([&] { return Screen(index).find_first_of("#$") != std::string::npos; }, 60000);
    }
    // Shell tabs of these names, each showing its prompt.
    bool OpenShells(std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            if (!Open(name))
                return false;
        for (int i = 0; i < int(names.size()); ++i)
            if (!Prompted(i))
                return false;
        return true;
    }
    // A script whose findings go to "result"; it ends with "end".
    std::string Script(const std::string& body, const std::string& name = "s.py")
    {
        return dir.Write(name, "out = open('" + Result() + "', 'w')\n" + body + "out.write('end\\n')\nout.close()\n");
    }
    std::string Result() { return dir.File("result"); }
    bool Finished(int ms = 120000)
    {
        return PumpUntil([&] {
            std::string text = twtest::ReadFileContents(Result());
            return text.size() >= 4 && text.compare(text.size() - 4, 4, "end\n") == 0;
        }, ms);
    }
    Halyard::WindowScripts* Scripts() { return window->GetScripts(); }
    twtest::TempDir dir;
};

}  // namespace
