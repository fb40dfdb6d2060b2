/*
 * Fills the window from a file type definition, handles its buttons and in-place edits, and writes
 * the result back on OK. Controls are reached through virtual functions of the derived class,
 * which must have built them before InitControls runs. The name, command and icon are worked on in
 * members, while the two lists and both choices live in the controls until OnOK reads them. An
 * addition takes two steps: a placeholder is inserted and opened for typing, and the end of that
 * edit replaces it with the checked text.
 */
#include "options/session_options/file_type_editor_base.h"

#include "config/model/file_types.h"
#include "foundation/reports/report_message.h"
#include "options/global_options/page_form.h"
#include "widgets/choosers/file_dialog.h"
#include "widgets/choosers/file_filters.h"
#include "widgets/dialogs/message_box.h"
#include "options/helpers/command_line.h"
#include "options/session_options/change_icon_dialog.h"

namespace {

const uint32_t kTextNewExtension = 0x61380060u;
const uint32_t kTextNewFilename = 0x61380061u;
const uint32_t kTextAllFiles = 0x61380078u;
const uint32_t kTextAscii = 0x613800A7u;
const uint32_t kTextBinary = 0x613800A8u;
const uint32_t kTextUseGlobal = 0x613800A9u;
const uint32_t kTextPromptType = 0x613800AAu;
const uint32_t kTextOpen = 0x613800ABu;
const uint32_t kTextSaveToDisk = 0x613800ACu;
const uint32_t kTextPromptAction = 0x613800ADu;
const uint32_t kMessageNoProgram = 0x613800AFu;
const uint32_t kMessageSeparatorInEntry = 0xE1380160u;


}  // namespace

EditFileTypesDialogBase::EditFileTypesDialogBase(VFileTypeDefinition* definition, VFileTypeManager* fileTypes,
                                                 VIconManager* icons, QWidget* parent)
    : VDialog(parent), definition_(definition), fileTypes_(fileTypes), icons_(icons)
{
}

void EditFileTypesDialogBase::InitControls()
{
    description_ = definition_->GetName();
    iconFile_ = definition_->m_iconFile;
    iconNumber_ = definition_->m_iconNumber;
    // In Windows file type registrations, "%1" as the icon stands for the file itself, so there is
    // no separate icon file to choose from.
    if (iconFile_ == "%1")
        EnableChangeIcon(false);

    ClearExtensions();
    for (const VString& extension : definition_->m_extensions)
        InsertExtension(extension, false);
    const bool extensions = GetExtensionCount() > 0;
    SelectExtension(extensions ? 0 : -1);
    EnableExtensionButtons(extensions);

    ClearFilenames();
    for (const VUnicodeString& name : definition_->m_fileNames)
        InsertFilename(name, false);
    const bool names = GetFilenameCount() > 0;
    SelectFilename(names ? 0 : -1);
    EnableFilenameRemove(names);

    // The positions returned here are kept, so the switch below and OnOK do not depend on the
    // order in which the entries are added.
    ClearTransferTypes();
    ascii_ = AddTransferType(VString(OneLineMessage(kTextAscii).c_str()));
    binary_ = AddTransferType(VString(OneLineMessage(kTextBinary).c_str()));
    useGlobal_ = AddTransferType(VString(OneLineMessage(kTextUseGlobal).c_str()));
    promptType_ = AddTransferType(VString(OneLineMessage(kTextPromptType).c_str()));
    switch (definition_->m_transferType) {
    case kFileTypeAscii: SelectTransferType(ascii_); break;
    case kFileTypeBinary: SelectTransferType(binary_); break;
    case kFileTypeUseGlobalTransfer: SelectTransferType(useGlobal_); break;
    default: SelectTransferType(promptType_); break;
    }

    openWith_ = definition_->m_openCommand;

    ClearRemoteOpenActions();
    open_ = AddRemoteOpenAction(VString(OneLineMessage(kTextOpen).c_str()));
    saveToDisk_ = AddRemoteOpenAction(VString(OneLineMessage(kTextSaveToDisk).c_str()));
    promptAction_ = AddRemoteOpenAction(VString(OneLineMessage(kTextPromptAction).c_str()));
    // An action the list does not offer is shown as the prompting entry, although the definition
    // still holds the stored value.
    switch (definition_->m_openAction) {
    case kFileTypeOpen: SelectRemoteOpenAction(open_); break;
    case kFileTypeSaveToDisk: SelectRemoteOpenAction(saveToDisk_); break;
    default: SelectRemoteOpenAction(promptAction_); break;
    }

    ShowTexts();
    ShowIcon();
}

