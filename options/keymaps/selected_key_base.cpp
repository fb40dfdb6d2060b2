/*
 * Maps function codes to action categories through one table of code ranges, and turns a chosen
 * category back into a function code and arguments. ApplyToKeymap asks GetSelection for the new
 * action, which reads the controls through the virtual getters, then writes it to the map and
 * notes whether it differs from the old one.
 */
#include "options/keymaps/selected_key_base.h"

#include "config/keys/keymap.h"
#include "foundation/reports/report_message.h"
#include "widgets/choosers/browse.h"
#include "widgets/choosers/file_filters.h"

namespace {

// Both ends of the range belong to the category.
struct CategoryRange {
    uint32_t label;
    int32_t first;
    int32_t last;
};

// Indexed by KeyFunctionCategory, so the rows must keep the enum's order. The ranges do not
// overlap and together cover 0 to 253; code 160, for example, falls in 158 to 164, the row of
// kCategorySsh.
const CategoryRange kCategories[kCategoryCount] = {
    {0x61330041u, 0, 1},     {0x61330042u, 17, 152},  {0x61330043u, 5, 16},  {0x61330044u, 153, 157},
    {0x61330045u, 165, 207}, {0x61330046u, 208, 253}, {0x61330047u, 158, 164}, {0x61330048u, 2, 2},
    {0x61330049u, 3, 3},     {0x6133004Au, 4, 4},
};

const int32_t kFunctionVtF15 = 242;
const int32_t kFunctionVtF16 = 243;
const unsigned kBrowseOptions = 20;

VString MessageText(uint32_t code)
{
    VReportMessageParams message(code);
    return VString(message.GetOneLineTextTrimmed());
}

}  // namespace

uint32_t KeyFunctionCategoryMessage(int category)
{
    return category >= 0 && category < kCategoryCount ? kCategories[category].label : 0;
}

int KeyFunctionCategoryOf(int32_t function)
{
    for (int category = 0; category < kCategoryCount; ++category)
        if (function >= kCategories[category].first && function <= kCategories[category].last)
            return category;
    // Codes outside the table, such as -1 or 254, are treated as Send String.
    return kCategorySendString;
}

SelectedKeyDialogBase::SelectedKeyDialogBase(Keymap& keymap, QWidget* parent) : VDialog(parent), keymap_(keymap) {}

int SelectedKeyDialogBase::GetCategoryOfKey(uint32_t key)
{
    return KeyFunctionCategoryOf(keymap_.GetFunction(key));
}

void SelectedKeyDialogBase::GetSelection(int category, int32_t& function, VString& argument, VString& argument2)
{
    switch (category) {
    case kCategorySendString:
        function = kKeyFunctionSend;
        argument = GetSendString();
        break;
    case kCategoryMenu:
        function = GetMenuFunction();
        break;
    case kCategoryScrollBar:
        function = GetScrollBarFunction();
        break;
    case kCategoryTelnet:
        function = GetTelnetFunction();
        break;
    case kCategoryTn3270:
        function = GetTn3270Function();
        break;
    case kCategoryVt:
        function = GetVtFunction();
        break;
    case kCategorySsh:
        function = GetSshFunction();
        break;
    case kCategoryRunScript:
        function = kKeyFunctionRun;
        argument = GetFileName();
        argument2 = GetScriptArguments();
        break;
    case kCategoryLaunch: {
        function = kKeyFunctionLaunch;
        VString program = GetFileName();
        // The program is quoted unless it already starts with a quote, so that a path with spaces
        // stays one word: C:\My Tools\a.exe with the arguments -x becomes "C:\My Tools\a.exe" -x.
        if (!program.IsEmpty() && program[0] != '"')
            program = VString("\"") + program + "\"";
        VString arguments = GetApplicationArguments();
        if (!arguments.IsEmpty())
            program += VString(" ") + arguments;
        argument = program;
        break;
    }
    default:
        function = kKeyFunctionDisabled;
        break;
    }
}

void SelectedKeyDialogBase::ApplyToKeymap(uint32_t key, int category)
{
    // The old values must be read before the setters below overwrite them, or the comparison at
    // the end would find no change.
    int32_t oldFunction = keymap_.GetFunction(key);
    VString oldArgument = keymap_.GetArgument(key);
    VString oldArgument2 = keymap_.GetArgument2(key);
    int32_t function = kKeyFunctionNone;
    // Both start empty, and GetSelection leaves them so for the function-list categories; changing
    // a key from Send String to a menu function thus clears its old text.
    VString argument, argument2;
    GetSelection(category, function, argument, argument2);
    keymap_.SetFunction(key, function);
    keymap_.SetArgument(key, argument.GetString());
    keymap_.SetArgument2(key, argument2.GetString());
    if (function != oldFunction || argument != oldArgument || argument2 != oldArgument2)
        modified_ = true;
}

void SelectedKeyDialogBase::AppendVtSuffix(int32_t function, VString& text)
{
    if (function == kFunctionVtF15)
        text += " (HELP)";
    else if (function == kFunctionVtF16)
        text += " (DO)";
}

int SelectedKeyDialogBase::BrowseForFile(int category, QLineEdit* edit, QWidget* parent)
{
    VString title, filters;
    if (category == kCategoryLaunch) {
        title = MessageText(kMessageSelectExecutable);
        FileFilterList list;
        list.Add(VReportMessageParams(kMessageAllFilesPattern), "*.*");
        filters = list.ToFilterText();
    } else if (category == kCategoryRunScript) {
        title = MessageText(kMessageSelectScriptFile);
        filters = GetScriptFileFilters();
    }
    // For the other categories title and filters stay empty and are passed as null.
    return BrowseForFileToEdit(edit, true, nullptr, title.IsEmpty() ? nullptr : title.GetString(), nullptr, nullptr,
                               kBrowseOptions, filters.IsEmpty() ? nullptr : filters.GetString(), parent);
}
