#!/usr/bin/env python3
"""A stand-in for the highscore server: records every request it receives
and answers as the scenario says.

Usage: score_server.py [--port N] [--scenario NAME] [--log FILE]

Scenarios:
  posted     200 with the body "1" (the score was taken)
  refused    200 with a text of its own ("Code rejected")
  servererror 500 with the body "1"
  empty      200 with an empty body
  silent     accepts the connection and never answers
  oversized  200 with a body of 4000 bytes
  close      closes the connection at once, without an answer

It prints "port N" once it listens (port 0 lets the system choose), then
serves until stopped.  With --log every request is appended to FILE as one
line of hexadecimal digits: the request's bytes as received (request line,
headers and body).
"""
import argparse
import socket
import sys
import threading
import time

ANSWERS = {
    "posted": b"1",
    "refused": b"Code rejected\r\n",
    "empty": b"",
    "oversized": b"x" * 4000,
    "servererror": b"1",
}


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(4096)
        if not chunk:
            return data
        data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip() or b"0")
    while len(body) < length:
        chunk = conn.recv(4096)
        if not chunk:
            break
        body += chunk
    return head + b"\r\n\r\n" + body


def serve(conn, scenario, log, lock):
    with conn:
        if scenario == "close":
            return
        request = read_request(conn)
        if log:
            with lock, open(log, "a") as f:
                f.write(request.hex() + "\n")
        if scenario == "silent":
            time.sleep(3600)
            return
        body = ANSWERS[scenario]
        status = b"500 Internal Server Error" if scenario == "servererror" else b"200 OK"
        head = (b"HTTP/1.0 " + status + b"\r\nContent-Type: text/plain\r\nContent-Length: %d\r\n"
                b"Connection: close\r\n\r\n" % len(body))
        conn.sendall(head + body)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--port", type=int, default=8580)
    parser.add_argument("--scenario", default="posted",
                        choices=sorted(list(ANSWERS) + ["silent", "close"]))
    parser.add_argument("--log")
    args = parser.parse_args()
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", args.port))
    server.listen(8)
    print("port %d" % server.getsockname()[1], flush=True)
    lock = threading.Lock()
    while True:
        conn, _ = server.accept()
        threading.Thread(target=serve, args=(conn, args.scenario, args.log, lock), daemon=True).start()


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        sys.exit(0)
