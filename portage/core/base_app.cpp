#include "portage/core/base_app.h"

#include "engine/base/engine_status.h"
#include "foundation/files/path_macros.h"
#include "foundation/reports/report_router.h"
#include "engine/base/timer_dispatcher.h"
#include "portage/core/app_utilities.h"

BaseApp::BaseApp(bool console) : m_console(console) {}

BaseApp::~BaseApp()
{
    CloseLogFile();
}

bool BaseApp::OpenLogFile(VReportMessageParams& message)
{
    VString path = ExpandPathMacros(m_commandLine.logFile, message, nullptr, nullptr, nullptr, 0);
    if (path.IsEmpty())
        return false;
    uint32_t error = 0;
    m_logFile = OpenLogFileDestination(path.GetString(), m_commandLine.logOverwrite != 0, &error);
    if (m_logFile == nullptr) {
        message.Reset(m_console ? kLogFileInUse : kLogFileOpenFailed);
        message.AddArgument(path.GetString());
        if (!m_console) {
            VReportMessageParams reason(error);
            message.AddArgument(reason.GetTextNoNewline());
        }
        return false;
    }
    VReportMessageParams echo(kCommandLineEcho);
    echo.AddArgument(m_echo.GetString());
    ReportMessage(kTopicLogOnly, echo);
    return true;
}

void BaseApp::CloseLogFile()
{
    CloseLogFileDestination(m_logFile);
}

bool BaseApp::ProcessCommandLine(int argc, const char* const* argv, const char* version,
                                 VReportMessageParams& message)
{
    m_commandLine = TransferCommandLine();
    bool ok = m_commandLine.Parse(argc, argv, message);

    m_echo.Empty();
    for (int i = 0; i < argc; ++i) {
        VString word(argv[i]);
        MaskUrlPassword(word);
        if (i > 0)
            m_echo += ' ';
        m_echo += word;
    }
    for (const char* option : {"/p ", "-p "})
        MaskCommandLineArgument(m_echo, option, m_commandLine.passphrase);
    for (const char* option : {"/password ", "-password "})
        MaskCommandLineArgument(m_echo, option, m_commandLine.password);

    if (!ok)
        return false;
    if (m_commandLine.kind == kCommandUsage) {
        message.Reset(kCommandLineUsage);
    } else if (m_commandLine.Validate(m_console, message)) {
        return true;
    } else if (message.GetCode() != kCommandLineUsage) {
        return false;
    }
    message.Reset(kCommandLineUsage);
    message.AddArgument(argc > 0 ? argv[0] : "");
    message.AddArgument(version);
    return m_commandLine.kind == kCommandUsage;
}

uint32_t BaseApp::NextOperationId()
{
    return ::NextOperationId(m_operationCounter);
}

bool BaseApp::CreateTimerDispatcher(ITimerDispatcher** out)
{
    *out = CreateQtTimerDispatcher();
    return *out != nullptr;
}

bool BaseApp::GetConfigurationFolder(VString& path, bool& portable)
{
    portable = false;
    path = m_commandLine.configFolder;
    return !path.IsEmpty();
}

bool BaseApp::GetCommandLineValue(AppCommandLineValue which, VString& out)
{
    if (which != kCommandLinePassword || m_commandLine.password.IsEmpty())
        return false;
    out = m_commandLine.password;
    return true;
}

int ExitStatusOf(uint32_t code)
{
    int low = int(code & 0xFF);
    return low == 0 && (code & 0x80000000) != 0 ? 255 : low;
}
