/*
 * Keeps the one factory pointer that the prompt routines share.
 */
#include "portage/core/prompts/prompt_dialog.h"

namespace {
IPromptForms* g_forms = nullptr;
}

void SetPromptForms(IPromptForms* forms)
{
    g_forms = forms;
}

IPromptForms* GetPromptForms()
{
    return g_forms;
}
