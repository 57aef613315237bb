#!/usr/bin/env python3
"""The score server's HTTP front beside nginx, on one core each in turn, interleaved over runs.

Both serve the same 1001-byte table file: quorix-scores from its memory (GET /v1/global.dat),
nginx the same bytes as a static file (a plain http server block, access log off; the server runs
with --quiet to match). Server and nginx are pinned to the same CPU with taskset, one at a time;
the load runs on other CPUs. For each run and each of the two:

  wrk 100 / 1000    closed loop, keep-alive connections: requests/s and p99 (wrk --latency)
  slowloris         3,000 connections holding half a request head, a byte every 2 s (closed ones
                    opened again), while a client opens a new connection per request, 20 a
                    second for 10 s: how many it got answered, and their p99
  header bomb       8 connections each sending up to 160 MB of 8 KB header lines, reading between
                    sends: the status each got, and the server's peak resident memory (VmHWM)

The open load (1,000 kept-alive clients at 20,000 requests/s, latency from the moment each was
due) is bench_scores's own: build/bench/bench_scores rate sqlite.

  bench/front_side_by_side.py [--build build] [--runs 3] [--cpu 2] [--load-cpus 4-7] [--only NAME]
"""
import argparse
import os
import re
import resource
import select
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def raise_open_files():
    hard = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def wait_listening(port, proc, seconds=30):
    end = time.time() + seconds
    while time.time() < end:
        if proc.poll() is not None:
            raise RuntimeError("the server ended at start")
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return
        except OSError:
            time.sleep(0.1)
    raise RuntimeError("the server did not listen")


