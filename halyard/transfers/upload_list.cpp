/*
 * Keeps an ordered list of distinct paths that could be opened for reading when they were added.
 * The constructor and the dialog both go through AddPath, so the same tests hold for old and new
 * entries.
 */
#include "halyard/transfers/upload_list.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace Halyard {

UploadListBase::UploadListBase(const std::deque<std::string>& list)
{
    std::string ignored;
    for (const std::string& path : list)
        AddPath(path, &ignored);
}

UploadListBase::Added UploadListBase::AddPath(const std::string& path, std::string* error)
{
    // Compared as text: "a" and "./a" count as two files.
    if (std::find(m_paths.begin(), m_paths.end(), path) != m_paths.end())
        return Added::AlreadyListed;
    struct stat st;
    // Must precede the open, which succeeds on a readable folder. When stat fails, the open below
    // supplies the error text.
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return Added::Folder;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = strerror(errno);
        return Added::Unreadable;
    }
    close(fd);
    m_paths.push_back(path);
    return Added::Added;
}

void UploadListBase::Remove(size_t index)
{
    if (index < m_paths.size())
        m_paths.erase(m_paths.begin() + static_cast<long>(index));
}

void UploadListBase::StoreInto(std::deque<std::string>* list) const
{
    list->assign(m_paths.begin(), m_paths.end());
}

}  // namespace Halyard
