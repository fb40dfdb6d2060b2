// A shell script on the desktop that starts a program, and the checks of
// typed file names.
#pragma once

#include <cstdint>

#include "foundation/text/string_array.h"
#include "foundation/text/vstring.h"

class QLineEdit;
class QWidget;

const uint32_t kMessageFileNotFound = 0xE1330037;     // "The file '%1' was not found."
const uint32_t kMessageFileNotCreated = 0xA1040092;   // "The file "%1" could not be created: %2"

// Writes "<desktop>/<name>.sh" (mode 0755): "#!/bin/sh" and the program with
// its arguments, started in the background. Every word is quoted for the
// shell; `arguments` is split at blanks outside double quotes, `words` are
// taken as they are. The name has "/" and leading "." replaced so the file
// stays in the folder; the desktop folder is made when missing. A failure is
// shown on `parent`, naming the file and the system's reason.
bool CreateDesktopLauncher(const char* program, const char* arguments, const char* name, QWidget* parent);
bool CreateDesktopLauncher(const char* program, const VStringArray& words, const char* name, QWidget* parent);
bool WriteLauncherScript(const char* program, const char* arguments, const char* folder, const char* name,
                         QWidget* parent);
bool WriteLauncherScript(const char* program, const VStringArray& words, const char* folder, const char* name,
                         QWidget* parent);
// The command line the script runs.
VString LauncherCommand(const char* program, const char* arguments);
VString LauncherCommand(const char* program, const VStringArray& words);
// The file name the script gets inside its folder.
VString LauncherFileName(const char* name);

// True for a null or empty path and for any existing path; otherwise says so.
bool CheckFileExists(const char* path);
bool CheckFileExistsEdit(QLineEdit* edit, const char* path);
// Blank passes; otherwise the file must exist and load as a certificate.
bool CheckCertificateFile(const char* path, const char* password);
bool CheckCertificateFileEdit(QLineEdit* edit, const char* path);
