// A small tmpfs of the test's, unmounted when it goes: a local folder that
// fills up or turns read-only when the test wants it to.
#pragma once

#include <sys/mount.h>
#include <sys/stat.h>

#include <string>

namespace twtest {

class SmallMount {
public:
    explicit SmallMount(const std::string& path) : m_path(path) {}
    ~SmallMount()
    {
        if (m_mounted)
            umount2(m_path.c_str(), MNT_DETACH);
    }
    SmallMount(const SmallMount&) = delete;
    SmallMount& operator=(const SmallMount&) = delete;

    // `size` as mount(8) takes it ("64k"); false with errno set.
    bool Mount(const char* size)
    {
        mkdir(m_path.c_str(), 0755);
        m_mounted = mount("tmpfs", m_path.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
        return m_mounted;
    }
    bool MakeReadOnly() { return mount(nullptr, m_path.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0; }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
    bool m_mounted = false;
};

}  // namespace twtest
