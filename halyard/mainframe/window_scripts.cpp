#include "halyard/mainframe/window_scripts.h"

#include <QString>

#include "halyard/mainframe/prompt_dialog.h"

namespace Halyard {

namespace {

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
