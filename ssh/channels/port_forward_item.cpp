/*
 * Turns port forwards into stored text lines and back, one line per item. Writing joins the fields
 * with bars; reading peels them off the front in the same order and then rebuilds both port
 * numbers from their texts, since the numbers themselves are not written. The one piece of shared
 * state is the id counter, which gives a parsed item a new id while a copied item keeps its old
 * one.
 */
#include "ssh/channels/port_forward_item.h"

#include <netdb.h>

#include "foundation/text/string_array.h"
#include "foundation/base/unknown.h"

namespace SSH2 {

namespace {

// The item id counter: one locked increment per default construction.
int32_t g_itemIdCounter = 0;

// The text up to the next `separator` (all of it when there is none);
// `rest` keeps what follows the separator.
VString TakeField(VString& rest, char separator, bool& found)
{
    int at = rest.Find(separator);
    // Tells "a," from "a": both give the field "a" and leave nothing in `rest`, but only the first
    // had a separator.
    found = at >= 0;
    if (!found) {
        VString field = rest;
        rest.Empty();
        return field;
    }
    VString field = rest.Left(at);
    rest = rest.Mid(at + 1);
    return field;
}

VString TakeField(VString& rest, char separator)
{
    bool found;
    return TakeField(rest, separator, found);
}

}  // namespace

PortForwardItem::PortForwardItem()
    : listenPort(0),
      useDestHost(0),
      destPort(0),
      dynamic(0),
      id(uint32_t(AtomicIncrement(&g_itemIdCounter))),
      autoPort(0)
{
}

bool PortForwardItem::operator==(const PortForwardItem& other) const
{
    return name == other.name && bindAddress == other.bindAddress &&
           listenPortText == other.listenPortText && listenPort == other.listenPort &&
           useDestHost == other.useDestHost && destHost == other.destHost &&
           destPortText == other.destPortText && destPort == other.destPort &&
           application == other.application && arguments == other.arguments &&
           dynamic == other.dynamic;
}

uint16_t PortFromText(const char* text)
{
    if (!text || !*text)
        return 0;
    if (*text >= '0' && *text <= '9') {
        // Masking at each digit keeps the value from overflowing and still gives the low 16 bits
        // of the whole number: "65558" passes 6555 and ends as 22. Digits stop at the first other
        // character.
        uint32_t value = 0;
        for (const char* p = text; *p >= '0' && *p <= '9'; ++p)
            value = (value * 10 + uint32_t(*p - '0')) & 0xFFFF;
        return uint16_t(value);
    }
    struct servent entry;
    struct servent* found = nullptr;
    char scratch[1024];
    // An unknown service can return 0 with a null result, so both are tested.
    if (getservbyname_r(text, "tcp", &entry, scratch, sizeof scratch, &found) != 0 || !found)
        return 0;
    return ntohs(uint16_t(found->s_port));
}

VString FormatPortForwardLine(const PortForwardItem& item)
{
    VString line = item.name;
    line += "|";
    if (!item.bindAddress.IsEmpty()) {
        line += item.bindAddress;
        line += ",";
    }
    line += item.listenPortText;
    line += item.useDestHost ? "|1|" : "|0|";
    // A dynamic item's destHost is not written and reads back empty.
    line += item.dynamic ? VString("socks,") : item.destHost;
    line += "|";
    line += item.destPortText;
    line += "|";
    line += item.application;
    line += "|";
    // The arguments come last because parsing takes the whole remainder for them, so they may
    // contain bars; a bar in an earlier field would shift the fields after it.
    line += item.arguments;
    return line;
}

PortForwardItem ParsePortForwardLine(const VString& line)
{
    PortForwardItem item;
    VString rest = line;
    item.name = TakeField(rest, '|');

    VString listen = TakeField(rest, '|');
    bool comma;
    VString first = TakeField(listen, ',', comma);
    if (comma && !listen.IsEmpty()) {
        item.bindAddress = first;
        item.listenPortText = listen;
    } else {
        item.listenPortText = first;
    }
    if (item.bindAddress == item.listenPortText)
        item.bindAddress.Empty();

    // Anything but "0" sets the flag, a missing field included.
    item.useDestHost = TakeField(rest, '|') == "0" ? 0 : 1;

    VString dest = TakeField(rest, '|');
    // The prefix matches in any letter case. "socks,a,b,,host" leaves "host" as destination, and a
    // bare "socks," leaves it empty; the loop ends because an exhausted text yields an empty
    // field.
    if (dest.GetLength() >= 6 && dest.Left(6).CompareNoCase("socks,") == 0) {
        item.dynamic = 1;
        dest = dest.Mid(6);
        // Words up to and including the first empty one are dropped.
        while (!TakeField(dest, ',').IsEmpty()) {
        }
    }
    item.destHost = dest;

    item.destPortText = TakeField(rest, '|');
    item.application = TakeField(rest, '|');
    item.arguments = rest;

    item.listenPort = PortFromText(item.listenPortText.GetString());
    item.destPort = PortFromText(item.destPortText.GetString());
    return item;
}

void WritePortForwardTable(const VArray<PortForwardItem>& table, VStringArray& lines)
{
    lines.RemoveAll();
    for (const PortForwardItem& item : table)
        lines.Add(FormatPortForwardLine(item));
}

void ReadPortForwardTable(const VStringArray& lines, VArray<PortForwardItem>& table)
{
    table.RemoveAll();
    for (const VString& line : lines)
        table.Add(ParsePortForwardLine(line));
}

}  // namespace SSH2
