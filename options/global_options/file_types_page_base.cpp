/*
 * Runs the file type list against the live set, with the widgets behind virtual hooks. A handler
 * takes the current row, turns it into an index in the set through GetItemTypeIndex, and works
 * with that index, since the list is sorted and the set is not. Editing happens on a separate
 * definition, which is stored only after the editor ends with OK. Removing and resetting rebuild
 * the whole list, so that rows and indexes agree again. The details pass through four protected
 * strings, which must be set before the icon and text hooks are called.
 */
#include "options/global_options/file_types_page_base.h"

#include <string>

#include "config/model/file_types.h"
#include "foundation/reports/report_message.h"
#include "options/global_options/page_form.h"
#include "widgets/dialogs/application_name.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/widgets/icon_manager.h"
#include "options/helpers/command_line.h"
#include "options/session_options/file_type_editor.h"

namespace {

const uint32_t kTextDescription = 0x613800B7u;
const uint32_t kMessageNotFound = 0x61380055u;
const uint32_t kMessageExtensionNotAdded = 0xE1380056u;
const uint32_t kMessageFileNameNotAdded = 0xE1380057u;
const uint32_t kMessageIconNotChanged = 0xE1380058u;
const uint32_t kMessageNameNotChanged = 0xE1380059u;
const uint32_t kMessageTransferNotChanged = 0xE138005Au;
const uint32_t kMessageCommandNotChanged = 0xE138005Bu;
const uint32_t kMessageActionNotChanged = 0xE138005Cu;
const uint32_t kMessageTypeExists = 0xE138005Du;
const uint32_t kQuestionDelete = 0x6138005Eu;
const uint32_t kQuestionResetAll = 0x6138005Fu;

const unsigned kWarningBox = 0x30;
const unsigned kQuestionBox = 0x34;

// Extensions are narrow strings and file names wide ones, hence the two optional arguments; a null
// one is left out of the message.
void Warn(uint32_t code, const char* argument = nullptr, const wchar_t* wideArgument = nullptr)
{
    VReportMessageParams message(code);
    if (argument)
        message.AddArgument(argument);
    if (wideArgument)
        message.AddArgumentWide(wideArgument);
    VReportMessageBoxNoParent(message, kWarningBox, nullptr);
}

bool AskYes(uint32_t code)
{
    VReportMessageParams message(code);
    // An answer other than Yes counts as a refusal.
    return VReportMessageBoxNoParent(message, kQuestionBox, nullptr) == kResultYes;
}

// Case is ignored, so "TXT" counts as held when "txt" is. ApplyEdit therefore sees no change when
// only the case differs.
bool HoldsExtension(const VFileTypeDefinition& definition, const VString& extension)
{
    for (const VString& held : definition.m_extensions)
        if (held.CompareNoCase(extension) == 0)
            return true;
    return false;
}

bool HoldsFileName(const VFileTypeDefinition& definition, const VUnicodeString& name)
{
    for (const VUnicodeString& held : definition.m_fileNames)
        if (held.CompareNoCase(name.GetString()) == 0)
            return true;
    return false;
}

// "htm" and "html" give "htm, html"; an empty array gives an empty string.
template <class S>
S Joined(const VArray<S>& items)
{
    S text;
    for (unsigned i = 0; i < items.GetCount(); ++i) {
        if (i > 0)
            text += S(", ");
        text += items[i];
    }
    return text;
}


}  // namespace

GlobalFileTypesPageBase::GlobalFileTypesPageBase(VFileTypeManager* fileTypes, VIconManager* icons, bool* changed)
    : fileTypes_(fileTypes), icons_(icons), changed_(changed)
{
}

const char* GlobalFileTypesPageBase::TransferTypeText(int transferType)
{
    switch (transferType) {
    case kFileTypeUseGlobalTransfer: return "Unknown: use global transfer type";
    case kFileTypeAscii: return "ASCII";
    case kFileTypeBinary: return "Binary";
    // Values not listed above also read as asking the user.
    default: return "Unknown: ask user";
    }
}

void GlobalFileTypesPageBase::RaiseChanged()
{
    if (changed_)
        *changed_ = true;
}

int GlobalFileTypesPageBase::RunEditor(VFileTypeDefinition& definition)
{
    // The editor works through a pointer to the caller's definition. Callers pass a new one or a
    // copy, so cancelling leaves the stored set as it was.
    EditFileTypesDialog editor(&definition, fileTypes_, icons_, nullptr);
    return editor.DoModal();
}

