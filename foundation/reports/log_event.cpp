#include "foundation/reports/log_event.h"

#include "foundation/time/time_functions.h"

VLogEvent::VLogEvent()
    : m_time(UnixTimeToFileTime(CurrentTime())), m_sessionId(0), m_topic(-1),
      m_status(0), m_clientToServer(0),
      m_serverToClient(0), m_message(kLogEventNoMessage)
{
}

VLogEvent::VLogEvent(ILogEvent& other)
    : VLogEvent()
{
    m_sessionId = other.GetSessionId();
    other.GetTime(&m_time);
    m_topic = other.GetTopic();
    m_clientAddress = other.GetClientAddress();
    m_serverAddress = other.GetServerAddress();
    VUnicodeStringI text;
    other.GetUserName(&text);
    m_userName = text;
    text.Empty();
    other.GetMethod(&text);
    m_method = text;
    text.Empty();
    other.GetUriStem(&text);
    m_uriStem = text;
    m_status = other.GetStatus();
    m_clientToServer = other.GetClientToServerBytes();
    m_serverToClient = other.GetServerToClientBytes();
    if (VUnknownPointer<IReportMessageParams> message{other.GetMessage()})
        m_message.CopyFrom(message);
}

VLogEvent::~VLogEvent() = default;

void VLogEvent::GetTime(FILETIME* out)
{
    if (out)
        *out = m_time;
}

IInternetAddress* VLogEvent::GetClientAddress()
{
    return AddRefPointer(m_clientAddress.Get()).Detach();
}

IInternetAddress* VLogEvent::GetServerAddress()
{
    return AddRefPointer(m_serverAddress.Get()).Detach();
}

void VLogEvent::SetClientAddress(IInternetAddress* address)
{
    m_clientAddress = AddRefPointer(address);
}

void VLogEvent::SetServerAddress(IInternetAddress* address)
{
    m_serverAddress = AddRefPointer(address);
}

namespace {

void HandOut(const VUnicodeString& text, IString* out)
{
    if (out)
        out->AssignWide(text.GetString(), text.GetKind());
}

}  // namespace

void VLogEvent::GetUserName(IString* out)
{
    HandOut(m_userName, out);
}

void VLogEvent::GetMethod(IString* out)
{
    HandOut(m_method, out);
}

void VLogEvent::GetUriStem(IString* out)
{
    HandOut(m_uriStem, out);
}

void VLogEvent::SetUserName(const wchar_t* text)
{
    m_userName = text ? text : L"";
}

void VLogEvent::SetMethod(const wchar_t* text)
{
    m_method = text ? text : L"";
}

void VLogEvent::SetUriStem(const wchar_t* text)
{
    m_uriStem = text ? text : L"";
}

IReportMessageParams* VLogEvent::GetMessage()
{
    if (m_message.IsCode(kLogEventNoMessage))
        return nullptr;
    m_message.AddRef();
    return &m_message;
}

void VLogEvent::SetMessage(IReportMessageParams* message)
{
    if (message)
        m_message.CopyFrom(message);
}
