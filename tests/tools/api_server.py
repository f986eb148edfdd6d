#!/usr/bin/env python3
"""A stand-in for the web API on 127.0.0.1, for the end-to-end runs.

Listens on a free port, writes the port to --port-file once it listens,
answers the three requests of the program (events, latest release, crash
report) and logs each request it gets as one JSON line to --log. It stops
by itself after --seconds, or at SIGTERM.
"""

import argparse
import http.server
import json
import os
import signal
import sys
import threading


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--seconds", type=float, default=120.0)
    args = parser.parse_args()

    log = open(args.log, "a", encoding="utf-8")
    lock = threading.Lock()

    class Handler(http.server.BaseHTTPRequestHandler):
        def answer(self):
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length).decode("utf-8", "replace") if length else ""
            with lock:
                log.write(json.dumps({"method": self.command, "path": self.path, "body": body},
                                     sort_keys=True) + "\n")
                log.flush()
            if self.command == "GET" and self.path.startswith("/v1/latest"):
                reply = {"version": "0.9.1", "url": "", "notes": ""}
            else:
                reply = {}
            data = json.dumps(reply).encode()
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        do_GET = answer
        do_POST = answer

        def log_message(self, *_):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    temporary = args.port_file + ".tmp"
    with open(temporary, "w", encoding="utf-8") as f:
        f.write(str(server.server_address[1]))
    os.replace(temporary, args.port_file)

    stop = threading.Timer(args.seconds, server.shutdown)
    stop.daemon = True
    stop.start()
    signal.signal(signal.SIGTERM, lambda *_: threading.Thread(target=server.shutdown).start())
    server.serve_forever()
    server.server_close()
    log.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
