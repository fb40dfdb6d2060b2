#include "widgets/environment/desktop_launcher.h"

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
    edit->setFocus();
    edit->selectAll();
}

}  // namespace

VString LauncherCommand(const char* program, const char* arguments)
{
    VString command = ShellQuote(VString(program));
    VArray<VString> words;
    VArray<VString> blanks;
    blanks.Add(VString(" "));
    blanks.Add(VString("\t"));
    VArray<VString> quotes;
    quotes.Add(VString("\"\""));
    Tokenize(VString(arguments), words, blanks, quotes, true, true);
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
    file.Replace('/', '_');
    for (int i = 0; i < file.GetLength() && file[i] == '.'; ++i)
        file.SetAt(i, '_');
    file += ".sh";
    return file;
}

bool WriteLauncherScript(const char* program, const char* arguments, const char* folder, const char* name,
                         QWidget* parent)
{
    VString path(folder);
    path += "/";
    path += LauncherFileName(name);
    VTextFile file;
    file.SetEncoding(1);
    file.SetPermissions(VFilePermissions(0755));
    if (!file.Open(path.GetString(), kAccessWrite, kCreateAlways)) {
        VReportMessageParams report(GetErrno());
        VReportMessageBox(parent, report, 0, nullptr);
        return false;
    }
    bool written = file.WriteLine("#!/bin/sh") && file.WriteLine(LauncherCommand(program, arguments));
    file.Close();
    return written;
}

bool CreateDesktopLauncher(const char* program, const char* arguments, const char* name, QWidget* parent)
{
    VString desktop;
    AssignVStringFromQString(desktop, QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    return WriteLauncherScript(program, arguments, desktop.GetString(), name, parent);
}

bool CheckFileExists(const char* path)
{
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
    trimmed.TrimLeft();
    if (trimmed.IsEmpty())
        return true;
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
