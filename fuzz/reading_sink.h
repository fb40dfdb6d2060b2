// The sink of a socket the TLS targets read through: whether it connected
// and whether the read asked for last has come back, and how.
#pragma once

#include "net/socket.h"

namespace fuzz {

class ReadingSink : public VUnknown<ISocketSink> {
public:
    void OnRead(uint32_t, uint32_t status, IBuffer*) override { readDone = true, readOk = status == 0; }
    void OnWrite(uint32_t, uint32_t, IBuffer*, uint32_t) override {}
    void OnReadOob(uint32_t, uint32_t, IBuffer*) override {}
    void OnWriteOob(uint32_t, uint32_t, IBuffer*, uint32_t) override {}
    void OnConnect(uint32_t, uint32_t status) override { connected = status == 0; }

    bool connected = false;
    bool readDone = true;
    bool readOk = true;
};

}  // namespace fuzz