void GlobalFileTypesPageBase::InitFileTypesPage()
{
    PrepareList();
    SetListHeading(VString(OneLineMessage(kTextDescription).c_str()));
    // Filling also sorts, so row 0 selected below is the first name in sorted order.
    FillTypeList();
    FocusList();
    SelectItem(0);
    // Covers the empty list too, where no row becomes current: -1 blanks the details and disables
    // Edit and Delete.
    ShowTypeDetails(GetCurrentItem());
}

void GlobalFileTypesPageBase::FillTypeList()
{
    // Only appends, so a caller that rebuilds the list has to clear it first. Drawing is off until
    // the rows are in and sorted.
    SetListRedraw(false);
    for (int i = 0; i < fileTypes_->GetCount(); ++i)
        InsertTypeItem(fileTypes_->GetDefinition(i)->GetName(), i);
    SortList();
    SetListRedraw(true);
}

void GlobalFileTypesPageBase::ShowTypeDetails(int row)
{
    if (row < 0) {
        program_.Empty();
        extensions_.Empty();
        fileNames_ = VUnicodeString();
        transferType_.Empty();
        ShowIcons(nullptr);
        EnableEditRemove(false);
        ShowDetailTexts();
        return;
    }
    const int index = GetItemTypeIndex(row);
    const VFileTypeDefinition* definition = fileTypes_->GetDefinition(index);
    // An index that the set does not know leaves the previous details on show.
    if (!definition)
        return;
    transferType_ = TransferTypeText(definition->m_transferType);
    extensions_ = Joined(definition->m_extensions);
    fileNames_ = Joined(definition->m_fileNames);
    program_ = definition->m_openCommand;
    // Only the program is shown, not its arguments; a command that cannot be reduced to one shows
    // as empty.
    if (!StripCommandArguments(program_))
        program_.Empty();
    // Called for its effect on the icon service and not for its result: ShowIcons reads
    // m_loadedIconIndex right after.
    if (definition->m_loadedIconIndex < 0)
        icons_->GetFileTypeIconIndex(index);
    ShowIcons(definition);
    EnableEditRemove(true);
    ShowDetailTexts();
}

void GlobalFileTypesPageBase::OnAdd()
{
    VFileTypeDefinition definition;
    if (RunEditor(definition) != kResultOk) {
        FocusList();
        return;
    }
    RaiseChanged();
    // Taken before Add to tell a new type from an existing one: with 10 types, a new one gets
    // index 10, while a result of 4 means the type was already there and no row is added.
    const int count = fileTypes_->GetCount();
    VReportMessageParams report;
    const int index = fileTypes_->Add(definition, report);
    if (index < 0) {
        VReportMessageBoxNoParent(report, kWarningBox, nullptr);
        return;
    }
    if (index < count) {
        Warn(kMessageTypeExists);
        return;
    }
    const int row = InsertTypeItem(fileTypes_->GetDefinition(index)->GetName(), index);
    FocusList();
    // Selected before sorting, while the row number is still valid; SortList then scrolls to the
    // selected item at its new place.
    SelectItem(row);
    SortList();
}

void GlobalFileTypesPageBase::OnEdit()
{
    const int row = GetCurrentItem();
    if (row < 0)
        return;
    const int index = GetItemTypeIndex(row);
    const VFileTypeDefinition* stored = fileTypes_->GetDefinition(index);
    if (!stored)
        return;
    // The editor changes this copy, and ApplyEdit later compares it with the stored definition.
    VFileTypeDefinition copy(*stored);
    if (RunEditor(copy) != kResultOk) {
        FocusList();
        return;
    }
    RaiseChanged();
    VReportMessageParams report;
    // Checked as a whole before the first step, so a rejected copy changes nothing in the set.
    if (!VFileTypeManager::Validate(copy, report)) {
        VReportMessageBoxNoParent(report, kWarningBox, nullptr);
        return;
    }
    ApplyEdit(index, copy);
    // The name is read back from the set, so the row shows the old one if the new name was
    // refused. The icon is reloaded before the row is redrawn.
    if (const VFileTypeDefinition* now = fileTypes_->GetDefinition(index))
        UpdateTypeItem(row, icons_->ReloadFileTypeIcon(index), now->GetName());
}

