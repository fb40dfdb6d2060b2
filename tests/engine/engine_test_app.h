// The application object the engine tests install: Qt timers on the test's
// thread, the global dispatcher, a console or windowed answer, global
// options of its own, a configuration folder, and credential prompts that
// answer from a script.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/model/file_types.h"
#include "config/model/global_config.h"
#include "engine/base/app_services.h"
#include "engine/base/timer_dispatcher.h"
#include "foundation/runtime/dispatcher.h"
#include "../foundation/qt_test_loop.h"

namespace twtest {

class EngineTestApp : public VUnknown<IApp> {
public:
    // One scripted answer of a prompt: accepted with the text, or cancelled.
    struct Answer {
        bool accept;
        std::string text;
        bool save;
    };
    // How a prompt was called.
    struct Asked {
        std::string kind;
        bool retry;
        bool maySave;
    };

    explicit EngineTestApp(bool console = false) : m_console(console), m_global(new GlobalConfig(nullptr)) {}
    bool CreateTimerDispatcher(ITimerDispatcher** out) override
    {
        *out = CreateQtTimerDispatcher();
        return *out != nullptr;
    }
    bool IsConsole() override { return m_console; }
    bool SetUpTransportAuthentication(SSH2::ITransport* transport, IConnectConfig* config, int32_t traceLevel,
                                      SSH2::IAuthenticatorUI** ui) override
    {
        *ui = nullptr;
        return transportSetup && transportSetup(transport, config, traceLevel, ui);
    }
    GlobalConfig* GetGlobalConfig() override { return m_global.get(); }
    FileOperationQueue* GetFileOperationQueue() override { return queue; }
    bool GetConfigurationFolder(VString& path, bool& portable) override
    {
        path = configurationFolder.c_str();
        portable = false;
        return !configurationFolder.empty();
    }
    bool GetCommandLineValue(AppCommandLineValue which, VString& out) override
    {
        if (which != kCommandLinePassword || commandLinePassword.empty())
            return false;
        out = commandLinePassword.c_str();
        return true;
    }
    int ShowUsernamePrompt(VString& user, bool maySave, bool retry, bool& save) override
    {
        return Take("user", user, maySave, retry, save);
    }
    int ShowPasswordPrompt(VString& password, bool maySave, bool, bool retry, bool& save) override
    {
        return Take("password", password, maySave, retry, save);
    }
    int ShowAccountPrompt(VString& account, bool maySave, bool retry, bool& save) override
    {
        return Take("account", account, maySave, retry, save);
    }
    int ShowCustomPrompt(const char* message, const char* label, bool maySave, bool hidden, VString& answer,
                         bool& save, bool&) override
    {
        customPrompts.push_back(std::string(message) + "|" + label + (hidden ? "|hidden" : ""));
        return Take("custom", answer, maySave, false, save);
    }

    bool CanPrompt() override { return canPrompt; }
    // What the version line shows; no line while the version is empty.
    VString GetProgramName() override { return programName.c_str(); }
    bool GetVersionString(VString& out) override
    {
        out = version.c_str();
        return !version.empty();
    }
    std::string programName;
    std::string version;
    // The transfer questions: each takes the next scripted answer; none
    // left (or a 0) answers cancelled.
    struct ExistingAnswer {
        int32_t answer;
        bool applyToAll;
    };
    int AskExistingFile(ExistingFileQuestion& question, int32_t& answer, bool& applyToAll) override
    {
        existingAsked.push_back(question);
        if (existingAnswers.empty() || existingAnswers.front().answer == 0)
            return kPromptCancelled;
        answer = existingAnswers.front().answer;
        applyToAll = existingAnswers.front().applyToAll;
        existingAnswers.pop_front();
        return kPromptAccepted;
    }
    int ChooseTransferType(int32_t& type, bool& applyToAll, const char*) override
    {
        if (transferTypeAnswer == 0)
            return kPromptCancelled;
        type = transferTypeAnswer;
        applyToAll = false;
        return kPromptAccepted;
    }
    VFileTypeManager* GetFileTypeManager() override { return fileTypes.get(); }
    std::deque<ExistingAnswer> existingAnswers;
    std::deque<ExistingFileQuestion> existingAsked;
    int32_t transferTypeAnswer = 0;
    // The file types a test registered; none unless it made some.
    std::unique_ptr<VFileTypeManager> fileTypes;

    // The operation queue a test made (not owned).
    FileOperationQueue* queue = nullptr;

    std::string configurationFolder;
    std::string commandLinePassword;
    bool canPrompt = true;
    std::deque<Answer> answers;
    std::deque<Asked> asked;
    std::vector<std::string> customPrompts;

    // The login a test gives the SSH2 transports the engine makes.
    std::function<bool(SSH2::ITransport*, IConnectConfig*, int32_t, SSH2::IAuthenticatorUI**)> transportSetup;

private:
    int Take(const char* kind, VString& text, bool maySave, bool retry, bool& save)
    {
        asked.push_back({kind, retry, maySave});
        if (answers.empty() || !answers.front().accept) {
            if (!answers.empty())
                answers.pop_front();
            return kPromptCancelled;
        }
        text = answers.front().text.c_str();
        save = answers.front().save;
        answers.pop_front();
        return kPromptAccepted;
    }

    bool m_console;
    std::unique_ptr<GlobalConfig> m_global;
};

// Installs a test application (and the Qt loop and global dispatcher it
// needs) for the life of the scope.
class EngineAppScope {
public:
    explicit EngineAppScope(bool console = false)
    {
        QtApp();
        if (!GetDeferredProcedureDispatcher())
            CreateDeferredProcedureDispatcher();
        m_app = VUnknownPointer<EngineTestApp>(new EngineTestApp(console));
        SetApp(m_app);
    }
    ~EngineAppScope() { SetApp(nullptr); }

    EngineTestApp& App() { return *m_app; }
    GlobalConfig& Global() { return *m_app->GetGlobalConfig(); }

private:
    VUnknownPointer<EngineTestApp> m_app;
};

}  // namespace twtest
