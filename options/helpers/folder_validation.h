// The checks of the folder entries of the session pages: a relative entry
// is offered as a full path, a missing folder is offered to be made. (Not
// the writable-folder check of the choosers, which makes its folder.)
#pragma once

#include <cstdint>

#include "foundation/text/vstring.h"

class QLineEdit;
class QWidget;
class SessionConfig;

// `path` is expanded already. With `mayReplace`, a relative path asks to
// become its full path, and Yes replaces it. Then: not a folder is refused;
// a missing folder asks to be made (No accepts it as it is; a folder inside
// the configuration folder is made 0700). False when refused or not made.
bool ValidateFolderPath(QWidget* parent, VString& path, bool mayReplace);

// An empty entry passes. The entry is expanded with the session's host and
// name (when given) and checked; a full path the user accepted becomes the
// edit's text. A refusal focuses the edit.
bool ValidateFolderEdit(QWidget* page, SessionConfig* session, QLineEdit* edit);

// ValidateFolderEdit only when the edit's text is not `accepted`, which
// then becomes the text as it passed; `text` is the edit's text after.
bool ValidateChangedFolderEdit(QWidget* page, SessionConfig* session, QLineEdit* edit, VString& accepted,
                               VString& text);

// The folder chooser for the edit, its text expanded for the session; an
// expansion error is reported as a warning and no chooser opens.
void BrowseSessionFolderEdit(QWidget* page, SessionConfig* session, QLineEdit* edit, uint32_t titleCode);

// The host of the session's active connection, for expanding its entries.
VString SessionHostForMacros(SessionConfig* session);

// The names the configuration-paths and transfer pages know these by.
inline bool ValidateDirectory(QWidget* parent, VString& path) { return ValidateFolderPath(parent, path, true); }
inline bool ValidateDirectoryEdit(QWidget* page, SessionConfig* session, QLineEdit* edit)
{
    return ValidateFolderEdit(page, session, edit);
}
