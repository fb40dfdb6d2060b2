// The stand-in main window the explorer windows are tested in: a main
// window with the tabbed document area, shown.
#pragma once

#include <QMainWindow>

#include "portage/frames/child_frame.h"
#include "widgets/mdi/client_area.h"
#include "widgets/widget_test_support.h"

namespace twtest {

struct AppFirst {
    AppFirst() { App(); }
};

class ExplorerHost : public ChildFrameHost, private AppFirst {
public:
    ExplorerHost()
    {
        window.resize(900, 600);
        area = new VMdiClientArea(&window);
        window.setCentralWidget(area);
        window.show();
    }
    QWidget* GetHostWindow() override { return &window; }
    VMdiClientArea* GetClientArea() override { return area; }
    void OnActivateChildFrame(ChildFrame*) override {}
    void OnChildFrameActivated(ChildFrame*) override {}
    void OnFileViewFocused() override { viewFocused++; }
    GuiAppBase* GetApplication() override { return app; }

    QMainWindow window;
    VMdiClientArea* area;
    int viewFocused = 0;
    // The application the windows tell which one is active; none unless set.
    GuiAppBase* app = nullptr;
};

}  // namespace twtest
