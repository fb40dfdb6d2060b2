// Log lines of connections and operations: the line record, owned lists of
// them, their id prefixes and how a command-line operation prints them.
#pragma once

#include <cstdint>

#include "foundation/containers/varray.h"
#include "foundation/text/string_array.h"
#include "foundation/text/vstring.h"

enum LogTextKind : uint32_t {
    kLogTextSent = 2,       // a command sent to a server
    kLogTextReceived = 3,   // a reply or line from a server
    kLogTextEngine = 4,     // the engine's own message
    // Added to a kind: the line goes to the log file but not to the console.
    // A probe whose failure is an expected answer (is this name a folder?)
    // must not read there as a failure of the run.
    kLogTextLogFileOnly = 0x100,
};

// One line; it does not own its text except inside a LogTextList.
struct LogTextItem {
    LogTextItem() : text(nullptr), length(0), kind(0), level(1) {}
    void Set(const char* t, uint32_t n, uint32_t k, uint32_t l)
    {
        text = t;
        length = n;
        kind = k;
        level = l;
    }

    const char* text;   // not necessarily NUL-terminated
    uint32_t length;
    uint32_t kind;
    uint32_t level;     // shown from this detail level on
};

// Lines that own copies of their texts.
class LogTextList {
public:
    LogTextList();
    ~LogTextList();
    LogTextList(const LogTextList&) = delete;
    LogTextList& operator=(const LogTextList&) = delete;

    // One item per line, decoded from UTF-8 when utf8 is set.
    void Build(const VStringArray& lines, bool utf8, uint32_t kind, uint32_t level);

    const LogTextItem* GetItems() const { return m_items.GetData(); }
    unsigned int GetCount() const { return m_items.GetCount(); }

private:
    void Free();

    VArray<LogTextItem> m_items;
};

// The consumers of log lines (a transfer window, a command-line operation's
// output) keep a line when its level is not above the trace level it comes
// with or, whatever that trace level, not above the consumer's own floor.
// While one lives it declares that floor; sources skip formatting a line no
// live consumer keeps. With none alive every line is produced.
class LogConsumerScope {
public:
    explicit LogConsumerScope(uint32_t floor);
    ~LogConsumerScope();
    LogConsumerScope(const LogConsumerScope&) = delete;
    LogConsumerScope& operator=(const LogConsumerScope&) = delete;

private:
    uint32_t m_floor;
};

// Whether a line of `lineLevel` that came with `traceLevel` is shown:
// ordinary lines (level 1) at every trace level, 0 included; more detailed
// ones up to the trace level.
bool IsLogLineShown(uint32_t lineLevel, uint32_t traceLevel);

// Whether a live consumer keeps a line of `lineLevel` sent with `traceLevel`;
// one relaxed atomic load, so it can come before any formatting.
bool IsLogLineKept(uint32_t lineLevel, uint32_t traceLevel);

// Each item's text followed by "\r\n".
VString JoinLogText(const LogTextItem* items, unsigned int count);
// "%05lu".
VString FormatOperationId(uint32_t id);
// The local time "%Y-%m-%d %H:%M:%S", then ", " and the operation id when
// it is not 0.
VString FormatOutputPrefix(uint32_t operationId);
// Routes "prefix: text" on topic 102 (103 for kLogTextLogFileOnly) for
// every item whose level is not above `level`.
void PrintOperationOutput(uint32_t level, const LogTextItem* items, unsigned int count, uint32_t operationId);
