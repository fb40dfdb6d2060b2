// A loopback port whose connects never complete, as behind a firewall that
// drops them: the listener's queue is full (it holds its own connection and
// accepts none), so the kernel drops every further SYN without an answer.
#pragma once

#include "support/peer.h"

namespace twtest {

class UnansweredPeer : public Peer {
public:
    UnansweredPeer() : Peer("unanswered listener") {}

protected:
    bool Prepare(int port, Launch& launch) override;
    // Once the queue is full: a probe of the port would itself hang.
    bool WaitReady(int port, pid_t pid) override;
};

}  // namespace twtest
