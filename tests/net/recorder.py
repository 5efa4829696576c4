#!/usr/bin/env python3
"""Loopback HTTP server for the network tests.

Usage: recorder.py OUTDIR

Listens on 127.0.0.1 at a free port and prints "PORT <n>" on stdout.  Every
request is stored as OUTDIR/req-<k>.raw (the bytes as received) and
OUTDIR/req-<k>.txt (what Python's own parsers make of it), one item a line,
texts as hex so that any byte survives:

    method <hex>            target <hex>
    header <hexname> <hexvalue>      (in order, as sent)
    content-length <n>      body-length <n>
    form <hexname> <hexvalue>        (urllib.parse of a urlencoded body)
    query <hexname> <hexvalue>       (urllib.parse of the query string)
    part <hexname> <hexfilename|-> <hexcontenttype|-> <hexdata>
    auth <hexuser> <hexpassword>

Then "req-<k>.done" appears.  The answer depends on the target's query:
status=N, body=N (N bytes "0123456789..."), lower=1 (header names in lower
case), nospace=1 (no blank after the colons), close=1 (close without
answering), hang=S (say nothing for S seconds).  Default: 200 with body "1".
"""
import base64
import email.parser
import email.policy
import os
import socket
import socketserver
import sys
import threading
import time
import urllib.parse

OUT = sys.argv[1]
counter = 0
lock = threading.Lock()


def hx(b):
    if isinstance(b, str):
        b = b.encode("utf-8", "surrogateescape")
    return b.hex() if b else "-"


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        global counter
        conn = self.request
        conn.settimeout(5)
        data = b""
        try:
            while b"\r\n\r\n" not in data:
                chunk = conn.recv(65536)
                if not chunk:
                    break
                data += chunk
            head, _, body = data.partition(b"\r\n\r\n")
            lines = head.split(b"\r\n")
            headers = []
            for line in lines[1:]:
                name, _, value = line.partition(b":")
                headers.append((name, value.lstrip(b" ")))
            length = None
            for name, value in headers:
                if name.lower() == b"content-length":
                    length = int(value)
            if length is not None:
                while len(body) < length:
                    chunk = conn.recv(65536)
                    if not chunk:
                        break
                    body += chunk
                    data += chunk
            else:
                # No length: read what follows for a moment (there should be nothing).
                conn.settimeout(0.2)
                try:
                    chunk = conn.recv(65536)
                    body += chunk
                    data += chunk
                except socket.timeout:
                    pass
                conn.settimeout(5)
        except (socket.timeout, ConnectionError):
            pass

        with lock:
            counter += 1
            k = counter
        report = []
        request_line = lines[0].split(b" ") if lines else [b""]
        method = request_line[0]
        target = request_line[1] if len(request_line) > 1 else b""
        report.append("method " + hx(method))
        report.append("target " + hx(target))
        ctype = b""
        for name, value in headers:
            report.append("header %s %s" % (hx(name), hx(value)))
            if name.lower() == b"content-type":
                ctype = value
            if name.lower() == b"authorization" and value.startswith(b"Basic "):
                raw = base64.b64decode(value[6:], validate=True)
                user, _, password = raw.partition(b":")
                report.append("auth %s %s" % (hx(user), hx(password)))
        if length is not None:
            report.append("content-length %d" % length)
        report.append("body-length %d" % len(body))
        _, _, query = target.partition(b"?")
        for name, value in urllib.parse.parse_qsl(query.decode("latin-1"), keep_blank_values=True,
                                                  encoding="latin-1"):
            report.append("query %s %s" % (hx(name.encode("latin-1")), hx(value.encode("latin-1"))))
        if ctype.startswith(b"application/x-www-form-urlencoded"):
            for name, value in urllib.parse.parse_qsl(body.decode("latin-1"), keep_blank_values=True,
                                                      encoding="latin-1"):
                report.append("form %s %s" % (hx(name.encode("latin-1")), hx(value.encode("latin-1"))))
        if ctype.startswith(b"multipart/form-data"):
            msg = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
                b"Content-Type: " + ctype + b"\r\nMIME-Version: 1.0\r\n\r\n" + body)
            if msg.is_multipart():
                for part in msg.iter_parts():
                    name = part.get_param("name", header="content-disposition") or ""
                    filename = part.get_filename()
                    has_type = "content-type" in part
                    payload = part.get_payload(decode=True) or b""
                    report.append("part %s %s %s %s" % (
                        hx(name), hx(filename) if filename is not None else "-",
                        hx(part.get_content_type()) if has_type else "-", hx(payload)))
            else:
                report.append("notmultipart")
        with open(os.path.join(OUT, "req-%d.raw" % k), "wb") as f:
            f.write(data)
        with open(os.path.join(OUT, "req-%d.txt" % k), "w") as f:
            f.write("\n".join(report) + "\n")
        open(os.path.join(OUT, "req-%d.done" % k), "w").close()

        args = dict(urllib.parse.parse_qsl(query.decode("latin-1")))
        if args.get("close"):
            return
        if args.get("hang"):
            time.sleep(float(args["hang"]))
            return
        status = int(args.get("status", "200"))
        if "body" in args:
            n = int(args["body"])
            payload = bytes(b"0123456789"[i % 10] for i in range(n))
        else:
            payload = b"1"
        sep = b":" if args.get("nospace") else b": "
        names = [b"Server", b"Date", b"Content-Type", b"Content-Length", b"Location"]
        if args.get("lower"):
            names = [n.lower() for n in names]
        out = b"HTTP/1.0 %d Answer\r\n" % status
        out += names[0] + sep + b"recorder/1.0\r\n"
        out += names[1] + sep + b"Fri, 18 Dec 2026 19:00:00 GMT\r\n"
        out += names[2] + sep + b"text/plain; charset=utf-8\r\n"
        out += names[3] + sep + b"%d\r\n" % len(payload)
        if status in (301, 302):
            out += names[4] + sep + b"http://127.0.0.1/elsewhere\r\n"
        out += b"\r\n" + payload
        try:
            conn.sendall(out)
        except ConnectionError:
            pass


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


server = Server(("127.0.0.1", 0), Handler)
print("PORT %d" % server.server_address[1], flush=True)
server.serve_forever()
