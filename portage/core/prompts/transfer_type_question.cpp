/*
 * Asks for a file's transfer type, at the console first and otherwise through a modal form, with 2
 * as the result when no form can be made. The dialog base holds the form's logic and leaves the
 * controls to virtual methods. InitChoices sets the starting state, the two box handlers keep it
 * consistent, and Complete writes the answer and may record it in the file-type definitions.
 */
#include "portage/core/prompts/transfer_type_question.h"

#include <cwchar>

#include "config/model/file_types.h"
#include "engine/base/app_services.h"
#include "portage/core/prompts/console_questions.h"

namespace {

const uint32_t kFileTypeNotAdded = 0xE1050039;
const uint32_t kFileTypeNotChanged = 0xE105003A;

}  // namespace

int PromptForTransferType(int32_t* type, bool* all, const wchar_t* fileName)
{
    int result = 2;
    if (TryConsoleTransferTypePrompt(&result, type, all, fileName))
        return result;
    IPromptForms* forms = GetPromptForms();
    std::unique_ptr<ChooseTransferTypeDialogBase> dialog =
        forms ? forms->CreateTransferTypeDialog(type, all, fileName ? fileName : L"") : nullptr;
    return dialog ? dialog->DoModal() : 2;
}

ChooseTransferTypeDialogBase::ChooseTransferTypeDialogBase(int32_t* type, bool* all, const wchar_t* fileName)
    : m_type(type), m_all(all), m_fileName(fileName ? fileName : L"")
{
}

VString ChooseTransferTypeDialogBase::GetExtension() const
{
    const wchar_t* name = m_fileName.GetString();
    // The last dot counts, so "a.tar.gz" gives "gz" and ".profile" gives "profile". A name ending
    // in a dot gives empty text, which InitChoices treats as having no extension.
    const wchar_t* dot = wcsrchr(name, L'.');
    return VString(dot ? dot + 1 : L"");
}

void ChooseTransferTypeDialogBase::InitChoices()
{
    // Only 1 on entry preselects ASCII; any other value, an unset one included, starts as binary.
    m_binary = *m_type != 1 ? 1 : 0;
    m_useForAll = m_useForExtension = m_useForFilename = false;
    bool hasExtension = !GetExtension().IsEmpty();
    ShowUseForExtension(hasExtension);
    ShowUseForFilename(!hasExtension);
}

void ChooseTransferTypeDialogBase::OnUseForExtension()
{
    m_useForFilename = false;
    UpdateUseForFilename();
}

void ChooseTransferTypeDialogBase::OnUseForFilename()
{
    m_useForExtension = false;
    UpdateUseForExtension();
}

void ChooseTransferTypeDialogBase::Complete(bool ascii, bool useForAll, bool useForExtension, bool useForFilename)
{
    m_binary = ascii ? 0 : 1;
    m_useForAll = useForAll;
    m_useForExtension = useForExtension;
    m_useForFilename = useForFilename;
    int32_t chosen = m_binary ? 2 : 1;
    *m_type = chosen;
    *m_all = m_useForAll;
    // The answer is already stored at this point, so a failure below costs only the permanent
    // record.
    if (m_useForExtension || m_useForFilename) {
        IApp* app = GetApp();
        VFileTypeManager* types = app ? app->GetFileTypeManager() : nullptr;
        // A definition that already covers the name is changed in place; only an unknown name gets
        // a new one, for its extension or for the name itself.
        const VFileTypeDefinition* known = types ? types->FindForFileName(m_fileName.GetString()) : nullptr;
        if (known) {
            if (!types->SetTransferType(types->IndexOf(known), chosen)) {
                VReportMessageParams failure(kFileTypeNotChanged);
                ShowWarning(failure);
            }
        } else {
            VReportMessageParams reason;
            int type = chosen;
            // Without a type manager nothing is added and `reason` stays empty, so the warning
            // gets an empty argument.
            if (!types || types->AddForFileName(m_fileName.GetString(), m_useForExtension, &type, nullptr, reason) < 0) {
                VReportMessageParams failure(kFileTypeNotAdded);
                failure.AddArgument(reason.GetCode() ? reason.GetOneLineText() : "");
                ShowWarning(failure);
            }
        }
    }
    EndDialog(1);
}
