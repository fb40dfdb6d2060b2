#!/usr/bin/python3
"""Builds the programs' message tables from the message sources.

Sources, all in foundation/messages/:
  facilities.txt   the facilities: numbers, severities, the programs that
                   carry each one (format described at its top).
  *.msg            the English texts, one file per concern.  A file starts
                   with "facility 0xFFF"; a later "facility" line switches to
                   another.  Each message is its full 32-bit code and the text
                   as one or more C-style string literals, continued on the
                   following lines:

                       0xE1040004 "Connection timed out\\n"
                       0xE1040018 "Unexpected socket error: %1\\n"
                                  "Filename: %2 \\n"

                   Escapes: \\n \\t \\" \\\\.  Everything else is taken as
                   written, trailing blanks inside the quotes included.
                   Lines starting with "#" are comments.

To add a facility's texts: make sure the facility is in facilities.txt, add
a <concern>.msg file here (or extend one), rebuild.  The build re-runs this
script whenever a source changes.  A code whose severity or number does not
match facilities.txt, a duplicate code, or a text without its final line
feed stops the build.

Output: one C++ source holding, per program (and "suite", which carries every
facility for code that runs outside the three programs), the English and the
French (Canada) table in the message-resource layout: a 32-bit block count,
{lowest code, highest code, offset of first entry} per block, then the entries
(16-bit length incl. header, multiple of 4; 16-bit type 1 = UTF-16; the text
with its NUL, padded with NULs).  All little-endian.

French texts are the English ones with "FR:" before every non-empty line;
texts that are just a symbolic name (TWX_I_VLOGEVENT_DEFAULT) stay as they
are.
"""

import argparse
import os
import re
import struct
import sys

SEVERITIES = {"success": 0, "informational": 1, "warning": 2, "error": 3}
LANG_ENGLISH = 0x0409
LANG_FRENCH_CANADA = 0x0C0C
SUITE = "suite"


class SourceError(Exception):
    pass


def parse_ranges(text, where):
    result = []
    for part in text.split(","):
        part = part.strip()
        m = re.fullmatch(r"(0x[0-9A-Fa-f]+)(?:-(0x[0-9A-Fa-f]+))?", part)
        if not m:
            raise SourceError("%s: bad number range '%s'" % (where, part))
        low = int(m.group(1), 16)
        high = int(m.group(2), 16) if m.group(2) else low
        if high < low:
            raise SourceError("%s: empty range '%s'" % (where, part))
        result.extend(range(low, high + 1))
    return result


class Facility:
    def __init__(self, number, where):
        self.number = number
        self.where = where
        self.programs = []
        self.no_french = []
        self.numbers = None
        self.severity = {}
        self.others = None

    def finish(self):
        if self.numbers is None:
            raise SourceError("%s: facility 0x%X has no numbers line" % (self.where, self.number))
        if not self.programs:
            raise SourceError("%s: facility 0x%X names no programs" % (self.where, self.number))
        for n in list(self.severity):
            if n not in self.numbers:
                raise SourceError("%s: facility 0x%X gives a severity for missing number 0x%X"
                                  % (self.where, self.number, n))
        for n in self.numbers:
            if n not in self.severity:
                if self.others is None:
                    raise SourceError("%s: facility 0x%X: number 0x%X has no severity"
                                      % (self.where, self.number, n))
                self.severity[n] = self.others


def read_facilities(path):
    facilities = []
    current = None
    with open(path, encoding="utf-8") as f:
        for lineno, line in enumerate(f, 1):
            where = "%s:%d" % (path, lineno)
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            word, _, rest = line.partition(" ")
            if word == "facility":
                if current:
                    current.finish()
                current = Facility(int(rest, 16), where)
                if any(x.number == current.number for x in facilities):
                    raise SourceError("%s: facility 0x%X given twice" % (where, current.number))
                facilities.append(current)
                continue
            if current is None:
                raise SourceError("%s: '%s' before the first facility" % (where, word))
            if word == "programs":
                current.programs = rest.split()
            elif word == "no-french":
                current.no_french = rest.split()
            elif word == "numbers":
                have, _, drop = rest.partition(" except ")
                numbers = parse_ranges(have, where)
                if drop:
                    gone = set(parse_ranges(drop, where))
                    numbers = [n for n in numbers if n not in gone]
                # Later lines add to the earlier ones.
                current.numbers = (current.numbers or set()) | set(numbers)
            elif word in SEVERITIES:
                for n in parse_ranges(rest, where):
                    if n in current.severity:
                        raise SourceError("%s: number 0x%X has two severities" % (where, n))
                    current.severity[n] = SEVERITIES[word]
            elif word == "others":
                if rest not in SEVERITIES:
                    raise SourceError("%s: unknown severity '%s'" % (where, rest))
                current.others = SEVERITIES[rest]
            else:
                raise SourceError("%s: unknown keyword '%s'" % (where, word))
    if current:
        current.finish()
    return facilities


