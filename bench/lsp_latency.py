#!/usr/bin/env python3
"""The language server's latency and memory: a 10,000-line script is
opened, then changed 1,000 times (one line edited each time); each change
is timed from the didChange sent to its publishDiagnostics received, and
the server's resident memory (VmRSS) is read after the first change and
after the last.

usage: lsp_latency.py RILL
"""
import os
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "lsp"))
from client import Client  # noqa: E402


def script(k):
    lines = []
    for i in range(2000):
        lines += ["@sub%d a,b" % i, "  this=a*b+%d" % (i + k), "_@", "sub%d 2,3" % i, "print sub%d" % i]
    return "\n".join(lines) + "\n"


def rss(pid):
    for line in open("/proc/%d/status" % pid):
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    return 0


def main():
    rill = os.path.abspath(sys.argv[1])
    folder = tempfile.mkdtemp(prefix="rill-lsp-bench-")
    c = Client(rill, folder)
    c.request("initialize", {"rootUri": "file://" + folder, "capabilities": {}})
    uri = "file://" + folder + "/big.rill"
    c.notify("textDocument/didOpen", {"textDocument": {"uri": uri, "languageId": "rill", "version": 1,
                                                       "text": script(0)}})
    c.diagnostics_for(uri, 60)
    times = []
    first = 0
    for k in range(1, 1001):
        start = time.perf_counter()
        c.notify("textDocument/didChange", {"textDocument": {"uri": uri, "version": k + 1},
                                            "contentChanges": [{"text": script(k)}]})
        c.diagnostics_for(uri, 60)
        times.append((time.perf_counter() - start) * 1000)
        if k == 1:
            first = rss(c.proc.pid)
    last = rss(c.proc.pid)
    c.close()
    print("10,000 lines, 1,000 changes: diagnostics after a change median %.1f ms, 95th %.1f ms, max %.1f ms"
          % (statistics.median(times), sorted(times)[949], max(times)))
    print("resident memory after the first change %d KB, after the last %d KB" % (first, last))


if __name__ == "__main__":
    main()
