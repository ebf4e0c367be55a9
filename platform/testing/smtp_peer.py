#!/usr/bin/python3
"""SMTP peers for the mail tests, on a loopback port given by the caller.

accept: a real SMTP server (aiosmtpd) that writes every message it takes to the folder as
        message-N.eml with its envelope in message-N.env (sender, then one recipient a line).
Scripted fault peers (one connection at a time, every command line logged to transcript.txt):
refuse_rcpt, drop_after_data, split_reply, multiline, no_quit_reply;
tempfail (451 to every MAIL), tempfail_once (451 to the first connection's MAIL, then as accept),
refuse_all (554 to every RCPT), drop_mid_data (closes after the first lines of the content),
stall_greeting (never greets), stall_after_data (takes the content, never answers it).
The file "ready" appears in the folder once the peer listens.
"""
import os
import socket
import sys
import threading
import time

folder, port, script = sys.argv[1], int(sys.argv[2]), sys.argv[3]
counter = [0]
lock = threading.Lock()


def store(mail_from, rcpt_tos, content):
    with lock:
        counter[0] += 1
        n = counter[0]
    base = os.path.join(folder, "message-%d" % n)
    with open(base + ".env.tmp", "w", encoding="utf-8", errors="surrogateescape") as f:
        f.write(mail_from + "\n" + "".join(r + "\n" for r in rcpt_tos))
    with open(base + ".eml.tmp", "wb") as f:
        f.write(content)
    os.rename(base + ".env.tmp", base + ".env")
    os.rename(base + ".eml.tmp", base + ".eml")


def ready():
    with open(os.path.join(folder, "ready"), "w") as f:
        f.write(str(os.getpid()))


def run_accept():
    from aiosmtpd.controller import Controller

    class Handler:
        async def handle_DATA(self, server, session, envelope):
            store(envelope.mail_from, envelope.rcpt_tos, envelope.original_content)
            return "250 Message accepted for delivery"

    controller = Controller(Handler(), hostname="127.0.0.1", port=port, data_size_limit=None)
    controller.start()
    ready()
    try:
        while True:
            time.sleep(3600)
    finally:
        controller.stop()


connections = [0]


def serve_scripted(conn):
    connections[0] += 1
    log = open(os.path.join(folder, "transcript.txt"), "ab")
    reader = conn.makefile("rb")
    rcpts = []
    mail_from = ""

    def say(text):
        conn.sendall(text.encode())

    if script == "stall_greeting":
        time.sleep(3600)
        return
    say("220-peer.test scripted peer\r\n220 ready\r\n" if script == "multiline" else "220 peer.test ready\r\n")
    while True:
        line = reader.readline()
        if not line:
            return
        log.write(line)
        log.flush()
        verb = line[:4].upper()
        if verb == b"HELO" or verb == b"EHLO":
            say("250-peer.test greets you\r\n250-SIZE 100000000\r\n250 HELP\r\n" if script == "multiline"
                else "250 peer.test\r\n")
        elif verb == b"MAIL":
            mail_from = line[10:].strip().decode(errors="replace").strip("<>")
            if script == "tempfail" or (script == "tempfail_once" and connections[0] == 1):
                say("451 4.3.0 Mail server temporarily unavailable, try again later\r\n")
            else:
                say("250 OK\r\n")
        elif verb == b"RCPT":
            rcpts.append(line[8:].strip().decode(errors="replace").strip("<>"))
            if script == "refuse_all":
                say("554 5.7.1 <%s>: Relay access denied\r\n" % rcpts[-1])
            elif script == "refuse_rcpt" and len(rcpts) == 2:
                say("550 5.1.1 <%s>: Recipient address rejected\r\n" % rcpts[-1])
            else:
                say("250 OK\r\n")
        elif verb == b"DATA":
            say("354 End data with <CR><LF>.<CR><LF>\r\n")
            data = b""
            while not data.endswith(b"\r\n.\r\n"):
                chunk = reader.readline()
                if not chunk:
                    return
                data += chunk
                if script == "drop_mid_data" and data.count(b"\n") >= 3:
                    conn.shutdown(socket.SHUT_RDWR)
                    return
            if script == "stall_after_data":
                time.sleep(3600)
                return
            store(mail_from, rcpts, data[:-5] + b"\r\n")
            if script == "drop_after_data":
                conn.shutdown(socket.SHUT_RDWR)
                return
            if script == "split_reply":
                say("25")
                time.sleep(0.3)
                say("0 2.0.0 Ok: queued\r\n")
            elif script == "multiline":
                say("250-2.0.0 Ok\r\n250 queued as 1\r\n")
            else:
                say("250 2.0.0 Ok: queued\r\n")
        elif verb == b"QUIT":
            if script == "no_quit_reply":
                conn.shutdown(socket.SHUT_RDWR)
                return
            say("221 Bye\r\n")
            return
        else:
            say("500 unknown\r\n")


def run_scripted():
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen(5)
    ready()
    while True:
        conn, _ = listener.accept()
        try:
            serve_scripted(conn)
        except OSError:
            pass
        finally:
            conn.close()


if script == "accept":
    run_accept()
else:
    run_scripted()
