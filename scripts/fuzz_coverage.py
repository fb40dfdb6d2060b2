#!/usr/bin/env python3
"""Functions and lines the fuzz targets' corpora reach, per source file.

Usage: fuzz_coverage.py [--all] PROFDATA ROOT BINARY...

PROFDATA is the merged profile of every target's run over its corpus, the
BINARYs the targets of a build with clang's source-based coverage. A function
or line counts as reached when any target ran it; a function holds its
template instantiations. Rows are the files of fuzz/outside_input.txt (a file
that no target links shows "-" and "not linked"), with --all also every other
source file a target links. The outside-input files that reach less than half
of their functions or a third of their lines are listed last, so that the
same seeds give the same list on any machine, and the exit status is then 1.
"""
import fnmatch
import json
import os
import subprocess
import sys

# Longer names first: "portage/core" before a bare folder of the same name,
# and "connection" before "config" (the connection layer has a config/).
FOLDERS = ("portage/core", "foundation", "config", "net", "ssh", "filesystems",
           "engine", "widgets", "connection", "protocols", "options", "halyard")
FUNCTIONS_BAR = 0.5
LINES_BAR = 1 / 3


def relative(path):
    # Objects may come from another checkout through the compiler cache:
    # the path inside the tree is what follows the last folder name.
    path = os.path.normpath(path)
    best = None
    for folder in FOLDERS:
        at = path.rfind("/" + folder + "/")
        if at >= 0 and (best is None or at > best[0] or
                        (at == best[0] and len(folder) > len(best[1]))):
            best = (at, folder)
    return path[best[0] + 1:] if best else None


def outside_input_files(root):
    """The files of fuzz/outside_input.txt: paths, folders ending in "/",
    shell patterns, and "!" lines that take files out again."""
    every = []
    for folder in FOLDERS:
        for base, _, names in os.walk(os.path.join(root, folder)):
            for name in names:
                if name.endswith(".cpp"):
                    every.append(os.path.relpath(os.path.join(base, name), root))
    chosen = set()
    with open(os.path.join(root, "fuzz", "outside_input.txt")) as lines:
        for line in lines:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            drop = line.startswith("!")
            pattern = line[1:].strip() if drop else line
            if pattern.endswith("/"):
                pattern += "*"
            matched = {path for path in every if fnmatch.fnmatchcase(path, pattern)}
            if not matched:
                print("fuzz_coverage: %s names no file" % line, file=sys.stderr)
            chosen = chosen - matched if drop else chosen | matched
    return chosen


def summaries(profdata, root, binaries):
    command = ["llvm-cov", "export", "-summary-only", "-instr-profile=" + profdata, binaries[0]]
    for binary in binaries[1:]:
        command += ["-object", binary]
    exported = json.loads(subprocess.run(command, check=True, stdout=subprocess.PIPE).stdout)
    files = {}
    for data in exported["data"]:
        for entry in data["files"]:
            path = relative(entry["filename"])
            # Sources of the tree only, not what the build generates.
            if not path or not path.endswith(".cpp") or not os.path.isfile(os.path.join(root, path)):
                continue
            summary = entry["summary"]
            counts = (summary["functions"]["covered"], summary["functions"]["count"],
                      summary["lines"]["covered"], summary["lines"]["count"])
            # One file in two checkouts' objects: the larger count is the one
            # with more of it linked; the reached parts add up in the profile.
            if path not in files or counts[1] + counts[3] > files[path][1] + files[path][3]:
                files[path] = counts
    return files


def share(reached, total):
    return "%d/%d" % (reached, total), "%3d%%" % (100 * reached // total if total else 100)


def main():
    arguments = sys.argv[1:]
    every = arguments[:1] == ["--all"]
    if every:
        arguments = arguments[1:]
    profdata, root, binaries = arguments[0], arguments[1], arguments[2:]
    files = summaries(profdata, root, binaries)
    outside = outside_input_files(root)
    below = []
    totals = [0, 0, 0, 0]
    print("%-11s %5s  %-11s %5s  %s" % ("functions", "share", "lines", "share", "file"))
    for path in sorted(set(files) | outside if every else outside):
        mark = " *" if every and path in outside else ""
        counts = files.get(path)
        if counts is None:
            print("%-11s %5s  %-11s %5s  %s (not linked)%s" % ("-", "-", "-", "-", path, mark))
            below.append(path + " (not linked)")
            continue
        functions, function_share = share(counts[0], counts[1])
        lines, line_share = share(counts[2], counts[3])
        print("%-11s %5s  %-11s %5s  %s%s" % (functions, function_share, lines, line_share, path, mark))
        if path in outside:
            totals = [a + b for a, b in zip(totals, counts)]
            if counts[0] < FUNCTIONS_BAR * counts[1] or counts[2] < LINES_BAR * counts[3]:
                below.append(path)
    functions, function_share = share(totals[0], totals[1])
    lines, line_share = share(totals[2], totals[3])
    print("\n%-11s %5s  %-11s %5s  the %d outside-input files that a target links, of %d"
          % (functions, function_share, lines, line_share,
             len(outside) - sum(1 for path in below if path.endswith("(not linked)")), len(outside)))
    print("\nOutside-input files below half of their functions or a third of their lines: %d" % len(below))
    for path in below:
        print("  " + path)
    return 1 if below else 0


sys.exit(main())
