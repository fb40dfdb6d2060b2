// The connect configuration of "Serial" sessions: the line settings
// ("Com Port", "Baud Rate", ...), the break length and the driver
// work-around mask, and the "/SERIAL" command line that carries them.
#pragma once

#include <cstdint>

#include "config/model/connect_config.h"
#include "config/model/serial_device_config.h"

// Answered with the SerialConfig itself.
extern const IID IID_SerialConfig;

class SerialConfig : public ConnectConfig {
public:
    static const int kBreakLengthMin = 1;
    static const int kBreakLengthMax = 5000;

    // Reads its keys from `key` (null: the defaults, all unsaved).
    explicit SerialConfig(VProfileKey* key);

    // Answers IID_SerialConfig for the editors of its own settings.
    uint32_t QueryInterface(const IID& iid, void** out) override;

    void ReadKeys(VProfileKey* key) override;
    VProfileData* FindMember(const char* name) override;
    VProfileData* FindMemberDeep(const char* name) override;
    IConnectConfig* Clone(ConnectConfigOwner* owner) override;
    // The tokens after "/SERIAL": the port, then its switches. Problems are
    // reported as met; always true.
    bool ParseConnectString(VStringArray& words) override;
    bool Validate(int& reason) override;
    // "Serial-" and the port's last path component.
    VString GetDefaultSessionName() override;
    VString GetHostName() override;
    FirewallConfig* CreateFirewallConfig(VProfileKey* root) override;
    VString BuildTerminalCommandLine() override;

    void Save(VProfileKey* key, bool force) override;
    bool IsChanged() override;
    bool IsModified() override;
    void Commit() override;
    void Revert() override;
    void CopyFrom(const VProfileData& other) override;
    VProfileData* GetMember(int index) override;

    // "Serial: <port>, <baud rate>".
    VString Describe() const;
    VSerialDeviceConfig& Device() { return m_device; }
    const VSerialDeviceConfig& Device() const { return m_device; }
    int GetBreakLength() const { return m_breakLength; }
    void SetBreakLength(int milliseconds) { m_breakLength = milliseconds; }
    uint32_t GetDriverBugMask() const { return m_driverBugMask; }

private:
    template <class F>
    void ForEachMember(F f);

    VSerialDeviceConfig m_device;
    VProfile<int> m_breakLength;
    VProfile<unsigned int> m_driverBugMask;
};