class Server:
    def __init__(self, kind, args, work):
        self.kind, self.args, self.work = kind, args, work
        self.port = free_port()
        self.proc = None

    def start(self):
        if self.kind == "quorix-scores":
            build = self.args.build
            cmd = ["taskset", "-c", str(self.args.cpu), os.path.join(build, "scores/quorix-scores"),
                   "--listen", "127.0.0.1:%d" % self.port, "--data", os.path.join(self.work, "db"),
                   "--game", os.path.join(build, "stage"), "--verifiers", "1", "--quiet"]
        else:
            conf = os.path.join(self.work, "nginx.conf")
            with open(conf, "w") as f:
                f.write(NGINX_CONF.format(work=self.work, port=self.port))
            cmd = ["taskset", "-c", str(self.args.cpu), shutil.which("nginx") or "/usr/sbin/nginx",
                   "-p", self.work, "-c", conf, "-e", os.path.join(self.work, "error.log")]
        self.proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     preexec_fn=raise_open_files)
        wait_listening(self.port, self.proc)

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(30)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()

    def url(self):
        return "http://127.0.0.1:%d/v1/global.dat" % self.port

    def peak_kb(self):
        with open("/proc/%d/status" % self.proc.pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return 0


NGINX_CONF = """daemon off;
master_process off;
worker_processes 1;
worker_rlimit_nofile 16384;
pid {work}/nginx.pid;
events {{ worker_connections 16384; }}
http {{
  access_log off;
  client_body_temp_path {work}/body;
  proxy_temp_path {work}/proxy;
  fastcgi_temp_path {work}/fastcgi;
  uwsgi_temp_path {work}/uwsgi;
  scgi_temp_path {work}/scgi;
  keepalive_requests 1000000;
  keepalive_timeout 60s;
  open_file_cache max=16;
  server {{ listen 127.0.0.1:{port} backlog=4096; root {work}/html; }}
}}
"""


def wrk(args, url, connections):
    out = subprocess.run(["taskset", "-c", args.load_cpus, "wrk", "-t4", "-c%d" % connections, "-d%ds" % args.seconds,
                          "--latency", url], capture_output=True, text=True).stdout
    rate = float(re.search(r"Requests/sec:\s+([\d.]+)", out).group(1))
    m = re.search(r"99%\s+([\d.]+)(us|ms|s)\b", out)
    p99 = float(m.group(1)) * {"us": 1e-3, "ms": 1.0, "s": 1e3}[m.group(2)]
    errors = re.search(r"Socket errors: (.*)", out)
    return {"rate": rate, "p99": p99, "errors": errors.group(1) if errors else ""}


def slowloris(args, port, slow=3000, seconds=10.0, per_second=20):
    """Slow clients holding half heads; a timed client with a new connection per request."""
    raise_open_files()
    held = []

    def open_slow():
        s = socket.socket()
        s.setblocking(False)
        try:
            s.connect(("127.0.0.1", port))
        except BlockingIOError:
            pass
        return [s, False]

    for _ in range(slow):
        held.append(open_slow())
    time.sleep(1.0)
    latencies, answered, asked = [], 0, 0
    start = time.time()
    next_drip = start
    while time.time() - start < seconds:
        if time.time() >= next_drip:
            next_drip += 2.0
            for h in held:
                try:
                    h[0].send(b"X-a: b\r\n" if h[1] else b"GET /v1/global.dat HTTP/1.1\r\nHost: x\r\n")
                    h[1] = True
                except (BlockingIOError, InterruptedError):
                    pass
                except OSError:  # closed by the server: a real attacker opens another
                    h[0].close()
                    h[0:2] = open_slow()
        t0 = time.perf_counter()
        asked += 1
        try:
            c = socket.create_connection(("127.0.0.1", port), timeout=10)
            c.sendall(b"GET /v1/global.dat HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
            data = b""
            while True:
                chunk = c.recv(65536)
                if not chunk:
                    break
                data += chunk
            c.close()
            if data.startswith(b"HTTP/1.1 200"):
                answered += 1
                latencies.append((time.perf_counter() - t0) * 1e3)
        except OSError:
            pass
        time.sleep(max(0.0, 1.0 / per_second - (time.perf_counter() - t0)))
    for h in held:
        h[0].close()
    latencies.sort()
    p99 = latencies[min(len(latencies) - 1, int(len(latencies) * 0.99))] if latencies else float("nan")
    return {"answered": answered, "asked": asked, "p99": p99}


def header_bomb(port, connections=8, line_kb=8, lines=20000):
    socks = []
    line = b"X-Filler: " + b"a" * (line_kb * 1024 - 12) + b"\r\n"
    for _ in range(connections):
        s = socket.create_connection(("127.0.0.1", port))
        s.sendall(b"GET /v1/global.dat HTTP/1.1\r\nHost: x\r\n")
        s.setblocking(False)
        socks.append({"s": s, "sent": 0, "answer": b"", "done": False})
    while not all(c["done"] for c in socks):
        live = [c for c in socks if not c["done"]]
        _, writable, _ = select.select([], [c["s"] for c in live], [], 1.0)
        readable, _, _ = select.select([c["s"] for c in live], [], [], 0)
        for c in live:
            if c["s"] in readable:
                try:
                    got = c["s"].recv(65536)
                    c["answer"] += got
                    if not got or b"\r\n\r\n" in c["answer"]:
                        c["done"] = True  # answered (or closed): a bomb that sees its answer stops
                except OSError:
                    c["done"] = True
            if not c["done"] and c["s"] in writable:
                try:
                    c["s"].send(line)
                    c["sent"] += 1
                    if c["sent"] >= lines:
                        c["done"] = True
                except (BlockingIOError, InterruptedError):
                    pass
                except OSError:
                    c["done"] = True
    statuses = []
    for c in socks:
        m = re.match(rb"HTTP/1\.[01] (\d+)", c["answer"])
        statuses.append(int(m.group(1)) if m else 0)
        c["s"].close()
    return statuses


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--cpu", type=int, default=2)
    ap.add_argument("--load-cpus", default="4-7")
    ap.add_argument("--seconds", type=int, default=10)
    ap.add_argument("--only", choices=["wrk", "slowloris", "bomb"])
    args = ap.parse_args()
    work = tempfile.mkdtemp(prefix="front-bench-")
    results = {"quorix-scores": [], "nginx": []}
    try:
        os.makedirs(os.path.join(work, "html/v1"))
        for run in range(args.runs):
            order = ["quorix-scores", "nginx"] if run % 2 == 0 else ["nginx", "quorix-scores"]
            for kind in order:
                d = os.path.join(work, kind)
                os.makedirs(d, exist_ok=True)
                if kind == "nginx":
                    os.makedirs(os.path.join(d, "html/v1"), exist_ok=True)
                    with open(os.path.join(d, "html/v1/global.dat"), "wb") as f:
                        f.write(table)
                srv = Server(kind, args, d)
                srv.start()
                if kind == "quorix-scores":
                    table = urllib.request.urlopen(srv.url()).read()
                    assert len(table) == 1001
                r = {"load": os.getloadavg()[0]}
                if args.only in (None, "wrk"):
                    r["wrk100"] = wrk(args, srv.url(), 100)
                    r["wrk1000"] = wrk(args, srv.url(), 1000)
                if args.only in (None, "slowloris"):
                    r["slowloris"] = slowloris(args, srv.port)
                if args.only in (None, "bomb"):
                    before = srv.peak_kb()
                    r["bomb"] = {"statuses": header_bomb(srv.port), "before_kb": before, "peak_kb": srv.peak_kb()}
                srv.stop()
                results[kind].append(r)
                print(kind, "run", run + 1, r, flush=True)
        print()
        print("| measure | quorix-scores | nginx | ratio |")
        print("|---|---|---|---|")

        def med(kind, f):
            vals = [f(r) for r in results[kind]]
            return statistics.median(vals), min(vals), max(vals)

        def row(name, f, unit, ratio=True):
            q, n = med("quorix-scores", f), med("nginx", f)
            text = "| %s | %.4g%s [%.4g–%.4g] | %.4g%s [%.4g–%.4g] |" % (name, q[0], unit, q[1], q[2], n[0], unit, n[1],
                                                                      n[2])
            print(text + (" %.2f |" % (q[0] / n[0]) if ratio and n[0] else " |"))

        if args.only in (None, "wrk"):
            row("100 connections, requests/s", lambda r: r["wrk100"]["rate"], "")
            row("100 connections, p99", lambda r: r["wrk100"]["p99"], " ms")
            row("1,000 connections, requests/s", lambda r: r["wrk1000"]["rate"], "")
            row("1,000 connections, p99", lambda r: r["wrk1000"]["p99"], " ms")
        if args.only in (None, "slowloris"):
            row("3,000 slowloris: new-connection requests answered", lambda r: r["slowloris"]["answered"], "", False)
            row("  of asked", lambda r: r["slowloris"]["asked"], "", False)
            row("  p99 of the answered", lambda r: r["slowloris"]["p99"], " ms", False)
        if args.only in (None, "bomb"):
            row("header bomb: connections answered 431", lambda r: r["bomb"]["statuses"].count(431), "", False)
            row("header bomb: answered 400 (nginx's way)", lambda r: r["bomb"]["statuses"].count(400), "", False)
            row("peak RSS after the bomb", lambda r: r["bomb"]["peak_kb"] / 1024, " MB", False)
        print("\nload average during the runs: %s" % [round(r["load"], 1) for k in results for r in results[k]])
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
