#!/usr/bin/env python3
"""A byte-exact peer for one connection on its standard input (socat EXEC).

Usage: byte_script.py SCENARIO RECORD

Plays SCENARIO, one step a line, and appends every byte it receives to RECORD:
  send HEX            sends the bytes
  urgent HEX          sends the bytes as out-of-band data
  expect HEX          waits (10 s at most) until the bytes received so far contain HEX
  sleep MS            waits
  flood COUNT HEX     sends HEX COUNT times, writing the bytes sent so far to RECORD.sent
  close               ends the connection
  reset               ends the connection with a reset
After the last step it keeps reading until the other side closes.
"""
import os
import select
import socket
import struct
import sys
import time


def main():
    scenario, record = sys.argv[1], sys.argv[2]
    sock = socket.socket(fileno=0)
    received = bytearray()

    def take(timeout):
        ready, _, _ = select.select([sock], [], [], timeout)
        if not ready:
            return True
        data = sock.recv(65536)
        if not data:
            return False
        received.extend(data)
        with open(record, "ab") as out:
            out.write(data)
        return True

    with open(scenario) as steps:
        for line in steps:
            words = line.split()
            if not words:
                continue
            step = words[0]
            if step == "send":
                sock.sendall(bytes.fromhex(words[1]))
            elif step == "urgent":
                sock.send(bytes.fromhex(words[1]), socket.MSG_OOB)
            elif step == "expect":
                wanted = bytes.fromhex(words[1])
                deadline = time.time() + 10
                while wanted not in received and time.time() < deadline:
                    if not take(0.05):
                        break
            elif step == "sleep":
                time.sleep(int(words[1]) / 1000.0)
            elif step == "flood":
                count, chunk = int(words[1]), bytes.fromhex(words[2])
                # Small buffers, so that a reader that stops holds us back soon.
                sock.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 65536)
                for i in range(count):
                    sock.sendall(chunk)
                    with open(record + ".sent", "w") as out:
                        out.write(str((i + 1) * len(chunk)))
            elif step == "reset":
                sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                sock.close()
                return
            elif step == "close":
                sock.close()
                return
    while take(5):
        pass


if __name__ == "__main__":
    main()
