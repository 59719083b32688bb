"""qilvo-server when clients misbehave or the load is heavy, each case
bounded in time: idle connections by the thousand, a client that trickles
its head, a client that leaves in the middle of a batch, SIGTERM under load,
and the resident memory over many requests."""
from __future__ import annotations

import json
import os
import signal
import socket
import struct
import subprocess
import threading
import time

import pytest

from articles import generated, sample
from conftest import HOST, Server, build_request, raise_open_file_limit

ARTICLE = sample("default_article").encode()
SUMMARIZE = build_request("POST", "/v1/summarize", ARTICLE, {"Content-Type": "text/plain"})


def test_a_thousand_idle_connections_while_requests_are_served():
    raise_open_file_limit()
    s = Server("--threads", "2")
    idle = []
    try:
        for _ in range(1000):
            conn = s.connect(timeout=20)
            assert conn.request("GET", "/healthz").status == 200  # then it stays open, kept alive
            idle.append(conn)
        assert s.metric("qilvo_http_connections_open") >= 1000
        started = time.monotonic()
        conn = s.connect(timeout=20)
        for _ in range(200):
            assert conn.request("POST", "/v1/summarize", ARTICLE, {"Content-Type": "text/plain"}).status == 200
        conn.close()
        # Bounded with room for a loaded machine: a thousand idle clients
        # must not hold the others up by anything near a time-out.
        assert time.monotonic() - started < 60
        # The idle ones were kept, not dropped.
        for conn in idle[::100]:
            assert conn.request("GET", "/healthz").status == 200
    finally:
        for conn in idle:
            conn.close()
        assert s.stop() == 0


def test_a_head_sent_a_byte_a_second_is_cut_off():
    s = Server("--header-timeout", "2")
    try:
        conn = s.connect(timeout=10)
        request = build_request("GET", "/healthz")
        started = time.monotonic()
        sent = 0
        closed = False
        while sent < len(request) and time.monotonic() - started < 12:
            try:
                conn.send(request[sent:sent + 1])
            except (BrokenPipeError, ConnectionResetError):
                closed = True
                break
            sent += 1
            if conn.closed_by_server(1.0):
                closed = True
                break
        took = time.monotonic() - started
        conn.close()
        # Cut off at the time-out, not before; the upper bound only says it
        # was cut off at all, with room for a loaded machine.
        assert closed and 1.5 <= took <= 10, (closed, took, sent)
        assert sent < len(request)
        # Others are served all the while.
        assert s.request("GET", "/healthz").status == 200
    finally:
        assert s.stop() == 0


def test_a_client_that_leaves_in_the_middle_of_a_batch():
    s = Server("--threads", "2")
    try:
        for abrupt in (False, True):
            conn = s.connect(timeout=20)
            conn.send(b"POST /v1/summarize/batch HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-ndjson\r\n"
                      b"Content-Length: 100000000\r\n\r\n")
            line = json.dumps({"text": sample("sample2_article")}).encode() + b"\n"
            for _ in range(200):
                conn.send(line)
            status, _ = conn.read_head()
            assert status == 200
            assert conn.read_chunk()
            if abrupt:  # a reset instead of a close
                conn.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            conn.close()
            assert s.request("GET", "/healthz").status == 200
            r = s.request("POST", "/v1/summarize", ARTICLE, {"Content-Type": "text/plain"})
            assert r.status == 200
        # What was in flight for the batches drains away.
        deadline = time.monotonic() + 10
        while s.metric("qilvo_http_requests_in_flight") > 1 and time.monotonic() < deadline:
            time.sleep(0.05)
        assert s.metric("qilvo_http_requests_in_flight") == 1  # the scrape itself
    finally:
        assert s.stop() == 0


def test_a_full_queue_is_a_quick_503():
    s = Server("--threads", "1", "--queue", "1")
    big = generated("chinese", 1_200_000, 8).encode()
    conns = [s.connect(timeout=30) for _ in range(6)]
    try:
        for conn in conns:
            conn.send(build_request("POST", "/v1/summarize", big, {"Content-Type": "text/plain"}))
        answers = [conn.read_response() for conn in conns]
        # One worker and room for one more: the first is always taken, and
        # of six at once some are refused (how many depends on when the
        # worker picks up the first).
        refused = [r for r in answers if r.status == 503]
        assert refused and len(refused) < len(answers), [r.status for r in answers]
        assert all(r.error_kind() == "overloaded" and r.headers["retry-after"] == "1" for r in refused)
        assert all(r.status == 200 for r in answers if r.status != 503)
        assert s.metric("qilvo_http_requests_refused_total") == len(refused)
    finally:
        for conn in conns:
            conn.close()
        assert s.stop() == 0


def test_sigterm_lets_requests_in_flight_finish():
    s = Server("--threads", "2", "--grace", "20")
    big = generated("chinese", 1_200_000, 7).encode()  # a fifth of a second or so each
    want = s.request("POST", "/v1/summarize", big, {"Content-Type": "text/plain"}).body
    stop_load = threading.Event()
    load_errors = []

    def load():
        # Steady small requests; once the server stops, connections end.
        while not stop_load.is_set():
            try:
                conn = s.connect(timeout=5)
                while not stop_load.is_set():
                    conn.request("POST", "/v1/summarize", ARTICLE, {"Content-Type": "text/plain"})
            except (ConnectionError, OSError):
                time.sleep(0.01)
            except Exception as e:  # noqa: BLE001 - anything else is a fault
                load_errors.append(e)
                return

    loaders = [threading.Thread(target=load) for _ in range(4)]
    for t in loaders:
        t.start()
    conns = [s.connect(timeout=30) for _ in range(6)]
    try:
        for conn in conns:
            conn.send(build_request("POST", "/v1/summarize", big, {"Content-Type": "text/plain"}))
        time.sleep(0.3)  # every head read, most still queued for a worker
        s.proc.send_signal(signal.SIGTERM)
        answers = [conn.read_response() for conn in conns]
        assert all(r.status == 200 and r.body == want for r in answers)
        # Those still in flight when the signal came end their connections.
        assert sum(r.headers.get("connection") == "close" for r in answers) >= 3
        assert s.proc.wait(20) == 0
    finally:
        stop_load.set()
        for t in loaders:
            t.join()
        for conn in conns:
            conn.close()
        s.stop()
    assert not load_errors


