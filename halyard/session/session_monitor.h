// A session's monitor server: started through the program's hook, told
// apart from a server that never listened, and stopped with the session.
#pragma once

#include <memory>

#include "foundation/reports/report_message.h"
#include "foundation/text/vstring.h"
#include "halyard/monitor/monitor_hook.h"

class QWidget;

namespace Halyard {

class MonitorServer;
class TermSession;
class TermStream;

class SessionMonitor {
public:
    explicit SessionMonitor(TermSession* session);
    ~SessionMonitor();
    SessionMonitor(const SessionMonitor&) = delete;
    SessionMonitor& operator=(const SessionMonitor&) = delete;

    // True when a server runs afterwards. Without one `report` says why:
    // the hook's own report, or "The monitor server could not be started."
    // with the listening error when there is one.
    bool Start(TermStream* stream, MonitorStartValues& values, int traceLevel, QWidget* parent,
               VReportMessageParams& report, bool quiet);
    bool IsRunning() const;
    void Stop();
    // "ip:port" a watcher connects to; empty without a server.
    VString GetListenAddressText();

private:
    class Sink;
    VUnknownPointer<Sink> m_sink;
    VUnknownPointer<MonitorServer> m_server;
};

}  // namespace Halyard
