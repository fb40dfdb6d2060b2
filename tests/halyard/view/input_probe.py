#!/usr/bin/env python3
# A host program for the view's input tests: puts its terminal in raw mode,
# writes the escape sequences given as arguments (mouse modes, the
# alternate screen), says "ready" and appends every byte it reads to LOG.
import os
import sys
import termios
import tty

log = sys.argv[1]
tty.setraw(0)
for sequence in sys.argv[2:]:
    os.write(1, sequence.encode().decode('unicode_escape').encode('latin-1'))
os.write(1, b"ready")
with open(log, "ab", buffering=0) as out:
    while True:
        data = os.read(0, 4096)
        if not data:
            break
        out.write(data)
