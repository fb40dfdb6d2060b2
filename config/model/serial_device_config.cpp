#include "config/model/serial_device_config.h"

#include <strings.h>

namespace {

const char kInvalidValue[] = "invalid-value";

const char* Named(unsigned value, const char* const* names, unsigned count)
{
    return value < count ? names[value] : kInvalidValue;
}

const char* OnOff(bool value) { return value ? "on" : "off"; }

VString Line(const char* format, const char* value)
{
    VString line;
    line.FormatMessage(format, value);
    return line;
}

}  // namespace

VSerialDeviceConfig::VSerialDeviceConfig(const char* prefix, const char* portKeyName)
    : m_prefix(prefix ? prefix : ""), m_portKeyName(portKeyName ? portKeyName : "")
{
}

void VSerialDeviceConfig::ReadKeys(VProfileKey* key)
{
    auto named = [this](const char* name) {
        VString full = m_prefix;
        full += name;
        return full;
    };
    m_baudRate.SetName(named("Baud Rate").GetString());
    m_baudRate.Load(key, 38400);
    m_parity.SetName(named("Parity").GetString());
    m_parity.Load(key, 0);
    m_stopBits.SetName(named("Stop Bits").GetString());
    m_stopBits.Load(key, 0);
    m_dataBits.SetName(named("Data Bits").GetString());
    m_dataBits.Load(key, 8);
    m_dsrFlow.SetName(named("DSR Flow").GetString());
    m_dsrFlow.Load(key, false);
    m_dtrControl.SetName(named("DTR Flow Control").GetString());
    m_dtrControl.Load(key, m_dsrFlow ? 2 : 1);
    m_ctsFlow.SetName(named("CTS Flow").GetString());
    m_ctsFlow.Load(key, false);
    m_rtsControl.SetName(named("RTS Flow Control").GetString());
    m_rtsControl.Load(key, m_ctsFlow ? 2 : 1);
    m_xonFlow.SetName(named("XON Flow").GetString());
    m_xonFlow.Load(key, false);
    m_port.SetName(m_portKeyName.GetString());
    m_port.Load(key, "");
    m_pipeName.SetName(named("Name Of Pipe").GetString());
    m_pipeName.Load(key, "");
}

void VSerialDeviceConfig::Save(VProfileKey* key, bool force)
{
    m_baudRate.Save(key, force);
    m_parity.Save(key, force);
    m_stopBits.Save(key, force);
    m_dataBits.Save(key, force);
    m_dsrFlow.Save(key, force);
    m_dtrControl.Save(key, force);
    m_ctsFlow.Save(key, force);
    m_rtsControl.Save(key, force);
    m_xonFlow.Save(key, force);
    m_port.Save(key, force);
    m_pipeName.Save(key, force);
}

VProfileData* VSerialDeviceConfig::GetMember(int index)
{
    VProfileData* members[kMemberCount] = {&m_baudRate, &m_parity,     &m_stopBits, &m_dataBits,
                                           &m_dsrFlow,  &m_dtrControl, &m_ctsFlow,  &m_rtsControl,
                                           &m_xonFlow,  &m_port,       &m_pipeName};
    return index >= 0 && index < kMemberCount ? members[index] : nullptr;
}

VProfileData* VSerialDeviceConfig::FindValue(const char* name)
{
    for (int i = 0; name && i < kMemberCount; i++)
        if (strcasecmp(GetMember(i)->GetName().GetString(), name) == 0)
            return GetMember(i);
    return nullptr;
}

VStringArray VSerialDeviceConfig::Describe() const
{
    static const char* const kParity[] = {"none", "odd", "even", "mark", "space"};
    static const char* const kStopBits[] = {"1", "1.5", "2"};
    static const char* const kDtr[] = {"off", "on", "handshake"};
    static const char* const kRts[] = {"off", "on", "handshake", "toggle"};
    VStringArray lines;
    VString line;
    line.FormatMessage("SERIAL-CONFIG: BAUD-RATE=%1!d!", int(m_baudRate.GetValue()));
    lines.Add(line);
    lines.Add(Line("SERIAL-CONFIG: PARITY=%1", Named(m_parity, kParity, 5)));
    lines.Add(Line("SERIAL-CONFIG: STOP-BITS=%1", Named(m_stopBits, kStopBits, 3)));
    uint32_t dataBits = m_dataBits;
    if (dataBits >= 5 && dataBits <= 8)
        line.FormatMessage("SERIAL-CONFIG: DATA-BITS=%1!d!", int(dataBits));
    else
        line = Line("SERIAL-CONFIG: DATA-BITS=%1", kInvalidValue);
    lines.Add(line);
    lines.Add(Line("SERIAL-CONFIG: DSR-OUTPUT-FLOW-HONORED=%1", OnOff(m_dsrFlow.GetValue())));
    lines.Add(Line("SERIAL-CONFIG: DTR-CONTROL=%1", Named(m_dtrControl, kDtr, 3)));
    lines.Add(Line("SERIAL-CONFIG: CTS-OUTPUT-FLOW-HONORED=%1", OnOff(m_ctsFlow.GetValue())));
    lines.Add(Line("SERIAL-CONFIG: RTS-CONTROL=%1", Named(m_rtsControl, kRts, 4)));
    lines.Add(Line("SERIAL-CONFIG: USE XON-XOFF=%1", OnOff(m_xonFlow.GetValue())));
    return lines;
}
