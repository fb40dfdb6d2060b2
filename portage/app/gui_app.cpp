#include "portage/app/gui_app.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMainWindow>
#include <QTimer>

#include "foundation/reports/report_router.h"
#include "portage/app/message_box_destination.h"
#include "portage/dialogs/prompt_forms.h"

const char kPortageVersion[] = "0.1.0 (build 1)";

namespace {

const int kIdleIntervalMs = 500;

// Until the real main window exists: closing it ends the program the way
// the real one will.
class StandInMainWindow : public QMainWindow {
public:
    explicit StandInMainWindow(GuiApp* app) : m_app(app) { setWindowTitle("Portage"); }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        m_app->SetQuitWhenLastWindowCloses(true);
        event->accept();
    }

private:
    GuiApp* m_app;
};

}  // namespace

GuiApp::GuiApp() : BaseApp(false)
{
    // Only when the main window asks for it does its closing end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    connect(qApp, &QGuiApplication::lastWindowClosed, this, &GuiApp::OnLastWindowClosed);
    // The engine's questions come as forms here.
    InstallDialogPromptForms();
}

GuiApp::~GuiApp()
{
    if (m_messageBoxes)
        GetReportMessageRouter()->RemoveDestination(m_messageBoxes.get());
}

std::unique_ptr<MessageBoxDestination> GuiApp::CreateMessageBoxes()
{
    return std::make_unique<MessageBoxDestination>();
}

int GuiApp::Run(int argc, const char* const* argv)
{
    m_argc = argc;
    m_argv = argv;
    QCoreApplication::setApplicationName("Portage");
    QCoreApplication::setOrganizationName("Tarnwick");
    QTimer::singleShot(0, this, &GuiApp::OnInitInstance);
    m_running = true;
    int loopCode = qApp->exec();
    m_running = false;
    int exitCode = ExitInstanceCode();
    return ExitStatusOf(loopCode != 0 ? uint32_t(loopCode) : uint32_t(exitCode));
}

void GuiApp::ExitWithCode(int code)
{
    qApp->exit(code);
}

void GuiApp::OnInitInstance()
{
    if (!InitInstance())
        ExitWithCode(0);
}

bool GuiApp::InitInstance()
{
    m_messageBoxes = CreateMessageBoxes();
    m_messageBoxes->AddTopic(kTopicCritical, "CRITICAL");
    m_messageBoxes->AddTopic(kTopicWarning, "WARNING");
    m_messageBoxes->AddTopic(kTopicInformation, "INFORMATION");
    if (!m_messageBoxes->Create())
        return false;
    GetReportMessageRouter()->AddDestination(m_messageBoxes.get());

    VReportMessageParams message;
    if (!ProcessCommandLine(m_argc, m_argv, kPortageVersion, message))
        return false;
    if (!RunCommandLine(message))
        return false;

    m_mainWindow = std::make_unique<StandInMainWindow>(this);
    m_mainWindow->show();
    QTimer::singleShot(0, this, &GuiApp::OnIdle);
    return true;
}

void GuiApp::OnIdle()
{
    if (!m_running)
        return;
    QTimer::singleShot(kIdleIntervalMs, this, &GuiApp::OnIdle);
}

void GuiApp::OnLastWindowClosed()
{
    if (m_quitOnLastWindow)
        ExitWithCode(0);
}

int GuiApp::ExitInstanceCode()
{
    // Reports queued at the end are still shown.
    if (m_messageBoxes)
        m_messageBoxes->ShowPending();
    m_mainWindow.reset();
    ExitInstance();
    return int(GetResultCode());
}
