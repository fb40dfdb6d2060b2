#include "protocols/serial/serial_config.h"

#include <strings.h>

#include <cstdlib>

#include "config/model/firewall_config.h"
#include "protocols/modules/command_line_report.h"

namespace {

const char* const kParityNames[] = {"NONE", "ODD", "EVEN", "MARK", "SPACE"};
const int kParityCount = 5;
const int kOwnMembers = 2;

// Leading digits, as the C library reads them; no range test.
uint32_t Number(const VString& text) { return uint32_t(strtoul(text.GetString() ? text.GetString() : "", nullptr, 10)); }

bool Is(const VString& token, const char* name) { return strcasecmp(token.GetString(), name) == 0; }

}  // namespace

const IID IID_SerialConfig = {0x914de5be, 0x8313, 0x44d9, {0x97, 0x26, 0xeb, 0x94, 0x56, 0xad, 0x08, 0x4b}};

uint32_t SerialConfig::QueryInterface(const IID& iid, void** out)
{
    return AnswerQueryInterface(static_cast<ConnectConfig*>(this), iid == IID_SerialConfig ? this : nullptr, out);
}

SerialConfig::SerialConfig(VProfileKey* key) : m_device("", "Com Port")
{
    m_breakLength.SetName("Serial Break Length");
    m_driverBugMask.SetName("Serial Driver Bug Mask");
    ReadKeys(key);
}

void SerialConfig::ReadKeys(VProfileKey* key)
{
    m_device.ReadKeys(key);
    m_breakLength.Load(key, 100);
    int stored = m_breakLength;
    int clamped = stored > kBreakLengthMax ? kBreakLengthMax : stored < kBreakLengthMin ? kBreakLengthMin : stored;
    if (clamped != stored) {
        // The stored value stays the saved one, so the clamp is written back.
        m_breakLength = clamped;
        m_breakLength.SetModified(true);
    }
    m_driverBugMask.Load(key, 0);
    SetTargetMissing(m_device.GetPort().IsEmpty());
}

VProfileData* SerialConfig::GetMember(int index)
{
    if (index < VSerialDeviceConfig::kMemberCount)
        return m_device.GetMember(index);
    switch (index - VSerialDeviceConfig::kMemberCount) {
    case 0:
        return &m_breakLength;
    case 1:
        return &m_driverBugMask;
    default:
        return nullptr;
    }
}

template <class F>
void SerialConfig::ForEachMember(F f)
{
    for (int i = 0; i < VSerialDeviceConfig::kMemberCount + kOwnMembers; i++)
        f(GetMember(i));
}

void SerialConfig::Save(VProfileKey* key, bool force)
{
    ForEachMember([&](VProfileData* member) { member->Save(key, force); });
}

bool SerialConfig::IsChanged()
{
    bool changed = false;
    ForEachMember([&](VProfileData* member) { changed = changed || member->IsChanged(); });
    return changed;
}

bool SerialConfig::IsModified()
{
    bool modified = false;
    ForEachMember([&](VProfileData* member) { modified = modified || member->IsModified() || member->IsChanged(); });
    return modified;
}

void SerialConfig::Commit()
{
    ForEachMember([](VProfileData* member) { member->Commit(); });
}

void SerialConfig::Revert()
{
    ForEachMember([](VProfileData* member) { member->Revert(); });
}

void SerialConfig::CopyFrom(const VProfileData& other)
{
    SerialConfig& source = const_cast<SerialConfig&>(static_cast<const SerialConfig&>(other));
    for (int i = 0; i < VSerialDeviceConfig::kMemberCount + kOwnMembers; i++)
        GetMember(i)->CopyFrom(*source.GetMember(i));
}

VProfileData* SerialConfig::FindMember(const char* name)
{
    for (VProfileData* member : {static_cast<VProfileData*>(&m_breakLength), static_cast<VProfileData*>(&m_driverBugMask)})
        if (name && strcasecmp(member->GetName().GetString(), name) == 0)
            return member;
    return nullptr;
}

