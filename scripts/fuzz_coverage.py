#!/usr/bin/env python3
"""Sums libFuzzer's -print_coverage lines into functions reached per source file.

Usage: fuzz_coverage.py LISTING ROOT. A function is reached when any target
ran it; its constructor and destructor variants and thunks count once.
Source files no target links are listed as "not linked".
"""
import os
import re
import sys

# "connection" before "config": the connection layer has a config/ of its own.
FOLDERS = ("ssh", "filesystems", "engine", "net", "connection", "config")
LINE = re.compile(r"^(UN)?COVERED_FUNC: hits: \d+ edges: \d+/\d+ (.*) (\S+):\d+$")


def relative(path, root):
    # Objects may come from another checkout through the compiler cache:
    # the path inside the tree is what follows the last "../" or the root.
    path = os.path.normpath(path)
    for folder in FOLDERS:
        at = path.rfind("/" + folder + "/")
        if at >= 0:
            return path[at + 1:]
    return None


def main():
    listing, root = sys.argv[1], sys.argv[2]
    functions = {}
    with open(listing, errors="replace") as lines:
        for line in lines:
            match = LINE.match(line.rstrip("\n"))
            if not match:
                continue
            name = match.group(2).replace("non-virtual thunk to ", "")
            name = name.replace("virtual thunk to ", "")
            path = relative(match.group(3), root)
            if not path or not path.endswith(".cpp"):
                continue
            key = (path, name)
            functions[key] = functions.get(key, False) or match.group(1) is None
    files = {}
    for (path, _), reached in functions.items():
        counts = files.setdefault(path, [0, 0])
        counts[0] += reached
        counts[1] += 1
    for folder in FOLDERS:
        for base, _, names in os.walk(os.path.join(root, folder)):
            for name in names:
                if name.endswith(".cpp"):
                    files.setdefault(os.path.relpath(os.path.join(base, name), root), None)
    print("%-9s %5s  %s" % ("reached", "share", "file"))
    for path in sorted(files):
        counts = files[path]
        if counts is None:
            print("%-9s %5s  %s" % ("-", "-", path + " (not linked)"))
        else:
            print("%-9s %4d%%  %s" % ("%d/%d" % tuple(counts), 100 * counts[0] // counts[1], path))


main()
