#!/usr/bin/env python3
"""A byte-exact TFTP client with two sockets, a and b.

Usage: tftp_probe.py SERVER_PORT STEP...

  a=HEX      sends HEX from socket a to the server's port (b=HEX from b)
  a>HEX      sends HEX from a to the port that last answered a (b>HEX: from b
             to the port that last answered a, i.e. a stranger to that transfer)
  a?         waits 5 s at most for a datagram on a; prints "a tid|server HEX"
             (or "a timeout")
  a!MS       prints every datagram a receives within MS milliseconds the
             same way, then "a quiet"
  sleep:MS   waits
Each socket binds its own port on 127.0.0.1.
"""
import socket
import sys
import time


def main():
    server = int(sys.argv[1])
    socks = {}
    for name in "ab":
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        s.bind(("127.0.0.1", 0))
        socks[name] = s
    tid = {"a": None}

    def show(name, data, port):
        kind = "server" if port == server else "tid"
        print(name, kind, data.hex(), flush=True)

    def receive(name, timeout):
        s = socks[name]
        s.settimeout(timeout)
        try:
            data, (host, port) = s.recvfrom(65536)
        except socket.timeout:
            return None
        if name == "a" and port != server:
            tid["a"] = port
        return data, port

    for step in sys.argv[2:]:
        if step.startswith("sleep:"):
            time.sleep(int(step[6:]) / 1000.0)
            continue
        name, op, arg = step[0], step[1], step[2:]
        if op == "=":
            socks[name].sendto(bytes.fromhex(arg), ("127.0.0.1", server))
        elif op == ">":
            socks[name].sendto(bytes.fromhex(arg), ("127.0.0.1", tid["a"]))
        elif op == "?":
            got = receive(name, 5.0)
            if got is None:
                print(name, "timeout", flush=True)
            else:
                show(name, *got)
        elif op == "!":
            end = time.monotonic() + int(arg) / 1000.0
            while True:
                left = end - time.monotonic()
                if left <= 0:
                    break
                got = receive(name, left)
                if got is not None:
                    show(name, *got)
            print(name, "quiet", flush=True)
        else:
            raise SystemExit("bad step " + step)


if __name__ == "__main__":
    main()
