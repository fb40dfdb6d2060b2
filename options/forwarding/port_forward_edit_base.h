// The checks both port-forward edit dialogs run when OK is pressed. Each
// shows its own message box over the dialog and answers whether the value
// may be kept.
#pragma once

#include <cstdint>

#include "foundation/text/vstring.h"
#include "ssh/channels/port_forward_item.h"

class QWidget;
class SessionPortForwardPageBase;

class PortForwardEditDialogBase {
public:
    // Neither is owned; the entry's name and port text are kept as they are
    // now, the values the checks let stand unchanged.
    PortForwardEditDialogBase(SSH2::PortForwardItem* entry, SessionPortForwardPageBase* page);
    virtual ~PortForwardEditDialogBase() = default;

    // The parent of the message boxes.
    virtual QWidget* GetWindow() = 0;

    // Not empty, free in the table (unless unchanged), without '|': the
    // stored table separates fields with '|', so such a name is refused
    // also when unchanged.
    bool ValidateName(const char* name);
    // A numeric IPv4 or IPv6 address.
    bool ValidateIpAddress(const char* address);
    // Not empty and without '|'.
    bool ValidateHostname(const char* host);
    // Digits (1 to 65535) or a TCP service name; `label` is "Local" or
    // "Remote".
    bool ParsePort(const char* text, uint16_t& port, const char* label);
    // Another entry's use of the port: by address and port when an address
    // is given, else by the exact port text. The unchanged port passes.
    bool CheckPortNotInUse(const char* portText, const char* initialPortText, const char* label,
                           const char* address);
    // Empty, or a path that exists.
    bool ValidateApplication(const char* path);

    SSH2::PortForwardItem* GetEntry() const { return m_entry; }
    SessionPortForwardPageBase* GetPage() const { return m_page; }
    const VString& InitialName() const { return m_initialName; }
    const VString& InitialPortText() const { return m_initialPortText; }

private:
    bool Refuse(uint32_t code, const char* first = nullptr, const char* second = nullptr,
                const char* third = nullptr);

    SessionPortForwardPageBase* m_page;
    SSH2::PortForwardItem* m_entry;
    VString m_initialName;
    VString m_initialPortText;
};
