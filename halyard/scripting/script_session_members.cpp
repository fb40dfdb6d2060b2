// The session's side of the Session members about its connection, log
// file, monitor server and printer, and of the FileTransfer upload list.
#include <algorithm>

#include "config/model/session_config.h"
#include "config/model/terminal_config.h"
#include "foundation/runtime/scoped_lock.h"
#include "halyard/monitor/monitor_hook.h"
#include "halyard/printing/session_printing.h"
#include "halyard/scripting/script_session.h"
#include "halyard/scripting/script_text.h"
#include "halyard/session/script_transfers.h"
#include "halyard/session/term_session.h"
#include "halyard/streams/term_stream.h"

namespace Halyard {

namespace {

const uint32_t kMsgNoSuchPrinter = 0xE11D000B;

std::u32string Wide(const VString& text) { return Utf8ToU32(text.GetString() ? text.GetString() : ""); }

// The stream's own or its peer's address, once connected.
void StreamAddress(TermSession* session, const char* member, bool local, VString& text, uint16_t& port)
{
    RequireConnection(session, member);
    VUnknownPointer<TermStream> stream = session->GetStream();
    bool known = stream && (local ? stream->GetLocalAddress(text, port) : stream->GetRemoteAddress(text, port));
    if (!known) {
        ScriptException error(kMsgNotConnected);
        error.message.AddArgument(member);
        throw error;
    }
}

void StartMonitor(TermSession* session, const MonitorRequest& request)
{
    if (session->IsMonitorServerRunning())
        return;
    // The server listens on every address unless told otherwise: it never
    // starts without an account that a watcher must give.
    if (request.userName.empty() || request.password.empty())
        throw ScriptException(kMsgMonitorNotStarted);
    MonitorStartValues values;
    std::string address = U32ToUtf8(request.listenAddress.empty() ? U"0.0.0.0" : request.listenAddress);
    address += ":" + std::to_string(request.port);
    values.listenAddress = address.c_str();
    values.userName = U32ToUtf8(request.userName).c_str();
    std::string password = U32ToUtf8(request.password);
    values.password = VString(password.c_str(), kStringSecure);
    std::fill(password.begin(), password.end(), '\0');
    values.allowRemoteInput = request.remoteInput;
    ScriptException error(0);
    if (!session->StartMonitorServer(values, error.message, true))
        throw error;
}

}  // namespace

bool ScriptSession::RunSessionMember(int code, ScriptRequest* request, ScriptResult& answer)
{
    switch (code) {
    case kRequestLocalAddress:
    case kRequestRemoteAddress:
    case kRequestRemotePort: {
        VString text;
        uint16_t port = 0;
        const char* member = code == kRequestLocalAddress    ? "Session.LocalAddress"
                             : code == kRequestRemoteAddress ? "Session.RemoteAddress"
                                                             : "Session.RemotePort";
        StreamAddress(m_session, member, code == kRequestLocalAddress, text, port);
        if (code == kRequestRemotePort) {
            answer.kind = kResultInteger;
            answer.integer = port;
        } else {
            answer.kind = kResultText;
            answer.text = Wide(text);
        }
        return true;
    }
    case kRequestLogFileName: {
        answer.kind = kResultText;
        ISessionLog* log = m_session->GetSessionLog();
        if (log) {
            answer.text = Wide(log->GetLogFileName());
        } else {
            ScopedLock guard(m_session->GetConfigPtr()->GetLock());
            answer.text = Wide(m_session->Terminal().m_logFilename.GetValue());
        }
        return true;
    }
    case kRequestSetLogFileName: {
        std::string name = U32ToUtf8(static_cast<TextRequest*>(request)->text);
        ScopedLock guard(m_session->GetConfigPtr()->GetLock());
        m_session->Terminal().m_logFilename.SetValue(VString(name.c_str()));
        return true;
    }
    case kRequestMonitorServerRunning:
        answer.kind = kResultBoolean;
        answer.boolean = m_session->IsMonitorServerRunning();
        return true;
    case kRequestStartMonitorServer:
        StartMonitor(m_session, *static_cast<MonitorRequest*>(request));
        return true;
    case kRequestStopMonitorServer:
        m_session->StopMonitorServer();
        return true;
    case kRequestActivePrinter:
        answer.kind = kResultText;
        answer.text = Wide(ActivePrinterName(m_session));
        return true;
    case kRequestSetActivePrinter: {
        std::string name = U32ToUtf8(static_cast<TextRequest*>(request)->text);
        if (!SelectActivePrinter(m_session, VString(name.c_str()))) {
            ScriptException error(kMsgNoSuchPrinter);
            error.message.AddArgument(name.c_str());
            throw error;
        }
        return true;
    }
    case kRequestZmodemUploadAscii:
        answer.kind = kResultBoolean;
        answer.boolean = ScriptZmodemUploadAscii(m_session);
        return true;
    case kRequestSetZmodemUploadAscii:
        ScriptSetZmodemUploadAscii(m_session, static_cast<IntegerRequest*>(request)->value != 0);
        return true;
    case kRequestAddToUploadList:
        ScriptAddToUploadList(m_session, m_session->UploadList(), U32ToUtf8(static_cast<TextRequest*>(request)->text));
        return true;
    case kRequestClearUploadList:
        ScriptClearUploadList(m_session, m_session->UploadList());
        return true;
    default:
        return false;
    }
}

}  // namespace Halyard
