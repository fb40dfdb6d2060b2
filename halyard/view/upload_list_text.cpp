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
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        if (*p < 0x20 || *p == 0x7F)
            return true;
    return false;
}

VString FileNameListText(const VList<VString>& list)
{
    static const char kShellSpecial[] = " \t\\'\"`$&;|<>()*?[]{}!#~^=%,";
    std::string out;
    UploadListIterator it(list);
    VString entry;
    while (it.Next(&entry)) {
        const char* name = entry.GetString();
        if (HasControlCharacter(name))
            continue;
        for (const char* p = name; *p; ++p) {
            if (strchr(kShellSpecial, *p))
                out += '\\';
            out += *p;
        }
        out += ' ';
    }
    return VString(out.c_str());
}

VString SftpPutCommandText(const VList<VString>& list)
{
    std::string out = "put -r";
    UploadListIterator it(list);
    VString entry;
    while (it.Next(&entry)) {
        const char* name = entry.GetString();
        if (HasControlCharacter(name))
            continue;
        out += " \"";
        for (const char* p = name; *p; ++p) {
            if (*p == '"' || *p == '\\')
                out += '\\';
            out += *p;
        }
        out += '"';
    }
    out += '\r';
    return VString(out.c_str());
}

bool ListHasDirectory(const VList<VString>& list)
{
    UploadListIterator it(list);
    VString entry;
    while (it.Next(&entry)) {
        struct stat status;
        if (stat(entry.GetString(), &status) == 0 && S_ISDIR(status.st_mode))
            return true;
    }
    return false;
}

}  // namespace Halyard