VProfileData* SerialConfig::FindMemberDeep(const char* name)
{
    VProfileData* member = FindMember(name);
    return member ? member : m_device.FindValue(name);
}

IConnectConfig* SerialConfig::Clone(ConnectConfigOwner*) { return new SerialConfig(*this); }

bool SerialConfig::Validate(int& reason)
{
    reason = m_device.GetPort().IsEmpty() ? kConnectConfigPortMissing : 0;
    return reason == 0;
}

VString SerialConfig::GetDefaultSessionName()
{
    VString port = m_device.GetPort();
    int cut = port.ReverseFind('\\');
    int slash = port.ReverseFind('/');
    if (slash > cut)
        cut = slash;
    return VString("Serial-") + port.Mid(cut + 1);
}

VString SerialConfig::GetHostName() { return VString("Serial-") + m_device.GetPort(); }

FirewallConfig* SerialConfig::CreateFirewallConfig(VProfileKey*) { return new FirewallConfig("None"); }

VString SerialConfig::BuildTerminalCommandLine()
{
    unsigned parity = m_device.GetParity();
    VString line;
    line.FormatMessage("/SERIAL %1 /BAUD %2!d! /PARITY %3 /STOP %4!d! /DATA %5!d! /%6!s!DSR /%7!s!CTS /%8!s!XON",
                       m_device.GetPort().GetString(), int(m_device.GetBaudRate()),
                       kParityNames[parity < unsigned(kParityCount) ? parity : 0], int(m_device.GetStopBits()),
                       int(m_device.GetDataBits()), m_device.GetDsrFlow() ? "" : "NO",
                       m_device.GetCtsFlow() ? "" : "NO", m_device.GetXonFlow() ? "" : "NO");
    return line;
}

VString SerialConfig::Describe() const
{
    VString text;
    text.FormatMessage("Serial: %1, %2!d!", m_device.GetPort().GetString(), int(m_device.GetBaudRate()));
    return text;
}

bool SerialConfig::ParseConnectString(VStringArray& words)
{
    auto take = [&words]() {
        VString token = words[0];
        words.RemoveAt(0);
        return token;
    };
    if (words.GetCount() == 0) {
        if (m_device.GetPort().IsEmpty())
            m_device.SetPort("COM2");
        return true;
    }
    m_device.SetPort(take().GetString());
    while (words.GetCount() > 0) {
        VString token = take();
        if (Is(token, "/DSR") || Is(token, "/NODSR") || Is(token, "/CTS") || Is(token, "/NOCTS") ||
            Is(token, "/XON") || Is(token, "/NOXON")) {
            bool flag = !Is(token.Left(3), "/NO");
            VString name = flag ? token.Mid(1) : token.Mid(3);
            if (Is(name, "DSR"))
                m_device.SetDsrFlow(flag);
            else if (Is(name, "CTS"))
                m_device.SetCtsFlow(flag);
            else
                m_device.SetXonFlow(flag);
            continue;
        }
        bool valued = Is(token, "/BAUD") || Is(token, "/PARITY") || Is(token, "/STOP") || Is(token, "/DATA");
        if (!valued) {
            ReportCommandLineProblem(kMsgUnexpectedArgument, token.GetString());
            return true;
        }
        if (words.GetCount() == 0) {
            ReportCommandLineProblem(kMsgOptionRequiresArgument, token.GetString());
            return true;
        }
        VString value = take();
        if (Is(token, "/BAUD")) {
            m_device.SetBaudRate(Number(value));
        } else if (Is(token, "/STOP")) {
            m_device.SetStopBits(uint8_t(Number(value)));
        } else if (Is(token, "/DATA")) {
            m_device.SetDataBits(Number(value));
        } else {
            int parity = -1;
            for (int i = 0; i < kParityCount && parity < 0; i++)
                if (Is(value, kParityNames[i]))
                    parity = i;
            if (parity < 0)
                ReportCommandLineProblem(kMsgUnrecognizedParity, value.GetString());
            else
                m_device.SetParity(uint8_t(parity));
        }
    }
    return true;
}
