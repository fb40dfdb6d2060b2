// One configured port forward: where to listen and where to send what
// arrives. The table that holds an item (local or remote forwards) gives
// its direction. Items carry a process-unique id so that an edited copy of
// a table can be matched with its snapshot item by item.
#pragma once

#include <cstdint>

#include "foundation/containers/varray.h"
#include "foundation/text/vstring.h"

class VStringArray;

namespace SSH2 {

class PortForwardItem {
public:
    PortForwardItem();
    PortForwardItem(const PortForwardItem& other) = default;
    PortForwardItem& operator=(const PortForwardItem& other) = default;
    ~PortForwardItem() = default;

    // Content equality: every stored field; id and autoPort take no part.
    bool operator==(const PortForwardItem& other) const;
    bool operator!=(const PortForwardItem& other) const { return !(*this == other); }
    // The same item (one default construction and its copies).
    bool IsSameItem(const PortForwardItem& other) const { return id == other.id; }

    VString name;
    VString bindAddress;     // empty: the port-forward manager chooses
    VString listenPortText;  // decimal or a TCP service name
    uint16_t listenPort;     // 0 when the text names no port
    uint8_t useDestHost;     // clear: the destination is the loopback address
    VString destHost;
    VString destPortText;
    uint16_t destPort;
    VString application;     // started once the listener is up (local forwards)
    VString arguments;
    uint8_t dynamic;         // SOCKS 4/5 listener; the destination fields are unused
    uint32_t id;             // never stored
    uint8_t autoPort;        // listenPort 0 means "system's choice"; never stored or compared
};

// A port from its text: the low 16 bits of the leading decimal number, or
// the port of a TCP service name; 0 for an unknown name or empty text.
uint16_t PortFromText(const char* text);

// The stored line "name|[bind,]listen|useDestHost|destHost or socks,|destPort|application|arguments".
VString FormatPortForwardLine(const PortForwardItem& item);
// A new item (new id, autoPort clear) from a stored line, with both port
// numbers rebuilt from their texts. Missing fields read as empty.
PortForwardItem ParsePortForwardLine(const VString& line);

// Stored tables: one line per item, in table order. Reading empties the
// table first.
void WritePortForwardTable(const VArray<PortForwardItem>& table, VStringArray& lines);
void ReadPortForwardTable(const VStringArray& lines, VArray<PortForwardItem>& table);

}  // namespace SSH2
