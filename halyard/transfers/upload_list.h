// The upload list: the local files the next Zmodem, Ymodem or Kermit send
// transfers, in order, and the editing its dialog does, without a window.
#pragma once

#include <deque>
#include <string>
#include <vector>

namespace Halyard {

class UploadListBase {
public:
    enum class Added { Added, AlreadyListed, Folder, Unreadable };

    explicit UploadListBase(const std::deque<std::string>& list);

    // A readable file not listed yet goes to the end; `error` gets the
    // system's text when it cannot be read.
    Added AddPath(const std::string& path, std::string* error);
    void Remove(size_t index);
    const std::vector<std::string>& Paths() const { return m_paths; }
    bool CanStart() const { return !m_paths.empty(); }

    // The list takes the shown paths in their order.
    void StoreInto(std::deque<std::string>* list) const;

private:
    std::vector<std::string> m_paths;
};

}  // namespace Halyard
