#include "foundation/addresses/passive_reply.h"

#include "foundation/text/number_parse.h"
#include "foundation/addresses/numeric_host_address.h"
#include "foundation/text/tokenize.h"
#include "foundation/containers/varray.h"

namespace {

bool ParseClassic(const wchar_t* text, VUnicodeString& address, uint16_t& port)
{
    VArray<VUnicodeString> fields;
    SplitStringW(text, fields, L',');
    if (fields.GetCount() != 6)
        return false;
    int32_t high, low;
    if (!ParseInt32(fields[4].GetString(), &high) || !ParseInt32(fields[5].GetString(), &low))
        return false;
    if (uint32_t(high) >= 256 || uint32_t(low) >= 256)
        return false;
    // Nothing listens on port 0: a reply naming it is broken, not a port.
    if (high == 0 && low == 0)
        return false;
    VUnicodeString host;
    host.FormatMessage(L"%1.%2.%3.%4", fields[0].GetString(), fields[1].GetString(),
                       fields[2].GetString(), fields[3].GetString());
    address = host;
    port = uint16_t(high * 256 + low);
    return true;
}

bool ParseExtended(const wchar_t* text, VUnicodeString& address, uint16_t& port)
{
    if (text[0] == L'\0')
        return false;
    VArray<VUnicodeString> fields;
    SplitStringW(text, fields, text[0]);
    if (fields.GetCount() != 5 || !fields[0].IsEmpty() || !fields[4].IsEmpty())
        return false;
    const VUnicodeString& protocol = fields[1];
    if (!protocol.IsEmpty()) {
        if (protocol != L"1" && protocol != L"2")
            return false;
        if (fields[2].IsEmpty())
            return false;
    }
    int32_t value;
    // Refused rather than wrapped into another port.
    if (!ParseInt32(fields[3].GetString(), &value) || value <= 0 || value > 65535)
        return false;
    address = fields[2];
    port = uint16_t(value);
    return true;
}

}  // namespace

bool ParsePassiveReply(const wchar_t* text, bool extended, VUnicodeString& address,
                       uint16_t& port)
{
    if (text == nullptr)
        return false;
    return extended ? ParseExtended(text, address, port) : ParseClassic(text, address, port);
}

IInternetAddress* CreatePassiveAddress(const wchar_t* text, bool extended)
{
    VUnicodeString address;
    uint16_t port = 0;
    if (!ParsePassiveReply(text, extended, address, port))
        return nullptr;
    return CreateAddressFromNumericHostW(address.GetString(), port);
}
