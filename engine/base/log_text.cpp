#include "engine/base/log_text.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/base/engine_status.h"
#include "foundation/reports/report_router.h"
#include "foundation/runtime/scoped_lock.h"
#include "foundation/time/time_functions.h"

namespace {
const uint32_t kOutputLineCode = 0x613D00C6;   // "%1: %2"
const int32_t kTopicInformation = 102;
const int32_t kTopicLogFileOnly = 103;
const uint32_t kKeepEverything = 0xFFFFFFFF;
const uint32_t kFloorSlots = 16;   // floors above the last slot keep everything

std::atomic<uint32_t> g_keptFloor(kKeepEverything);
uint32_t g_consumers[kFloorSlots];   // live consumers per floor, under ConsumerLock()

ISynchObject* ConsumerLock()
{
    static ISynchObject* lock = new VCriticalSection;   // lives as long as the program
    return lock;
}

void UpdateConsumers(uint32_t floor, int change)
{
    ScopedLock lock(ConsumerLock());
    g_consumers[floor < kFloorSlots ? floor : kFloorSlots - 1] += uint32_t(change);
    uint32_t kept = kKeepEverything;
    for (uint32_t i = kFloorSlots; i-- > 0;) {
        if (g_consumers[i] != 0) {
            kept = i == kFloorSlots - 1 ? kKeepEverything : i;
            break;
        }
    }
    g_keptFloor.store(kept, std::memory_order_relaxed);
}
}  // namespace

LogConsumerScope::LogConsumerScope(uint32_t floor) : m_floor(floor)
{
    UpdateConsumers(m_floor, 1);
}

LogConsumerScope::~LogConsumerScope()
{
    UpdateConsumers(m_floor, -1);
}

bool IsLogLineShown(uint32_t lineLevel, uint32_t traceLevel)
{
    return lineLevel <= traceLevel || lineLevel <= 1;
}

bool IsLogLineKept(uint32_t lineLevel, uint32_t traceLevel)
{
    return lineLevel <= traceLevel || lineLevel <= g_keptFloor.load(std::memory_order_relaxed);
}

LogTextList::LogTextList() : m_items(3, 2, 0) {}

LogTextList::~LogTextList()
{
    Free();
}

void LogTextList::Free()
{
    for (LogTextItem& item : m_items)
        delete[] item.text;
    m_items.RemoveAll();
}

void LogTextList::Build(const VStringArray& lines, bool utf8, uint32_t kind, uint32_t level)
{
    Free();
    for (unsigned int i = 0; i < lines.GetCount(); i++) {
        VString line;
        AssignServerString(lines[i].GetString(), utf8, line);
        size_t n = size_t(line.GetLength());
        char* copy = new char[n + 1];
        memcpy(copy, line.GetString(), n + 1);
        LogTextItem item;
        item.Set(copy, uint32_t(n), kind, level);
        m_items.Add(item);
    }
}

VString JoinLogText(const LogTextItem* items, unsigned int count)
{
    VString joined;
    for (unsigned int i = 0; i < count; i++) {
        if (items[i].text)
            joined.Append(items[i].text, int(items[i].length));
        joined.Append("\r\n", 2);
    }
    return joined;
}

VString FormatOperationId(uint32_t id)
{
    char text[16];
    snprintf(text, sizeof text, "%05lu", (unsigned long)id);
    return VString(text);
}

VString FormatOutputPrefix(uint32_t operationId)
{
    // A console run prints several lines a file, most within the second of
    // the one before: the local time is broken down once per second.
    thread_local int32_t second = 0;
    thread_local uint32_t id = 0;
    thread_local VString made;
    VTimeValue now = CurrentTime();
    if (made.IsEmpty() || now.GetValue() != second || operationId != id) {
        made = FormatLocalTime(now, "%Y-%m-%d %H:%M:%S");
        if (operationId != 0)
            made += ", " + FormatOperationId(operationId);
        second = now.GetValue();
        id = operationId;
    }
    return made;
}

namespace {
// A line's own label ("Session(265C0001): "), which starts its later lines too.
std::string_view LineLabel(const char* text, uint32_t length)
{
    for (uint32_t k = 0; k + 1 < length && text[k] != ' ' && text[k] != '\n' && text[k] != '\r'; ++k)
        if (text[k] == ':' && text[k + 1] == ' ')
            return std::string_view(text, k + 2);
    return std::string_view();
}

// Where the line from `start` ends: its first CR or LF, or `length`.
uint32_t LineEnd(const char* text, uint32_t start, uint32_t length)
{
    const void* lf = memchr(text + start, '\n', length - start);
    uint32_t end = lf ? uint32_t(static_cast<const char*>(lf) - text) : length;
    const void* cr = memchr(text + start, '\r', end - start);
    return cr ? uint32_t(static_cast<const char*>(cr) - text) : end;
}
}  // namespace

void PrintOperationOutput(uint32_t level, const LogTextItem* items, unsigned int count, uint32_t operationId)
{
    VString prefix = FormatOutputPrefix(operationId);
    std::string line;
    for (unsigned int i = 0; i < count; i++) {
        if (!IsLogLineShown(items[i].level, level))
            continue;
        const char* text = items[i].text ? items[i].text : "";
        uint32_t length = items[i].text ? items[i].length : 0;
        while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r'))
            --length;
        int32_t topic = (items[i].kind & kLogTextLogFileOnly) ? kTopicLogFileOnly : kTopicInformation;
        // A server's line keeps any other line break in it escaped. The
        // engine's own messages escaped what a server put into them, so
        // their line breaks are their own: each of their lines is printed
        // with the prefix, and no line of a server's can start a line.
        bool ownLines = (items[i].kind & 0xFF) != kLogTextReceived;
        for (uint32_t start = 0; start <= length;) {
            uint32_t end = ownLines ? LineEnd(text, start, length) : length;
            line.clear();
            if (start != 0)
                line.append(LineLabel(text, length));
            line.append(text + start, end - start);
            // Made where it is routed from: nothing is left to copy.
            IReportMessageParams* message = ReportMessageFactory(kOutputLineCode, GetOwnMessageModule());
            // The prefix, the same for many lines, is shared by a record of ours.
            if (VReportMessageParams* own = QueryHeldInterface<VReportMessageParams>(message, IID_VReportMessageParams))
                own->AddSharedArgument(prefix);
            else
                message->AddArgument(prefix.GetString());
            message->AddArgument(line.c_str());
            RouteReportMessageAndRelease(topic, message);
            if (end + 1 < length && text[end] == '\r' && text[end + 1] == '\n')
                ++end;
            start = end + 1;
        }
    }
}
