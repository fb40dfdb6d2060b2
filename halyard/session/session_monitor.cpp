#include "halyard/session/session_monitor.h"

#include <atomic>

#include "foundation/runtime/critical_section.h"
#include "foundation/runtime/scoped_lock.h"
#include "halyard/monitor/monitor_server.h"
#include "halyard/session/term_session.h"

namespace Halyard {

namespace {

const uint32_t kMsgMonitorNotStartedBecause = 0xE10002E0;  // "...could not be started.\n\n%1"

}  // namespace

// Passes the server's notices on to the session until it is cut off. While
// a start runs, a fatal notice is the start's failure instead: the user is
// told once, that the server could not be started.
class SessionMonitor::Sink : public VUnknown<IMonitorServerSink> {
public:
    explicit Sink(TermSession* session) : m_session(session), m_starting(false) {}

    void OnMonitorServerIdle() override
    {
        Forward([](TermSession* session) { session->OnMonitorServerIdle(); });
    }
    void OnMonitorClientAttached() override
    {
        Forward([](TermSession* session) { session->OnMonitorClientAttached(); });
    }
    void OnMonitorServerError(IReportMessageParams* message, bool fatal) override
    {
        VReportMessageParams copy;
        if (message)
            copy.CopyFrom(message);
        if (fatal && m_starting) {
            m_startFailure = copy;
            return;
        }
        Forward([&](TermSession* session) { session->OnMonitorServerError(copy, fatal); });
    }

    void BeginStart()
    {
        m_startFailure = VReportMessageParams();
        m_starting = true;
    }
    VReportMessageParams EndStart()
    {
        m_starting = false;
        return m_startFailure;
    }
    void CutOff()
    {
        ScopedLock guard(&m_lock);
        m_session = nullptr;
    }

private:
    // The session only posts a notification from these calls (on any
    // thread); holding the lock over them keeps it from being cut off and
    // destroyed meanwhile.
    template <class Call>
    void Forward(Call call)
    {
        ScopedLock guard(&m_lock);
        if (m_session)
            call(m_session);
    }

    VCriticalSection m_lock;
    TermSession* m_session;
    std::atomic<bool> m_starting;
    VReportMessageParams m_startFailure;
};

SessionMonitor::SessionMonitor(TermSession* session) : m_sink(new Sink(session)) {}

SessionMonitor::~SessionMonitor()
{
    m_sink->CutOff();
    Stop();
}

bool SessionMonitor::Start(TermStream* stream, MonitorStartValues& values, int traceLevel, QWidget* parent,
                           VReportMessageParams& report, bool quiet)
{
    if (m_server)
        return true;
    StartMonitorServerHook hook = GetStartMonitorServerHook();
    if (!hook || !stream) {
        report.Reset(kMsgMonitorNotStarted);
        return false;
    }
    m_sink->BeginStart();
    VUnknownPointer<MonitorServer> server(hook(stream, m_sink.Get(), values, traceLevel, parent, report, quiet));
    VReportMessageParams failure = m_sink->EndStart();
    if (server && failure.GetCode() == 0) {
        m_server = std::move(server);
        return true;
    }
    if (server)
        server->Stop();
    if (report.GetCode() == 0) {
        if (failure.GetCode() != 0) {
            report.Reset(kMsgMonitorNotStartedBecause);
            report.AddArgument(failure.GetTextNoNewline());
        } else {
            report.Reset(kMsgMonitorNotStarted);
        }
    }
    return false;
}

bool SessionMonitor::IsRunning() const
{
    return bool(m_server);
}

void SessionMonitor::Stop()
{
    VUnknownPointer<MonitorServer> server = std::move(m_server);
    if (server)
        server->Stop();
}

VString SessionMonitor::GetListenAddressText()
{
    VUnknownPointer<IInternetAddress> address;
    if (!m_server || !m_server->GetListenAddress(address.Receive()) || !address)
        return VString();
    return address->ToText(true);
}

}  // namespace Halyard
