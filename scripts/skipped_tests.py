#!/usr/bin/env python3
"""The tests a ctest run skipped, with the reason each gave.

Usage: skipped_tests.py TITLE JUNIT...

Each JUNIT is the file of ctest --output-junit. A skipped test's reason is
the message its program wrote after the "Skipped" line of its output. Prints
the count and one line per test, under TITLE; a missing or unreadable file
counts as a run without skips.
"""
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


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    title, files = argv[0], argv[1:]
    skipped = []
    for path in files:
        try:
            root = ElementTree.parse(path).getroot()
        except (OSError, ElementTree.ParseError):
            continue
        for case in root.iter("testcase"):
            if case.find("skipped") is None:
                continue
            out = case.find("system-out")
            skipped.append((case.get("name", "?"), reason_of(out.text if out is not None and out.text else "")))
    print("%s: %d test%s skipped" % (title, len(skipped), "" if len(skipped) == 1 else "s") +
          (":" if skipped else ""))
    for name, reason in sorted(skipped):
        print("  %s: %s" % (name, reason))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
