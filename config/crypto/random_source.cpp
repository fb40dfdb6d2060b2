#include "config/crypto/random_source.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

VWeakRandomSource::VWeakRandomSource()
{
    srandom(unsigned(time(nullptr)));
}

bool VWeakRandomSource::GetBytes(uint8_t* buffer, uint32_t length)
{
    for (uint32_t i = 0; i < length; ++i)
        buffer[i] = uint8_t(random());
    return true;
}

bool VWeakRandomSource::GetNonZeroBytes(uint8_t*, uint32_t)
{
    return false;
}

namespace {

bool ReadUrandom(uint8_t* buffer, uint32_t length)
{
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    uint32_t done = 0;
    while (done < length) {
        ssize_t n = read(fd, buffer + done, length - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += uint32_t(n);
    }
    close(fd);
    return done == length;
}

}  // namespace

bool VSystemRandomSource::GetBytes(uint8_t* buffer, uint32_t length)
{
    uint32_t done = 0;
    while (done < length) {
        ssize_t n = getrandom(buffer + done, length - done, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return ReadUrandom(buffer + done, length - done);
        done += uint32_t(n);
    }
    return true;
}

bool VSystemRandomSource::GetNonZeroBytes(uint8_t* buffer, uint32_t length)
{
    for (uint32_t i = 0; i < length; ++i) {
        do {
            if (!GetBytes(buffer + i, 1))
                return false;
        } while (buffer[i] == 0);
    }
    return true;
}

IRandomSource* GetDefaultRandomSource()
{
    // Never released: it must outlive every static that encrypts at exit.
    static IRandomSource* source = new VSystemRandomSource;
    return source;
}
