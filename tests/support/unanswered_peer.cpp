#include "support/unanswered_peer.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace twtest {

namespace {

// A backlog of 0 queues one connection; the listener's own fills it.
const char kListener[] =
    "import socket, sys, time\n"
    "port, ready = int(sys.argv[1]), sys.argv[2]\n"
    "listener = socket.socket()\n"
    "listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
    "listener.bind(('127.0.0.1', port))\n"
    "listener.listen(0)\n"
    "filler = socket.create_connection(('127.0.0.1', port))\n"
    "open(ready, 'w').close()\n"
    "while True:\n"
    "    time.sleep(60)\n";

}  // namespace

bool UnansweredPeer::Prepare(int port, Launch& launch)
{
    launch.argv = {"python3", dir().Write("listener.py", kListener), std::to_string(port), dir().File("ready")};
    return true;
}

bool UnansweredPeer::WaitReady(int port, pid_t pid)
{
    for (int i = 0; i < 1000; i++) {
        if (access(dir().File("ready").c_str(), F_OK) == 0)
            return PortListenedOnByGroup(port, pid);
        if (kill(pid, 0) != 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    SetWhy("the listener did not start: " + Log());
    return false;
}

}  // namespace twtest
