// A shell script on the desktop that starts a program, and the checks of
// typed file names.
#pragma once

#include <cstdint>

#include "foundation/text/vstring.h"

class QLineEdit;
class QWidget;

const uint32_t kMessageFileNotFound = 0xE1330037;   // "The file '%1' was not found."

// Writes "<desktop>/<name>.sh" (mode 0755): "#!/bin/sh" and the program with
// its arguments, started in the background. Every word is quoted for the
// shell; `arguments` is split at blanks outside double quotes. The name has
// "/" and leading "." replaced so the file stays in the folder. A failure is
// shown on `parent`.
bool CreateDesktopLauncher(const char* program, const char* arguments, const char* name, QWidget* parent);
bool WriteLauncherScript(const char* program, const char* arguments, const char* folder, const char* name,
                         QWidget* parent);
// The command line the script runs.
VString LauncherCommand(const char* program, const char* arguments);
// The file name the script gets inside its folder.
VString LauncherFileName(const char* name);

// True for a null or empty path and for any existing path; otherwise says so.
bool CheckFileExists(const char* path);
bool CheckFileExistsEdit(QLineEdit* edit, const char* path);
// Blank passes; otherwise the file must exist and load as a certificate.
bool CheckCertificateFile(const char* path, const char* password);
bool CheckCertificateFileEdit(QLineEdit* edit, const char* path);
