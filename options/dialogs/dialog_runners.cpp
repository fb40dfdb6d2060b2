/*
 * Each runner hands its arguments to a dialog, blocks in DoModal and turns the outcome into a
 * plain return value. The filter runner also carries an accepted edit on to the store.
 */
#include "options/dialogs/dialog_runners.h"

#include "config/model/entry_rename.h"
#include "config/model/filter_config.h"
#include "options/dialogs/filter_properties_dialog.h"
#include "options/dialogs/import_export_settings.h"
#include "options/dialogs/optional_message_box.h"
#include "options/keymaps/capture_key_dialog.h"

int RunOptionalMessageBox(QWidget* parent, const QString& message, const QString& checkBoxText,
                          VProfile<bool>* setting, const QString& firstButtonCaption, bool showSecondButton,
                          int iconKind, int defaultButton)
{
    OptionalMessageBox box(parent, message, checkBoxText, setting, firstButtonCaption, showSecondButton, iconKind,
                           defaultButton);
    return box.DoModal();
}

bool RunCaptureKeyDialog(uint32_t& key, uint32_t& modifiers, QWidget* parent)
{
    CaptureKeyDialog dialog(parent);
    dialog.DoModal();
    // The modal result is not consulted: key 0 alone means that nothing was captured, and
    // modifiers is written in that case too.
    key = dialog.GetKey();
    modifiers = dialog.GetModifiers();
    return key != 0;
}

bool RunFilterPropertiesDialog(FilterConfig* filter, bool isNew, VProfileKey& root, QWidget* parent)
{
    // Copied before the dialog opens, because an accepted dialog puts the new name into the filter
    // and the old one is still needed to find the stored entry after a rename.
    const VString oldName = filter->GetName();
    FilterPropertiesDialog dialog(filter, isNew, root, parent);
    // The dialog fills the filter only on its OK path, so leaving here keeps the filter as it was.
    if (dialog.DoModal() != kResultOk)
        return false;
    // A filter not stored yet is written whole by Save itself.
    SaveRenamedEntry(oldName, filter->GetName(), isNew,
                     [&](bool force) { return filter->Save(root, force); },
                     [&](const char* name) { DeleteFilterConfig(root, name); });
    return true;
}

bool RunImportExportSettingsDialog(bool isImport, IImportExportSink* sink, const VString& configFolder,
                                   bool personalDataSeparate, QWidget* parent)
{
    ImportExportSettingsDialog dialog(isImport, sink, configFolder, personalDataSeparate, parent);
    return dialog.DoModal() == kResultOk;
}
