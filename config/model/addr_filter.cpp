/*
 * Parses the filter string into a deny and an allow list and tests numeric addresses against them.
 * The stored text is the master and the lists are derived from it, so each path here that replaces
 * the text, whether loading, setting, reverting or copying, ends in Rebuild. IsAllowed and
 * AllowsOnlyLoopback read only the lists. FormatText goes the other way and writes the lists in
 * the syntax Rebuild reads, without touching the stored value.
 */
#include "config/model/addr_filter.h"

#include <sys/socket.h>

#include <cstring>
#include <cstdlib>

#include "foundation/addresses/address_factory.h"
#include "foundation/text/number_parse.h"

ProfileAddrFilter::ProfileAddrFilter(const ProfileAddrFilter& other)
    : VProfile2<VString, VProfileSz>(other), m_deny(other.m_deny), m_allow(other.m_allow)
{
}

void ProfileAddrFilter::LoadFilter(VProfileKey* key, const char* defaultText)
{
    Load(key, defaultText);
    Rebuild();
}

void ProfileAddrFilter::SetFilterText(const char* text)
{
    SetValue(text ? text : "");
    Rebuild();
}

// The base class restores only the text; without the rebuild the lists would still answer for the
// old one.
void ProfileAddrFilter::Revert()
{
    VProfile2<VString, VProfileSz>::Revert();
    Rebuild();
}

void ProfileAddrFilter::CopyFrom(const VProfileData& other)
{
    VProfile2<VString, VProfileSz>::CopyFrom(other);
    Rebuild();
}

VString ProfileAddrFilter::SplitToken(VString& text, const char* separators)
{
    const char* set = separators ? separators : "";
    int at = *set ? text.FindOneOf(set) : -1;
    if (at < 0) {
        VString head = text;
        text.Empty();
        return head;
    }
    VString head = text.Left(at);
    text = text.Mid(at + 1);
    return head;
}

// Changes the lists only, not the stored text, so the next Rebuild discards what was added
// directly. A host that is no numeric address adds nothing, which keeps every listed item's
// address non-null.
void ProfileAddrFilter::AddItem(bool allow, int kind, const char* host, int prefixLength, uint16_t port)
{
    FilterItem item;
    item.address = CreateAddressFromNumericHost(host, port);
    if (!item.address)
        return;
    item.kind = kind;
    item.prefixLength = prefixLength;
    (allow ? m_allow : m_deny).Add(item);
}

// Items are "keyword,address[/mask],port", separated by blanks.
void ProfileAddrFilter::Rebuild()
{
    m_deny.RemoveAll();
    m_allow.RemoveAll();
    VString rest = GetValue();
    while (!rest.IsEmpty()) {
        VString entry = SplitToken(rest, " ");
        // Two blanks in a row give an empty entry, which is skipped, not taken as the end.
        if (entry.IsEmpty())
            continue;
        VString keyword = SplitToken(entry, ",");
        VString address = SplitToken(entry, ",");
        VString portText = entry;
        bool allow = keyword == "allow";
        if (!allow && keyword != "deny")
            continue;
        // A missing port field leaves 0, which stands for any port; a port that is no number or
        // exceeds 65535 drops the whole item.
        uint32_t port = 0;
        if (!portText.IsEmpty() && (!StringToUInt32(portText.GetString(), &port) || port > 0xFFFF))
            continue;
        int slash = address.Find('/');
        if (address.IsEmpty() || slash == 0)
            continue;
        if (slash < 0) {
            AddItem(allow, kSingle, address.GetString(), 0, uint16_t(port));
            continue;
        }
        VString host = address.Left(slash);
        // Parsed here with port 0 because the address family decides how the mask is read; AddItem
        // parses the host again with the real port.
        VUnknownPointer<IInternetAddress> parsed(CreateAddressFromNumericHost(host.GetString(), 0));
        VString maskText = address.Mid(slash + 1);
        bool ok = false;
        int bits = ParsePrefixLength(parsed, maskText.GetString(), &ok);
        // A dotted mask must be one of the contiguous masks, as written.
        if (ok && parsed && parsed->GetFamily() == AF_INET) {
            bool formatted = false;
            ok = PrefixLengthToNetmaskText(bits, &formatted) == maskText;
        }
        if (ok)
            AddItem(allow, kNetwork, host.GetString(), bits, uint16_t(port));
    }
}

