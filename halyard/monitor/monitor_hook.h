// Starting a session's monitor server: the host key made on first use, the
// properties asked unless a script starts it, then the server itself.
#pragma once

#include "foundation/reports/report_message.h"
#include "foundation/text/vstring.h"

class QWidget;

namespace Halyard {

class IMonitorServerSink;
class MonitorServer;
class TermStream;

// The values a start begins with and, after the properties dialog, the
// ones the server runs with. An empty address means "0.0.0.0:22".
struct MonitorStartValues {
    VString listenAddress;
    VString userName;
    VString password;
    bool allowRemoteInput = false;
};

// The running server (one reference for the caller), or null. Host-key
// problems are in `report`; a cancel or a failed start leaves it alone.
typedef MonitorServer* (*StartMonitorServerHook)(TermStream* stream, IMonitorServerSink* sink,
                                                 MonitorStartValues& values, int traceLevel, QWidget* parent,
                                                 VReportMessageParams& report, bool quiet);
void SetStartMonitorServerHook(StartMonitorServerHook hook);
// Null until the program installs one.
StartMonitorServerHook GetStartMonitorServerHook();

// The terminal program's hook.
MonitorServer* StartMonitorServerWithHostKey(TermStream* stream, IMonitorServerSink* sink,
                                             MonitorStartValues& values, int traceLevel, QWidget* parent,
                                             VReportMessageParams& report, bool quiet);

}  // namespace Halyard
