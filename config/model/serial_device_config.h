// The settings of one serial line, as a session stores them, and the
// description lines a trace shows for them.
#pragma once

#include <cstdint>

#include "config/profile_values.h"
#include "foundation/text/string_array.h"
#include "foundation/text/vstring.h"

class VSerialDeviceConfig {
public:
    // Every key but the port's is `prefix` + its name; the port is stored
    // under `portKeyName` as given ("Com Port" for the serial protocol).
    VSerialDeviceConfig(const char* prefix, const char* portKeyName);

    // Missing values take their defaults: 38400 baud, no parity, one stop
    // bit, 8 data bits, no flow control, DTR and RTS on (handshaking when
    // the DSR or CTS flow is honoured).
    void ReadKeys(VProfileKey* key);
    void Save(VProfileKey* key, bool force);

    uint32_t GetBaudRate() const { return m_baudRate; }
    void SetBaudRate(uint32_t rate) { m_baudRate = rate; }
    // 0 none, 1 odd, 2 even, 3 mark, 4 space.
    uint8_t GetParity() const { return m_parity; }
    void SetParity(uint8_t parity) { m_parity = parity; }
    // 0 one, 1 one and a half, 2 two.
    uint8_t GetStopBits() const { return m_stopBits; }
    void SetStopBits(uint8_t stopBits) { m_stopBits = stopBits; }
    // 5 to 8.
    uint32_t GetDataBits() const { return m_dataBits; }
    void SetDataBits(uint32_t dataBits) { m_dataBits = dataBits; }
    bool GetDsrFlow() const { return m_dsrFlow; }
    void SetDsrFlow(bool on) { m_dsrFlow = on; }
    // 0 off, 1 on, 2 handshake.
    uint32_t GetDtrControl() const { return m_dtrControl; }
    bool GetCtsFlow() const { return m_ctsFlow; }
    void SetCtsFlow(bool on) { m_ctsFlow = on; }
    // 0 off, 1 on, 2 handshake, 3 toggle.
    uint32_t GetRtsControl() const { return m_rtsControl; }
    bool GetXonFlow() const { return m_xonFlow; }
    void SetXonFlow(bool on) { m_xonFlow = on; }
    VString GetPort() const { return m_port; }
    void SetPort(const char* port) { m_port = port; }
    VString GetPipeName() const { return m_pipeName; }
    void SetPipeName(const char* name) { m_pipeName = name; }

    // The stored values in reading order, for the aggregate operations of
    // the configuration that holds the record; null past the last.
    VProfileData* GetMember(int index);
    static const int kMemberCount = 11;
    // The value stored under the name (any case), or null.
    VProfileData* FindValue(const char* name);

    // One "SERIAL-CONFIG: NAME=value" line per setting, in reading order; a
    // value outside its range reads "invalid-value".
    VStringArray Describe() const;

private:
    VString m_prefix;
    VString m_portKeyName;
    VProfile<uint32_t> m_baudRate;
    VProfile<uint8_t> m_parity;
    VProfile<uint8_t> m_stopBits;
    VProfile<uint32_t> m_dataBits;
    VProfile<bool> m_dsrFlow;
    VProfile<uint32_t> m_dtrControl;
    VProfile<bool> m_ctsFlow;
    VProfile<uint32_t> m_rtsControl;
    VProfile<bool> m_xonFlow;
    VProfileString m_port;
    VProfileString m_pipeName;
};
