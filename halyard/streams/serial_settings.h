// The line settings of a serial device, applied by a short-lived child
// process, so that a terminal call that blocks in a misbehaving driver
// cannot freeze the program: the child is given one second, then killed
// and reaped by its own pid (no process-wide child handler, which would
// take other children's exits from their owners).
#pragma once

#include <cstdint>

namespace Halyard {

struct LineSettings {
    uint32_t baudRate = 38400;
    int dataBits = 8;
    int parity = 0;    // 0 none, 1 odd, 2 even, 3 mark, 4 space
    int stopBits = 0;  // 0 one, 1 one and a half, 2 two
    bool dsrFlow = false;
    bool ctsFlow = false;
    bool xonFlow = false;
};

// False for what this platform cannot set: another baud rate than the
// twenty it knows, mark or space parity, 1.5 stop bits, DSR flow.
bool LineSettingsSupported(const LineSettings& settings);

// 0, the child's error number, or 110 (ETIMEDOUT) when it did not finish
// within `timeoutMs`.
int ApplyLineSettings(int fd, const LineSettings& settings, int timeoutMs = 1000);

// For tests: runs in the child before the settings (one that never returns
// shows the time-out). Null: none.
void SetSettingsChildHook(void (*hook)());

}  // namespace Halyard
