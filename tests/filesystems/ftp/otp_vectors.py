#!/usr/bin/env python3
# One-time-password responses computed with hashlib alone, for the engine's
# tests: one line "algorithm seed count password hex" per case.
import hashlib
import struct
import sys


def fold(algorithm, data):
    digest = hashlib.new(algorithm, data).digest()
    if algorithm == "md5":
        return bytes(a ^ b for a, b in zip(digest[:8], digest[8:]))
    w = struct.unpack(">5I", digest)
    # RFC 2289's reference code stores the SHA-1 words in host (little-endian) order.
    return struct.pack("<2I", w[0] ^ w[2] ^ w[4], w[1] ^ w[3])


def otp(algorithm, seed, password, count):
    value = fold(algorithm, (seed.lower() + password).encode())
    for _ in range(count):
        value = fold(algorithm, value)
    return value.hex().upper()


CASES = [("ke1234", 499, "secret pass phrase"), ("Mixed42", 1, "x"), ("z", 0, "pass with blanks"),
         ("seed16charslong0", 9999, "another one")]
for algorithm in ("md5", "sha1"):
    for seed, count, password in CASES:
        sys.stdout.write("%s %s %d %s\t%s\n" % (algorithm, seed, count, password, otp(algorithm, seed, password, count)))
