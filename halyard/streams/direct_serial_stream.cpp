/*
 * Opens the configured serial device or named pipe, sets up its line and retries while it is busy.
 * OpenPort fixes the path and the start time, then calls TryOpen, which yields a descriptor, a
 * failure with its report, or kOpenPending with a timer running. In the last case OnTimer repeats
 * TryOpen and passes the final result to Opened. Configure serves both a fresh descriptor and
 * later changes to the settings of an open port.
 */
#include "halyard/streams/direct_serial_stream.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>

#include "halyard/streams/serial_settings.h"
#include "protocols/serial/serial_config.h"

namespace Halyard {

namespace {

const uint32_t kMessageConfigureFailed = 0xE1030003;
const uint32_t kMessageOpenFailed = 0xE1030004;
const uint32_t kMessageNoSerialConfig = 0xE1030013;

int64_t SteadyClock()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int OpenFile(const char* path, int flags)
{
    return open(path, flags);
}

std::atomic<DirectSerialStream::Clock> g_clock{&SteadyClock};
std::atomic<DirectSerialStream::Open> g_open{&OpenFile};

VReportMessageParams Report(uint32_t code, const std::string& first, const char* second)
{
    VReportMessageParams report(code);
    report.AddArgument(first.c_str());
    report.AddArgument(second);
    return report;
}

}  // namespace

void DirectSerialStream::SetClock(Clock clock)
{
    // Null brings the real clock back; SetOpen treats null the same way.
    g_clock = clock ? clock : &SteadyClock;
}

void DirectSerialStream::SetOpen(Open open)
{
    g_open = open ? open : &OpenFile;
}

DirectSerialStream::DirectSerialStream(ITermSession* owner)
    : SerialStream(owner, 128), m_attempts(0), m_firstAttempt(0)
{
}

VUnknownPointer<SerialConfig> DirectSerialStream::GetSerialConfig()
{
    // Null when the session has no configuration or one of another kind; each caller checks for
    // that.
    VUnknownPointer<IConnectConfig> config = GetConfig();
    void* found = nullptr;
    VUnknownPointer<SerialConfig> serial;
    if (config && config->QueryInterface(IID_SerialConfig, &found) == S_OK)
        serial = static_cast<SerialConfig*>(found);
    return serial;
}

VString DirectSerialStream::GetProtocolName()
{
    VUnknownPointer<SerialConfig> config = GetSerialConfig();
    return config ? config->Describe() : VString("Serial");
}

int DirectSerialStream::OpenPort(VReportMessageParams& report)
{
    VUnknownPointer<SerialConfig> config = GetSerialConfig();
    if (!config) {
        report.Reset(kMessageNoSerialConfig);
        return -1;
    }
    VSerialDeviceConfig& device = config->Device();
    // The port name "Named Pipe" is a marker that selects the pipe's own path. The path is copied,
    // so retries keep to it even if the configuration changes meanwhile, whereas Configure reads
    // the line settings afresh.
    m_path = device.GetPort() == "Named Pipe" ? device.GetPipeName().GetString() : device.GetPort().GetString();
    m_attempts = 0;
    m_firstAttempt = g_clock.load()();
    return TryOpen(report);
}

int DirectSerialStream::TryOpen(VReportMessageParams& report)
{
    // O_NONBLOCK keeps the open from waiting for a carrier, O_NOCTTY keeps the device from
    // becoming the controlling terminal, and O_CLOEXEC keeps it out of programs started later.
    int fd = g_open.load()(m_path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd == -1) {
        // Saved first, since the clock and timer calls below may change errno.
        int error = errno;
        bool busy = error == EINTR || error == EAGAIN || error == ECONNREFUSED;
        if (busy && g_clock.load()() - m_firstAttempt < kRetryLimitMs) {
            ++m_attempts;
            // Failures 1 to 10 retry after 1 ms, the 11th and later after 5000 ms. The limit is
            // tested only after a failure: one at 299000 ms still sets the timer, so a last
            // attempt runs at about 304000 ms, and if that is busy too the error is reported.
            SetTimer(kRetryTimer, m_attempts <= kQuickRetries ? 1 : kRetryIntervalMs);
            return kOpenPending;
        }
        report = Report(kMessageOpenFailed, m_path, strerror(error));
        return -1;
    }
    SerialTrace("Open serial port[%1!s!] ==> Handle[%2!d!]", m_path.c_str(), fd);
    if (!Configure(fd, report)) {
        SerialTrace("Close Handle[%1!d!]", fd);
        // The descriptor has not been handed to anyone yet, so it has to be closed here.
        close(fd);
        return -1;
    }
    return fd;
}

int DirectSerialStream::OnTimer(unsigned int id)
{
    if (id != kRetryTimer)
        return SerialStream::OnTimer(id);
    // Stopped before the attempt, because TryOpen may set the same timer again and a later
    // KillTimer would cancel that retry.
    KillTimer(kRetryTimer);
    VReportMessageParams report;
    int fd = TryOpen(report);
    if (fd != kOpenPending)
        Opened(fd, report);
    return 0;
}

bool DirectSerialStream::Configure(int fd, VReportMessageParams& report)
{
    VUnknownPointer<SerialConfig> config = GetSerialConfig();
    if (!config)
        return false;
    const VSerialDeviceConfig& device = config->Device();
    VStringArray lines = device.Describe();
    for (decltype(lines.GetCount()) i = 0; i < lines.GetCount(); ++i)
        SerialTrace("%1!s!", lines[i].GetString());
    // A named pipe has no line to set.
    if (!isatty(fd))
        return true;
    LineSettings settings;
    settings.baudRate = device.GetBaudRate();
    settings.dataBits = int(device.GetDataBits());
    settings.parity = device.GetParity();
    settings.stopBits = device.GetStopBits();
    settings.dsrFlow = device.GetDsrFlow();
    settings.ctsFlow = device.GetCtsFlow();
    settings.xonFlow = device.GetXonFlow();
    if (!LineSettingsSupported(settings)) {
        report = Report(kMessageConfigureFailed, m_path, "The configured values are not supported on this platform.");
        return false;
    }
    int error = ApplyLineSettings(fd, settings);
    if (error != 0) {
        SerialTrace("Failed to configure %1!s!: Handle[%2!d!], Error[%3!d!]", m_path.c_str(), fd, error);
        report = Report(kMessageConfigureFailed, m_path, strerror(error));
        return false;
    }
    return true;
}

void DirectSerialStream::ApplyConfigChanges()
{
    VUnknownPointer<CommPort> port = GetPort();
    // Without an open port only the status text is refreshed; the new settings are then read at
    // the next open.
    int fd = port ? port->GetDescriptor() : -1;
    VReportMessageParams report;
    if (fd != -1)
        Configure(fd, report);
    if (Owner())
        Owner()->SetStatusText(GetProtocolName().GetString());
}

void DirectSerialStream::SendBreak()
{
    VUnknownPointer<SerialConfig> config = GetSerialConfig();
    VUnknownPointer<CommPort> port = GetPort();
    if (!config || !port)
        return;
    // Raised to the minimum or lowered to the maximum, so a configured length out of range still
    // sends a break.
    int length = std::min(std::max(config->GetBreakLength(), int(SerialConfig::kBreakLengthMin)),
                          int(SerialConfig::kBreakLengthMax));
    SerialTrace("Send Break, Duration=%1!u!", unsigned(length));
    if (!port->SendBreak(length))
        SerialTrace("[SERIAL-ERROR] %1!s!", strerror(errno));
}

}  // namespace Halyard
