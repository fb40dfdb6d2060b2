// What a quick-connect panel tells its owner when an entry that decides
// whether the session can connect (host name, serial port) changes.
#pragma once

class IHostnameChanged {
public:
    virtual void OnHostnameChanged() = 0;

protected:
    ~IHostnameChanged() = default;
};
