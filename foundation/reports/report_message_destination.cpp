/*
 * Keeps topic numbers with short names and searches them from the front, so a later entry for the
 * same topic is never reached.
 */
#include "foundation/reports/report_message_destination.h"

#include <cstring>

VReportMessageDestination::VReportMessageDestination(const wchar_t* name)
    : m_name(name ? name : L""), m_topics(10, 2, 0)
{
}

VReportMessageDestination::~VReportMessageDestination()
{
}

void VReportMessageDestination::AddTopic(int32_t topic, const char* name)
{
    TopicEntry entry;
    entry.topic = topic;
    // Zeroing first gives an entry with an empty name when the name is null. At most 31 characters
    // fit beside the terminator.
    std::memset(entry.name, 0, sizeof entry.name);
    if (name) {
        // A name that does not fit is refused rather than cut.
        if (std::strlen(name) >= sizeof entry.name)
            return;
        std::strcpy(entry.name, name);
    }
    m_topics.Add(entry);
}

bool VReportMessageDestination::HasTopic(int32_t topic) const
{
    for (const TopicEntry& entry : m_topics)
        if (entry.topic == topic)
            return true;
    return false;
}

const char* VReportMessageDestination::GetTopicName(int32_t topic) const
{
    for (const TopicEntry& entry : m_topics)
        if (entry.topic == topic)
            return entry.name;
    return "Unknown";
}
