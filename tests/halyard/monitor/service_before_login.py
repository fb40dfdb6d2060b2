# Asks a monitor server for "ssh-connection" right after the key exchange,
# before any login, and prints the disconnect the server answers with.
import logging
import socket
import sys
import time

import paramiko

lines = []


class Keep(logging.Handler):
    def emit(self, record):
        lines.append(record.getMessage())


log = logging.getLogger("paramiko")
log.addHandler(Keep())
log.setLevel(logging.INFO)
transport = paramiko.Transport(socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=10))
transport.start_client(timeout=10)
request = paramiko.Message()
request.add_byte(paramiko.common.cMSG_SERVICE_REQUEST)
request.add_string("ssh-connection")
transport._send_message(request)
for _ in range(100):
    if not transport.is_active():
        break
    time.sleep(0.05)
print("\n".join(line for line in lines if line.startswith("Disconnect")))
