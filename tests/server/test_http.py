"""qilvo-server over HTTP: every route, bad requests as a client sends them,
and summaries byte for byte as qilvo-cli writes them."""
from __future__ import annotations

import json
import socket
import urllib.parse
from pathlib import Path

import pytest

from articles import generated, sample
from conftest import Server, build_request, lines_of

SAMPLES = ("default", "sample2", "sample3")


def test_every_route(server):
    page = server.request("GET", "/")
    assert page.status == 200 and page.headers["content-type"] == "text/html; charset=utf-8"
    text = page.body.decode()
    for words in ("标题", "内容", "开始摘要", "清空", "&lt;200字 英文x2", "&lt;500字 英文x2"):
        assert words in text
    # Nothing from elsewhere: the page works without a network.
    assert "http://" not in text and "https://" not in text
    for path, kind in (("/page.css", "text/css"), ("/page.js", "text/javascript")):
        r = server.request("GET", path)
        assert r.status == 200 and r.headers["content-type"].startswith(kind)
        assert b"http://" not in r.body and b"https://" not in r.body and b"@import" not in r.body

    assert server.request("GET", "/healthz").json() == {"status": "ok", "version": "1.2.0", "fetch": False}
    doc = server.request("GET", "/openapi.json").json()
    assert set(doc["paths"]) == {"/", "/page.css", "/page.js", "/healthz", "/metrics", "/openapi.json",
                                 "/v1/summarize", "/v1/summarize/batch", "/v1/decode", "/v1/extract"}
    head = server.request("HEAD", "/healthz")
    assert head.status == 200 and head.body == b"" and int(head.headers["content-length"]) > 0

    article = sample("default_article").encode()
    r = server.request("POST", "/v1/summarize", article, {"Content-Type": "text/plain"})
    assert r.status == 200 and r.json()["language"] == "chinese"
    r = server.request("POST", "/v1/summarize/batch", b'{"text": "the end"}\n',
                       {"Content-Type": "application/x-ndjson"})
    assert r.status == 200 and r.headers["transfer-encoding"] == "chunked" and r.json()["language"] == "english"
    r = server.request("POST", "/v1/decode", article.decode().encode("gbk"), {"Content-Type": "text/plain"})
    assert r.json() == {"text": article.decode()}

    metrics = server.request("GET", "/metrics")
    assert metrics.headers["content-type"].startswith("text/plain; version=0.0.4")
    for line in ('qilvo_http_requests_total{route="/v1/summarize",status="200"}',
                 'qilvo_http_request_duration_seconds_bucket{route="/v1/summarize",le="+Inf"}',
                 "qilvo_articles_summarized_total", "qilvo_article_bytes_total", "qilvo_http_requests_in_flight",
                 "qilvo_http_requests_refused_total", "qilvo_http_connections_open"):
        assert line in metrics.body.decode()


GBK = sample("default_article").encode("gbk")