@pytest.mark.skipif(os.environ.get("QILVO_SANITIZED") == "1", reason="a sanitizer's quarantine grows the memory")
def test_many_requests_leave_the_memory_where_it_was():
    s = Server("--threads", "2")
    articles = [generated("english" if i % 2 else "chinese", 300 + 300 * (i % 7), i).encode() for i in range(50)]
    requests = [build_request("POST", "/v1/summarize", a, {"Content-Type": "text/plain"}) for a in articles]

    def run(count: int, connections: int = 4, pipeline: int = 50) -> None:
        def one(k: int) -> None:
            conn = s.connect(timeout=30)
            for start in range(0, count // connections, pipeline):
                conn.send(b"".join(requests[(k + start + i) % len(requests)] for i in range(pipeline)))
                for _ in range(pipeline):
                    assert conn.read_response().status == 200
            conn.close()
        threads = [threading.Thread(target=one, args=(k,)) for k in range(connections)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()

    try:
        run(10_000)  # warm: every worker and buffer at its working size
        before = s.rss_kib()
        started = time.monotonic()
        run(100_000)
        took = time.monotonic() - started
        after = s.rss_kib()
        assert s.metric("qilvo_articles_summarized_total") == 110_000
        assert after - before < 4096, f"{before} KiB -> {after} KiB over 100,000 requests ({took:.0f} s)"
    finally:
        assert s.stop() == 0


def batch_head(length: int = 100_000_000) -> bytes:
    return (b"POST /v1/summarize/batch HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-ndjson\r\n"
            b"Content-Length: %d\r\n\r\n" % length)


def leave_mid_batch(s: Server, line: bytes, reset: bool) -> None:
    """Starts a long batch, reads its first answer, and leaves."""
    conn = s.connect(timeout=60)
    try:
        conn.send(batch_head() + line * 12)
        status, _ = conn.read_head()
        assert status == 200
        assert conn.read_chunk()
        if reset:
            conn.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    finally:
        conn.close()


def test_a_thousand_clients_leaving_mid_batch_are_all_let_go():
    # Every connection a client leaves, with a close or a reset, goes with
    # its buffers: the count of open connections is back where it was, the
    # memory with it, and a stop afterwards waits for nothing.
    s = Server("--threads", "2", "--grace", "60")
    line = json.dumps({"text": sample("sample2_article")}).encode() + b"\n"
    try:
        for i in range(50):  # warm: the workers' and the connections' buffers at their working size
            leave_mid_batch(s, line, reset=i % 2 == 1)
        time.sleep(0.5)
        baseline = s.metric("qilvo_http_connections_open")  # the scrape's own connection
        before = s.rss_kib()
        errors = []

        def clients(k: int) -> None:
            try:
                for i in range(250):
                    leave_mid_batch(s, line, reset=(k + i) % 2 == 1)
            except Exception as e:  # noqa: BLE001 - reported below
                errors.append(e)

        threads = [threading.Thread(target=clients, args=(k,)) for k in range(4)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        assert not errors, errors[:3]
        deadline = time.monotonic() + 30
        while s.metric("qilvo_http_connections_open") > baseline and time.monotonic() < deadline:
            time.sleep(0.1)
        assert s.metric("qilvo_http_connections_open") == baseline
        after = s.rss_kib()
        if os.environ.get("QILVO_SANITIZED") != "1":  # a sanitizer's quarantine grows the memory
            assert after - before < 4096, f"{before} KiB -> {after} KiB"
        started = time.monotonic()
        assert s.stop() == 0
        assert time.monotonic() - started < 30, "the stop waited for connections that were gone"
    finally:
        s.stop()


def test_sigterm_straight_after_start_is_a_clean_stop():
    path = os.environ.get("QILVO_SERVER")
    if not path:
        pytest.skip("QILVO_SERVER is not set")
    for _ in range(20):
        proc = subprocess.Popen([path, "--host", HOST, "--port", "0"], stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL)
        assert b"listening on" in proc.stdout.readline()
        proc.send_signal(signal.SIGTERM)
        assert proc.wait(60) == 0
        proc.stdout.close()


def test_sigterm_answers_the_connections_the_kernel_had_accepted():
    # The server is stopped (SIGSTOP) while clients connect and send their
    # requests, so that their connections wait in the kernel's backlog when
    # SIGTERM comes. Each gets an answer, none a reset.
    raise_open_file_limit()
    s = Server("--threads", "2", "--grace", "60")
    conns = []
    try:
        assert s.request("GET", "/healthz").status == 200
        s.proc.send_signal(signal.SIGSTOP)
        for _ in range(160):
            conn = s.connect(timeout=60)
            conn.send(SUMMARIZE)
            conns.append(conn)
        s.proc.send_signal(signal.SIGTERM)
        s.proc.send_signal(signal.SIGCONT)
        statuses = [conn.read_response().status for conn in conns]
        assert all(status in (200, 503) for status in statuses), statuses
        assert s.proc.wait(60) == 0
    finally:
        for conn in conns:
            conn.close()
        s.stop()
