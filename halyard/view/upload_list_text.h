// What the terminal makes of a list of dropped or queued local files: a
// line of names to paste into a shell, an SFTP upload command, and whether
// one of them is a directory.
//
//   VString line = FileNameListText(list);   // "a\ b c "
#pragma once

#include "foundation/text/string_array.h"
#include "foundation/text/vstring.h"

namespace Halyard {

// Yields each entry once, first to last, as a copy.
class UploadListIterator {
public:
    explicit UploadListIterator(const VList<VString>& list) : head_(list.GetHead()) {}
    bool Next(VString* text);

private:
    const VList<VString>::Node* head_;
    const VList<VString>::Node* node_ = nullptr;
    bool started_ = false;
};

// Each name followed by a blank, every character the shell would read
// specially quoted; a name holding a control character is left out (its line
// break would run the rest as a command).
VString FileNameListText(const VList<VString>& list);
// "put -r" and each name in double quotes, with '"' and '\' escaped, then a
// carriage return; names holding a control character are left out.
VString SftpPutCommandText(const VList<VString>& list);
bool ListHasDirectory(const VList<VString>& list);

}  // namespace Halyard
