#!/usr/bin/python3
"""Runs a program on a new pseudo-terminal (its controlling terminal, so it
can open /dev/tty) and plays a script of steps against it, as a user at a
terminal would.

    pty_driver.py [--stdout FILE] [--stdin-null] [--timeout S] STEP... -- PROGRAM ARGS...

Steps, in order:
    expect:TEXT    wait until TEXT has appeared on the terminal since the last expect
    send:TEXT      type TEXT (escapes such as \\n, \\x03 are decoded)
    signal:NAME    send the signal (INT, TERM...) to the program
    sleep:SECONDS  wait
    touch:PATH     create the file PATH (a test waits for it to know the
                   script got this far)

Standard input, output and error are the terminal unless --stdout sends
standard output to FILE or --stdin-null reads standard input from /dev/null.
Prints, one per line: "status=N" (the exit status, or -SIGNAL), "echo=0|1"
and "icanon=0|1" (the terminal's modes after the program ended),
"failed=STEP" when a step timed out, and last "output=" with the terminal's
transcript in hexadecimal.
"""

import fcntl
import os
import select
import signal
import sys
import termios
import time


def parse(argv):
    options = {"stdout": None, "stdin_null": False, "timeout": 20.0}
    steps = []
    i = 0
    while i < len(argv) and argv[i] != "--":
        word = argv[i]
        if word == "--stdout":
            options["stdout"] = argv[i + 1]
            i += 2
            continue
        if word == "--stdin-null":
            options["stdin_null"] = True
        elif word == "--timeout":
            options["timeout"] = float(argv[i + 1])
            i += 1
        else:
            kind, _, text = word.partition(":")
            steps.append((kind, text))
        i += 1
    return options, steps, argv[i + 1:]


def decode(text):
    return text.encode("latin-1").decode("unicode_escape").encode("latin-1")


def main():
    options, steps, command = parse(sys.argv[1:])
    if not command:
        sys.stderr.write(__doc__)
        return 2
    master, slave = os.openpty()
    pid = os.fork()
    if pid == 0:
        os.close(master)
        os.setsid()
        fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
        stdin = os.open("/dev/null", os.O_RDONLY) if options["stdin_null"] else slave
        stdout = slave
        if options["stdout"]:
            stdout = os.open(options["stdout"], os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        os.dup2(stdin, 0)
        os.dup2(stdout, 1)
        os.dup2(slave, 2)
        try:
            os.execvp(command[0], command)
        finally:
            os._exit(127)

    transcript = bytearray()
    seen = 0
    failed = None
    status = None

    def pump(wait):
        nonlocal status
        ready, _, _ = select.select([master], [], [], wait)
        if ready:
            try:
                data = os.read(master, 65536)
            except OSError:
                data = b""
            transcript.extend(data)
            return bool(data)
        return False

    for kind, text in steps:
        deadline = time.monotonic() + options["timeout"]
        if kind == "expect":
            want = decode(text)
            while transcript.find(want, seen) < 0 and time.monotonic() < deadline:
                pump(0.05)
            at = transcript.find(want, seen)
            if at < 0:
                failed = kind + ":" + text
                break
            seen = at + len(want)
        elif kind == "send":
            os.write(master, decode(text))
        elif kind == "signal":
            os.kill(pid, getattr(signal, "SIG" + text))
        elif kind == "touch":
            open(text, "a").close()
        elif kind == "sleep":
            end = time.monotonic() + float(text)
            while time.monotonic() < end:
                pump(0.05)

    deadline = time.monotonic() + options["timeout"]
    while status is None:
        done, code = os.waitpid(pid, os.WNOHANG)
        if done:
            status = os.WEXITSTATUS(code) if os.WIFEXITED(code) else -os.WTERMSIG(code)
            break
        if time.monotonic() > deadline:
            os.kill(pid, signal.SIGKILL)
            failed = failed or "exit"
            continue
        pump(0.05)
    while pump(0.05):
        pass

    modes = termios.tcgetattr(slave)
    print("status=%d" % status)
    print("echo=%d" % (1 if modes[3] & termios.ECHO else 0))
    print("icanon=%d" % (1 if modes[3] & termios.ICANON else 0))
    if failed:
        print("failed=" + failed)
    print("output=" + transcript.hex())
    return 0


if __name__ == "__main__":
    sys.exit(main())