void GlobalFileTypesPageBase::ApplyEdit(int index, const VFileTypeDefinition& copy)
{
    if (!fileTypes_->SetIcon(index, copy.m_iconFile.GetString(), copy.m_iconNumber))
        Warn(kMessageIconNotChanged);
    if (!fileTypes_->SetName(index, copy.GetName().GetString()))
        Warn(kMessageNameNotChanged);

    // The stored definition's lists change under the removals: take copies.
    const VArray<VString> extensions = fileTypes_->GetDefinition(index)->m_extensions;
    // The lists are compared in both directions, removals first. With "txt, log" stored and "txt,
    // md" in the copy, "log" is removed, "md" is added and "txt" is left alone.
    for (const VString& extension : extensions)
        if (!HoldsExtension(copy, extension))
            fileTypes_->RemoveExtension(extension.GetString());
    // The stored definition is looked up again for each extension, so one listed twice in the copy
    // is found as held the second time and not added again.
    for (const VString& extension : copy.m_extensions)
        if (!HoldsExtension(*fileTypes_->GetDefinition(index), extension) &&
            !fileTypes_->AddExtension(index, extension.GetString()))
            Warn(kMessageExtensionNotAdded, extension.GetString());

    const VArray<VUnicodeString> names = fileTypes_->GetDefinition(index)->m_fileNames;
    for (const VUnicodeString& name : names)
        if (!HoldsFileName(copy, name))
            fileTypes_->RemoveFileName(name.GetString());
    for (const VUnicodeString& name : copy.m_fileNames)
        if (!HoldsFileName(*fileTypes_->GetDefinition(index), name) &&
            !fileTypes_->AddFileName(index, name.GetString()))
            Warn(kMessageFileNameNotAdded, nullptr, name.GetString());

    if (!fileTypes_->SetTransferType(index, copy.m_transferType))
        Warn(kMessageTransferNotChanged);
    if (!fileTypes_->SetOpenCommand(index, copy.m_openCommand.GetString()))
        Warn(kMessageCommandNotChanged);
    if (!fileTypes_->SetRemoteOpenAction(index, copy.m_openAction))
        Warn(kMessageActionNotChanged);
}

void GlobalFileTypesPageBase::OnRemove()
{
    if (!AskYes(kQuestionDelete)) {
        FocusList();
        return;
    }
    RaiseChanged();
    const int row = GetCurrentItem();
    if (row < 0)
        return;
    FocusList();
    // The set index has to be read from the row before the list is cleared.
    if (!fileTypes_->Remove(GetItemTypeIndex(row)))
        return;
    // The indexes kept in the rows may no longer fit the set after a removal, so all rows are made
    // anew.
    ClearList();
    FillTypeList();
    const int count = GetItemCount();
    // The selection stays at the same place, or moves up if the last row went: removing row 4 of
    // five leaves four rows and selects row 3.
    if (count == 0)
        ShowTypeDetails(-1);
    else
        SelectItem(row < count ? row : row - 1);
}

void GlobalFileTypesPageBase::OnResetAll()
{
    if (!AskYes(kQuestionResetAll))
        return;
    RaiseChanged();
    WaitCursor wait;
    EnableResetAll(false);
    // The set is reset before the icons are reloaded, and both before the list is refilled from
    // them.
    fileTypes_->Reset();
    icons_->Reload();
    PrepareList();
    ClearList();
    FillTypeList();
    EnableResetAll(true);
    FocusList();
    SelectItem(0);
}

void GlobalFileTypesPageBase::OnSearch()
{
    VUnicodeString text = GetSearchText();
    text.TrimLeft();
    text.TrimRight();
    if (text.IsEmpty())
        return;
    const VFileTypeDefinition* found = fileTypes_->FindForFileName(text.GetString());
    // The text is tried as a file name first. Without a match, a text that has no dot is tried as
    // an extension: "txt" becomes ".txt". One that has a dot, such as "a.txt", is not tried again.
    if (!found && text.Find(L'.') < 0) {
        VUnicodeString dotted(L".");
        dotted += text;
        found = fileTypes_->FindForFileName(dotted.GetString());
    }
    if (!found) {
        // Shows the trimmed text as typed, without the added dot.
        Warn(kMessageNotFound, nullptr, text.GetString());
        return;
    }
    const int index = fileTypes_->IndexOf(found);
    // The row of a set index is not known after sorting, so the rows are walked until one carries
    // it.
    for (int row = GetNextItem(-1); row >= 0; row = GetNextItem(row))
        if (GetItemTypeIndex(row) == index) {
            SelectItem(row);
            return;
        }
}
