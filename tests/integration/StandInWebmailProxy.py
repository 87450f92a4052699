#!/usr/bin/python3
"""Stands in for the local webmail proxy in the driver's tests.

Installed under the proxy's program name, it listens on 127.0.0.1 at the port
written in the file "port" beside it and serves every user a POP3 mailbox of
two messages whose headers and unique ids carry the user name. Like the real
proxy it lists every size 31 bytes too large, and "ShutDown" ends it.

What it does is appended to the file "events" beside it, one line each:
"start <pid>", "listening", "bind failed", "USER <name>", "ShutDown". It ends
by itself after two minutes, so a failed test leaves no process behind.
"""

import os
import socket
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
SIZE_SURPLUS = 31
LIFETIME_SECONDS = 120
_log_lock = threading.Lock()


def log(event):
    with _log_lock, open(os.path.join(HERE, "events"), "a") as events:
        events.write(event + "\n")


def mailbox(user):
    return [
        f"From: Sender {n} <sender{n}@example.net>\r\nTo: {user}\r\n"
        f"Subject: Webmail {n} for {user}\r\nMessage-ID: <web{n}.{user}>\r\n\r\n"
        f"First line of message {n}.\r\nLast line of message {n}.\r\n"
        for n in (1, 2)
    ]


def top(text, lines):
    head, _, body = text.partition("\r\n\r\n")
    kept = body.split("\r\n")[:-1][:lines]
    return head + "\r\n\r\n" + "".join(line + "\r\n" for line in kept)


def dot_stuffed(text):
    return "".join(("." + line if line.startswith(".") else line) + "\r\n" for line in text.split("\r\n")[:-1])


def answer(words, user):
    """The reply to one command other than USER and ShutDown."""
    command = words[0].upper()
    messages = mailbox(user)
    number = int(words[1]) if len(words) > 1 and words[1].isdigit() else 0
    valid = 1 <= number <= len(messages)
    if command in ("PASS", "NOOP", "DELE") and (command != "DELE" or valid):
        return "+OK\r\n"
    if command == "STAT":
        return f"+OK {len(messages)} {sum(len(m) for m in messages)}\r\n"
    if command == "LIST" and not valid:
        listed = "".join(f"{n} {len(m) + SIZE_SURPLUS}\r\n" for n, m in enumerate(messages, 1))
        return f"+OK {len(messages)} messages\r\n{listed}.\r\n"
    if command == "LIST":
        return f"+OK {number} {len(messages[number - 1]) + SIZE_SURPLUS}\r\n"
    if command == "UIDL" and not valid:
        return "+OK\r\n" + "".join(f"{n} {user}-{n}\r\n" for n in range(1, len(messages) + 1)) + ".\r\n"
    if command == "UIDL":
        return f"+OK {number} {user}-{number}\r\n"
    if command == "TOP" and valid and len(words) > 2 and words[2].isdigit():
        return "+OK\r\n" + dot_stuffed(top(messages[number - 1], int(words[2]))) + ".\r\n"
    if command == "RETR" and valid:
        return "+OK\r\n" + dot_stuffed(messages[number - 1]) + ".\r\n"
    return "-ERR unknown command\r\n"


def serve(connection):
    user = ""
    with connection, connection.makefile("rb") as lines:
        connection.sendall(b"+OK stand-in webmail proxy ready\r\n")
        for raw in lines:
            words = raw.decode("utf-8", "replace").split()
            if not words:
                continue
            command = words[0].upper()
            if command == "SHUTDOWN":
                log("ShutDown")
                os._exit(0)
            if command == "QUIT":
                connection.sendall(b"+OK bye\r\n")
                return
            if command == "USER":
                user = " ".join(words[1:])
                log("USER " + user)
                connection.sendall(b"+OK\r\n")
                continue
            connection.sendall(answer(words, user).encode())


def main():
    log(f"start {os.getpid()}")
    with open(os.path.join(HERE, "port")) as port_file:
        port = int(port_file.read())
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    try:
        listener.bind(("127.0.0.1", port))
    except OSError:
        log("bind failed")
        return 1
    listener.listen(8)
    log("listening")
    lifetime = threading.Timer(LIFETIME_SECONDS, os._exit, args=(2,))
    lifetime.daemon = True
    lifetime.start()
    while True:
        connection, _ = listener.accept()
        threading.Thread(target=serve, args=(connection,), daemon=True).start()


if __name__ == "__main__":
    raise SystemExit(main())
