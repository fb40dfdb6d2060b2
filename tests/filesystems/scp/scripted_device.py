#!/usr/bin/env python3
# A network device's command line on a pty, run as sshd's ForceCommand:
# "Router>" until "enable" and its password, then "Router#"; "dir" pages its
# listing behind "--More--"; "mkdir" fails with a "%Error" line. What it
# receives goes to the log file named by the first argument.
import os
import select
import sys
import termios
import time

log = open(sys.argv[1], "a", buffering=1)
fd = sys.stdin.fileno()


def write(text):
    sys.stdout.write(text)
    sys.stdout.flush()


def cooked(on):
    attributes = termios.tcgetattr(fd)
    if on:
        attributes[3] |= termios.ECHO | termios.ICANON
    else:
        attributes[3] &= ~(termios.ECHO | termios.ICANON)
    termios.tcsetattr(fd, termios.TCSANOW, attributes)


write("\r\nUser Access Verification\r\n\r\n")
time.sleep(0.5)
# Input before the first prompt means the client did not wait for it.
if select.select([fd], [], [], 0)[0]:
    log.write("EARLY\n")

prompt = "Router>"
while True:
    write(prompt)
    line = sys.stdin.readline()
    if not line:
        break
    command = line.strip()
    log.write("CMD " + command + "\n")
    if command == "terminal length 0":
        continue
    if command == "enable":
        # Echo goes off before the prompt shows, as a device's does: the
        # answer may follow the prompt at once.
        cooked(False)
        write("Password: ")
        password = b""
        while not password.endswith(b"\n"):
            password += os.read(fd, 1)
        cooked(True)
        write("\r\n")
        log.write("PW " + password.decode().strip() + "\n")
        if password.strip() == b"s3cret":
            prompt = "Router#"
        else:
            write("% Access denied\r\n")
        continue
    if command.startswith("dir"):
        for i in range(1, 7):
            if i == 4:
                cooked(False)
                write(" --More-- ")
                key = os.read(fd, 1)
                cooked(True)
                log.write("MORE %r\n" % key)
                write("\b" * 10 + " " * 10 + "\b" * 10)
            write("-rw-r--r-- 1 admin admin %d Dec 18 22:45 file%d\r\n" % (i, i))
        continue
    if command.startswith("mkdir"):
        write("%Error opening flash:/x (No such file or directory)\r\n")
        continue
    write("% Invalid input detected\r\n")
