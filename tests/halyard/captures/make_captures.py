#!/usr/bin/python3
# Records the program captures the emulator tests replay: each program runs under
# `script` on a 24x80 pty with the TERM named, driven by the keys listed, and the
# bytes it wrote are kept as NAME.bin.   python3 make_captures.py [NAME...]
import os
import sys
import time

import pexpect

HERE = os.path.dirname(os.path.abspath(__file__))
TEXT = os.path.join(HERE, "utf8_wide_combining.txt")

# name: (TERM, command, [(pause in seconds, keys), ...])
CAPTURES = {
    "vim_xterm": ("xterm", "vim -u NONE -N /etc/services", [(1, "jjjwwdd"), (0.5, "ihello \x1b"), (0.5, ":q!\r")]),
    "vim_vt220": ("vt220", "vim -u NONE -N /etc/services", [(1, "Gkk"), (0.5, "otyped line\x1b"), (0.5, ":q!\r")]),
    "less_xterm": ("xterm", "less /etc/services", [(1, " "), (0.5, "/tcp\r"), (0.5, "q")]),
    "less_vt220": ("vt220", "less /etc/services", [(1, " "), (0.5, "G"), (0.5, "q")]),
    "top_xterm": ("xterm", "top -d 0.5", [(1.5, "q")]),
    "htop_xterm": ("xterm", "htop -d 5", [(1.5, "q")]),
    "man_xterm": ("xterm", "man ls", [(1.5, " "), (0.5, "q")]),
    "utf8_wide_combining": ("xterm", "cat " + TEXT, []),
}


def record(name):
    term, command, keys = CAPTURES[name]
    out = os.path.join(HERE, name + ".bin")
    env = dict(os.environ, TERM=term, LANG="C.UTF-8", LC_ALL="C.UTF-8", MANPAGER="less", PAGER="less")
    child = pexpect.spawn("script", ["-q", "-e", "-c", command, out], env=env, dimensions=(24, 80),
                          encoding=None)
    for pause, text in keys:
        time.sleep(pause)
        child.send(text.encode())
    child.expect(pexpect.EOF, timeout=20)
    child.close()
    # Keep only the program's bytes: script writes a header line and a trailer into the file.
    with open(out, "rb") as f:
        data = f.read()
    data = data[data.index(b"\n") + 1:]
    data = data[:data.rindex(b"\nScript done")]
    with open(out, "wb") as f:
        f.write(data)


for name in sys.argv[1:] or CAPTURES:
    record(name)
    print(name, os.path.getsize(os.path.join(HERE, name + ".bin")))
