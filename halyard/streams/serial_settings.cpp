#include "halyard/streams/serial_settings.h"

#include <errno.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace Halyard {

namespace {

struct Speed {
    uint32_t rate;
    speed_t constant;
};
const Speed kSpeeds[] = {{50, B50},         {75, B75},         {110, B110},       {134, B134},
                         {150, B150},       {200, B200},       {300, B300},       {600, B600},
                         {1200, B1200},     {1800, B1800},     {2400, B2400},     {4800, B4800},
                         {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
                         {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600}};

bool SpeedOf(uint32_t rate, speed_t& constant)
{
    for (const Speed& speed : kSpeeds)
        if (speed.rate == rate) {
            constant = speed.constant;
            return true;
        }
    return false;
}

std::atomic<void (*)()> g_childHook{nullptr};
// One settings child at a time in the program.
std::mutex g_oneAtATime;

// In the child: async-signal-safe calls only.
int Apply(int fd, const LineSettings& settings, speed_t speed)
{
    termios t;
    if (tcgetattr(fd, &t) != 0)
        return errno;
    // Raw: no input or output processing, no echo, no signals.
    t.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
    t.c_oflag &= ~tcflag_t(OPOST);
    t.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    t.c_cflag |= CREAD | CLOCAL;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (cfsetispeed(&t, speed) != 0 || cfsetospeed(&t, speed) != 0)
        return errno;
    static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    t.c_cflag |= sizes[settings.dataBits - 5];
    if (settings.stopBits == 2)
        t.c_cflag |= CSTOPB;
    if (settings.parity == 1)
        t.c_cflag |= PARENB | PARODD;
    if (settings.parity == 2)
        t.c_cflag |= PARENB;
    if (settings.parity != 0)
        t.c_iflag |= INPCK;
    if (settings.ctsFlow)
        t.c_cflag |= CRTSCTS;
    if (settings.xonFlow) {
        t.c_iflag |= IXON | IXOFF | IXANY;
        t.c_cc[VSTART] = 17;
        t.c_cc[VSTOP] = 19;
    }
    return tcsetattr(fd, TCSADRAIN, &t) == 0 ? 0 : errno;
}

void SleepMs(int ms)
{
    timespec pause{0, long(ms) * 1000000L};
    while (nanosleep(&pause, &pause) == -1 && errno == EINTR) {
    }
}

}  // namespace

bool LineSettingsSupported(const LineSettings& settings)
{
    speed_t speed;
    return SpeedOf(settings.baudRate, speed) && settings.dataBits >= 5 && settings.dataBits <= 8 &&
           settings.parity >= 0 && settings.parity <= 2 && (settings.stopBits == 0 || settings.stopBits == 2) &&
           !settings.dsrFlow;
}

void SetSettingsChildHook(void (*hook)())
{
    g_childHook = hook;
}

int ApplyLineSettings(int fd, const LineSettings& settings, int timeoutMs)
{
    speed_t speed;
    if (!LineSettingsSupported(settings) || !SpeedOf(settings.baudRate, speed))
        return EINVAL;
    std::lock_guard<std::mutex> guard(g_oneAtATime);
    void (*hook)() = g_childHook;
    pid_t child = fork();
    if (child == -1)
        return errno;
    if (child == 0) {
        if (hook)
            hook();
        _exit(Apply(fd, settings, speed) & 0xFF);
    }
    int status = 0;
    for (int waited = 0;; waited += 10) {
        pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : EIO;
        if (done == -1 && errno != EINTR)
            return errno;
        if (waited >= timeoutMs)
            break;
        SleepMs(10);
    }
    // Interrupted first, killed if it does not go; reaped either way.
    kill(child, SIGINT);
    SleepMs(10);
    if (waitpid(child, &status, WNOHANG) != child) {
        kill(child, SIGKILL);
        while (waitpid(child, &status, 0) == -1 && errno == EINTR) {
        }
    }
    return ETIMEDOUT;
}

}  // namespace Halyard
