// Whether a typed folder can be written, and the "&" of menu and tab texts.
#pragma once

#include <cstdint>

#include "foundation/text/vstring.h"

class QWidget;
class VFile;
class VReportMessageParams;

const uint32_t kMessageFolderDenied = 0xE133000B;   // "Access to the following folder is denied: ..."
const uint32_t kMessageFolderInvalid = 0xE133000C;  // "The folder is not valid: ..."

// Creates the folder (and its parents) and a test file in it that is gone as
// soon as it is opened. On success the folder becomes its absolute path.
// Shows nothing: a failure is left in `errors`.
bool ValidateWritableFolder(VString& folder, VReportMessageParams& errors);
// The same with the file object that makes the test file.
bool ValidateWritableFolder(VString& folder, VReportMessageParams& errors, VFile& probe);
// Shows the failure on `widget` and focuses it.
bool ValidateFolderEdit(QWidget* widget, VString& folder);

VString EscapeAmpersands(const VString& text);
// Each "&&" pair, left to right, becomes "&"; a single "&" stays.
VString UnescapeAmpersands(const VString& text);
VString RemoveFirstAmpersand(const VString& text);
