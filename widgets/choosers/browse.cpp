#include "widgets/choosers/browse.h"

#include <QCoreApplication>
#include <QLineEdit>

#include "foundation/files/path_macros.h"
#include "foundation/files/paths.h"
#include "foundation/reports/report_message.h"
#include "widgets/choosers/file_dialog.h"
#include "widgets/choosers/file_filters.h"
#include "widgets/helpers/string_bridges.h"

int BrowseForCertificateFile(const char* initialPath, QWidget* parent, VString& path)
{
    VString title(GetMessageText(kMessageSelectCertificate).c_str());
    VString filters = GetCertificateFileFilters();
    VFileDialog dialog(true, nullptr, title.GetString(), nullptr, "*.pfx; *.p12", initialPath, 0x1010,
                       filters.GetString(), parent);
    int result = dialog.DoModal();
    if (result == 1)
        path = dialog.GetPathName();
    return result;
}

bool BrowseForFolder(QWidget* parent, const char* description, VString& folder)
{
    VString title;
    if (description && *description)
        title = description;
    else
        AssignVStringFromQString(title, QCoreApplication::translate("BrowseForFolder", "Browse For Folder"));
    VFileDialog dialog(true, nullptr, title.GetString(), nullptr, nullptr, nullptr, 0x1000, nullptr, parent);
    dialog.SetFolderMode();
    dialog.SetInitialDirectory(folder.GetString());
    if (dialog.DoModal() != 1)
        return false;
    folder = dialog.GetPathName();
    return true;
}

int BrowseForFileToEdit(QLineEdit* edit, bool open, const char* defaultFile, const char* title,
                        const char* acceptLabel, const char* defaultSuffix, unsigned flags,
                        const char* filterText, QWidget* parent)
{
    VString text;
    AssignVStringFromQString(text, edit->text());
    VString initial = ExpandPathMacros(text, nullptr, nullptr, nullptr, 0);
    VFileDialog dialog(open, defaultFile, title, acceptLabel, defaultSuffix, initial.GetString(), flags,
                       filterText, parent);
    int result = dialog.DoModal();
    if (result == 1)
        edit->setText(ToQString(dialog.GetPathName()));
    return result;
}

bool BrowseForFolderToEdit(QWidget* parent, QLineEdit* edit, const char* description, VReportMessageParams& errors,
                           const char* host, const char* session)
{
    VString text;
    AssignVStringFromQString(text, edit->text());
    VString expanded = ExpandPathMacros(text, errors, host, session, nullptr, 0);
    if (errors.GetCode() != 0)
        return false;
    VString folder = GetExistingFolder(expanded);
    bool changed = false;
    if (BrowseForFolder(parent, description, folder) &&
        !ExpandedPathEquals(text, folder, host, session, nullptr)) {
        edit->setText(ToQString(folder));
        changed = true;
    }
    edit->setFocus();
    return changed;
}
