// The graphical file client's application object: the core's start-up
// steps in the program's order, a stand-in main window until the real one
// exists, the report boxes and the exit code.
//
//   QApplication toolkit(argc, argv);
//   GuiApp app;
//   return app.Run(argc, argv);   // the exit status
#pragma once

#include <QObject>

#include <memory>

#include "portage/core/base_app.h"

class QMainWindow;
class MessageBoxDestination;

class GuiApp : public QObject, public BaseApp {
    Q_OBJECT
public:
    GuiApp();
    ~GuiApp() override;

    // Runs the event loop from start-up to shutdown; the exit status as the
    // shell sees it.
    int Run(int argc, const char* const* argv);

    QMainWindow* GetMainWindow() const { return m_mainWindow.get(); }
    MessageBoxDestination* GetMessageBoxes() const { return m_messageBoxes.get(); }
    void SetQuitWhenLastWindowCloses(bool quit) { m_quitOnLastWindow = quit; }
    void ExitWithCode(int code);

protected:
    // Replaced by the tests to watch the start-up steps.
    virtual std::unique_ptr<MessageBoxDestination> CreateMessageBoxes();

private slots:
    void OnInitInstance();
    void OnIdle();
    void OnLastWindowClosed();

private:
    bool InitInstance();
    int ExitInstanceCode();

    int m_argc = 0;
    const char* const* m_argv = nullptr;
    std::unique_ptr<MessageBoxDestination> m_messageBoxes;
    std::unique_ptr<QMainWindow> m_mainWindow;
    bool m_quitOnLastWindow = false;
    bool m_running = false;
};

extern const char kPortageVersion[];
