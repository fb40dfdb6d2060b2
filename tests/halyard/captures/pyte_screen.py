#!/usr/bin/python3
# The final screen pyte makes of a capture: one line per row, trailing blanks cut,
# decomposed (pyte composes a base and its marks, the emulator keeps them apart).
#   pyte_screen.py CAPTURE ROWS COLUMNS
import sys
import unicodedata

import pyte



class Screen(pyte.Screen):
    # pyte 0.8 hands CSI > ... m (xterm's key modifier setting) to SGR and fails on it.
    def select_graphic_rendition(self, *attrs, private=False):
        if not private:
            super().select_graphic_rendition(*attrs)


screen = Screen(int(sys.argv[3]), int(sys.argv[2]))
stream = pyte.ByteStream(screen)
with open(sys.argv[1], "rb") as f:
    stream.feed(f.read())
out = sys.stdout.buffer


def decomposed(c):
    return c if 0xAC00 <= ord(c) <= 0xD7A3 else unicodedata.normalize("NFD", c)


for line in screen.display:
    out.write("".join(decomposed(c) for c in line.rstrip(" ")).encode("utf-8") + b"\n")
