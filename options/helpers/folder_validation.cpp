/*
 * Checks a folder typed into a line edit and, if the user agrees, creates it. The edit checks
 * expand the text with the session's host and name, pass the expanded copy to ValidateFolderPath
 * and put the outcome back into the edit. ValidateChangedFolderEdit skips all this while the text
 * equals the one accepted last. Refusals and questions are message boxes shown through Ask; an
 * error of the chooser goes to the report router instead.
 */
#include "options/helpers/folder_validation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QLineEdit>

#include <cerrno>

#include "config/ini_backend.h"
#include "config/model/connect_config.h"
#include "config/model/session_config.h"
#include "config/profile_store.h"
#include "foundation/files/path_macros.h"
#include "foundation/files/paths.h"
#include "foundation/files/vfile.h"
#include "foundation/reports/report_message.h"
#include "foundation/reports/report_router.h"
#include "widgets/choosers/browse.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/helpers/string_bridges.h"

namespace {

const uint32_t kMessageNotFullPath = 0x613800D4u;
const uint32_t kMessageCreateFolder = 0x613800D6u;
const uint32_t kMessageCreateFailed = 0x613800D7u;
const uint32_t kMessageInvalidFolder = 0x613800D8u;
const uint32_t kMessageNotFolder = 0xE1380014u;

// Null arguments are left out, so a message carries only the texts it was given. The result is the
// button pressed, which matters only for the Yes/No boxes.
int Ask(QWidget* parent, uint32_t code, unsigned type, const char* first = nullptr, const char* second = nullptr)
{
    VReportMessageParams message(code);
    if (first)
        message.AddArgument(first);
    if (second)
        message.AddArgument(second);
    return VReportMessageBox(parent, message, type, nullptr);
}

VString CurrentFolder()
{
    // getcwd answers null when the path does not fit the buffer or the directory is gone; "/" then
    // keeps the base absolute.
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) ? VString(buffer) : VString("/");
}

// Configuration files and what the user keeps beside them stay private.
bool InsideConfigurationFolder(const VString& path)
{
    VIniFileStoreFactory* factory = GetIniFileStoreFactory();
    if (!factory || factory->GetMainFolder().IsEmpty())
        return false;
    // Expects an absolute path. The "/" added before comparing keeps siblings out: for the folder
    // "/a/conf", "/a/conf/x" matches but "/a/config" does not.
    std::string folder = factory->GetMainFolder().GetString();
    std::string full = path.GetString();
    return full == folder || full.compare(0, folder.size() + 1, folder + "/") == 0;
}

}  // namespace

bool ValidateFolderPath(QWidget* parent, VString& path, bool mayReplace)
{
    // Answering No is no refusal: the path stays relative, and the calls below resolve it against
    // the current directory.
    if (mayReplace && !path.IsEmpty() && path[0] != '/') {
        VString full = MakeAbsolutePath(path, CurrentFolder());
        if (Ask(parent, kMessageNotFullPath, kBoxYesNo | kBoxIconWarning, path.GetString(), full.GetString()) ==
            kResultYes)
            path = full;
    }
    struct stat status;
    // stat follows links, so a link to a directory counts as a directory.
    if (stat(path.GetString(), &status) == 0) {
        if (S_ISDIR(status.st_mode))
            return true;
        Ask(parent, kMessageNotFolder, kBoxOk | kBoxIconWarning);
        return false;
    }
    // ENOENT alone leads on to the offer to create. Other errors, such as a file in the middle of
    // the path or a parent that may not be searched, are refused.
    if (errno != ENOENT) {
        Ask(parent, kMessageInvalidFolder, kBoxOk | kBoxIconWarning);
        return false;
    }
    if (Ask(parent, kMessageCreateFolder, kBoxYesNo | kBoxIconQuestion) != kResultYes)
        return true;
    // The absolute form serves only the comparison with the configuration folder; creation gets
    // the path as it stands.
    VString absolute = path[0] == '/' ? path : MakeAbsolutePath(path, CurrentFolder());
    VFilePermissions privateFolder(0700);
    bool made = InsideConfigurationFolder(absolute) ? CreateDirectoryTree(path, &privateFolder)
                                                    : CreateDirectoryTree(path);
    if (!made) {
        Ask(parent, kMessageCreateFailed, kBoxOk | kBoxIconWarning);
        return false;
    }
    return true;
}

VString SessionHostForMacros(SessionConfig* session)
{
    IConnectConfig* config = session ? session->GetActiveConnectConfig() : nullptr;
    return config ? config->GetHostName() : VString();
}

bool ValidateFolderEdit(QWidget* page, SessionConfig* session, QLineEdit* edit)
{
    VString text;
    VStringFromQString(text, edit->text());
    if (text.IsEmpty())
        return true;
    VString host = SessionHostForMacros(session);
    VString name = session ? session->GetSessionName() : VString();
    VString expanded = ExpandPathMacros(text, session ? host.GetString() : nullptr,
                                        session ? name.GetString() : nullptr, nullptr, 0);
    // The check works on a copy, so a difference afterwards means that the user took the full
    // path. Without one the typed text returns to the edit, and its macros are not frozen into
    // their present values.
    VString checked = expanded;
    bool ok = ValidateFolderPath(page, checked, true);
    // Only an accepted full path replaces what was typed, codes and all.
    if (checked != expanded)
        edit->setText(ToQString(checked));
    else
        edit->setText(ToQString(text));
    if (!ok)
        edit->setFocus();
    return ok;
}

bool ValidateChangedFolderEdit(QWidget* page, SessionConfig* session, QLineEdit* edit, VString& accepted,
                               VString& text)
{
    VStringFromQString(text, edit->text());
    if (text == accepted)
        return true;
    if (!ValidateFolderEdit(page, session, edit))
        return false;
    // Read again because the check may have put a full path into the edit. `accepted` changes only
    // after a pass, so a refused text is checked anew next time.
    VStringFromQString(text, edit->text());
    accepted = text;
    return true;
}

void BrowseSessionFolderEdit(QWidget* page, SessionConfig* session, QLineEdit* edit, uint32_t titleCode)
{
    const int kReportWarningTopic = 101;
    VString host = SessionHostForMacros(session);
    VString name = session ? session->GetSessionName() : VString();
    VReportMessageParams errors;
    std::string title = GetMessageText(titleCode);
    // Line ends that close a message text have no place in a window title.
    while (!title.empty() && title.back() == '\n')
        title.pop_back();
    BrowseForFolderToEdit(page, edit, title.c_str(), errors, host.GetString(), name.GetString());
    if (errors.GetCode() != 0)
        ReportMessage(kReportWarningTopic, errors);
}
