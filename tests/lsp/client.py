"""A small Language Server Protocol client for the tests: starts `rill
--lsp`, frames requests and notifications, and collects what the server
sends (answers by id, notifications by method)."""
import json
import os
import select
import subprocess
import time


def server_missing(rill):
    """True, after saying so, when rill was built without its language
    server: the tests are then skipped (status 77)."""
    version = subprocess.run([rill, "--version"], stdout=subprocess.PIPE, stdin=subprocess.DEVNULL).stdout.decode()
    if "language server: built in" in version:
        return False
    print("rill was built without its language server: skipped")
    return True


class Client:
    def __init__(self, rill, cwd):
        self.proc = subprocess.Popen([rill, "--lsp"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, cwd=cwd)
        self.buf = b""
        self.next_id = 1
        self.notifications = []

    def send_raw(self, data):
        self.proc.stdin.write(data)
        self.proc.stdin.flush()

    def send(self, message):
        body = json.dumps(message).encode("utf-8")
        self.send_raw(b"Content-Length: %d\r\n\r\n" % len(body) + body)

    def notify(self, method, params):
        self.send({"jsonrpc": "2.0", "method": method, "params": params})

    def request(self, method, params, timeout=20):
        rid = self.next_id
        self.next_id += 1
        self.send({"jsonrpc": "2.0", "id": rid, "method": method, "params": params})
        return self.wait_for(lambda m: m.get("id") == rid and "method" not in m, timeout)

    def read_message(self, timeout):
        deadline = time.time() + timeout
        while True:
            head_end = self.buf.find(b"\r\n\r\n")
            if head_end >= 0:
                length = None
                for line in self.buf[:head_end].split(b"\r\n"):
                    name, _, value = line.partition(b":")
                    if name.strip().lower() == b"content-length":
                        length = int(value.strip())
                start = head_end + 4
                if length is not None and len(self.buf) >= start + length:
                    body = self.buf[start:start + length]
                    self.buf = self.buf[start + length:]
                    return json.loads(body.decode("utf-8"))
            left = deadline - time.time()
            if left <= 0:
                return None
            r, _, _ = select.select([self.proc.stdout], [], [], left)
            if not r:
                return None
            chunk = os.read(self.proc.stdout.fileno(), 65536)
            if not chunk:
                return None
            self.buf += chunk

    def wait_for(self, match, timeout=20):
        """The first message (answer or notification) that match accepts;
        the notifications passed over are kept."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            m = self.read_message(deadline - time.time())
            if m is None:
                return None
            if match(m):
                return m
            if "method" in m:
                self.notifications.append(m)
        return None

    def diagnostics_for(self, uri, timeout=20):
        """The diagnostics last published for uri (waiting for one when none came yet)."""
        for m in reversed(self.notifications):
            if m["method"] == "textDocument/publishDiagnostics" and m["params"]["uri"] == uri:
                self.notifications.remove(m)
                return m["params"]["diagnostics"]
        m = self.wait_for(lambda m: m.get("method") == "textDocument/publishDiagnostics"
                          and m["params"]["uri"] == uri, timeout)
        return None if m is None else m["params"]["diagnostics"]

    def close(self, timeout=20):
        try:
            self.proc.stdin.close()
        except OSError:
            pass
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            return None
