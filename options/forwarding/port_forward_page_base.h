// What the port-forward pages share with their edit dialogs: the table the
// page edits and the questions about its other entries.
#pragma once

#include "config/profile_values.h"
#include "ssh/channels/port_forward_item.h"
#include "ssh/settings/port_forward_table.h"

class IConnectConfig;
class QWidget;

class SessionPortForwardPageBase {
public:
    // None is owned. The local page passes no configuration and its
    // "Request Shell" setting; the remote page its connect configuration.
    SessionPortForwardPageBase(ProfilePortForwardTable* table, IConnectConfig* config, uint8_t flag,
                               VProfile<bool>* setting);
    virtual ~SessionPortForwardPageBase() = default;

    // The widget that parents the edit dialogs.
    virtual QWidget* GetWindow() = 0;

    // False when an entry of the table has exactly this name.
    bool IsNameUnique(const char* name) const;
    // The first entry whose listening-port text equals the text exactly.
    const SSH2::PortForwardItem* FindByPortText(const char* portText) const;
    // The first entry listening on the same numeric address and port. An
    // entry without a bind address listens on 127.0.0.1; entries whose port
    // text is no number, or is 0, match nothing; a port text that is no
    // number, or 0, finds nothing.
    const SSH2::PortForwardItem* FindByAddressAndPort(const char* address, const char* portText) const;

    ProfilePortForwardTable* GetTable() const { return m_table; }
    IConnectConfig* GetConnectConfig() const { return m_config; }
    uint8_t GetFlag() const { return m_flag; }
    VProfile<bool>* GetSetting() const { return m_setting; }

private:
    ProfilePortForwardTable* m_table;
    IConnectConfig* m_config;
    uint8_t m_flag;
    VProfile<bool>* m_setting;
};
