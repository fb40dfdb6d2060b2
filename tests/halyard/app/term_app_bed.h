// An application object started in this process over a configuration
// folder of the test's own, its reports recorded instead of shown: for the
// tests of the application and of the commands its window hands to it.
#pragma once

#include <QApplication>
#include <QDir>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "config/ini_backend.h"
#include "config/model/global_config.h"
#include "config/model/session_config.h"
#include "config/model/session_database.h"
#include "config/profile_store.h"
#include "foundation/base/platform_utils.h"
#include "halyard/app/term_app.h"
#include "halyard/streams/local_stream.h"
#include "portage/core/base_app.h"
#include "support/config_without_passphrase.h"
#include "support/temp_dir.h"
#include "tests/halyard/app/app_bed.h"
#include "widgets/environment/app_environment.h"

namespace {

using Halyard::TermApp;

twtest::TempDir& Scratch()
{
    static twtest::TempDir* dir = &twtest::ProgramTempDir("termapp");
    return *dir;
}

void App()
{
    if (qApp)
        return;
    // The stored "Config Path" goes to a folder of this test's own.
    setenv("XDG_CONFIG_HOME", Scratch().File("xdg").c_str(), 1);
    twtest::HalyardToolkit();
    Halyard::LocalStream::SetAccountLookup([](Halyard::LocalAccount& account) {
        account.shell = "/bin/sh";
        account.home = Scratch().path();
        return true;
    });
}

using twtest::AppShotFolder;

// The messages folder an application object's start settles on, the test
// program's own: where another instance in the test finds it.
inline VString BroadcastFolder()
{
    InitUserDataDirectories();
    return GetMessagesFolder();
}

class RecordingApp : public TermApp {
public:
    RecordingApp(int argc, char** argv) : TermApp(argc, argv) {}
    void ShowReport(VReportMessageParams& report) override
    {
        codes.push_back(report.GetCode());
        texts.push_back(report.GetText());
    }
    void ShowInformation(VReportMessageParams& report) override
    {
        informations.push_back(report.GetCode());
        ShowReport(report);
    }
    bool CreateDispatcher(VReportMessageParams& failure) override
    {
        if (failDispatcher) {
            failure.Reset(0);
            return false;
        }
        return TermApp::CreateDispatcher(failure);
    }
    bool AskConfigFolder(const VString& failed, VString& chosen) override
    {
        asked.push_back(failed.GetString());
        if (answer.empty())
            return false;
        chosen = answer.c_str();
        return true;
    }
    bool IsProcessorSupported() override { return processorSupported; }

    bool failDispatcher = false;
    bool processorSupported = true;
    std::string answer;
    std::vector<std::string> asked;
    std::vector<uint32_t> codes;
    std::vector<std::string> texts;
    std::vector<uint32_t> informations;
};

// One start of the application object on the arguments.
struct Start {
    explicit Start(std::vector<std::string> arguments)
    {
        App();
        words.push_back("halyard");
        words.insert(words.end(), arguments.begin(), arguments.end());
        for (std::string& word : words)
            argv.push_back(&word[0]);
        argv.push_back(nullptr);
        app.reset(new RecordingApp(int(words.size()), argv.data()));
    }
    ~Start()
    {
        if (!ended)
            End();
    }
    int End()
    {
        ended = true;
        return ExitStatusOf(app->ExitInstance());
    }
    std::vector<std::string> words;
    std::vector<char*> argv;
    std::unique_ptr<RecordingApp> app;
    bool ended = false;
};

// A configuration folder with the sessions "Lab/a" and "Lab/b" (local
// shells), a session without a protocol and a serial one without its port.
std::string MakeConfigFolder(const std::string& name)
{
    // Before any QSettings of the case: see App.
    App();
    const std::string folder = Scratch().File(name);
    QDir().mkpath(QString::fromStdString(folder));
    twtest::SettleWithoutPassphrase(folder);
    VIniFileStoreFactory* before = SetIniFileStoreFactory(new VIniFileStoreFactory(folder.c_str(), folder.c_str()));
    {
        VProfileStore store(nullptr);
        SessionDatabase database(*store.GetRootKey());
        for (const char* path : {"Lab/a", "Lab/b", "bare", "serial"}) {
            VUnknownPointer<SessionConfig> session(new SessionConfig());
            session->SetSessionName(strrchr(path, '/') ? strrchr(path, '/') + 1 : path);
            session->SetSessionPath(path);
            const char* protocol = strcmp(path, "bare") == 0 ? "None" : strcmp(path, "serial") == 0 ? "Serial" : "Local Shell";
            session->SetTerminalProtocolName(protocol);
            database.SaveSession(*session);
        }
    }
    delete SetIniFileStoreFactory(before);
    // The start reads the folder's global options itself.
    ReleaseGlobalConfig();
    return folder;
}

}  // namespace