# (why, raw request bytes, status, kind); each on a connection of its own.
BAD_REQUESTS = [
    ("GBK bytes said to be UTF-8",
     build_request("POST", "/v1/summarize", GBK, {"Content-Type": "text/plain; charset=utf-8"}), 400, "invalid_utf8"),
    ("a charset Qilvo does not read",
     build_request("POST", "/v1/summarize", GBK, {"Content-Type": "text/plain; charset=big5"}), 415,
     "unsupported_media_type"),
    ("huge Content-Length, tiny body",
     build_request("POST", "/v1/summarize", b"the end",
                   {"Content-Type": "text/plain", "Content-Length": str(1 << 40)}), 413, "body_too_large"),
    ("malformed JSON",
     build_request("POST", "/v1/summarize", b'{"text": "the', {"Content-Type": "application/json"}), 400, "bad_json"),
    ("wrong field type",
     build_request("POST", "/v1/summarize", b'{"text": ["the"]}', {"Content-Type": "application/json"}), 400,
     "bad_field"),
    ("invalid UTF-8 in JSON",
     build_request("POST", "/v1/summarize", b'{"text": "\xff"}', {"Content-Type": "application/json"}), 400,
     "invalid_utf8"),
    ("NUL", build_request("POST", "/v1/summarize", b"the\0end", {"Content-Type": "text/plain"}), 400, "nul_byte"),
    ("bad length",
     build_request("POST", "/v1/summarize", b'{"text": "the", "length": 201}', {"Content-Type": "application/json"}),
     400, "invalid_length"),
    ("no such route", build_request("GET", "/v1/summarise"), 404, "not_found"),
    ("wrong method", build_request("DELETE", "/v1/summarize"), 405, "method_not_allowed"),
    ("no length", b"POST /v1/summarize HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\n\r\n", 411,
     "length_required"),
    ("chunks over the cap",
     b"POST /v1/summarize HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n"
     + b"".join(b"8000\r\n" + b"a" * 0x8000 + b"\r\n" for _ in range(40)) + b"0\r\n\r\n", 413, "body_too_large"),
    ("a head too large", b"GET /healthz HTTP/1.1\r\nHost: x\r\nX-Pad: " + b"a" * 20000 + b"\r\n\r\n", 431, "header_too_large"),
    ("not HTTP", b"HELLO THERE\r\n\r\n", 400, "bad_request"),
    ("bad chunk", b"POST /v1/summarize HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\n"
     b"Transfer-Encoding: chunked\r\n\r\nzz\r\n", 400, "bad_request"),
    ("HTTP/1.1 without Host", b"GET /healthz HTTP/1.1\r\n\r\n", 400, "bad_request"),
    ("two Hosts", b"GET /healthz HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400, "bad_request"),
    ("an id nested 70,000 deep",
     build_request("POST", "/v1/summarize", b'{"text": "the x", "id": ' + b"[" * 70_000 + b"]" * 70_000 + b"}",
                   {"Content-Type": "application/json"}), 400, "bad_json"),
]


@pytest.fixture(scope="module")
def small_server():
    """A server that takes bodies of at most 1 MiB, with short time-outs."""
    s = Server("--max-body", "1M", "--body-timeout", "2")
    yield s
    assert s.stop() == 0


@pytest.mark.parametrize("why,raw,status,kind", BAD_REQUESTS, ids=[c[0] for c in BAD_REQUESTS])
def test_bad_requests(small_server, why, raw, status, kind):
    conn = small_server.connect(timeout=10)
    try:
        conn.send(raw)
        r = conn.read_response()
    finally:
        conn.close()
    assert (r.status, r.error_kind()) == (status, kind), r
    assert r.headers["content-type"] == "application/json"
    if status == 405:
        assert r.headers["allow"] == "POST"


def test_a_body_that_stops_early(small_server):
    conn = small_server.connect(timeout=10)
    conn.send(build_request("POST", "/v1/summarize", b"the end", {"Content-Type": "text/plain",
                                                                  "Content-Length": "100"}))
    conn.sock.shutdown(socket.SHUT_WR)  # the client has nothing more to send
    r = conn.read_response()
    conn.close()
    assert (r.status, r.error_kind()) == (400, "incomplete_body")


def test_a_body_that_stalls_is_cut_off(small_server):
    conn = small_server.connect(timeout=10)
    conn.send(build_request("POST", "/v1/summarize", b"the end", {"Content-Type": "text/plain",
                                                                  "Content-Length": "100"}))
    assert conn.closed_by_server(8), "the server waited past its body time-out"
    conn.close()
    assert small_server.request("GET", "/healthz").status == 200


def test_a_large_body_is_refused_before_it_is_sent(small_server):
    # Expect: 100-continue, as curl sends it: the refusal comes instead of
    # the go-ahead, and the body is never sent.
    conn = small_server.connect(timeout=10)
    conn.send(build_request("POST", "/v1/summarize", None, {"Content-Type": "text/plain",
                                                            "Content-Length": str(2 << 20),
                                                            "Expect": "100-continue"}))
    r = conn.read_response()
    assert (r.status, r.error_kind()) == (413, "body_too_large")
    assert r.headers.get("connection") == "close"
    conn.close()
    # Under the cap, the go-ahead comes first.
    conn = small_server.connect(timeout=10)
    conn.send(build_request("POST", "/v1/summarize", None, {"Content-Type": "text/plain", "Content-Length": "7",
                                                            "Expect": "100-continue"}))
    status, _ = conn.read_head()
    assert status == 100
    conn.send(b"the end")
    assert conn.read_response().status == 200
    conn.close()


def test_the_key():
    s = Server("--api-key", "k3y")
    try:
        assert s.request("GET", "/healthz").status == 200
        assert s.request("GET", "/").status == 200
        r = s.request("GET", "/metrics")
        assert (r.status, r.error_kind(), r.headers["www-authenticate"]) == (401, "unauthorized", "Bearer")
        r = s.request("POST", "/v1/summarize", b"the end", {"Content-Type": "text/plain",
                                                            "Authorization": "Bearer nope"})
        assert r.status == 401
        r = s.request("POST", "/v1/summarize", b"the end", {"Content-Type": "text/plain",
                                                            "Authorization": "Bearer k3y"})
        assert r.status == 200
    finally:
        assert s.stop() == 0


def test_the_key_from_the_environment():
    s = Server(env={"QILVO_SERVER_API_KEY": "k3y"})
    try:
        assert s.request("GET", "/metrics").status == 401
        assert s.request("GET", "/metrics", headers={"Authorization": "Bearer k3y"}).status == 200
    finally:
        assert s.stop() == 0


def test_keep_alive_and_pipelining(server):
    conn = server.connect()
    requests = [build_request("GET", "/healthz"),
                build_request("POST", "/v1/summarize", b"the end", {"Content-Type": "text/plain"}),
                build_request("GET", "/nope"),
                build_request("POST", "/v1/summarize", b'{"text": 1}', {"Content-Type": "application/json"})]
    conn.send(b"".join(requests))  # all at once: answered in order on one connection
    got = [conn.read_response() for _ in requests]
    assert [r.status for r in got] == [200, 200, 404, 400]
    assert conn.request("GET", "/healthz").status == 200
    conn.close()


def cli_equal(server, cli, article: str, title, length: int, explain: bool) -> None:
    body = {"text": article, "length": length, "explain": explain}
    if title is not None:
        body["title"] = title
    want = cli.json(article.encode(), title, length, explain)
    got = server.request("POST", "/v1/summarize", json.dumps(body).encode(), {"Content-Type": "application/json"})
    assert got.status == 200 and got.body == want, (length, explain, title)


@pytest.mark.parametrize("name", SAMPLES)
def test_the_samples_as_the_cli_writes_them(server, cli, name):
    article, title = sample(f"{name}_article"), sample(f"{name}_title").strip()
    for length in (200, 300, 400, 500):
        for explain in (False, True):
            cli_equal(server, cli, article, title, length, explain)
    # Raw: GBK bytes (Chinese) or UTF-8, left to detection, headline in the query.
    raw = article.encode("gbk") if name != "sample3" else article.encode()
    query = urllib.parse.urlencode({"title": title, "length": 300, "explain": "true"})
    got = server.request("POST", "/v1/summarize?" + query, raw, {"Content-Type": "text/plain"})
    assert got.body == cli.json(raw, title, 300, True)


def test_generated_articles_as_the_cli_writes_them(server, cli):
    for i in range(300):
        language = "chinese" if i % 2 else "english"
        article = generated(language, 300 + (i * 97) % 12000, 1000 + i)
        title = generated(language, 24, 5000 + i) if i % 3 else None
        cli_equal(server, cli, article, title, (200, 300, 400, 500)[i % 4], i % 5 == 0)


def test_a_batch_as_the_cli_writes_it(server, cli):
    items = []
    for i in range(60):
        language = "chinese" if i % 2 else "english"
        items.append(json.dumps({"id": i, "text": generated(language, 500 + 80 * i, i), "length": 300},
                                ensure_ascii=False))
    # Bad lines among them, each answered in its place.
    items[5] = "not JSON"
    items[9] = '{"id": "x", "text": 7}'
    items[13] = ""
    items[17] = '{"text": "the end", "length": 250}'
    items[21] = '{"text": "ab\\u0000c"}'
    body = ("\n".join(items) + "\n").encode()
    want = cli.jsonl(body, ["--length", "400"])
    got = server.request("POST", "/v1/summarize/batch?length=400", body, {"Content-Type": "application/x-ndjson"})
    assert got.status == 200
    assert lines_of(got.body) == lines_of(want)
    assert got.body == want


def test_a_batch_streams(server):
    """The first results come back before the input has ended."""
    conn = server.connect(timeout=20)
    conn.send(b"POST /v1/summarize/batch HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-ndjson\r\n"
              b"Transfer-Encoding: chunked\r\n\r\n")
    line = json.dumps({"text": sample("sample3_article"), "id": 1}).encode() + b"\n"
    conn.send(b"%x\r\n%s\r\n" % (len(line), line))
    status, headers = conn.read_head()
    assert status == 200 and headers["transfer-encoding"] == "chunked"
    first = conn.read_chunk()
    assert json.loads(first)["id"] == 1
    conn.send(b"%x\r\n%s\r\n0\r\n\r\n" % (len(line), line))
    assert conn.read_chunk() == first
    assert conn.read_chunk() is None
    assert conn.request("GET", "/healthz").status == 200  # the connection goes on
    conn.close()


# A Transfer-Encoding other than "chunked" alone: the body cannot be framed,
# so it is refused and the connection closed. Its bytes, here a whole
# request of their own, must never be answered as the next request.
@pytest.mark.parametrize("coding", ["xchunked", "chunked, identity", "identity", "gzip, chunked", "chunked, chunked"])
def test_a_transfer_coding_not_read_closes_the_connection(small_server, coding):
    smuggled = build_request("GET", "/healthz")
    conn = small_server.connect(timeout=10)
    try:
        conn.send(build_request("POST", "/v1/summarize", smuggled,
                                {"Content-Type": "text/plain", "Transfer-Encoding": coding}))
        r = conn.read_response()
        assert (r.status, r.error_kind()) == (400, "bad_request"), r
        assert r.headers["connection"] == "close"
        assert conn.closed_by_server(10)
        assert conn.buffer == b"", "the body was answered as a request"
    finally:
        conn.close()


def test_http_1_0(server, cli):
    # Without Host, as 1.0 may be; a batch's answer without chunks, which
    # 1.0 does not have: it ends when the connection closes.
    conn = server.connect(timeout=30)
    try:
        conn.send(b"GET /healthz HTTP/1.0\r\n\r\n")
        assert conn.read_response().json()["status"] == "ok"
    finally:
        conn.close()
    lines = "".join(json.dumps({"text": sample(f"{name}_article"), "id": name}) + "\n" for name in SAMPLES).encode()
    conn = server.connect(timeout=30)
    try:
        conn.send(b"POST /v1/summarize/batch HTTP/1.0\r\nContent-Type: application/x-ndjson\r\n"
                  b"Content-Length: %d\r\n\r\n" % len(lines) + lines)
        status, headers = conn.read_head()
        while conn._fill():
            pass
    finally:
        conn.close()
    assert status == 200 and "transfer-encoding" not in headers and "content-length" not in headers, headers
    assert conn.buffer == cli.jsonl(lines)


def test_a_batch_line_nested_deep_is_an_error_line(server):
    deep = b'{"text": "the x", "id": ' + b"[" * 70_000 + b"]" * 70_000 + b"}\n"
    r = server.request("POST", "/v1/summarize/batch", deep + b'{"text": "the end", "id": 2}\n',
                       {"Content-Type": "application/x-ndjson"})
    first, second = (json.loads(line) for line in lines_of(r.body))
    assert r.status == 200 and first["line"] == 1 and "nesting" in first["error"], first
    assert second["id"] == 2 and second["language"] == "english"


PAGES = Path(__file__).resolve().parents[1] / "extract" / "pages"


@pytest.mark.parametrize("name,charset", [("comments_related.html", None), ("gbk_meta.html", None),
                                          ("gbk_none.html", "gbk"), ("nested_tables.html", None)])
def test_a_web_page_as_the_cli_reads_it(server, cli, name, charset):
    page = (PAGES / name).read_bytes()
    media = "text/html" + (f"; charset={charset}" if charset else "")
    r = server.request("POST", "/v1/summarize?explain=true", page, {"Content-Type": media})
    args = ["--format", "json", "--explain", "--input", "html"] + (["--encoding", charset] if charset else [])
    assert r.status == 200 and r.body == cli.run(args, page), r
    r = server.request("POST", "/v1/extract", page, {"Content-Type": media})
    args = ["--extract", "--format", "json", "--input", "html"] + (["--encoding", charset] if charset else [])
    assert r.status == 200 and r.body == cli.run(args, page), r
    # The same page inside JSON, and as a batch line: a page's summary is its
    # article's, under its headline.
    if charset is None:
        want = cli.run(["--format", "json", "--input", "html"], page)
        try:
            text = page.decode("utf-8")
        except UnicodeDecodeError:
            text = page.decode("gb18030")
        body = json.dumps({"html": text}).encode()
        r = server.request("POST", "/v1/summarize", body, {"Content-Type": "application/json"})
        assert r.status == 200 and r.body == want, r
        batch = server.request("POST", "/v1/summarize/batch", body + b"\n", {"Content-Type": "application/x-ndjson"})
        assert batch.body == want


def test_pages_that_hold_no_article(server):
    r = server.request("POST", "/v1/summarize", (PAGES / "no_article.html").read_bytes(),
                       {"Content-Type": "text/html"})
    assert (r.status, r.error_kind()) == (422, "no_article")
    r = server.request("POST", "/v1/extract", b"\x89PNG\r\n\x1a\n\0\0", {"Content-Type": "application/octet-stream"})
    assert (r.status, r.error_kind()) == (400, "not_html")
    r = server.request("POST", "/v1/summarize", b'{"text": "the", "html": "<p>the</p>"}',
                       {"Content-Type": "application/json"})
    assert (r.status, r.error_kind()) == (400, "bad_field")
    r = server.request("POST", "/v1/extract", b"<p>the</p>", {"Content-Type": "text/plain"})
    assert (r.status, r.error_kind()) == (415, "unsupported_media_type")
