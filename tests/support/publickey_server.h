// A small RFC 4819 (version 2) public-key server in Python, for sshd's
// "Subsystem" line: "/usr/bin/python3 {dir}/pk_server [-a AUTHORIZED]
// [-c CONTROL] KEYS [REPLIES]".
//
// KEYS holds its keys, one "type base64 comment" a line. With REPLIES it
// answers "version" with the packets of that file (each after a 2-byte
// length). It lists each key with a comment and one attribute of a name no
// client knows. With -a, every added key is also appended to AUTHORIZED as
// an authorized_keys line. With -c, the CONTROL file, read at each request
// after "version", changes the answer: "status CODE DESCRIPTION" answers
// with that status, "answer NAME" answers with a packet of that name,
// "key ALGORITHM" with a key of that algorithm (an empty blob); "hold FILE"
// sends a list's keys but its status only once FILE exists.
// (sshd drops what a subsystem writes to standard error, so that stream
// cannot be scripted here.)
#pragma once

#include <string>

#include "support/sshd_peer.h"

namespace twtest {

inline const char* PublicKeyServerScript();

// An sshd whose subsystem `name` (none when empty) runs the script as
// "pk_server ARGUMENTS" ("{dir}" names the peer's folder).
inline SshdOptions PublicKeySubsystemOptions(const std::string& name, const std::string& arguments)
{
    SshdOptions options;
    options.scripts = {{"pk_server", PublicKeyServerScript()}};
    if (!name.empty())
        options.subsystems = {{name, "/usr/bin/python3 {dir}/pk_server " + arguments}};
    return options;
}

// Empty once `sshd` serves with its password account and an empty KEYS
// file "publickeys"; otherwise why it does not.
inline std::string StartPublicKeyPeer(SshdPeer& sshd)
{
    if (!sshd.Start())
        return "sshd could not start: " + sshd.why();
    if (sshd.password().empty())
        return "no test user (not running as root)";
    sshd.dir().Write("publickeys", "", 0666);
    return "";
}

inline const char* PublicKeyServerScript()
{
    return R"PY(#!/usr/bin/python3
import base64, os, select, struct, sys
args = sys.argv[1:]
authorized = control = None
while args and args[0] in ('-a', '-c'):
    if args[0] == '-a': authorized = args[1]
    else: control = args[1]
    args = args[2:]
path = args[0]
replies_path = args[1] if len(args) > 1 else None
inp, out = sys.stdin.buffer, sys.stdout.buffer
parent = os.getppid()

def read(n):
    data = b''
    while len(data) < n:
        chunk = inp.read(n - len(data))
        if not chunk:
            sys.exit(0)
        data += chunk
    return data

class Reader:
    def __init__(self, data): self.data, self.at = data, 0
    def u32(self):
        v = struct.unpack('>I', self.data[self.at:self.at + 4])[0]; self.at += 4; return v
    def s(self):
        n = self.u32(); v = self.data[self.at:self.at + n]; self.at += n; return v
    def b(self):
        v = self.data[self.at]; self.at += 1; return v

def S(x): return struct.pack('>I', len(x)) + x

def send(name, body):
    p = S(name) + body
    out.write(struct.pack('>I', len(p)) + p); out.flush()

def status(code, text=b''): send(b'status', struct.pack('>I', code) + S(text) + S(b'en'))

def load():
    with open(path) as f:
        return [l.rstrip('\n').split(' ', 2) for l in f if l.strip()]

def save(keys):
    with open(path, 'w') as f:
        f.writelines(' '.join(k) + '\n' for k in keys)

def controls():
    if not control:
        return []
    try:
        with open(control) as f:
            return [l.rstrip('\n').split(' ', 1) for l in f if l.strip()]
    except OSError:
        return []

while True:
    r = Reader(read(struct.unpack('>I', read(4))[0]))
    name = r.s()
    if name == b'version' and replies_path:
        replies = open(replies_path, 'rb').read()
        while len(replies) >= 2:
            n = struct.unpack('>H', replies[:2])[0]
            out.write(replies[2:2 + n]); replies = replies[2 + n:]
        out.flush()
        continue
    if name == b'version':
        send(b'version', struct.pack('>I', 2))
        continue
    answered = False
    held = None
    for word, rest in ((c[0], c[1] if len(c) > 1 else '') for c in controls()):
        if word == 'hold':
            held = rest
        elif word == 'status':
            code, _, text = rest.partition(' ')
            status(int(code), text.encode()); answered = True
        elif word == 'answer':
            send(rest.encode(), b''); answered = True
        elif word == 'key':
            send(b'publickey', S(rest.encode()) + S(b'') + struct.pack('>I', 0)); answered = True
    if answered:
        continue
    if name == b'list':
        if load()[:1] == [['bogus']]:
            send(b'bogus', b'')
            continue
        for alg, blob, comment in load():
            send(b'publickey', S(alg.encode()) + S(base64.b64decode(blob)) + struct.pack('>I', 2) +
                 S(b'x-unknown') + S(b'ignored') + S(b'comment') + S(comment.encode()))
        # Not past the session's end: input (its end, or a request) stops the hold.
        while held and not os.path.exists(held) and os.getppid() == parent:
            if select.select([inp], [], [], 0.01)[0]:
                break
        status(0)
    elif name == b'add':
        alg, blob = r.s(), r.s(); r.b()
        comment = b''
        for _ in range(r.u32()):
            n, v = r.s(), r.s(); r.b()
            if n == b'comment':
                comment = v
        line = [alg.decode(), base64.b64encode(blob).decode(), comment.decode() or '-']
        save(load() + [line])
        if authorized:
            with open(authorized, 'a') as f:
                f.write(' '.join(line) + '\n')
        status(0)
    elif name == b'remove':
        alg, blob = r.s(), base64.b64encode(r.s()).decode()
        keys = load()
        kept = [k for k in keys if k[1] != blob]
        save(kept)
        status(0 if len(kept) < len(keys) else 4, b'' if len(kept) < len(keys) else b'no such key')
    else:
        status(3)
)PY";
}

}  // namespace twtest
