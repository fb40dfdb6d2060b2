/*
 * Writes shell scripts that start a program and checks file names typed by the user. The launcher
 * functions taking one argument string split it and pass the words on; CreateDesktopLauncher finds
 * the folder, and WriteLauncherScript builds name and command and writes the file. The Check
 * functions return true when the input may be used and otherwise show a message first. Their Edit
 * forms then put the focus back on the field.
 */
#include "widgets/environment/desktop_launcher.h"

#include <QDir>
#include <QLineEdit>
#include <QStandardPaths>

#include "foundation/base/platform_utils.h"
#include "foundation/files/directory.h"
#include "foundation/files/text_file.h"
#include "foundation/files/vfile.h"
#include "foundation/reports/report_message.h"
#include "foundation/text/tokenize.h"
#include "net/certificate.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/helpers/string_bridges.h"

namespace {

// One shell word: single quotes, each ' written as '\''.
VString ShellQuote(const VString& word)
{
    // Nothing is special to the shell inside single quotes except the quote itself, so it's
    // becomes 'it'\''s': close, an escaped quote, open again.
    VString quoted("'");
    const char* s = word.GetString();
    for (int i = 0; i < word.GetLength(); ++i) {
        if (s[i] == '\'')
            quoted += "'\\''";
        else
            quoted += s[i];
    }
    quoted += "'";
    return quoted;
}

void FocusAndSelect(QLineEdit* edit)
{
    // Selecting the whole text lets the user type over the refused name at once.
    edit->setFocus();
    edit->selectAll();
}

VStringArray SplitArguments(const char* arguments)
{
    VStringArray words;
    VArray<VString> blanks;
    blanks.Add(VString(" "));
    blanks.Add(VString("\t"));
    VArray<VString> quotes;
    quotes.Add(VString("\"\""));
    Tokenize(VString(arguments), words, blanks, quotes, true, true);
    return words;
}

}  // namespace

VString LauncherCommand(const char* program, const char* arguments)
{
    return LauncherCommand(program, SplitArguments(arguments));
}

VString LauncherCommand(const char* program, const VStringArray& words)
{
    // The program /opt/app with the words -f and a b gives '/opt/app' '-f' 'a b' &. The final & is
    // added unquoted so that the shell reads it as its background operator.
    VString command = ShellQuote(VString(program));
    for (const VString& word : words) {
        command += " ";
        command += ShellQuote(word);
    }
    command += " &";
    return command;
}

VString LauncherFileName(const char* name)
{
    VString file(name);
    // For "../x" the slash goes first, giving ".._x"; the loop then replaces dots up to the first
    // other character, so the result is "___x.sh". Later dots stay.
    file.Replace('/', '_');
    for (int i = 0; i < file.GetLength() && file[i] == '.'; ++i)
        file.SetAt(i, '_');
    file += ".sh";
    return file;
}

bool WriteLauncherScript(const char* program, const char* arguments, const char* folder, const char* name,
                         QWidget* parent)
{
    return WriteLauncherScript(program, SplitArguments(arguments), folder, name, parent);
}

bool WriteLauncherScript(const char* program, const VStringArray& words, const char* folder, const char* name,
                         QWidget* parent)
{
    VString path(folder);
    path += "/";
    path += LauncherFileName(name);
    VTextFile file;
    file.SetEncoding(1);
    file.SetPermissions(VFilePermissions(0755));
    int error = 0;
    if (file.Open(path.GetString(), kAccessWrite, kCreateAlways)) {
        bool written = file.WriteLine("#!/bin/sh") && file.WriteLine(LauncherCommand(program, words));
        // The error number is read before Close, which could change it. If the first line fails
        // the second is not tried.
        error = written ? 0 : GetErrno();
        file.Close();
        if (written)
            return true;
    } else {
        error = GetErrno();
    }
    VReportMessageParams report(kMessageFileNotCreated);
    report.AddArgument(path.GetString());
    // An error number of 0 would name no failure, so EIO stands in for it.
    VString reason = GetSystemErrorText(error ? error : EIO);
    reason.TrimRight();
    report.AddArgument(reason.GetString());
    // Type 0 is a single OK button, for which LayOutMessageBox picks the warning icon.
    VReportMessageBox(parent, report, 0, nullptr);
    return false;
}

bool CreateDesktopLauncher(const char* program, const char* arguments, const char* name, QWidget* parent)
{
    return CreateDesktopLauncher(program, SplitArguments(arguments), name, parent);
}

bool CreateDesktopLauncher(const char* program, const VStringArray& words, const char* name, QWidget* parent)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // If the folder cannot be made, opening the script fails and WriteLauncherScript reports it
    // with the full path.
    QDir().mkpath(folder);
    VString desktop;
    AssignVStringFromQString(desktop, folder);
    return WriteLauncherScript(program, words, desktop.GetString(), name, parent);
}

bool CheckFileExists(const char* path)
{
    // An empty field counts as not filled in, not as an error; a caller that requires a file must
    // check for that itself.
    if (path == nullptr || *path == '\0')
        return true;
    if (VPathStatus(path).Exists())
        return true;
    VReportMessageParams message(kMessageFileNotFound);
    message.AddArgument(path);
    VString text(message.GetOneLineText());
    text.TrimRight();
    VMessageBoxNoParent(text.GetString(), 0, nullptr);
    return false;
}

bool CheckFileExistsEdit(QLineEdit* edit, const char* path)
{
    if (CheckFileExists(path))
        return true;
    FocusAndSelect(edit);
    return false;
}

bool CheckCertificateFile(const char* path, const char* password)
{
    VString trimmed(path);
    // Only leading blanks are removed, so a name made of blanks passes as empty while blanks after
    // a name stay part of it.
    trimmed.TrimLeft();
    if (trimmed.IsEmpty())
        return true;
    // Tested before the certificate is loaded, so a missing file gets the not-found message and
    // only one box appears.
    if (!CheckFileExists(trimmed.GetString()))
        return false;
    VReportMessageParams report;
    if (ValidateCertificateFile(trimmed.GetString(), password, &report))
        return true;
    VReportMessageBoxNoParent(report, 0, nullptr);
    return false;
}

bool CheckCertificateFileEdit(QLineEdit* edit, const char* path)
{
    if (CheckCertificateFile(path, ""))
        return true;
    FocusAndSelect(edit);
    return false;
}
