// A script reads the selection made with the mouse on a real terminal view.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include "../view/view_bed.h"
#include "halyard/scripting/python_engine.h"
#include "halyard/scripting/script_session.h"
#include "support/temp_dir.h"

namespace {

TEST(ScriptScreenView, SelectionIsTheTextSelectedInTheView)
{
    twtest::ViewBed bed;
    ASSERT_TRUE(bed.connected);
    bed.Type("clear; echo pick''me");
    ASSERT_TRUE(bed.WaitFor("pickme"));
    twtest::UntilQueuedRan();
    auto cell = [&](int row, double column) {
        return QPoint(int(column * bed.view->GetCellWidth()), int((row + 0.5) * bed.view->GetCellHeight()));
    };
    auto mouse = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, bed.view->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(bed.view.get(), &event);
    };
    mouse(QEvent::MouseButtonPress, cell(0, 0.2), Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, cell(0, 3.5), Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, cell(0, 5.9), Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, cell(0, 5.9), Qt::LeftButton, Qt::NoButton);
    bed.Shot("script-selection");

    ASSERT_TRUE(Halyard::StartPython());
    twtest::TempDir dir("tw-script-view");
    std::string result = dir.File("result");
    std::string path = dir.Write("s.py", "with open('" + result + "', 'w') as out:\n"
                                         "    out.write(repr(hly.Screen.Selection))\n");
    bool ended = false;
    uint32_t code = 0;
    {
        Halyard::ScriptSession script(bed.session());
        script.SetEndedHandler([&](const VReportMessageParams& report) {
            ended = true;
            code = VReportMessageParams(report).GetCode();
        });
        VReportMessageParams error;
        ASSERT_TRUE(script.RunScript(path, error));
        ASSERT_TRUE(twtest::PumpUntil([&] { return ended; }, 20000));
    }
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(twtest::ReadFileContents(result), "'pickme'");
}

}  // namespace