LITERAL = re.compile(r'"((?:[^"\\]|\\.)*)"')
ESCAPES = {"n": "\n", "t": "\t", '"': '"', "\\": "\\"}


def unescape(body, where):
    out = []
    i = 0
    while i < len(body):
        c = body[i]
        if c == "\\":
            if i + 1 >= len(body) or body[i + 1] not in ESCAPES:
                raise SourceError("%s: unknown escape in %r" % (where, body))
            out.append(ESCAPES[body[i + 1]])
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def parse_literals(text, where):
    pos = 0
    pieces = []
    text = text.strip()
    while pos < len(text):
        m = LITERAL.match(text, pos)
        if not m:
            raise SourceError("%s: expected a quoted text" % where)
        pieces.append(unescape(m.group(1), where))
        pos = m.end()
        while pos < len(text) and text[pos] in " \t":
            pos += 1
    return "".join(pieces)


# What may follow "%" in a table text: an insert number or one of the escapes.
PERCENT = re.compile(r"%(?:[1-9]|[nt %.!0])")


def check_text(code, text, where):
    if not (text.endswith("\n")):
        raise SourceError("%s: text of 0x%08X does not end with a line feed" % (where, code))
    i = 0
    while True:
        i = text.find("%", i)
        if i < 0:
            break
        if not PERCENT.match(text, i):
            raise SourceError("%s: text of 0x%08X has a stray '%%' at %d" % (where, code, i))
        i += 2


def read_messages(path, facilities, messages):
    by_number = {f.number: f for f in facilities}
    facility = None
    pending = None  # [code, where, text so far]

    def flush():
        if pending:
            code, where, text = pending
            check_text(code, text, where)
            messages[code] = (text, where)

    with open(path, encoding="utf-8") as f:
        for lineno, raw in enumerate(f, 1):
            where = "%s:%d" % (path, lineno)
            line = raw.rstrip("\n")
            stripped = line.strip()
            if not stripped or stripped.startswith("#"):
                continue
            if stripped.startswith('"'):
                if pending is None:
                    raise SourceError("%s: text without a code" % where)
                pending[2] += parse_literals(stripped, where)
                continue
            flush()
            pending = None
            word, _, rest = stripped.partition(" ")
            if word == "facility":
                number = int(rest, 16)
                if number not in by_number:
                    raise SourceError("%s: facility 0x%X is not in facilities.txt" % (where, number))
                facility = by_number[number]
                continue
            if not re.fullmatch(r"0x[0-9A-Fa-f]{8}", word):
                raise SourceError("%s: expected a message code, got '%s'" % (where, word))
            if facility is None:
                raise SourceError("%s: message before the facility line" % where)
            code = int(word, 16)
            severity, customer, reserved = code >> 30, (code >> 29) & 1, (code >> 28) & 1
            number = code & 0xFFFF
            if not customer or reserved:
                raise SourceError("%s: 0x%08X is not a message-table code" % (where, code))
            if (code >> 16) & 0xFFF != facility.number:
                raise SourceError("%s: 0x%08X is not in facility 0x%X" % (where, code, facility.number))
            if number not in facility.numbers:
                raise SourceError("%s: facility 0x%X has no number 0x%X" % (where, facility.number, number))
            if facility.severity[number] != severity:
                names = {v: k for k, v in SEVERITIES.items()}
                raise SourceError("%s: 0x%08X should be %s" % (where, code, names[facility.severity[number]]))
            if code in messages:
                raise SourceError("%s: 0x%08X already given at %s" % (where, code, messages[code][1]))
            if any(other & 0x0FFFFFFF == code & 0x0FFFFFFF for other in messages):
                raise SourceError("%s: number 0x%X of facility 0x%X given twice"
                                      % (where, number, facility.number))
            pending = [code, where, parse_literals(rest, where)]
    flush()


