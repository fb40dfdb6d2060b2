#!/usr/bin/python3
"""A scripted SFTP server for versions 3 to 6 (draft-ietf-secsh-filexfer-02 to -13).

Speaks on standard input and output, so it runs on a pipe or as an sshd
Subsystem. It serves the working directory's file system and parses every
request strictly for the version in force: a request with missing or extra
bytes is answered SSH_FX_BAD_MESSAGE, so a client that encodes a field of the
wrong version is caught here, independently of the client's own decoder.

Options:
  --version N      the version answered in SSH_FXP_VERSION (default: the
                   client's, at most 6); N above 6 is answered as is
  --versions LIST  announce "versions" with LIST (and accept version-select)
  --domain D       the maker's domain of the extension names
  --plain          announce nothing but "versions" (when given)
  --fault F        misbehave once (names below); may be repeated
  --log FILE       append one line per event: "recv <hex>", "select <v>", ...
  --su-password P  offer sftp-su@D: a change to any user with password P
                   succeeds (logged "su <user>", never the password), any
                   other password is refused; a revert is logged "su-revert"
  --eof-at N       answer every READ at or past offset N with STATUS EOF (one
                   reaching past it gets the bytes before it), while STAT and
                   FSTAT still give the whole size: a download cut short
  --silent-from-open N  answer nothing from the N-th OPEN on: the files
                   opened before it come whole, then the server stalls

Faults (each applies to the first request of its kind):
  unknown-id       answer the first STAT with an id never used
  unknown-type     answer the first STAT with packet type 99
  malformed-name   answer the first READDIR with a NAME whose second entry
                   breaks off
  status-ok        answer every OPEN, READ and STAT with STATUS OK
  name-for-stat    answer the first STAT with a NAME first, then properly
  reorder-reads    hold READ replies until four are waiting, send them last
                   first
  short-reads      DATA replies carry at most 100 bytes
  empty-data       answer the first READ inside the file after its start with
                   a DATA of no bytes
  empty-data-always  the same for every such READ
  disk-full        answer every WRITE with the generic SSH_FX_FAILURE, as
                   sftp-server of version 3 answers one that found the disk full
  trickle          write every reply one byte at a time
  no-end-of-list   NAME replies of version 6 leave out the end-of-list flag
  die-on-read      exit without a word at the first READ
  versions-last    announce "versions" after every other extension
  hash-tail        follow the hashes of a check-file reply with 6 stray bytes
  short-changes    break off the directory-change list after its last code
  path-name        list "../escape.txt", "a/../../escape.txt" and
                   "sub/../../escape.txt", names that are paths, with the
                   first READDIR's entries
  nul-name         list "nul\0name.txt", a name holding a NUL, with the
                   first READDIR's entries
  latin1-name      list "caf\xe9.txt", a name that is not UTF-8, with the
                   first READDIR's entries
  shrink-at-eof    with --eof-at: the file is cut to that size at the first
                   such EOF, so that it really shrank
  silent-init      never answer INIT: the start-up waits for ever
  silent-opendir   never answer OPENDIR
  silent-read      answer nothing from the first READ on (a server handles
                   its requests in order: nothing after the READ comes either)
  die-on-readdir   exit without a word at the first READDIR
  long-read        answer the first READ with more bytes than it asked for
  huge-read        answer the first READ with a DATA packet of 60 MiB
  readdir-fails    answer every READDIR after the first (of 4 names, "." and
                   ".." among them) with STATUS FAILURE "Input/output error"

Extensions answered besides the negotiation's: statvfs@openssh.com,
space-available, check-file-name (any algorithm hashlib knows, or one named
"unknown-*" answered as is with one hash of 20 zero bytes),
read-directory-changes@D (one fixed list of changes) and
get-volume-information@D (two fixed entries).
"""

import hashlib
import os
import stat
import struct
import sys

FX_OK, FX_EOF, FX_NO_SUCH_FILE, FX_PERMISSION_DENIED, FX_FAILURE, FX_BAD_MESSAGE = 0, 1, 2, 3, 4, 5
FX_OP_UNSUPPORTED = 8


class Short(Exception):
    pass


class Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, n):
        if self.pos + n > len(self.data):
            raise Short()
        piece = self.data[self.pos:self.pos + n]
        self.pos += n
        return piece

    def u8(self):
        return self.take(1)[0]

    def u32(self):
        return struct.unpack(">I", self.take(4))[0]

    def u64(self):
        return struct.unpack(">Q", self.take(8))[0]

    def string(self):
        return self.take(self.u32())

    def left(self):
        return len(self.data) - self.pos

    def done(self):
        if self.left():
            raise Short()


