/*
 * Walks a circular list of local file names and turns it into shell text or an SFTP command, or
 * looks for a directory among the names. Both texts are built by EscapedNames(), which differs for
 * them only in the characters escaped and the text around each name.
 */
#include "halyard/view/upload_list_text.h"

#include <sys/stat.h>

#include <cstring>
#include <string>

namespace Halyard {

bool UploadListIterator::Next(VString* text)
{
    if (!head_)
        return false;
    if (!started_) {
        node_ = head_;
        started_ = true;
    } else {
        node_ = node_->next;
        // The last node leads back to the head. Stepping back to the last node makes further calls
        // return false too, instead of starting a second round.
        if (node_ == head_) {
            node_ = head_->previous;
            return false;
        }
    }
    *text = node_->value;
    return true;
}

static bool HasControlCharacter(const char* text)
{
    // Read as unsigned, so the bytes of UTF-8 characters, 0x80 and up, are not taken for negative
    // values below 0x20.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        if (*p < 0x20 || *p == 0x7F)
            return true;
    return false;
}

// Each name that holds no control character, its characters of `special`
// preceded by a backslash, between `before` and `after`.
static std::string EscapedNames(const VList<VString>& list, const char* special, const char* before,
                                const char* after)
{
    std::string out;
    UploadListIterator it(list);
    VString entry;
    while (it.Next(&entry)) {
        const char* name = entry.GetString();
        if (HasControlCharacter(name))
            continue;
        out += before;
        for (const char* p = name; *p; ++p) {
            if (strchr(special, *p))
                out += '\\';
            out += *p;
        }
        out += after;
    }
    return out;
}

VString FileNameListText(const VList<VString>& list)
{
    return VString(EscapedNames(list, " \t\\'\"`$&;|<>()*?[]{}!#~^=%,", "", " ").c_str());
}

VString SftpPutCommandText(const VList<VString>& list)
{
    // Each name brings its own leading blank: a and b give put -r "a" "b" and the carriage return.
    std::string out = "put -r" + EscapedNames(list, "\"\\", " \"", "\"") + "\r";
    return VString(out.c_str());
}

bool ListHasDirectory(const VList<VString>& list)
{
    UploadListIterator it(list);
    VString entry;
    while (it.Next(&entry)) {
        struct stat status;
        // stat() follows links, so a link to a directory counts; a name that cannot be examined is
        // passed over.
        if (stat(entry.GetString(), &status) == 0 && S_ISDIR(status.st_mode))
            return true;
    }
    return false;
}

}  // namespace Halyard