bool ProfileAddrFilter::MatchesEntry(const FilterItem& item, IInternetAddress* address)
{
    if (!item.address || !address || item.address->GetFamily() != address->GetFamily())
        return false;
    if (item.kind == kNetwork)
        return item.address->MatchesPrefix(address, item.prefixLength);
    if (item.kind == kSingle)
        return item.address->Equals(address);
    return false;
}

bool ProfileAddrFilter::IsAllowed(const char* host, uint16_t port) const
{
    VUnknownPointer<IInternetAddress> address(CreateAddressFromNumericHost(host ? host : "", port));
    if (!address || !host || !*host)
        return false;
    bool denied = false;
    for (unsigned i = 0; i < m_deny.GetCount() && !denied; i++)
        denied = MatchesEntry(m_deny[i], address);
    if (!denied)
        return true;
    for (unsigned i = 0; i < m_allow.GetCount(); i++)
        if (MatchesEntry(m_allow[i], address))
            return true;
    return false;
}

bool ProfileAddrFilter::AllowsOnlyLoopback() const
{
    // An empty allow list fails too, as nothing at all would then be excepted from the deny item.
    if (m_allow.IsEmpty() || m_deny.GetCount() != 1)
        return false;
    for (unsigned i = 0; i < m_allow.GetCount(); i++) {
        const FilterItem& item = m_allow[i];
        if (!item.address->IsLoopback())
            return false;
        if (item.kind == kSingle)
            continue;
        if (item.kind != kNetwork)
            return false;
        int family = item.address->GetFamily();
        if (!(family == AF_INET && item.prefixLength >= 8) && !(family == AF_INET6 && item.prefixLength == 128))
            return false;
    }
    const FilterItem& deny = m_deny[0];
    // The deny item must cover every address (the any address with prefix 0) and every port (0);
    // one for a single port would leave the others open to non-loopback hosts.
    return deny.kind == kNetwork && deny.address->IsAny() && deny.prefixLength == 0 && deny.address->GetPort() == 0;
}

// IPv4 networks are written with a dotted mask and IPv6 ones with a prefix length, because Rebuild
// accepts an IPv4 mask only in dotted form.
void ProfileAddrFilter::FormatEntries(VString& out, const VArray<FilterItem>& list, const char* keyword)
{
    for (unsigned i = 0; i < list.GetCount(); i++) {
        const FilterItem& item = list[i];
        VString host = item.address->ToText(false);
        VString text;
        if (item.kind == kSingle) {
            text.FormatMessage("%1,%2!hs!,%3!d!", keyword, host.GetString(), intptr_t(item.address->GetPort()));
        } else if (item.address->GetFamily() == AF_INET) {
            bool ok = false;
            VString mask = PrefixLengthToNetmaskText(item.prefixLength, &ok);
            text.FormatMessage("%1,%2!hs!/%3!hs!,%4!d!", keyword, host.GetString(), mask.GetString(),
                               intptr_t(item.address->GetPort()));
        } else {
            text.FormatMessage("%1,%2!hs!/%3!d!,%4!d!", keyword, host.GetString(), intptr_t(item.prefixLength),
                               intptr_t(item.address->GetPort()));
        }
        out += text;
        out += ' ';
    }
}

VString ProfileAddrFilter::FormatText() const
{
    VString out;
    FormatEntries(out, m_allow, "allow");
    FormatEntries(out, m_deny, "deny");
    // Removes the blank that FormatEntries leaves after the last item.
    out.TrimRight();
    return out;
}