def u8(v):
    return struct.pack(">B", v)


def u32(v):
    return struct.pack(">I", v & 0xFFFFFFFF)


def u64(v):
    return struct.pack(">Q", v & 0xFFFFFFFFFFFFFFFF)


def string(b):
    if isinstance(b, str):
        b = b.encode("utf-8")
    return u32(len(b)) + b


def parse_attrs(r, version):
    """Reads an attributes block of `version`; returns a dict of what it held."""
    flags = r.u32()
    a = {"flags": flags}
    if version >= 4:
        a["type"] = r.u8()
    if flags & 0x1:
        a["size"] = r.u64()
    if version >= 6 and flags & 0x400:
        a["allocation"] = r.u64()
    if version <= 3 and flags & 0x2:
        a["uid"], a["gid"] = r.u32(), r.u32()
    if version >= 4 and flags & 0x80:
        a["owner"], a["group"] = r.string(), r.string()
    if flags & 0x4:
        a["permissions"] = r.u32()
    if version <= 3:
        if flags & 0x8:
            a["atime"], a["mtime"] = r.u32(), r.u32()
    else:
        for bit, name in ((0x8, "atime"), (0x10, "createtime"), (0x20, "mtime")) + (((0x8000, "ctime"),) if version >= 6 else ()):
            if flags & bit:
                a[name] = r.u64()
                if flags & 0x100:
                    r.u32()
        if flags & 0x40:
            r.string()
        if version >= 5 and flags & 0x200:
            a["bits"] = r.u32()
            if version >= 6:
                a["bits-valid"] = r.u32()
        if version >= 6:
            if flags & 0x800:
                r.u8()
            if flags & 0x1000:
                r.string()
            if flags & 0x2000:
                r.u32()
            if flags & 0x4000:
                r.string()
    if flags & 0x80000000:
        for _ in range(r.u32()):
            r.string()
            r.string()
    return a


def file_type(mode):
    if stat.S_ISREG(mode):
        return 1
    if stat.S_ISDIR(mode):
        return 2
    if stat.S_ISLNK(mode):
        return 3
    return 5


def encode_attrs(st, version):
    if version <= 3:
        return (u32(0x1 | 0x2 | 0x4 | 0x8) + u64(st.st_size) + u32(st.st_uid) + u32(st.st_gid) +
                u32(st.st_mode) + u32(int(st.st_atime)) + u32(int(st.st_mtime)))
    flags = 0x1 | 0x80 | 0x4 | 0x8 | 0x20
    out = u32(flags) + u8(file_type(st.st_mode)) + u64(st.st_size)
    out += string(str(st.st_uid)) + string(str(st.st_gid))
    out += u32(st.st_mode & 0o7777) + u64(int(st.st_atime)) + u64(int(st.st_mtime))
    return out


