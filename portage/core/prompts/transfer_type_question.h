// The question a transfer or a comparison asks for a file whose type the
// file-type definitions leave open: ASCII or binary, optionally kept for the
// file's name or extension, or for the rest of the operation.
#pragma once

#include <cstdint>

#include "foundation/reports/report_message.h"
#include "foundation/text/vstring.h"
#include "foundation/text/vunicode_string.h"
#include "portage/core/prompts/prompt_dialog.h"

// 1 with `type` (1 ASCII, 2 binary) and `all` set; 2 when cancelled (the
// out values untouched); 7 when the form was aborted. `type` on entry
// preselects the choice.
int PromptForTransferType(int32_t* type, bool* all, const wchar_t* fileName);

class ChooseTransferTypeDialogBase : public PromptDialog {
public:
    ChooseTransferTypeDialogBase(int32_t* type, bool* all, const wchar_t* fileName);

    const VUnicodeString& GetFileName() const { return m_fileName; }
    // The text after the last "."; empty without one.
    VString GetExtension() const;
    bool IsBinary() const { return m_binary == 1; }
    bool UseForAll() const { return m_useForAll; }
    bool UseForExtension() const { return m_useForExtension; }
    bool UseForFilename() const { return m_useForFilename; }

    // The two always-use boxes exclude each other.
    void OnUseForExtension();
    void OnUseForFilename();
    // OK with the controls' states: the type and `all` out, the choice made
    // permanent when asked (a failure is shown, the answer stands), then
    // the form ends with 1.
    void Complete(bool ascii, bool useForAll, bool useForExtension, bool useForFilename);

protected:
    // From the type on entry; shows exactly one of the always-use boxes.
    void InitChoices();
    virtual void ShowUseForExtension(bool visible) = 0;
    virtual void ShowUseForFilename(bool visible) = 0;
    virtual void UpdateUseForExtension() = 0;
    virtual void UpdateUseForFilename() = 0;
    // A warning box without a parent window.
    virtual void ShowWarning(VReportMessageParams& message) = 0;

    int32_t* m_type;
    bool* m_all;
    VUnicodeString m_fileName;
    int32_t m_binary = -1;
    bool m_useForAll = false;
    bool m_useForExtension = false;
    bool m_useForFilename = false;
};