SYMBOLIC_NAME = re.compile(r"[A-Z][A-Z0-9]*(?:_[A-Z0-9]+)+\n")


def french(text):
    if SYMBOLIC_NAME.fullmatch(text):
        return text
    lines = text.split("\n")
    return "\n".join("FR:" + l if l else l for l in lines)


def entry(text, where):
    data = text.encode("utf-16-le") + b"\0\0"
    length = 4 + len(data)
    length = (length + 3) & ~3
    if length > 0xFFFC:
        raise SourceError("%s: text too long for one entry" % where)
    return struct.pack("<HH", length, 1) + data + b"\0" * (length - 4 - len(data))


def build_table(codes, texts):
    """codes: in stored order; texts: code -> text."""
    blocks = []
    for code in codes:
        if blocks and blocks[-1][-1] + 1 == code:
            blocks[-1].append(code)
        else:
            blocks.append([code])
    offset = 4 + 12 * len(blocks)
    header = struct.pack("<I", len(blocks))
    body = b""
    for block in blocks:
        header += struct.pack("<III", block[0], block[-1], offset + len(body))
        for code in block:
            body += entry(texts[code], "0x%08X" % code)
    return header + body


def generate(facilities, messages):
    programs = []
    for f in facilities:
        for p in f.programs:
            if p not in programs:
                programs.append(p)
    tables = {}
    for program in programs + [SUITE]:
        english, fr = [], []
        for f in facilities:
            if program != SUITE and program not in f.programs:
                continue
            codes = sorted((c for c in messages if (c >> 16) & 0xFFF == f.number),
                           key=lambda c: c & 0xFFFF)
            english.extend(codes)
            if program not in f.no_french:
                fr.extend(codes)
        en_texts = {c: messages[c][0] for c in english}
        fr_texts = {c: french(messages[c][0]) for c in fr}
        tables[program] = (build_table(english, en_texts), build_table(fr, fr_texts))
    return programs + [SUITE], tables


def c_bytes(data):
    lines = []
    for i in range(0, len(data), 16):
        lines.append("    " + ",".join("0x%02x" % b for b in data[i:i + 16]) + ",")
    return "\n".join(lines)


def write_cpp(path, programs, tables):
    out = ["// Generated from foundation/messages by generate_message_tables.py; do not edit.",
           '#include "foundation/reports/message_table.h"',
           "",
           "#include <cstring>",
           "",
           "namespace {",
           ""]
    for p in programs:
        en, fr = tables[p]
        for tag, data in (("English", en), ("French", fr)):
            out.append("alignas(4) const unsigned char k_%s%s[%d] = {" % (p, tag, len(data)))
            out.append(c_bytes(data))
            out.append("};")
            out.append("")
        out.append("const MessageLanguage k_%sLanguages[] = {" % p)
        out.append("    {0x%04X, k_%sEnglish}," % (LANG_ENGLISH, p))
        out.append("    {0x%04X, k_%sFrench}," % (LANG_FRENCH_CANADA, p))
        out.append("    {0, nullptr},")
        out.append("};")
        out.append("")
        out.append("MessageModule g_%sModule(k_%sLanguages);" % (p, p))
        out.append("")
    out.append("}  // namespace")
    out.append("")
    out.append("MessageModule* GetProgramMessageModule(const char* program)")
    out.append("{")
    out.append("    if (!program)")
    out.append("        return &g_%sModule;" % SUITE)
    for p in programs:
        out.append('    if (std::strcmp(program, "%s") == 0)' % p)
        out.append("        return &g_%sModule;" % p)
    out.append("    return nullptr;")
    out.append("}")
    out.append("")
    text = "\n".join(out)
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--output", required=True, help="C++ source to write")
    parser.add_argument("facilities", help="facilities.txt")
    parser.add_argument("sources", nargs="*", help="*.msg files")
    args = parser.parse_args()
    try:
        facilities = read_facilities(args.facilities)
        messages = {}
        for src in sorted(args.sources):
            read_messages(src, facilities, messages)
        programs, tables = generate(facilities, messages)
    except (SourceError, ValueError, UnicodeDecodeError) as e:
        print("generate_message_tables: %s" % e, file=sys.stderr)
        return 1
    os.makedirs(os.path.dirname(os.path.abspath(args.output)), exist_ok=True)
    write_cpp(args.output, programs, tables)
    return 0


if __name__ == "__main__":
    sys.exit(main())
