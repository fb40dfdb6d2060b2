/*
 * Asks for a typed line, an overwrite choice or a transfer type on the terminal. Each routine
 * builds its prompt text first, because AnsweredWithoutTerminal needs it to report a question that
 * could not be asked. That check then decides between answering 2, leaving the question to a form
 * and going on to read the terminal. An accepted line or key gives result 1 with the out values
 * set, anything else 2 with them untouched.
 */
#include "portage/core/prompts/console_questions.h"

#include <cctype>
#include <cstring>
#include <string>

#include "engine/base/app_services.h"
#include "portage/core/prompts/overwrite_question.h"
#include "foundation/reports/report_message.h"
#include "foundation/runtime/console_prompt.h"
#include "foundation/text/control_text.h"

namespace {

const uint32_t kTransferTypeQuestion = 0x61050056;

// Handled at once when nobody may be asked (the console tool then says
// which `question` it could not ask); false for "ask on the terminal" when
// the program is the console tool, else for "show the form".
bool AnsweredWithoutTerminal(int* result, bool* handled, const char* question)
{
    // A missing application object counts as nobody to ask, but the report is made only for a
    // console program.
    IApp* app = GetApp();
    if (!app || !app->CanPrompt()) {
        if (app && app->IsConsole())
            ReportUnaskedQuestion(nullptr, question);
        *result = 2;
        *handled = true;
        return true;
    }
    *handled = false;
    // In the graphical program this true makes the caller return `handled`, which is false, so a
    // form is shown.
    return !app->IsConsole();
}

// Letter case is ignored. -1 means that no listed key was pressed, which the caller turns into
// Cancel.
int KeyPosition(const VString& keys, int key)
{
    for (int i = 0; i < keys.GetLength(); ++i) {
        if (std::toupper((unsigned char)keys[i]) == std::toupper(key))
            return i;
    }
    return -1;
}

}  // namespace

void AppendConsoleChoice(VString& options, VString& keys, const char* option, char key)
{
    if (!options.IsEmpty())
        options.Append(", ", 2);
    options.Append(option, int(strlen(option)));
    keys.AppendChar(key);
}

bool TryConsolePrompt(const char* prompt, int* result, VString* answer, bool echoOff, bool allowEmpty)
{
    bool handled;
    VString shown = EscapeControlText(prompt);
    if (AnsweredWithoutTerminal(result, &handled, shown.GetString()))
        return handled;
    VString typed;
    // Read into `typed` first, so a cancelled prompt leaves the caller's string as it was.
    if (ConsolePromptLine(shown.GetString(), &typed, echoOff ? kPromptNoEcho : 0, '*', allowEmpty)) {
        *answer = typed;
        *result = 1;
    } else {
        *result = 2;
    }
    return true;
}

bool TryConsoleOverwritePrompt(const char* verb, int* result, int32_t* action, uint32_t choices, bool* all,
                               bool batch, const char* path)
{
    // With Yes, No and batch set and Resume not offered, the keys become YANOC.
    VString options, keys;
    if (choices & kOverwriteOfferYes) {
        AppendConsoleChoice(options, keys, "[Y]es", 'Y');
        if (batch)
            AppendConsoleChoice(options, keys, "Yes to [a]ll", 'A');
    }
    if (choices & kOverwriteOfferNo) {
        AppendConsoleChoice(options, keys, "[N]o", 'N');
        if (batch)
            AppendConsoleChoice(options, keys, "N[o] to all", 'O');
    }
    if (choices & kOverwriteOfferResume)
        AppendConsoleChoice(options, keys, "[R]esume", 'R');
    // C has no entry in kAnswers below, so pressing it leaves the result at 2.
    if (batch)
        AppendConsoleChoice(options, keys, "[C]ancel", 'C');

    VString prompt;
    VString shownPath = EscapeControlText(path);
    prompt.FormatMessage("%1 %2 (%3)? ", verb ? verb : "", shownPath.GetString(), options.GetString());
    bool handled;
    if (AnsweredWithoutTerminal(result, &handled, prompt.GetString()))
        return handled;
    int key = ConsolePromptKey(prompt.GetString(), keys.GetString());
    struct Answer {
        int key;
        int32_t action;
        bool all;
    };
    static const Answer kAnswers[] = {
        {'Y', 1, false}, {'A', 1, true}, {'N', 2, false}, {'O', 2, true}, {'R', 4, false},
    };
    *result = 2;
    for (const Answer& a : kAnswers) {
        if (a.key == key) {
            *action = a.action;
            *all = a.all;
            *result = 1;
        }
    }
    return true;
}

bool TryConsoleTransferTypePrompt(int* result, int32_t* type, bool* all, const wchar_t* fileName)
{
    VString name(fileName ? fileName : L"");
    VString shownName = EscapeControlText(name.GetString());
    VReportMessageParams question(kTransferTypeQuestion);
    question.AddArgument(shownName.GetString());
    // Its first line names the file; the menu follows.
    std::string asked = question.GetTextNoNewline();
    bool handled;
    // Without a line break find gives npos, and substr keeps the whole text.
    if (AnsweredWithoutTerminal(result, &handled, asked.substr(0, asked.find('\n')).c_str()))
        return handled;
    // The keys come from the menu alone: brackets in the name are no answers.
    VReportMessageParams menu(kTransferTypeQuestion);
    menu.AddArgument("");
    VString keys;
    const char* text = menu.GetTextNoNewline();
    // Takes the letter out of each [x] and stops at the first bracket that is not of that form.
    for (const char* p = strchr(text, '['); p && p[1] && p[2] == ']'; p = strchr(p + 3, '['))
        keys.AppendChar(p[1]);

    int position = KeyPosition(keys, ConsolePromptKey(question.GetTextNoNewline(), keys.GetString()));
    // Indexed by place in the menu, so the letters may change but their order may not: with keys
    // ABCD, D is position 3, binary for all. A fifth key would be out of range and cancel.
    static const struct {
        int32_t type;
        bool all;
    } kAnswers[] = {{1, false}, {1, true}, {2, false}, {2, true}};
    *result = 2;
    if (position >= 0 && position < int(sizeof kAnswers / sizeof kAnswers[0])) {
        *type = kAnswers[position].type;
        *all = kAnswers[position].all;
        *result = 1;
    }
    return true;
}
