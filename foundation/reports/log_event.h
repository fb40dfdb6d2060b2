// Structured log records, routed like report messages.
#pragma once

#include <cstdint>

#include "foundation/addresses/internet_address.h"
#include "foundation/text/istring.h"
#include "foundation/base/platform_types.h"
#include "foundation/reports/report_message.h"
#include "foundation/text/vunicode_string.h"

// The code of an event's message while it carries none.
const uint32_t kLogEventNoMessage = 0x61040052;

class ILogEvent {
public:
    virtual ~ILogEvent() {}
    virtual void GetTime(FILETIME* out) = 0;
    virtual uint32_t GetSessionId() = 0;          // 0 = none
    virtual int32_t GetTopic() = 0;
    // With a reference added, or null.
    virtual IInternetAddress* GetClientAddress() = 0;
    virtual IInternetAddress* GetServerAddress() = 0;
    virtual void GetUserName(IString* out) = 0;
    virtual void GetMethod(IString* out) = 0;
    virtual void GetUriStem(IString* out) = 0;
    virtual int32_t GetStatus() = 0;
    virtual uint64_t GetClientToServerBytes() = 0;
    virtual uint64_t GetServerToClientBytes() = 0;
    // With a reference added, or null when the event carries no message.
    virtual IReportMessageParams* GetMessage() = 0;
    virtual void SetTime(const FILETIME& time) = 0;
    virtual void SetSessionId(uint32_t id) = 0;
    virtual void SetTopic(int32_t topic) = 0;
    virtual void SetClientAddress(IInternetAddress* address) = 0;
    virtual void SetServerAddress(IInternetAddress* address) = 0;
    virtual void SetUserName(const wchar_t* text) = 0;
    virtual void SetMethod(const wchar_t* text) = 0;
    virtual void SetUriStem(const wchar_t* text) = 0;
    virtual void SetStatus(int32_t status) = 0;
    virtual void SetClientToServerBytes(uint64_t count) = 0;
    virtual void SetServerToClientBytes(uint64_t count) = 0;
    // Copies the message into the event's own; null changes nothing.
    virtual void SetMessage(IReportMessageParams* message) = 0;
};

class VLogEvent : public ILogEvent {
public:
    // Now in whole seconds, topic -1, no message.
    VLogEvent();
    explicit VLogEvent(ILogEvent& other);
    VLogEvent(VLogEvent& other) : VLogEvent(static_cast<ILogEvent&>(other)) {}
    ~VLogEvent() override;
    VLogEvent& operator=(const VLogEvent&) = delete;

    void GetTime(FILETIME* out) override;
    uint32_t GetSessionId() override { return m_sessionId; }
    int32_t GetTopic() override { return m_topic; }
    IInternetAddress* GetClientAddress() override;
    IInternetAddress* GetServerAddress() override;
    void GetUserName(IString* out) override;
    void GetMethod(IString* out) override;
    void GetUriStem(IString* out) override;
    int32_t GetStatus() override { return m_status; }
    uint64_t GetClientToServerBytes() override { return m_clientToServer; }
    uint64_t GetServerToClientBytes() override { return m_serverToClient; }
    // The embedded record: release it before the event goes.
    IReportMessageParams* GetMessage() override;
    void SetTime(const FILETIME& time) override { m_time = time; }
    void SetSessionId(uint32_t id) override { m_sessionId = id; }
    void SetTopic(int32_t topic) override { m_topic = topic; }
    void SetClientAddress(IInternetAddress* address) override;
    void SetServerAddress(IInternetAddress* address) override;
    void SetUserName(const wchar_t* text) override;
    void SetMethod(const wchar_t* text) override;
    void SetUriStem(const wchar_t* text) override;
    void SetStatus(int32_t status) override { m_status = status; }
    void SetClientToServerBytes(uint64_t count) override { m_clientToServer = count; }
    void SetServerToClientBytes(uint64_t count) override { m_serverToClient = count; }
    void SetMessage(IReportMessageParams* message) override;

private:

    FILETIME m_time;
    uint32_t m_sessionId;
    int32_t m_topic;
    VUnknownPointer<IInternetAddress> m_clientAddress;
    VUnknownPointer<IInternetAddress> m_serverAddress;
    VUnicodeString m_userName;
    VUnicodeString m_method;
    VUnicodeString m_uriStem;
    int32_t m_status;
    uint64_t m_clientToServer;
    uint64_t m_serverToClient;
    VReportMessageParams m_message;
};
