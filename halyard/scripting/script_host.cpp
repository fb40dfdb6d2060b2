/*
 * Keeps the process-wide settings that scripts share: the host that serves them, the finder that
 * picks a window's own host, the program arguments and the column limit. It also gives the host
 * interface its default clipboard and message box, and splits argument texts into words. Of the
 * shared state only the column limit is atomic; the rest has no lock and depends on being used
 * from one thread.
 */
#include "halyard/scripting/script_host.h"

#include <QClipboard>
#include <QGuiApplication>

#include <atomic>

#include "foundation/reports/message_box.h"
#include "halyard/scripting/script_text.h"

namespace Halyard {

namespace {
// Not owned: nothing here deletes the host, so whoever sets it must replace it before it goes
// away.
IScriptHost* g_host = nullptr;
ScriptHostFinder g_finder = nullptr;
std::vector<std::string> g_programArguments;
// The widest screen a session may have unless the command line says less.
std::atomic<int> g_maxColumns{1024};
}  // namespace

namespace {
// Only a program with a window system has a clipboard.
QClipboard* Clipboard()
{
    // The cast gives null both when there is no application object and when it is a plain
    // QCoreApplication. Reading then yields empty text and writing does nothing.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}
}  // namespace

std::u32string IScriptHost::GetClipboardText()
{
    QClipboard* clipboard = Clipboard();
    return clipboard ? clipboard->text().toStdU32String() : std::u32string();
}

void IScriptHost::SetClipboardText(const std::u32string& text)
{
    if (QClipboard* clipboard = Clipboard())
        clipboard->setText(QString::fromStdU32String(text));
}

int IScriptHost::MessageBox(const std::u32string& text, const std::u32string& caption, unsigned flags)
{
    std::string narrowText = U32ToUtf8(text), narrowCaption = U32ToUtf8(caption);
    return VMessageBoxNoParent(narrowText.c_str(), flags, narrowCaption.c_str());
}

void SetScriptHost(IScriptHost* host) { g_host = host; }
IScriptHost* GetScriptHost() { return g_host; }
void SetScriptHostFinder(ScriptHostFinder finder) { g_finder = finder; }

IScriptHost* GetScriptHost(TermSession* session)
{
    // The finder is asked only for a real session. With a null session, no finder, or no answer
    // from it, the general host is used, which may itself be null.
    IScriptHost* found = g_finder && session ? g_finder(session) : nullptr;
    return found ? found : g_host;
}

void SetProgramScriptArguments(const std::vector<std::string>& arguments) { g_programArguments = arguments; }

std::vector<std::u32string> GetProgramScriptArguments()
{
    std::vector<std::u32string> arguments;
    for (const std::string& argument : g_programArguments)
        arguments.push_back(Utf8ToU32(argument));
    return arguments;
}
void SetScriptMaxColumns(int columns) { g_maxColumns = columns; }
int GetScriptMaxColumns() { return g_maxColumns; }

std::vector<std::u32string> ParseScriptArguments(const std::u32string& commandLine)
{
    std::vector<std::u32string> words, arguments;
    size_t at = 0;
    while (at < commandLine.size()) {
        while (at < commandLine.size() && commandLine[at] == U' ')
            ++at;
        if (at >= commandLine.size())
            break;
        std::u32string word;
        if (commandLine[at] == U'"') {
            size_t end = commandLine.find(U'"', at + 1);
            // An opening quote without its partner takes the rest of the line. Quotes matter only
            // at the start of a word here: `a"b c"` becomes the two words `a"b` and `c"`.
            word = commandLine.substr(at + 1, end == std::u32string::npos ? std::u32string::npos : end - at - 1);
            at = end == std::u32string::npos ? commandLine.size() : end + 1;
        } else {
            size_t end = commandLine.find(U' ', at);
            word = commandLine.substr(at, end == std::u32string::npos ? std::u32string::npos : end - at);
            at = end == std::u32string::npos ? commandLine.size() : end;
        }
        words.push_back(word);
    }
    // The word after the switch is consumed with it, so `/ARG /ARG x` gives the single argument
    // "/ARG". A switch at the very end has no value and is dropped.
    for (size_t i = 0; i + 1 < words.size(); ++i)
        if (words[i] == U"/ARG" || words[i] == U"/arg")
            arguments.push_back(words[++i]);
    return arguments;
}

std::vector<std::string> SplitArgumentText(const std::string& text)
{
    std::vector<std::string> arguments;
    std::string token;
    // Tells an empty quoted argument from no argument at all. The text `a"b c" '' d` gives "ab c",
    // an empty string and "d".
    bool inToken = false;
    char quote = 0;
    for (char c : text) {
        // Inside quotes everything but the same quote mark is kept, including blanks and the other
        // kind of quote.
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                token += c;
        } else if (c == '"' || c == '\'') {
            quote = c;
            inToken = true;
        } else if (c == ' ' || c == '\t') {
            if (inToken)
                arguments.push_back(token);
            token.clear();
            inToken = false;
        } else {
            token += c;
            inToken = true;
        }
    }
    // Flushes the last argument, also when its quote was never closed.
    if (inToken)
        arguments.push_back(token);
    return arguments;
}

}  // namespace Halyard
