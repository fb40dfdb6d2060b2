#include "options/forwarding/port_forward_edit_base.h"

#include <cstring>

#include "foundation/addresses/address_factory.h"
#include "foundation/files/directory.h"
#include "foundation/reports/report_message.h"
#include "foundation/text/number_parse.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/helpers/port_text.h"
#include "options/forwarding/port_forward_page_base.h"

namespace {

const uint32_t kMessageNameEmpty = 0x613801C0u;
const uint32_t kMessageNameExists = 0x613801C1u;
const uint32_t kMessageNameBar = 0x613801C2u;
const uint32_t kMessageAddressNotNumeric = 0x613801C3u;
const uint32_t kMessageHostEmpty = 0x613801C4u;
const uint32_t kMessageHostBar = 0x613801C5u;
const uint32_t kMessagePortEmpty = 0x613801C6u;
const uint32_t kMessageNoSuchService = 0x613801C7u;
const uint32_t kMessagePortNotNumber = 0x613801C8u;
const uint32_t kMessagePortRange = 0x613801C9u;
const uint32_t kMessagePortInUse = 0x613801CAu;
const uint32_t kMessageNoApplication = 0x613801CBu;

}  // namespace

PortForwardEditDialogBase::PortForwardEditDialogBase(SSH2::PortForwardItem* entry, SessionPortForwardPageBase* page)
    : m_page(page), m_entry(entry), m_initialName(entry->name), m_initialPortText(entry->listenPortText)
{
}

bool PortForwardEditDialogBase::Refuse(uint32_t code, const char* first, const char* second, const char* third)
{
    VReportMessageParams message(code);
    for (const char* argument : {first, second, third})
        if (argument)
            message.AddArgument(argument);
    VReportMessageBox(GetWindow(), message, kBoxOk, nullptr);
    return false;
}

bool PortForwardEditDialogBase::ValidateName(const char* name)
{
    if (!*name)
        return Refuse(kMessageNameEmpty);
    const bool bar = strchr(name, '|') != nullptr;
    if (m_initialName == name && !bar)
        return true;
    if (m_initialName != name && m_page && !m_page->IsNameUnique(name))
        return Refuse(kMessageNameExists, name);
    if (bar)
        return Refuse(kMessageNameBar);
    return true;
}

bool PortForwardEditDialogBase::ValidateIpAddress(const char* address)
{
    if (*address && IsNumericAddress(address))
        return true;
    return Refuse(kMessageAddressNotNumeric);
}

bool PortForwardEditDialogBase::ValidateHostname(const char* host)
{
    if (!*host)
        return Refuse(kMessageHostEmpty);
    if (strchr(host, '|'))
        return Refuse(kMessageHostBar);
    return true;
}

bool PortForwardEditDialogBase::ParsePort(const char* text, uint16_t& port, const char* label)
{
    if (!*text)
        return Refuse(kMessagePortEmpty, label);
    if (text[0] < '0' || text[0] > '9') {
        uint32_t service = PortFromServiceText(VString(text));
        if (service == 0 || service > 0xFFFF)
            return Refuse(kMessageNoSuchService, label, text);
        port = static_cast<uint16_t>(service);
        return true;
    }
    if (strspn(text, "0123456789") != strlen(text))
        return Refuse(kMessagePortNotNumber, label);
    uint16_t value = 0;
    if (!StringToUInt16(text, &value) || value == 0)
        return Refuse(kMessagePortRange, label);
    port = value;
    return true;
}

bool PortForwardEditDialogBase::CheckPortNotInUse(const char* portText, const char* initialPortText,
                                                  const char* label, const char* address)
{
    if (strcmp(portText, initialPortText) == 0 || !m_page)
        return true;
    const SSH2::PortForwardItem* found =
        address ? m_page->FindByAddressAndPort(address, portText) : m_page->FindByPortText(portText);
    if (!found)
        return true;
    return Refuse(kMessagePortInUse, label, portText, found->name.GetString());
}

bool PortForwardEditDialogBase::ValidateApplication(const char* path)
{
    if (!*path || VPathStatus(path).Exists())
        return true;
    return Refuse(kMessageNoApplication, path);
}
