// The console tool's run of one command line, as the tests drive it: the
// core parses and checks the line, runs its operation on the test's event
// loop, and the driver keeps the printed lines (topic 102) and the status.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "../../config/report_capture.h"
#include "../../foundation/qt_test_loop.h"
#include "config/ini_backend.h"
#include "foundation/runtime/dispatcher.h"
#include "portage/core/base_app.h"
#include "support/config_without_passphrase.h"

namespace twtest {

const uint32_t kTopicPrinted = 102;

// The core as the console tool uses it, ending its run without leaving the
// test's event loop.
class DriverApp : public BaseApp {
public:
    DriverApp() : BaseApp(true) {}
    void ExitWithCode(uint32_t code) override
    {
        m_resultCode = code;
        m_runFinished = true;
    }
    bool SetUpTransportAuthentication(SSH2::ITransport* transport, IConnectConfig* config, int32_t level,
                                      SSH2::IAuthenticatorUI** ui) override
    {
        *ui = nullptr;
        return transportSetup && transportSetup(transport, config, level, ui);
    }

    // The login the test gives the SSH2 transports.
    std::function<bool(SSH2::ITransport*, IConnectConfig*, int32_t, SSH2::IAuthenticatorUI**)> transportSetup;
};

// Runs one command line and keeps what it printed.
class ConsoleDriver {
public:
    explicit ConsoleDriver(const std::string& folder) : m_folder(folder) {}

    // The final status; `prepare` fills the configuration folder first.
    uint32_t Run(std::vector<std::string> words, const std::function<void()>& prepare = nullptr)
    {
        QtApp();
        if (!GetDeferredProcedureDispatcher())
            CreateDeferredProcedureDispatcher();
        VUnknownPointer<DriverApp> app(new DriverApp);
        app->transportSetup = transportSetup;
        SetApp(app);
        // As a script runs it: no questions, no reconnect attempts.
        words.insert(words.begin(), {"/usr/bin/prtgcl", "/F", m_folder, "/NoPrompt", "/RetryCount", "0"});
        std::vector<const char*> argv;
        for (const std::string& word : words)
            argv.push_back(word.c_str());
        VReportMessageParams message;
        uint32_t status = 0;
        // The folder's sessions and profiles are there before the line is
        // checked.
        twtest::SettleWithoutPassphrase(m_folder);
        if (prepare) {
            delete SetIniFileStoreFactory(new VIniFileStoreFactory(VString(m_folder.c_str()), VString()));
            prepare();
        }
        if (!app->ProcessCommandLine(int(argv.size()), argv.data(), "prtgcl 9.0", message)) {
            status = app->GetResultCode();
            refusal = message.GetOneLineTextTrimmed();
        } else {
            if (app->RunCommandLine(message))
                finished = PumpUntil([&] { return app->IsRunFinished(); }, 60000);
            status = app->GetResultCode();
        }
        app->ExitInstance();
        SetApp(nullptr);
        return status;
    }

    std::vector<std::string> Printed() const
    {
        std::vector<std::string> lines;
        for (const auto& entry : m_capture.entries)
            if (entry.topic == kTopicPrinted)
                lines.push_back(entry.text);
        return lines;
    }
    std::string All() const
    {
        std::string all;
        for (const std::string& line : Printed())
            all += line + "\n";
        return all;
    }
    size_t Count(const std::string& text) const
    {
        size_t n = 0;
        for (const std::string& line : Printed())
            n += line.find(text) != std::string::npos;
        return n;
    }

    // Reports of the code at any topic.
    int Reported(uint32_t code) const { return m_capture.Count(code); }

    std::string refusal;
    bool finished = false;
    std::function<bool(SSH2::ITransport*, IConnectConfig*, int32_t, SSH2::IAuthenticatorUI**)> transportSetup;

private:
    std::string m_folder;
    ReportCapture m_capture;
};

}  // namespace twtest
