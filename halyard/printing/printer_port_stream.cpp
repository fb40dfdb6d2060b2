#include "halyard/printing/printer_port_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Halyard {

PrinterPortStream::PrinterPortStream(const VString& terminalType, int fd)
    : PrinterStreamBase(terminalType, 0, nullptr), m_fd(fd)
{
}

PrinterPortStream::~PrinterPortStream()
{
    SendBuffer();
    if (!m_held.empty())
        SendToPort(reinterpret_cast<const uint8_t*>(m_held.data()), m_held.size());
    if (m_fd >= 0)
        ::close(m_fd);
}

int PrinterPortStream::OpenPort(const VString& name, std::string* path, std::string* error)
{
    std::string device = name.GetString();
    if (!device.empty() && device[0] != '/')
        device = "/dev/" + device;
    *path = device;
    int fd = device.empty() ? -1 : ::open(device.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        *error = strerror(device.empty() ? ENOENT : errno);
    return fd;
}

void PrinterPortStream::SendToPort(const uint8_t* data, size_t length)
{
    while (m_fd >= 0 && length > 0) {
        ssize_t n = ::write(m_fd, data, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        length -= size_t(n);
    }
}

void PrinterPortStream::SendBuffer()
{
    SendToPort(reinterpret_cast<const uint8_t*>(m_buffer.data()), m_buffer.size());
    m_buffer.clear();
}

size_t PrinterPortStream::PartialEndSequence(const std::string& bytes) const
{
    if (IsWyse() || bytes.empty())
        return 0;
    static const char* const kForms[] = {"\x1b[4i", "\x9b" "4i"};
    for (size_t keep = std::min<size_t>(3, bytes.size()); keep > 0; --keep) {
        const char* tail = bytes.data() + bytes.size() - keep;
        for (const char* form : kForms)
            if (strlen(form) > keep && memcmp(tail, form, keep) == 0)
                return keep;
    }
    return 0;
}

bool PrinterPortStream::WriteBuffer(const uint8_t* data, size_t length, size_t* consumed)
{
    std::string bytes = m_held;
    size_t held = m_held.size();
    m_held.clear();
    bytes.append(reinterpret_cast<const char*>(data), length);
    const uint8_t* all = reinterpret_cast<const uint8_t*>(bytes.data());
    for (size_t end = 1; end <= bytes.size(); ++end) {
        size_t n = PrinterEndSequenceAt(all, end, IsWyse());
        if (n == 0)
            continue;
        SendToPort(all, end - n);
        *consumed = end - held;
        return false;
    }
    size_t keep = PartialEndSequence(bytes);
    SendToPort(all, bytes.size() - keep);
    m_held = bytes.substr(bytes.size() - keep);
    *consumed = length;
    return true;
}

bool PrinterPortStream::PutText(const std::u32string& text, uint8_t)
{
    for (char32_t c : text) {
        m_buffer.push_back(char(c & 0xFF));
        size_t n = PrinterEndSequenceAt(reinterpret_cast<const uint8_t*>(m_buffer.data()), m_buffer.size(), IsWyse());
        if (n) {
            m_buffer.resize(m_buffer.size() - n);
            SendBuffer();
            return false;
        }
        if (m_buffer.size() >= size_t(kPrintLineCells) || c == U'\n')
            SendBuffer();
    }
    return true;
}

}  // namespace Halyard
