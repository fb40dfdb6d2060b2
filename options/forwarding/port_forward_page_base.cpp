#include "options/forwarding/port_forward_page_base.h"

#include "foundation/addresses/address_factory.h"
#include "foundation/text/number_parse.h"

namespace {

const char kDefaultBindAddress[] = "127.0.0.1";

}  // namespace

SessionPortForwardPageBase::SessionPortForwardPageBase(ProfilePortForwardTable* table, IConnectConfig* config,
                                                       uint8_t flag, VProfile<bool>* setting)
    : m_table(table), m_config(config), m_flag(flag), m_setting(setting)
{
}

bool SessionPortForwardPageBase::IsNameUnique(const char* name) const
{
    if (!m_table)
        return true;
    const VArray<SSH2::PortForwardItem>& entries = m_table->Entries();
    for (unsigned i = 0; i < entries.GetCount(); ++i)
        if (entries[i].name == name)
            return false;
    return true;
}

const SSH2::PortForwardItem* SessionPortForwardPageBase::FindByPortText(const char* portText) const
{
    if (!m_table)
        return nullptr;
    const VArray<SSH2::PortForwardItem>& entries = m_table->Entries();
    for (unsigned i = 0; i < entries.GetCount(); ++i)
        if (entries[i].listenPortText == portText)
            return &entries[i];
    return nullptr;
}

const SSH2::PortForwardItem* SessionPortForwardPageBase::FindByAddressAndPort(const char* address,
                                                                             const char* portText) const
{
    uint16_t port = 0;
    if (!m_table || !StringToUInt16(portText, &port) || port == 0)
        return nullptr;
    VUnknownPointer<IInternetAddress> wanted(CreateAddressFromNumericHost(address, port));
    if (!wanted)
        return nullptr;
    const VArray<SSH2::PortForwardItem>& entries = m_table->Entries();
    for (unsigned i = 0; i < entries.GetCount(); ++i) {
        const SSH2::PortForwardItem& entry = entries[i];
        uint16_t entryPort = 0;
        // Port 0 would equal every port of the address.
        if (!StringToUInt16(entry.listenPortText.GetString(), &entryPort) || entryPort == 0)
            continue;
        const char* bind = entry.bindAddress.IsEmpty() ? kDefaultBindAddress : entry.bindAddress.GetString();
        VUnknownPointer<IInternetAddress> listens(CreateAddressFromNumericHost(bind, entryPort));
        if (listens && listens->Equals(wanted.Get()))
            return &entry;
    }
    return nullptr;
}
