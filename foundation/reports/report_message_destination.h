// The base of every place a report message or log event can go: it keeps
// the table of topics it accepts and ignores the rest.
#pragma once

#include <cstdint>

#include "foundation/containers/varray.h"
#include "foundation/text/vunicode_string.h"

class IReportMessageParams;
class ILogEvent;

class VReportMessageDestination {
public:
    struct TopicEntry {
        int32_t topic;
        char name[32];
    };

    explicit VReportMessageDestination(const wchar_t* name);
    virtual ~VReportMessageDestination();
    VReportMessageDestination(const VReportMessageDestination&) = delete;
    VReportMessageDestination& operator=(const VReportMessageDestination&) = delete;

    // Appends an entry; for a topic added twice the first name counts. A name
    // of 32 characters or more is refused (no entry).
    virtual void AddTopic(int32_t topic, const char* name);
    // Called on the routing thread for every message and event; each
    // destination looks at the topic itself.
    virtual void Report(IReportMessageParams* message) = 0;
    virtual void ReportEvent(ILogEvent* event) = 0;

    bool HasTopic(int32_t topic) const;
    // "Unknown" for a topic without an entry.
    const char* GetTopicName(int32_t topic) const;
    const VUnicodeString& GetName() const { return m_name; }

private:
    VUnicodeString m_name;
    VArray<TopicEntry> m_topics;
};
