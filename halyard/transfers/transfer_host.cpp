/*
 * Holds what the transfer engines share: message texts, the report of a file cut short, and the
 * handling of received names, files and header numbers. A name from the peer goes through
 * SafeReceivedName before CreateReceivedFile, which does not check it for "/" or "..".
 * CloseReceivedFile then ends the file's life.
 */
#include "halyard/transfers/transfer_host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/reports/report_message.h"
#include "halyard/transfers/file_transfer_screen.h"

namespace Halyard {

std::string TransferMessage(uint32_t code, std::initializer_list<std::string> arguments)
{
    VReportMessageParams params(code);
    for (const std::string& argument : arguments)
        params.AddArgument(argument.c_str());
    return params.GetTextNoNewline();
}

void ReportIncomplete(ITransferHost* host, FileTransferScreen& screen, const std::string& path, uint64_t done,
                      uint64_t size)
{
    const uint32_t kOfSize = 0xA1000307, kNoSize = 0xA1000308;
    screen.DrawLatest();
    if (size > 0)
        host->Report(kOfSize, TransferMessage(kOfSize, {path, std::to_string(done), std::to_string(size)}));
    else
        host->Report(kNoSize, TransferMessage(kNoSize, {path, std::to_string(done)}));
}

std::string SafeReceivedName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return std::string();
    // Unsigned, so that UTF-8 bytes from 0x80 up pass instead of comparing as negative and below
    // 0x20.
    for (unsigned char c : name) {
        if (c == '/' || c < 0x20 || c == 0x7F)
            return std::string();
    }
    return name;
}

int CreateReceivedFile(int folderFd, const std::string& name, unsigned mode)
{
    // The mask drops setuid, setgid and sticky bits: 04755 becomes 0755.
    return openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode & 0777);
}

void CloseReceivedFile(int* fd, int64_t mtime)
{
    if (*fd < 0)
        return;
    if (mtime > 0) {
        struct timespec times[2];
        times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(mtime);
        times[0].tv_nsec = times[1].tv_nsec = 0;
        // Set after the last write, which would otherwise replace the time, and while the
        // descriptor is still open.
        futimens(*fd, times);
    }
    close(*fd);
    *fd = -1;
}

// `*at` and `*value` change only on success, and `*at` then stands past the ending character:
// "1024 17" in base 10 gives 1024 and leaves it at 5, ready for the next field.
bool ParseInfoField(const std::string& text, size_t* at, int base, uint64_t* value)
{
    size_t i = *at;
    uint64_t v = 0;
    size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] < (base == 8 ? '8' : ':')) {
        uint64_t next = v * base + static_cast<uint64_t>(text[i] - '0');
        // A product that wrapped divides back to less than v.
        if (next / base != v)
            return false;  // overflow
        v = next;
        ++i, ++digits;
    }
    if (digits == 0 || (i < text.size() && text[i] != ' ' && text[i] != '\0'))
        return false;
    *value = v;
    *at = i < text.size() ? i + 1 : i;
    return true;
}

}  // namespace Halyard
