"""What the server's Python tests share: the real qilvo-server, started on
127.0.0.1 with --port 0, a plain HTTP client over a socket, and qilvo-cli,
whose output the server must match byte for byte.

ctest runs these with QILVO_SERVER and QILVO_CLI set to the programs of
its build. By hand:

    QILVO_SERVER=build/server/qilvo-server QILVO_CLI=build/cli/qilvo-cli \
        /usr/bin/python3 -m pytest -q tests/server
"""
from __future__ import annotations

import os
import re
import resource
import select
import signal
import socket
import subprocess
import sys
import tempfile
import time
from pathlib import Path
from typing import Dict, List, Optional, Sequence, Tuple

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "python"))

HOST = "127.0.0.1"
START_TIMEOUT = 10.0  # seconds for the server to print its URL


def raise_open_file_limit() -> None:
    """Many sockets at once need more than the usual soft limit of 1024."""
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft < hard:
        resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))


class Response:
    def __init__(self, status: int, headers: Dict[str, str], body: bytes) -> None:
        self.status = status
        self.headers = headers  # names in lower case
        self.body = body

    def json(self):
        import json
        return json.loads(self.body)

    def error_kind(self) -> Optional[str]:
        try:
            return self.json()["error"]["kind"]
        except (ValueError, KeyError, TypeError):
            return None

    def __repr__(self) -> str:
        return f"Response({self.status}, {self.headers}, {self.body[:200]!r})"


class Connection:
    """One keep-alive connection that speaks just enough HTTP/1.1 to test
    with: requests written as given, responses read by Content-Length or
    chunks."""

    def __init__(self, port: int, timeout: float = 30.0) -> None:
        self.sock = socket.create_connection((HOST, port), timeout=timeout)
        self.buffer = b""

    def close(self) -> None:
        self.sock.close()

    def send(self, data: bytes) -> None:
        self.sock.sendall(data)

    def request(self, method: str, path: str, body: Optional[bytes] = None,
                headers: Optional[Dict[str, str]] = None) -> Response:
        self.send(build_request(method, path, body, headers))
        return self.read_response(head_only=method == "HEAD")

    def _fill(self) -> bool:
        data = self.sock.recv(1 << 16)
        if not data:
            return False
        self.buffer += data
        return True

    def _read_until(self, marker: bytes) -> bytes:
        while marker not in self.buffer:
            if not self._fill():
                raise ConnectionError("closed before " + repr(marker))
        at = self.buffer.index(marker) + len(marker)
        out, self.buffer = self.buffer[:at], self.buffer[at:]
        return out

    def _read_exactly(self, n: int) -> bytes:
        while len(self.buffer) < n:
            if not self._fill():
                raise ConnectionError(f"closed with {len(self.buffer)} of {n} bytes")
        out, self.buffer = self.buffer[:n], self.buffer[n:]
        return out

    def read_head(self) -> Tuple[int, Dict[str, str]]:
        head = self._read_until(b"\r\n\r\n").decode("latin-1").split("\r\n")
        status = int(head[0].split(" ")[1])
        headers = {}
        for line in head[1:]:
            if line:
                name, _, value = line.partition(":")
                headers[name.strip().lower()] = value.strip()
        return status, headers

    def read_chunk(self) -> Optional[bytes]:
        """The next chunk of a chunked body; None after the last."""
        size = int(self._read_until(b"\r\n").strip(), 16)
        if size == 0:
            self._read_until(b"\r\n")
            return None
        data = self._read_exactly(size)
        self._read_exactly(2)
        return data

    def read_response(self, head_only: bool = False) -> Response:
        status, headers = self.read_head()
        while status == 100:
            status, headers = self.read_head()
        if head_only:
            return Response(status, headers, b"")
        if headers.get("transfer-encoding") == "chunked":
            parts = []
            while (chunk := self.read_chunk()) is not None:
                parts.append(chunk)
            return Response(status, headers, b"".join(parts))
        return Response(status, headers, self._read_exactly(int(headers["content-length"])))

    def closed_by_server(self, wait: float) -> bool:
        """Whether the server closes the connection within `wait` seconds."""
        deadline = time.monotonic() + wait
        while time.monotonic() < deadline:
            ready, _, _ = select.select([self.sock], [], [], max(0.0, deadline - time.monotonic()))
            if ready:
                try:
                    if not self.sock.recv(1 << 16):
                        return True
                except ConnectionError:
                    return True
        return False