void EditFileTypesDialogBase::OnAddExt()
{
    // The row comes back after sorting, so the edit opens on the placeholder wherever it landed;
    // OnEndExtensionEdit later replaces or drops it.
    int row = InsertExtension(VString(OneLineMessage(kTextNewExtension).c_str()), true);
    if (row >= 0)
        EditExtension(row);
}

void EditFileTypesDialogBase::OnFilenameAdd()
{
    int row = InsertFilename(VUnicodeString(VString(OneLineMessage(kTextNewFilename).c_str())), true);
    if (row >= 0)
        EditFilename(row);
}

// The last dot decides: "archive.tar.gz" gives "gz", and "*.txt" gives "txt", its dot being at 1
// and the text from 2 on kept. Without a dot, " log " gives "log". For "txt." the dot at 3 is the
// last of 4 characters, so the result is empty and the caller adds nothing.
VString EditFileTypesDialogBase::ExtensionFromTyped(const VString& typed)
{
    VString text = typed;
    int dot = text.ReverseFind('.');
    if (dot >= 0) {
        if (dot == text.GetLength() - 1)
            return VString();
        text = text.Mid(dot + 1);
    } else {
        text.TrimLeft();
    }
    text.TrimRight();
    return text;
}

bool EditFileTypesDialogBase::CheckEntryText(const VUnicodeString& text)
{
    // Stops at the first "|", so "a|b|c" is reported once, with the full text as the argument.
    for (int i = 0; i < text.GetLength(); ++i)
        if (text[i] == L'|') {
            VReportMessageParams message(kMessageSeparatorInEntry);
            message.AddArgumentWide(text.GetString());
            VReportMessageBoxNoParent(message, 0x30, nullptr);
            return false;
        }
    return true;
}

void EditFileTypesDialogBase::OnEndExtensionEdit(int row, const wchar_t* text)
{
    // The placeholder goes first, whatever was typed, so a cancelled, empty or refused edit adds
    // nothing to the list. Accepted text is then inserted as a settled entry, whose edits are
    // refused.
    DeleteExtension(row);
    if (text == nullptr)
        return;
    VString extension = ExtensionFromTyped(VString(text));
    if (extension.IsEmpty() || !CheckEntryText(VUnicodeString(extension)))
        return;
    int added = InsertExtension(extension, false);
    SelectExtension(added >= 0 ? added : -1);
    EnableExtensionButtons(added >= 0);
}

void EditFileTypesDialogBase::OnEndFilenameEdit(int row, const wchar_t* text)
{
    // Unlike an extension, a file name is kept as typed: dots and blanks are part of it, so
    // ".profile" stays whole.
    DeleteFilename(row);
    if (text == nullptr || *text == L'\0')
        return;
    VUnicodeString name(text);
    if (!CheckEntryText(name))
        return;
    int added = InsertFilename(name, false);
    SelectFilename(added);
    EnableFilenameRemove(added >= 0);
}

// row is the removed entry's old row and left is the count after the removal. With three entries,
// removing row 1 leaves 2 and selects row 1, the entry that followed; removing row 2 selects left
// - 1 = 1, the new last one. With none left, the buttons that need a selection are disabled.
void EditFileTypesDialogBase::SelectAfterRemoval(int row, int left, bool extensions)
{
    if (left > 0) {
        int next = row < left ? row : left - 1;
        extensions ? SelectExtension(next) : SelectFilename(next);
        return;
    }
    if (extensions) {
        SelectExtension(-1);
        EnableExtensionButtons(false);
    } else {
        SelectFilename(-1);
        EnableFilenameRemove(false);
    }
}

void EditFileTypesDialogBase::OnRemoveExt()
{
    int row = GetCurrentExtension();
    if (row < 0)
        return;
    // The deletion runs while the arguments are evaluated, so SelectAfterRemoval sees the list
    // already shortened.
    SelectAfterRemoval(row, DeleteExtension(row), true);
}

