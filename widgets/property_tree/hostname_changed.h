// Told by a connection panel each time its host name is edited, so that
// the dialog holding it can update itself (the quick-connect dialog
// enables Connect while the session can connect).
#pragma once

class IHostnameChanged {
public:
    virtual void HostnameChanged() = 0;

protected:
    ~IHostnameChanged() = default;
};
