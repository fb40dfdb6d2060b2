// The question a transfer asks when it cannot tell whether its remote
// target exists: replace it or not, for this file or the whole batch.
#pragma once

#include <cstdint>

#include "foundation/text/vstring.h"
#include "portage/core/prompts/prompt_dialog.h"

// 1 with `action` (1 replace, 2 skip) and `all` set; 2 when cancelled (the
// out values untouched); 7 when the form was aborted.
int PromptForReplace(const char* fileName, int32_t* action, bool* all);

class ConfirmReplaceDialogBase : public PromptDialog {
public:
    ConfirmReplaceDialogBase(const char* fileName, int32_t* action, bool* all)
        : m_fileName(fileName), m_action(action), m_all(all) {}

    const VString& GetFileName() const { return m_fileName; }
    // Yes, Yes to All, No, No to All: each ends the form with 1.
    void OnYes() { Choose(1, false); }
    void OnYesToAll() { Choose(1, true); }
    void OnNo() { Choose(2, false); }
    void OnNoToAll() { Choose(2, true); }

protected:
    void Choose(int32_t action, bool all)
    {
        *m_action = action;
        *m_all = all;
        EndDialog(1);
    }

    VString m_fileName;
    int32_t* m_action;
    bool* m_all;
};