class Server:
    def __init__(self, args):
        self.args = args
        self.faults = set(args.get("fault", []))
        self.version = 0
        self.handles = {}
        self.next_handle = 0
        self.held_reads = []
        self.stats_seen = 0
        self.readdir_batches = 0
        self.silent = False
        self.opens_seen = 0
        self.log_file = open(args["log"], "a") if args.get("log") else None
        self.domain = args.get("domain", "tarnwick.example")

    def log(self, line):
        if self.log_file:
            self.log_file.write(line + "\n")
            self.log_file.flush()

    def once(self, fault):
        if fault in self.faults:
            self.faults.discard(fault)
            return True
        return False

    def send(self, body):
        data = u32(len(body)) + body
        out = sys.stdout.buffer
        if "trickle" in self.faults:
            for i in range(len(data)):
                out.write(data[i:i + 1])
                out.flush()
        else:
            out.write(data)
            out.flush()

    def status(self, rid, code, text=""):
        body = u8(101) + u32(rid) + u32(code)
        if self.version >= 3:
            body += string(text) + string("en")
        self.send(body)

    # ---- the VERSION packet ----

    def on_init(self, r):
        client = r.u32()
        self.log("init %d" % client)
        if "version" in self.args:
            self.version = int(self.args["version"])
        else:
            self.version = min(client, 6)
        body = u8(2) + u32(self.version)
        if self.version >= 3:
            body += self.extensions()
        self.send(body)

    def extensions(self):
        pairs = []
        versions_last = "versions-last" in self.faults
        if "versions" in self.args and not versions_last:
            pairs.append(("versions", self.args["versions"].encode()))
        if "plain" in self.args:
            return b"".join(string(n) + string(d) for n, d in pairs)
        d = self.domain
        names = ["statvfs@openssh.com", "space-available", "check-file-name", "check-file-handle",
                 "read-directory-changes@" + d, "get-volume-information@" + d, "version-select"]
        if "su-password" in self.args:
            names.append("sftp-su@" + d)
            pairs.append(("sftp-su@" + d, b"1"))
        pairs.append(("newline", b"\r\n"))
        pairs.append(("vendor-id", string("Scripted Peers") + string("scripted-sftp") + string("1.2") + u64(0x0102000000000007)))
        pairs.append(("fs-roots@" + d, string("/") + u8(1) + string("C:") + u8(2)))
        pairs.append(("default-fs-attribs@" + d, u32(0x11) + string("\\:*?") + u32(2) + string("first") + string("second")))
        pairs.append(("supported2", u32(0x8000FFFD) + u32(0x3) + u32(0x7F) + u32(0x1F01FF) + u32(0x10000) +
                      struct.pack(">HH", 0x1, 0x2) + u32(1) + string("attr-x@" + d) +
                      u32(len(names)) + b"".join(string(n) for n in names)))
        if "versions" in self.args and versions_last:
            pairs.append(("versions", self.args["versions"].encode()))
        return b"".join(string(n) + string(v) for n, v in pairs)

    # ---- requests ----

    def path(self, raw):
        return raw.decode("utf-8", "surrogateescape")

    def fail_os(self, rid, e):
        code = {2: FX_NO_SUCH_FILE, 13: FX_PERMISSION_DENIED}.get(e.errno, FX_FAILURE)
        self.status(rid, code, e.strerror or "failure")

    def new_handle(self, entry):
        name = b"h%04d" % self.next_handle
        self.next_handle += 1
        self.handles[name] = entry
        return name

    def open_flags(self, r):
        if self.version >= 5:
            access, flags = r.u32(), r.u32()
            disposition = flags & 7
            mode = 0
            if access & 0x2 and access & 0x1:
                mode = os.O_RDWR
            elif access & 0x106:
                mode = os.O_WRONLY
            mode |= {0: os.O_CREAT | os.O_EXCL, 1: os.O_CREAT | os.O_TRUNC, 2: 0, 3: os.O_CREAT,
                     4: os.O_TRUNC}.get(disposition, 0)
            if flags & 0x18:
                mode |= os.O_APPEND
            self.log("open access %#x flags %#x" % (access, flags))
            return mode
        pflags = r.u32()
        self.log("open pflags %#x" % pflags)
        mode = {1: os.O_RDONLY, 2: os.O_WRONLY, 3: os.O_RDWR}.get(pflags & 3, os.O_RDONLY)
        if pflags & 0x4:
            mode |= os.O_APPEND
        if pflags & 0x8:
            mode |= os.O_CREAT
        if pflags & 0x10:
            mode |= os.O_TRUNC
        if pflags & 0x20:
            mode |= os.O_EXCL
        return mode

    def handle_of(self, r, rid, kind):
        name = r.string()
        entry = self.handles.get(name)
        if not entry or entry[0] != kind:
            self.status(rid, 9, "invalid handle")
            return None
        return entry

    def names(self, rid, entries, end=None):
        body = u8(104) + u32(rid) + u32(len(entries))
        for name, st in entries:
            body += string(name)
            if self.version <= 3:
                body += string(name)
            body += encode_attrs(st, self.version)
        if self.version >= 6 and end is not None and "no-end-of-list" not in self.faults:
            body += u8(1 if end else 0)
        self.send(body)

    def on_request(self, kind, rid, r):
        v = self.version
        if kind == 5 and "silent-read" in self.faults:
            self.silent = True
        if kind == 3 and "silent-from-open" in self.args:
            self.opens_seen += 1
            if self.opens_seen >= int(self.args["silent-from-open"]):
                self.silent = True
        if self.silent or (kind == 11 and "silent-opendir" in self.faults):
            return
        if kind == 3:  # OPEN
            p = self.path(r.string())
            mode = self.open_flags(r)
            attrs = parse_attrs(r, v)
            r.done()
            if "status-ok" in self.faults:
                return self.status(rid, FX_OK)
            try:
                fd = os.open(p, mode, attrs.get("permissions", 0o644) & 0o7777)
            except OSError as e:
                return self.fail_os(rid, e)
            self.send(u8(102) + u32(rid) + string(self.new_handle(("file", fd, p))))
        elif kind == 4:  # CLOSE
            name = r.string()
            r.done()
            entry = self.handles.pop(name, None)
            if entry and entry[0] == "file":
                os.close(entry[1])
            self.status(rid, FX_OK if entry else 9)
        elif kind == 5:  # READ
            if "status-ok" in self.faults:
                return self.status(rid, FX_OK)
            entry = self.handle_of(r, rid, "file")
            offset, length = r.u64(), r.u32()
            r.done()
            if self.once("die-on-read"):
                os._exit(3)
            if entry is None:
                return
            if "short-reads" in self.faults:
                length = min(length, 100)
            if "eof-at" in self.args:
                end = int(self.args["eof-at"])
                if offset >= end:
                    if self.once("shrink-at-eof"):
                        os.truncate(entry[2], end)
                    return self.status(rid, FX_EOF, "end of file")
                length = min(length, end - offset)
            if self.once("huge-read"):
                return self.send(u8(103) + u32(rid) + string(b"h" * (60 << 20)))
            data = os.pread(entry[1], length, offset)
            if data and self.once("long-read"):
                data += b"x" * (length + 1 - len(data))
            if data and offset > 0 and ("empty-data-always" in self.faults or self.once("empty-data")):
                reply = u8(103) + u32(rid) + string(b"")
            elif not data:
                reply = u8(101) + u32(rid) + u32(FX_EOF) + string("end of file") + string("en")
            else:
                reply = u8(103) + u32(rid) + string(data)
            if "reorder-reads" in self.faults:
                self.held_reads.append(reply)
                if len(self.held_reads) == 4:
                    for held in reversed(self.held_reads):
                        self.send(held)
                    self.held_reads = []
                    self.faults.discard("reorder-reads")
                return
            self.send(reply)
        elif kind == 6:  # WRITE
            entry = self.handle_of(r, rid, "file")
            offset, data = r.u64(), r.string()
            r.done()
            if entry is None:
                return
            if "disk-full" in self.faults:
                return self.status(rid, FX_FAILURE, "Failure")
            os.pwrite(entry[1], data, offset)
            self.status(rid, FX_OK)
        elif kind in (7, 17):  # LSTAT, STAT
            p = self.path(r.string())
            if v >= 4:
                self.log("stat flags %#x" % r.u32())
            r.done()
            self.stats_seen += 1
            if self.once("unknown-id"):
                return self.send(u8(105) + u32(rid + 1000) + u32(0) + (u8(5) if v >= 4 else b""))
            if self.once("unknown-type"):
                return self.send(u8(99) + u32(rid))
            if self.once("name-for-stat"):
                self.names(rid, [(b"odd", os.stat("."))], True)
            if "status-ok" in self.faults:
                return self.status(rid, FX_OK)
            try:
                st = os.lstat(p) if kind == 7 else os.stat(p)
            except OSError as e:
                return self.fail_os(rid, e)
            self.send(u8(105) + u32(rid) + encode_attrs(st, v))
        elif kind == 8:  # FSTAT
            entry = self.handle_of(r, rid, "file")
            if v >= 4:
                self.log("fstat flags %#x" % r.u32())
            r.done()
            if entry is not None:
                self.send(u8(105) + u32(rid) + encode_attrs(os.fstat(entry[1]), v))
        elif kind == 10:  # FSETSTAT
            entry = self.handle_of(r, rid, "file")
            attrs = parse_attrs(r, v)
            r.done()
            if entry is None:
                return
            self.log("fsetstat flags %#x" % attrs["flags"])
            if "size" in attrs:
                os.ftruncate(entry[1], attrs["size"])
            self.status(rid, FX_OK)
        elif kind in (9, 14):  # SETSTAT, MKDIR
            p = self.path(r.string())
            attrs = parse_attrs(r, v)
            r.done()
            self.log("%s flags %#x" % ("mkdir" if kind == 14 else "setstat", attrs["flags"]))
            try:
                if kind == 14:
                    os.mkdir(p, attrs.get("permissions", 0o755) & 0o7777)
                elif "permissions" in attrs:
                    os.chmod(p, attrs["permissions"] & 0o7777)
            except OSError as e:
                return self.fail_os(rid, e)
            self.status(rid, FX_OK)
        elif kind == 11:  # OPENDIR
            p = self.path(r.string())
            if r.left():
                # The change-watch form: boolean, two uint32.
                watch = (r.u8(), r.u32(), r.u32())
                self.log("watch %d %d %d" % watch)
            r.done()
            try:
                entries = [".", ".."] + sorted(os.listdir(p))
            except OSError as e:
                return self.fail_os(rid, e)
            self.send(u8(102) + u32(rid) + string(self.new_handle(("dir", p, entries))))
        elif kind == 12:  # READDIR
            entry = self.handle_of(r, rid, "dir")
            r.done()
            if self.once("die-on-readdir"):
                os._exit(3)
            if entry is None:
                return
            _, base, left = entry
            if not left:
                return self.status(rid, FX_EOF, "no more files")
            if self.once("malformed-name"):
                return self.send(u8(104) + u32(rid) + u32(2) + string("whole") +
                                 (string("whole") if v <= 3 else b"") + encode_attrs(os.stat(base), v) +
                                 string("broken"))
            if "readdir-fails" in self.faults:
                self.readdir_batches += 1
                if self.readdir_batches > 1:
                    return self.status(rid, FX_FAILURE, "Input/output error")
                batch, rest = left[:4], left[4:]
            else:
                batch, rest = left[:50], left[50:]
            entry[2][:] = rest
            named = [(n.encode("utf-8", "surrogateescape"), os.lstat(os.path.join(base, n))) for n in batch]
            if self.once("path-name"):
                for path in (b"../escape.txt", b"a/../../escape.txt", b"sub/../../escape.txt"):
                    named.append((path, named[-1][1]))
            for fault, odd in (("nul-name", b"nul\0name.txt"), ("latin1-name", b"caf\xe9.txt")):
                if self.once(fault):
                    named.append((odd, named[-1][1]))
            self.names(rid, named, not rest)
        elif kind in (13, 15):  # REMOVE, RMDIR
            p = self.path(r.string())
            r.done()
            try:
                (os.remove if kind == 13 else os.rmdir)(p)
            except OSError as e:
                return self.fail_os(rid, e)
            self.status(rid, FX_OK)
        elif kind == 16:  # REALPATH
            p = self.path(r.string())
            compose = []
            if v >= 6 and r.left():
                self.log("realpath control %d" % r.u8())
                while r.left():
                    compose.append(self.path(r.string()))
            r.done()
            for c in compose:
                p = os.path.join(p, c)
            full = os.path.realpath(p)
            self.names(rid, [(full.encode(), os.stat(full) if os.path.exists(full) else os.stat("/"))], True)
        elif kind == 18:  # RENAME
            old, new = self.path(r.string()), self.path(r.string())
            flags = r.u32() if v >= 5 else 0
            r.done()
            self.log("rename flags %#x" % flags)
            try:
                if not flags & 1 and os.path.exists(new):
                    return self.status(rid, 11, "file already exists")
                os.rename(old, new)
            except OSError as e:
                return self.fail_os(rid, e)
            self.status(rid, FX_OK)
        elif kind in (20, 21):  # SYMLINK, LINK
            first, second = self.path(r.string()), self.path(r.string())
            symbolic = r.u8() if kind == 21 else 1
            r.done()
            self.status(rid, FX_OK if symbolic else FX_OP_UNSUPPORTED)
        elif kind in (22, 23):  # BLOCK, UNBLOCK
            r.string()
            r.u64()
            r.u64()
            if kind == 22:
                r.u32()
            r.done()
            self.status(rid, FX_OK if v >= 6 else FX_OP_UNSUPPORTED)
        elif kind == 200:
            self.on_extended(rid, r.string().decode("utf-8", "replace"), r)
        else:
            self.status(rid, FX_OP_UNSUPPORTED, "unsupported")

    def on_extended(self, rid, name, r):
        d = self.domain
        if name == "version-select":
            chosen = r.string().decode()
            r.done()
            allowed = self.args.get("versions", "").split(",")
            if chosen not in allowed:
                return self.status(rid, FX_FAILURE, "not offered")
            self.version = 6 if chosen.startswith("draft-") else int(chosen)
            self.log("select %d" % self.version)
            self.status(rid, FX_OK, "selected")
        elif name == "fs-multiple-roots-supported@" + d:
            self.log("roots %d" % r.u8())
            r.done()
            self.send(u8(201) + u32(rid) + string("/") + u8(1) + string("D:") + u8(4))
        elif name == "openex@" + d:
            r.done()
            self.status(rid, FX_OK)
        elif name == "vendor-id":
            vendor, product, version = r.string(), r.string(), r.string()
            build = r.u64()
            r.done()
            self.log("vendor %s|%s|%s|%016x" % (vendor.decode(), product.decode(), version.decode(), build))
            self.status(rid, FX_OK)
        elif name == "statvfs@openssh.com":
            p = self.path(r.string())
            r.done()
            s = os.statvfs(p)
            self.send(u8(201) + u32(rid) + b"".join(u64(x) for x in (
                s.f_bsize, s.f_frsize, s.f_blocks, s.f_bfree, s.f_bavail, s.f_files, s.f_ffree, s.f_favail,
                s.f_fsid, s.f_flag, s.f_namemax)))
        elif name == "space-available":
            r.string()
            r.done()
            self.send(u8(201) + u32(rid) + u64(1048576) + u64(524288) + u64(262144) + u64(131072) + u32(0))
        elif name == "check-file-name":
            p = self.path(r.string())
            algorithms = r.string().decode().split(",")
            start, length, block = r.u64(), r.u64(), r.u32()
            r.done()
            used = next((a for a in algorithms if a in hashlib.algorithms_available or a.startswith("unknown-")),
                        None)
            if used is None:
                return self.status(rid, FX_OP_UNSUPPORTED, "no such algorithm")
            if used.startswith("unknown-"):
                hashes = bytes(20)
            else:
                with open(p, "rb") as f:
                    f.seek(start)
                    data = f.read(length) if length else f.read()
                size = block or len(data) or 1
                hashes = b"".join(hashlib.new(used, data[i:i + size]).digest()
                                  for i in range(0, max(len(data), 1), size))
            if "hash-tail" in self.faults:
                hashes += b"\x01" * 6
            self.send(u8(201) + u32(rid) + string(used) + hashes)
        elif name == "read-directory-changes@" + d:
            r.string()
            r.done()
            body = (u8(1) + string("added.txt") + u8(4) + string("old.txt") + string("new.txt") +
                    u8(254) + string("") + u8(3) + string("changed.txt") + u8(2) + string("gone.txt") +
                    u8(9) + string("odd.txt"))
            if "short-changes" in self.faults:
                body += u8(4) + string("half.txt")
            self.send(u8(201) + u32(rid) + body)
        elif name == "get-volume-information@" + d:
            if r.left():
                self.path(r.string())
            r.done()
            entry = lambda n: (string("Vol%d" % n) + string("FS%d" % n) + string("Serial%d" % n) +
                               string("Label%d" % n) + u32(n * 10 + 1) + u32(n * 10 + 2) + u32(n * 10 + 3) +
                               u32(n * 10 + 4) + u8(n % 2))
            self.send(u8(201) + u32(rid) + entry(1) + entry(2))
        elif name == "sftp-su@" + d and "su-password" in self.args:
            inner = Reader(r.string())
            r.done()
            if inner.u8():
                inner.done()
                self.log("su-revert")
                return self.status(rid, FX_OK, "reverted")
            user, password = inner.string().decode("utf-8", "replace"), inner.string()
            inner.done()
            if password != self.args["su-password"].encode():
                self.log("su-refused %s" % user)
                return self.status(rid, FX_PERMISSION_DENIED, "Authentication failed for " + user)
            self.log("su %s" % user)
            self.status(rid, FX_OK, "now " + user)
        else:
            self.status(rid, FX_OP_UNSUPPORTED, "unknown extension")

    def run(self):
        stdin = sys.stdin.buffer
        while True:
            head = stdin.read(4)
            if len(head) < 4:
                return
            (length,) = struct.unpack(">I", head)
            body = stdin.read(length)
            if len(body) < length:
                return
            self.log("recv " + (head + body).hex())
            r = Reader(body)
            try:
                kind = r.u8()
                if kind == 1:
                    if "silent-init" not in self.faults:
                        self.on_init(r)
                    continue
                rid = r.u32()
            except Short:
                continue
            try:
                self.on_request(kind, rid, r)
            except Short:
                self.log("bad %d" % kind)
                self.status(rid, FX_BAD_MESSAGE, "malformed request")


def parse_args(argv):
    args = {}
    i = 1
    while i < len(argv):
        key = argv[i].lstrip("-")
        if key == "plain":
            args["plain"] = True
            i += 1
            continue
        value = argv[i + 1]
        if key == "fault":
            args.setdefault("fault", []).append(value)
        else:
            args[key] = value
        i += 2
    return args


if __name__ == "__main__":
    Server(parse_args(sys.argv)).run()
