/*
 * Tests a folder by creating it and a temporary file inside it, then reports the outcome through a
 * message object or a message box. The overloads build on each other: the widget version calls the
 * two-argument one, which supplies its own VFile to the one doing the work. The ampersand helpers
 * are independent of this and return changed copies.
 */
#include "widgets/choosers/folder_checks.h"

#include <errno.h>

#include <QFileInfo>
#include <QWidget>

#include "foundation/base/platform_utils.h"
#include "foundation/files/paths.h"
#include "foundation/files/vfile.h"
#include "foundation/reports/report_message.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/helpers/string_bridges.h"

bool ValidateWritableFolder(VString& folder, VReportMessageParams& errors)
{
    VFile probe;
    return ValidateWritableFolder(folder, errors, probe);
}

bool ValidateWritableFolder(VString& folder, VReportMessageParams& errors, VFile& probe)
{
    // Cleared first, so that an error number left by earlier work is not taken for this failure's
    // cause.
    SetErrno(0);
    VString testPath;
    // Configuration and data folders hold host keys, logs and passwords.
    VFilePermissions privateFolder(0700);
    bool ok = CreateDirectoryTree(folder, &privateFolder);
    if (ok) {
        probe.SetFlags(kFlagDeleteOnClose);
        ok = probe.CreateTempFile(folder.GetString(), "TEST", 0, testPath);
    }
    if (ok) {
        probe.Close();
        // The path comes from the test file's own location: "logs" under /home/u becomes
        // "/home/u/logs". An empty folder stays empty.
        if (!folder.IsEmpty())
            AssignVStringFromQString(folder, QFileInfo(ToQString(testPath)).absolutePath());
        return true;
    }
    // A failure stays a failure even when nothing says why.
    uint32_t error = GetErrno();
    errors = VReportMessageParams(error == EACCES ? kMessageFolderDenied : kMessageFolderInvalid);
    errors.AddArgument(folder.GetString());
    return false;
}

bool ValidateFolderEdit(QWidget* widget, VString& folder)
{
    VReportMessageParams errors;
    if (ValidateWritableFolder(folder, errors))
        return true;
    VReportMessageBox(widget, errors, 0x30, nullptr);
    widget->setFocus();
    return false;
}

VString EscapeAmpersands(const VString& text)
{
    VString out(text);
    out.Replace("&", "&&");
    return out;
}

VString UnescapeAmpersands(const VString& text)
{
    VString out;
    const char* s = text.GetString();
    // "A&&&B" becomes "A&&B": the first two collapse, the third is followed by "B" and stays.
    for (int i = 0; i < text.GetLength(); ++i) {
        out += s[i];
        if (s[i] == '&' && i + 1 < text.GetLength() && s[i + 1] == '&')
            ++i;
    }
    return out;
}

VString RemoveFirstAmpersand(const VString& text)
{
    VString out(text);
    int at = out.Find('&');
    if (at >= 0)
        out.Delete(at, 1);
    return out;
}
