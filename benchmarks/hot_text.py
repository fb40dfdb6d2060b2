#!/usr/bin/env python3
"""The linker script that packs the code the profiled runs ran into one stretch of .text.

    hot_text.py MAP PROGRAM CALLGRIND_OUT ... > prtgcl/hot_text.ld

A page of code is resident once a fault maps it, and a fault maps its cached
neighbours too: code touched here and there makes most of .text resident.
Grouped, the functions a copy calls fill a few hundred pages. What every run
called comes first, then what fewer did, so that one kind of copy does not
page in the code of the others.

MAP is the link map of PROGRAM, the release build's prtgcl linked again with
-Wl,-Map=MAP (the link command from `ninja -t commands prtgcl/prtgcl`, with
-o to a copy); the CALLGRIND_OUT files come from copies run under callgrind,
with this wrapper as the build the copy bench measures:

    #!/bin/sh
    exec valgrind --tool=callgrind --demangle=no --callgrind-out-file=/tmp/cg/cg.%p /path/to/prtgcl "$@"

    prtgcl_copy_bench --mib=16 --files=100 --rounds=1 --cases=file,tree,ftp,sync --prtgcl=cg:/path/to/wrapper \
        --tools="cg,cg 1,cg 4 parallel,cg 4 parallel channels"

halyard/app/hot_text.ld comes the same way from the release halyard linked
with -Map, run under callgrind (with --callgrind-out-file as above) in the
speed bench's local-shell session, once idle and once each catting a few MB
of its mixed and its ASCII text, each ended with TERM once the text is shown.

The script names input sections: each function of our code has one of its own
(-ffunction-sections); an archive compiled without names them by member. A
name the next build no longer has matches nothing and costs nothing.
"""
import bisect
import collections
import os
import re
import subprocess
import sys


def input_sections(map_path):
    """(address, size, section, file) of the input sections of the code."""
    out = []
    inside = False
    pending = None
    entry = re.compile(r"^ (\S+)?\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$")
    with open(map_path) as f:
        for line in f:
            # .text, and .text.hot once a build has this script.
            if re.match(r"^\.text(\.hot)?\s", line):
                inside = True
                continue
            if inside and line[:1] not in (" ", "\n", "*") and line.strip():
                inside = False
                continue
            if not inside:
                continue
            if re.match(r"^ \.text\S*$", line.rstrip()):
                pending = line.strip()
                continue
            m = entry.match(line.rstrip())
            if m:
                name = m.group(1) or pending
                pending = None
                if name and name.startswith(".text"):
                    out.append((int(m.group(2), 16), int(m.group(3), 16), name, m.group(4).strip()))
    out.sort()
    return out


def run_functions(outputs):
    """How many of the runs ran each function, whatever object callgrind put
    it in: it names none for code outside .text, and only the program's
    names are kept."""
    runs = collections.Counter()
    for path in outputs:
        names = set()
        # A compressed file names a function "(id) name" the first time, on a
        # fn= or a cfn= line, and "(id)" after.
        known = {}
        with open(path, errors="replace") as f:
            for line in f:
                if not line.startswith(("fn=", "cfn=")):
                    continue
                m = re.match(r"^c?fn=(?:\((\d+)\))?\s*(.*)$", line.rstrip("\n"))
                number, name = m.group(1), m.group(2).strip()
                if number and name:
                    known[number] = name
                elif number:
                    name = known.get(number, "")
                if line.startswith("fn=") and name:
                    names.add(name)
        runs.update(names)
    return runs


def addresses(program, runs):
    """(address, runs) of the program's functions that ran."""
    found = []
    nm = subprocess.run(["nm", "--defined-only", program], capture_output=True, text=True, check=True)
    for line in nm.stdout.splitlines():
        words = line.split()
        if len(words) == 3 and words[1] in "tTwW" and words[2] in runs:
            found.append((int(words[0], 16), runs[words[2]]))
    return found


def spec(section, file):
    # A section named after its function is found by name wherever it is;
    # an archive member's shared .text only by the member.
    if section not in (".text",):
        return f"*({section})"
    m = re.match(r"^(.*)\((.*)\)$", file)
    if m:
        return f"*{os.path.basename(m.group(1))}:{m.group(2)}({section})"
    return f"*{os.path.basename(file)}({section})"


def main():
    if len(sys.argv) < 4:
        sys.stderr.write(__doc__)
        return 2
    map_path, program, outputs = sys.argv[1], os.path.realpath(sys.argv[2]), sys.argv[3:]
    sections = input_sections(map_path)
    starts = [s[0] for s in sections]
    chosen = {}
    for address, runs in addresses(program, run_functions(outputs)):
        i = bisect.bisect_right(starts, address) - 1
        if i < 0:
            continue
        start, size, section, file = sections[i]
        # Cold parts and start-up code have stretches of their own already.
        if address < start + size and not section.startswith((".text.unlikely", ".text.startup")):
            line = spec(section, file)
            chosen[line] = max(chosen.get(line, (0, start)), (runs, start))
    # What every copy runs first, then what fewer do: a copy of one kind
    # finds its code in fewer pages than if all kinds were mixed.
    order = sorted(chosen.items(), key=lambda item: (-item[1][0], item[1][1]))
    print("/* Generated by benchmarks/hot_text.py: the code the profiled runs ran, in one stretch. */")
    print("SECTIONS\n{\n  .text.hot :\n  {")
    for line, _ in order:
        print(f"    {line}")
    print("  }\n}\nINSERT BEFORE .text;")
    return 0


if __name__ == "__main__":
    sys.exit(main())