void EditFileTypesDialogBase::OnFilenameRemove()
{
    int row = GetCurrentFilename();
    if (row < 0)
        return;
    SelectAfterRemoval(row, DeleteFilename(row), false);
}

// Takes the defaults of the selected extension and replaces the name, command, transfer type and
// icon in the window; the lists and the remote open action stay. The definition itself changes on
// OK.
void EditFileTypesDialogBase::OnLoadDefaults()
{
    int row = GetCurrentExtension();
    if (row < 0)
        return;
    VFileTypeDefinition defaults;
    GetDefaultFileTypeDefinition(GetExtension(row).GetString(), defaults);
    description_ = defaults.GetName();
    openWith_ = defaults.m_openCommand;
    switch (defaults.m_transferType) {
    case kFileTypeAscii: SelectTransferType(ascii_); break;
    case kFileTypeBinary: SelectTransferType(binary_); break;
    case kFileTypeUseGlobalTransfer: SelectTransferType(useGlobal_); break;
    default: SelectTransferType(promptType_); break;
    }
    iconFile_ = defaults.m_iconFile;
    iconNumber_ = defaults.m_iconNumber;
    ShowTexts();
    ShowIcon();
}

void EditFileTypesDialogBase::OnBrowse()
{
    // Picks up what is typed first: ShowTexts at the end rewrites both fields and would otherwise
    // bring back an older description.
    ReadTexts();
    FileFilterList filters;
    filters.Add(VReportMessageParams(kTextAllFiles), "*.*");
    const VString filterText = filters.ToFilterText();
    VString start = openWith_;
    if (!StripCommandArguments(start)) {
        start.Empty();
        VString blank = openWith_;
        blank.TrimLeft();
        // The message is for a command of blanks alone, which is not empty as typed but is after
        // trimming. An empty field goes straight to the file dialog.
        if (!openWith_.IsEmpty() && blank.IsEmpty()) {
            VReportMessageParams message(kMessageNoProgram);
            if (VReportMessageBoxNoParent(message, 0, nullptr) == kResultCancel)
                return;
        }
    }
    VFileDialog dialog(true, nullptr, nullptr, nullptr, nullptr, start.GetString(), 0, filterText.GetString(),
                       nullptr);
    if (dialog.DoModal() != kResultOk)
        return;
    openWith_ = dialog.GetPathName();
    ShowTexts();
}

void EditFileTypesDialogBase::OnChangeIcon()
{
    // The dialog works on the window's own copies, so a changed icon reaches the definition in
    // OnOK and not before.
    ChangeIconDialog dialog(&iconFile_, &iconNumber_, nullptr);
    if (dialog.DoModal() == kResultOk)
        ShowIcon();
}

void EditFileTypesDialogBase::OnOK()
{
    ReadTexts();
    // Emptied first, or the old extensions would stay beside those read from the list.
    definition_->m_extensions.RemoveAll();
    for (int i = 0; i < GetExtensionCount(); ++i)
        definition_->m_extensions.Add(GetExtension(i));
    definition_->m_fileNames.RemoveAll();
    for (int i = 0; i < GetFilenameCount(); ++i)
        definition_->m_fileNames.Add(GetFilename(i));

    const int transfer = GetTransferType();
    definition_->m_transferType = transfer == ascii_       ? kFileTypeAscii
                                  : transfer == binary_    ? kFileTypeBinary
                                  : transfer == useGlobal_ ? kFileTypeUseGlobalTransfer
                                                           : kFileTypeAskTransfer;
    definition_->SetName(description_.GetString());
    definition_->m_openCommand = openWith_;

    const int action = GetRemoteOpenAction();
    const int32_t stored = definition_->m_openAction;
    // With a stored action outside these three, OK alone leaves it. Picking an entry sets
    // remoteOpenPicked_, even if it is the prompting one already shown, and the stored value is
    // then replaced.
    const bool offered = stored == kFileTypeOpen || stored == kFileTypeSaveToDisk || stored == kFileTypePromptAction;
    if (offered || remoteOpenPicked_)
        definition_->m_openAction = action == open_         ? kFileTypeOpen
                                    : action == saveToDisk_ ? kFileTypeSaveToDisk
                                                            : kFileTypePromptAction;

    definition_->m_iconFile = iconFile_;
    definition_->m_iconNumber = iconNumber_;
    EndDialog(kResultOk);
}
