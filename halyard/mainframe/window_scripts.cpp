#include "halyard/mainframe/window_scripts.h"

#include <QFileInfo>
#include <QString>

#include <algorithm>

#include "config/model/global_config.h"
#include "foundation/files/path_macros.h"
#include "foundation/reports/message_box.h"
#include "foundation/reports/report_message.h"
#include "foundation/reports/report_router.h"
#include "halyard/mainframe/main_frame_window.h"
#include "halyard/mainframe/prompt_dialog.h"
#include "halyard/mainframe/recent_lists.h"
#include "halyard/mainframe/session_lifecycle.h"
#include "ui/common/choosers/file_dialog.h"
#include "ui/common/choosers/file_filters.h"
#include "ui/common/dialogs/message_box.h"
#include "ui/common/widgets/recent_file_list.h"
#include "ui/common/widgets/recent_file_storage.h"

namespace Halyard {

namespace {

const uint32_t kMessageSelectScriptToRun = 0x610002D2;
const uint32_t kMessageRunButton = 0x610002D3;
const uint32_t kMessageScriptMissing = 0x610002D4;
// The chooser asks for an existing file.
const unsigned kChooseExisting = 20;
// Yes and No with the question icon, No the default.
const unsigned kAskNoDefault = kMessageBoxYesNo | 0x20 | 0x100;

SessionScriptRunner& Runner()
{
    static SessionScriptRunner runner;
    return runner;
}

std::string Text(uint32_t code) { return MakeReportMessage(code).GetTextNoNewline(); }

SessionScriptStopper& Stopper()
{
    static SessionScriptStopper stopper;
    return stopper;
}

std::string Utf8(const std::u32string& text)
{
    return QString::fromUcs4(text.data(), int(text.size())).toStdString();
}

}  // namespace

void SetSessionScriptRunner(SessionScriptRunner runner) { Runner() = std::move(runner); }

void ChooseAndRunScript(MainFrameWindow* window)
{
    GlobalConfig* global = GetGlobalConfig();
    VString last = global ? global->GetText("Last Script Run") : VString();
    VString proposed = last.IsEmpty() ? VString("script.py") : ExpandPathMacros(last, nullptr, nullptr, nullptr, 0);
    std::string title = Text(kMessageSelectScriptToRun), run = Text(kMessageRunButton);
    VString filters = GetScriptFileFilters();
    VFileDialog dialog(true, proposed.GetString(), title.c_str(), run.c_str(), "*.py", proposed.GetString(),
                       kChooseExisting, filters.GetString(), window);
    if (dialog.DoModal() == 1)
        RunWindowScriptFile(window, window->GetActiveSession(), QString::fromUtf8(dialog.GetPathName().GetString()),
                            false);
}

bool RunWindowScriptFile(MainFrameWindow* window, TermSession* session, const QString& path, bool flag)
{
    RecentLists* recent = window ? window->GetRecentLists() : nullptr;
    if (!QFileInfo(path).isFile()) {
        QString question = QString::fromStdString(Text(kMessageScriptMissing));
        if (VMessageBoxQt(nullptr, question, kAskNoDefault, QString(), kMessageScriptMissing) == kMessageBoxAnswerYes &&
            recent && recent->Scripts()) {
            QString shown = QString(path).replace("&", "&&");
            recent->Scripts()->RemoveEntry(VString(shown.toUtf8().constData()));
        }
        return false;
    }
    if (!session || !Runner())
        return false;
    VReportMessageParams report;
    if (!Runner()(session, path.toStdString(), flag, report)) {
        if (report.GetCode() != 0)
            ReportMessage(kTopicShownToUser, report);
        return false;
    }
    if (recent)
        recent->AddScript(path);
    if (GlobalConfig* global = GetGlobalConfig())
        global->SetText("Last Script Run", path.toUtf8().constData());
    return true;
}

void WindowFrame::RunScriptFile(TermSession* session, const VString& path, bool flag)
{
    RunWindowScriptFile(window_, session, QString::fromUtf8(path.GetString()), flag);
}

void MainFrameWindow::OnScriptRun() { ChooseAndRunScript(this); }

void RecentLists::OnScriptRecentScript(QObject* action)
{
    VString path = RecentEntryText(action);
    if (!path.IsEmpty())
        RunWindowScriptFile(m_window, m_window->GetActiveSession(), QString::fromUtf8(path.GetString()), false);
}

void SetSessionScriptStopper(SessionScriptStopper stopper) { Stopper() = std::move(stopper); }

void StopSessionScript(TermSession* session)
{
    if (session && Stopper())
        Stopper()(session);
}

std::u32string RunScriptPrompt(const std::u32string& prompt, const std::u32string& title,
                               const std::u32string& defaultAnswer, bool masked, QWidget* parent)
{
    std::string secret = Utf8(defaultAnswer);
    VString response;
    int result = RunPromptDialog(Utf8(prompt).c_str(), Utf8(title).c_str(), secret.c_str(), masked, parent, response);
    // The default may be a saved password: no copy outlives the prompt.
    std::fill(secret.begin(), secret.end(), '\0');
    if (result != 1)
        return std::u32string();
    QVector<uint> units = QString::fromUtf8(response.GetString()).toUcs4();
    return std::u32string(units.begin(), units.end());
}

}  // namespace Halyard
