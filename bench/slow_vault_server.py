#!/usr/bin/env python3
"""A slow vault server for bench_slow_sign_in, in a process of its own on 127.0.0.1.

It signs in any password (prelogin, password grant with the account's protected key) and answers
GET /api/sync with a prepared answer file, after staying silent for --delay-ms as a real server
does while it assembles a big vault's answer. Requests are served in parallel. Every sync
request is counted in --count-file (the count, rewritten at each request).

Prints the port it listens on as the first line of its output.
"""

import argparse
import json
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--answer", required=True)
    parser.add_argument("--delay-ms", type=int, required=True)
    parser.add_argument("--count-file", required=True)
    parser.add_argument("--protected-key", required=True)
    parser.add_argument("--kdf-iterations", type=int, required=True)
    args = parser.parse_args()

    with open(args.answer, "rb") as f:
        answer = f.read()
    lock = threading.Lock()
    syncs = [0]

    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *_):
            pass

        def send_json(self, status, body):
            data = body if isinstance(body, bytes) else json.dumps(body).encode()
            self.send_response(status)
            self.send_header("Content-Type", "application/json; charset=utf-8")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            try:
                self.wfile.write(data)
            except (BrokenPipeError, ConnectionResetError):
                pass

        def read_body(self):
            length = int(self.headers.get("Content-Length", "0"))
            return self.rfile.read(length) if length else b""

        def do_POST(self):
            self.read_body()
            path = self.path.split("?")[0]
            if path == "/api/accounts/prelogin":
                self.send_json(200, {"kdf": 0, "kdfIterations": args.kdf_iterations})
            elif path == "/identity/connect/token":
                self.send_json(200, {
                    "access_token": "access-1", "refresh_token": "refresh-1", "expires_in": 3600,
                    "token_type": "Bearer", "scope": "api offline_access",
                    "Key": args.protected_key, "Kdf": 0, "KdfIterations": args.kdf_iterations})
            else:
                self.send_json(404, {"message": "not found"})

        def do_GET(self):
            path = self.path.split("?")[0]
            if path != "/api/sync":
                self.send_json(404, {"message": "not found"})
                return
            with lock:
                syncs[0] += 1
                with open(args.count_file, "w") as f:
                    f.write(str(syncs[0]))
            time.sleep(args.delay_ms / 1000.0)
            self.send_json(200, answer)

    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
