#!/usr/bin/env python3
"""The tests a ctest run skipped, with the reason each gave, then the
tests that failed, with where and why they first failed.

Usage: test_outcomes.py TITLE JUNIT...

Each JUNIT is the file of ctest --output-junit. A skipped test's reason is
the message its program wrote after the "Skipped" line of its output. Prints
the count and one line per test, under TITLE; a missing or unreadable file
counts as a run without skips. The failures come last, a few lines each, as
a run's log may be read from its end only.
"""
import re
import sys
import xml.etree.ElementTree as ElementTree


def reason_of(output):
    lines = output.splitlines()
    for i, line in enumerate(lines):
        if line.endswith(": Skipped"):
            reason = []
            for text in lines[i + 1:]:
                if text.startswith("[  SKIPPED ]"):
                    break
                if text.strip():
                    reason.append(text.strip())
            where = line[: -len(": Skipped")].lstrip("./")
            text = " / ".join(reason) or "(no reason given)"
            if len(text) > 300:
                text = text[:297] + "..."
            return text + " (" + where + ")"
    return "(no reason in its output)"


FAILURE = re.compile(r"^(\S+:\d+): Failure$")


def failures_of(output, most=3):
    """The first failures of a test's output (a test run in a child
    process carries the child's in its own), each on one line."""
    lines = output.splitlines()
    found = []
    for i, line in enumerate(lines):
        ran_over = "ran over" in line and "was ended" in line
        match = FAILURE.match(line.strip())
        if not match and not ran_over:
            continue
        text = []
        for more in lines[i + 1:i + 7]:
            more = more.strip()
            if not more or more.startswith("[ ") or FAILURE.match(more):
                break
            text.append(more)
        where = match.group(1).lstrip("./") if match else "ran over"
        body = " / ".join(text) or "(no message)"
        if len(body) > 300:
            body = body[:297] + "..."
        found.append(where + ": " + body)
        if len(found) == most:
            break
    return found or ["(no failure line in its output)"]


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    title, files = argv[0], argv[1:]
    skipped, failed = [], []
    for path in files:
        try:
            root = ElementTree.parse(path).getroot()
        except (OSError, ElementTree.ParseError):
            continue
        for case in root.iter("testcase"):
            out = case.find("system-out")
            text = out.text if out is not None and out.text else ""
            if case.find("skipped") is not None:
                skipped.append((case.get("name", "?"), reason_of(text)))
            elif case.find("failure") is not None:
                failed.append((case.get("name", "?"), failures_of(text)))
    print("%s: %d test%s skipped" % (title, len(skipped), "" if len(skipped) == 1 else "s") +
          (":" if skipped else ""))
    for name, reason in sorted(skipped):
        print("  %s: %s" % (name, reason))
    if failed:
        print("%s: %d test%s failed:" % (title, len(failed), "" if len(failed) == 1 else "s"))
        for name, lines in sorted(failed)[:20]:
            print("  %s:" % name)
            for line in lines:
                print("    " + line)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