def build_request(method: str, path: str, body: Optional[bytes] = None,
                  headers: Optional[Dict[str, str]] = None) -> bytes:
    lines = [f"{method} {path} HTTP/1.1", f"Host: {HOST}"]
    headers = dict(headers or {})
    if body is not None and not any(k.lower() in ("content-length", "transfer-encoding") for k in headers):
        headers["Content-Length"] = str(len(body))
    lines += [f"{k}: {v}" for k, v in headers.items()]
    return ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1") + (body or b"")


class Server:
    """qilvo-server on 127.0.0.1 and a port of the system's choosing."""

    def __init__(self, *args: str, env: Optional[Dict[str, str]] = None) -> None:
        path = os.environ.get("QILVO_SERVER")
        if not path:
            pytest.skip("QILVO_SERVER is not set")
        # Standard error goes to a file: a sanitizer's long report must not
        # block the server on a full pipe.
        self.err_file = tempfile.TemporaryFile()
        self.proc = subprocess.Popen([path, "--host", HOST, "--port", "0", *args], stdout=subprocess.PIPE,
                                     stderr=self.err_file, env=env)
        ready, _, _ = select.select([self.proc.stdout], [], [], START_TIMEOUT)
        line = self.proc.stdout.readline().decode() if ready else ""
        match = re.search(r"listening on http://127\.0\.0\.1:(\d+)/$", line.strip())
        if not match:
            self.proc.kill()
            self.proc.wait()
            raise RuntimeError(f"qilvo-server did not start: {line!r} {self.read_stderr()}")
        self.port = int(match.group(1))
        self.url = f"http://{HOST}:{self.port}/"

    def connect(self, timeout: float = 30.0) -> Connection:
        return Connection(self.port, timeout)

    def request(self, method: str, path: str, body: Optional[bytes] = None,
                headers: Optional[Dict[str, str]] = None) -> Response:
        conn = self.connect()
        try:
            return conn.request(method, path, body, headers)
        finally:
            conn.close()

    def read_stderr(self) -> str:
        self.err_file.seek(0)
        return self.err_file.read().decode(errors="replace")

    def rss_kib(self) -> int:
        for line in Path(f"/proc/{self.proc.pid}/status").read_text().splitlines():
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
        raise RuntimeError("no VmRSS")

    def metric(self, name: str, headers: Optional[Dict[str, str]] = None) -> float:
        text = self.request("GET", "/metrics", headers=headers).body.decode()
        match = re.search(r"^" + re.escape(name) + r" (\S+)$", text, re.M)
        assert match, text
        return float(match.group(1))

    def stop(self, timeout: float = 60.0) -> int:
        """SIGTERM, and the exit code. A sanitizer's report on the way out
        (a leak, say) fails the test here, with the report: the server's
        exit is checked directly, not through a time-out. `timeout` is only
        a bound for a server that hangs; it is well past any grace."""
        if self.err_file.closed:  # stopped already
            return self.proc.returncode
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
        try:
            code = self.proc.wait(timeout)
        finally:
            if self.proc.poll() is None:
                self.proc.kill()
                self.proc.wait()
            self.stderr = self.read_stderr()
            self.proc.stdout.close()
            self.err_file.close()
        assert "Sanitizer" not in self.stderr, self.stderr
        return code


class Cli:
    """qilvo-cli, run as a user runs it."""

    def __init__(self) -> None:
        path = os.environ.get("QILVO_CLI")
        if not path:
            pytest.skip("QILVO_CLI is not set")
        self.path = path

    def json(self, article: bytes, title: Optional[str] = None, length: int = 200, explain: bool = False) -> bytes:
        """What `--format json` prints for an article's bytes on standard input."""
        args = [self.path, "--format", "json", "--length", str(length)]
        if title is not None:
            args += ["--title", title]
        if explain:
            args.append("--explain")
        done = subprocess.run(args, input=article, capture_output=True, check=False)
        assert done.returncode in (0, 1), done.stderr.decode()
        return done.stdout

    def run(self, args: Sequence[str], stdin: bytes) -> bytes:
        """Standard output of qilvo-cli ARGS with `stdin`, which must succeed."""
        done = subprocess.run([self.path, *args], input=stdin, capture_output=True, check=False)
        assert done.returncode == 0, done.stderr.decode()
        return done.stdout

    def jsonl(self, lines: bytes, args: Sequence[str] = ()) -> bytes:
        done = subprocess.run([self.path, "--jsonl", "-j", "2", *args], input=lines, capture_output=True, check=False)
        assert done.returncode in (0, 2), done.stderr.decode()
        return done.stdout


@pytest.fixture(scope="module")
def server():
    s = Server()
    yield s
    assert s.stop() == 0


@pytest.fixture(scope="session")
def cli():
    return Cli()


def lines_of(body: bytes) -> List[bytes]:
    return body.split(b"\n")[:-1] if body.endswith(b"\n") else body.split(b"\n")
