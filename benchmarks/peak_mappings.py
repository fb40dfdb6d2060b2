#!/usr/bin/env python3
"""Where a program's peak resident memory sits, mapping by mapping.

    peak_mappings.py REPORT PROGRAM [ARGUMENT ...]

Runs PROGRAM, reads its /proc/PID/smaps every 10 ms and writes to REPORT the
sample with the largest resident total: per mapped file (the executable and
each shared library) its resident KiB in code (r-x), read-only data (r--) and
writable data (rw-), and how much of it is private dirty; then the heap, the
anonymous mappings (large allocations, thread stacks, malloc arenas) and the
stack. Exits with PROGRAM's status.

A resident page of a shared library counts in the peak that the copy bench
reports (the kernel's maxrss), though other processes share it. A page is
resident once touched, and a fault on a file's page maps its cached
neighbours too, so code a run never executes still counts.

Under prtgcl_copy_bench, give a two-line wrapper as the build to measure:

    #!/bin/sh
    exec peak_mappings.py /tmp/mappings.$$.txt /path/to/prtgcl "$@"

    prtgcl_copy_bench --rounds=1 --cases=file,ftp --prtgcl=mapped:/path/to/wrapper --tools=mapped
"""
import collections
import os
import subprocess
import sys
import time


def sample(pid):
    """{(name, kind): [rss, private dirty]} and the total resident KiB."""
    regions = collections.defaultdict(lambda: [0, 0])
    key = None
    total = 0
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            words = line.split()
            if not words:
                continue
            if not words[0].endswith(":"):
                # A mapping's first line: range, permissions, offset, device, inode, name.
                name = words[5] if len(words) > 5 else "[anonymous]"
                perms = words[1]
                kind = "code" if "x" in perms else "data" if "w" in perms else "read-only"
                if name.startswith("["):
                    kind = ""
                key = (name, kind)
            elif words[0] == "Rss:":
                regions[key][0] += int(words[1])
                total += int(words[1])
            elif words[0] == "Private_Dirty:":
                regions[key][1] += int(words[1])
    return total, regions


def status_field(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return line.split()[1]
    return "?"


def write_report(path, command, total, regions, hwm, threads):
    files = collections.defaultdict(lambda: collections.defaultdict(int))
    for (name, kind), (rss, dirty) in regions.items():
        files[name][kind] += rss
        files[name]["dirty"] += dirty
        files[name]["total"] += rss
    with open(path, "w") as out:
        out.write(f"command: {' '.join(command)}\n")
        out.write(f"peak sample: {total} KiB resident (VmHWM {hwm} KiB), {threads} threads\n\n")
        out.write(f"{'KiB':>7} {'code':>7} {'r/o':>7} {'data':>7} {'dirty':>7}  mapping\n")
        for name, k in sorted(files.items(), key=lambda item: -item[1]["total"]):
            if k["total"] == 0:
                continue
            out.write(f"{k['total']:7d} {k['code']:7d} {k['read-only']:7d} {k['data']:7d} {k['dirty']:7d}  {name}\n")


def main():
    if len(sys.argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    report, command = sys.argv[1], sys.argv[2:]
    program = subprocess.Popen(command)
    best_total, best, hwm, threads = 0, {}, "?", 0
    while program.poll() is None:
        try:
            total, regions = sample(program.pid)
            hwm = status_field(program.pid, "VmHWM")
            if total > best_total:
                best_total, best = total, regions
                threads = len(os.listdir(f"/proc/{program.pid}/task"))
        except (OSError, ValueError, IndexError):
            # The program ended between the poll and the read.
            pass
        time.sleep(0.01)
    write_report(report, command, best_total, best, hwm, threads)
    return program.returncode if program.returncode >= 0 else 128 - program.returncode


if __name__ == "__main__":
    sys.exit(main())
