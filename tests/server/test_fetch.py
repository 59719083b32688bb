"""qilvo-server --fetch: a request's "url" fetched, against a fixture site on
127.0.0.1 that this test starts (no other address is ever contacted)."""
from __future__ import annotations

import json
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path
from typing import Iterator

import pytest

from conftest import Server, lines_of

PAGES = Path(__file__).resolve().parents[1] / "extract" / "pages"
# A GBK page that names no charset: only the header's charset reads it.
GBK_PAGE = (PAGES / "gbk_none.html").read_bytes()
SLOW_SECONDS = 3.0


class Site(BaseHTTPRequestHandler):
    """/gbk: the page, its charset in the header; /gone: 404; /paper.pdf: a
    PDF; /slow: the page after SLOW_SECONDS; /hop: a redirect to /gbk."""

    served = 0  # requests that reached the site

    def do_GET(self) -> None:  # noqa: N802 (the standard library's name)
        type(self).served += 1
        if self.path == "/hop":
            self.send_response(302)
            self.send_header("Location", "/gbk")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        status, media, body = {
            "/gbk": (200, "text/html; charset=gbk", GBK_PAGE),
            "/slow": (200, "text/html; charset=gbk", GBK_PAGE),
            "/paper.pdf": (200, "application/pdf", b"%PDF-1.4\n"),
        }.get(self.path, (404, "text/plain", b"not here\n"))
        if self.path == "/slow":
            time.sleep(SLOW_SECONDS)
        self.send_response(status)
        self.send_header("Content-Type", media)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        try:
            self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def log_message(self, *args) -> None:
        pass


@pytest.fixture(scope="module")
def site() -> Iterator[str]:
    httpd = ThreadingHTTPServer(("127.0.0.1", 0), Site)
    httpd.daemon_threads = True
    thread = threading.Thread(target=httpd.serve_forever, daemon=True)
    thread.start()
    yield f"http://127.0.0.1:{httpd.server_address[1]}"
    httpd.shutdown()
    httpd.server_close()


@pytest.fixture(scope="module")
def fetching() -> Iterator[Server]:
    s = Server("--fetch", "--fetch-allow-private", "--fetch-timeout", "1", "--threads", "1")
    yield s
    assert s.stop() == 0


def post_json(server: Server, path: str, obj) -> "Response":  # noqa: F821
    return server.request("POST", path, json.dumps(obj).encode(), {"Content-Type": "application/json"})


def test_a_link_is_read_as_its_page(fetching, site):
    as_page = fetching.request("POST", "/v1/summarize?length=200", GBK_PAGE,
                               {"Content-Type": "text/html; charset=gbk"})
    r = post_json(fetching, "/v1/summarize", {"url": site + "/gbk", "length": 200})
    assert r.status == 200 and r.body == as_page.body, r
    # Redirected: the page's address is where it came from, its charset the header's.
    extracted = fetching.request("POST", "/v1/extract?url=" + site + "/gbk", GBK_PAGE,
                                 {"Content-Type": "text/html; charset=gbk"})
    r = post_json(fetching, "/v1/extract", {"url": site + "/hop"})
    assert r.status == 200 and r.body == extracted.body, r
    assert (r.json()["url"], r.json()["encoding_source"]) == (site + "/gbk", "header")
    # A headline given wins over the page's.
    titled = fetching.request("POST", "/v1/summarize?title=%E5%85%AC%E4%BA%A4", GBK_PAGE,
                              {"Content-Type": "text/html; charset=gbk"})
    r = post_json(fetching, "/v1/summarize", {"url": site + "/gbk", "title": "公交"})
    assert r.status == 200 and r.body == titled.body != as_page.body


@pytest.mark.parametrize("path,status,kind,says", [
    ("/gone", 502, "fetch_failed", "404"),
    ("/paper.pdf", 502, "fetch_failed", "application/pdf"),
    ("/slow", 504, "fetch_timeout", ""),
])
def test_what_the_site_did_wrong_is_said(fetching, site, path, status, kind, says):
    r = post_json(fetching, "/v1/summarize", {"url": site + path})
    assert (r.status, r.error_kind()) == (status, kind), r
    assert site + path in r.json()["error"]["message"] and says in r.json()["error"]["message"]


def test_bad_links_and_where_links_are_not_taken(fetching, site):
    r = post_json(fetching, "/v1/summarize", {"url": "ftp://127.0.0.1/a"})
    assert (r.status, r.error_kind()) == (403, "fetch_refused"), r
    r = post_json(fetching, "/v1/summarize", {"url": "not a link"})
    assert (r.status, r.error_kind()) == (400, "bad_field"), r
    r = post_json(fetching, "/v1/extract", {"text": "the"})
    assert (r.status, r.error_kind()) == (400, "bad_field"), r
    # A batch does not fetch: its line says so, and the next line runs.
    r = fetching.request("POST", "/v1/summarize/batch",
                         json.dumps({"url": site + "/gbk", "id": 1}).encode() + b'\n{"text": "the end"}\n',
                         {"Content-Type": "application/x-ndjson"})
    first, second = (json.loads(line) for line in lines_of(r.body))
    assert first == {"id": 1, "line": 1, "error": "\"url\" is not fetched here: give the page as \"html\""}
    assert second["language"] == "english"


def test_a_slow_site_holds_no_summary_worker(fetching, site):
    # One summary worker: while a fetch waits on the slow site, summaries
    # are still answered.
    slow = fetching.connect()
    body = json.dumps({"url": site + "/slow"}).encode()
    slow.send(b"POST /v1/summarize HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
              b"Content-Length: " + str(len(body)).encode() + b"\r\n\r\n" + body)
    time.sleep(0.2)
    r = post_json(fetching, "/v1/summarize", {"text": "the quick brown fox. the end."})
    assert r.status == 200
    assert slow.read_response().status == 504
    slow.close()


def test_fetches_are_counted(site):
    s = Server("--fetch", "--fetch-allow-private")
    try:
        assert s.request("GET", "/healthz").json()["fetch"] is True
        post_json(s, "/v1/summarize", {"url": site + "/gbk"})
        post_json(s, "/v1/summarize", {"url": site + "/gone"})
        assert s.metric('qilvo_fetches_total{outcome="ok"}') == 1
        assert s.metric('qilvo_fetches_total{outcome="http_status"}') == 1
        assert s.metric('qilvo_fetches_total{outcome="timeout"}') == 0
    finally:
        assert s.stop() == 0


def test_private_addresses_are_refused_without_leave(site):
    s = Server("--fetch")
    try:
        before = Site.served
        r = post_json(s, "/v1/summarize", {"url": site + "/gbk"})
        assert (r.status, r.error_kind()) == (403, "fetch_refused"), r
        assert "loopback" in r.json()["error"]["message"]
        assert Site.served == before  # never connected to
    finally:
        assert s.stop() == 0


def test_without_fetch_a_link_is_refused(server, site):
    assert server.request("GET", "/healthz").json()["fetch"] is False
    before = Site.served
    for path in ("/v1/summarize", "/v1/extract"):
        r = post_json(server, path, {"url": site + "/gbk"})
        assert (r.status, r.error_kind()) == (403, "fetch_disabled"), r
    assert Site.served == before
    assert "qilvo_fetches_total" not in server.request("GET", "/metrics").body.decode()


def test_fetch_options_go_with_fetch():
    import os
    import subprocess
    r = subprocess.run([os.environ["QILVO_SERVER"], "--fetch-allow-private"], capture_output=True, timeout=30)
    assert r.returncode == 2 and b"go with --fetch" in r.stderr
