// Choosers that fill a line edit or an out value; none keeps its dialog.
#pragma once

#include <cstdint>

#include "foundation/text/vstring.h"

class QLineEdit;
class QWidget;
class VReportMessageParams;

const uint32_t kMessageSelectCertificate = 0x61330035;   // "Select Certificate File"

// 1 with `path` set, or 2.
int BrowseForCertificateFile(const char* initialPath, QWidget* parent, VString& path);
// `folder` is the starting folder and receives the choice; the description
// (null: the standard one) is the chooser's title.
bool BrowseForFolder(QWidget* parent, const char* description, VString& folder);
// The edit's text, its macros expanded, is the initial path; the chosen path
// replaces the text.
int BrowseForFileToEdit(QLineEdit* edit, bool open, const char* defaultFile, const char* title,
                        const char* acceptLabel, const char* defaultSuffix, unsigned flags,
                        const char* filterText, QWidget* parent);
// False with the expansion's message in `errors` when the text does not
// expand; false, keeping the macros, when the choice is what the text names.
bool BrowseForFolderToEdit(QWidget* parent, QLineEdit* edit, const char* description, VReportMessageParams& errors,
                           const char* host, const char* session);
