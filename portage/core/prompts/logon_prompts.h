// The logon prompts the engine raises when it lacks a piece of logon data,
// and the free-form prompt of a remote program. Each returns 1 (OK), 2
// (Cancel, also after /NoPrompt without touching anything) or 7 (the form
// was aborted), writes the answer into the caller's string (a secure string
// stays secure) and the state of the form's save box into `save`.
#pragma once

#include "foundation/text/vstring.h"
#include "portage/core/prompts/prompt_dialog.h"

enum LogonPromptKind {
    kLogonUsername,
    kLogonPassword,
    kLogonAccount,
    kLogonProxyUsername,
    kLogonProxyPassword,
    kLogonResponse,
};

// What a logon form shows. The user-name forms write `answer` themselves
// on OK; for the others the routine copies the form's text afterwards.
struct LogonRequest {
    LogonPromptKind kind = kLogonUsername;
    VString instruction;  // the form's first line
    VString prompt;       // response: the field's label; proxy password: the server's prompt
    bool showSave = false;
    bool retry = false;
    bool hideInput = false;
    bool save = false;    // the save box's state at the start (response only)
    VString* answer = nullptr;
};

// The six logon forms' shared base.
class LoginDialogBase : public PromptDialog {
public:
    // The line edit's text, assigned into `target`.
    virtual void GetAnswer(VString& target) = 0;
    // The save box's state when OK was pressed (the start value otherwise).
    virtual bool GetSaveChoice() = 0;
};

int PromptForUsername(VString* user, bool showSave, bool retry, bool* save);
// The host of a session that names none, asked on the terminal only (echo
// on, an empty answer asked again); 2 without a terminal to ask on.
int PromptForHostName(VString* host);
int PromptForProxyUsername(VString* user, bool showSave, bool* save);
int PromptForPassword(VString* password, bool showSave, bool hideInput, bool retry, bool* save);
int PromptForAccount(VString* account, bool showSave, bool retry, bool* save);
int PromptForProxyPassword(VString* password, bool showSave, const char* serverPrompt, bool* save);
// `save` is in and out; `closedFromOutside` is set when CancelResponsePrompt
// withdrew the prompt, and the answer is then to be ignored.
int PromptForResponse(VString* response, const char* instruction, const char* prompt, bool showSave,
                      bool hideInput, bool* save, bool* closedFromOutside);
// Withdraws the newest open response prompt; false when none is open.
bool CancelResponsePrompt();
