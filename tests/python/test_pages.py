"""Web pages: qilvo.extract and Article, summarize(html=...) and
summarize_many(html=...): the same article and summary as qilvo-cli, a
page's summary exactly its article's, the page's errors, and the GIL let go
while a page is read."""
from __future__ import annotations

import codecs
import dataclasses
import json
import mmap
import pickle
import sys
import threading

import pytest

import qilvo
from articles import generated, page

EN_TITLE = "Council votes to rebuild the Fenwick Street Bridge"
ZH_TITLE = "岚溪镇竹纸作坊重新开工"


def paragraphs(language, seed):
    """The body page(language, seed) holds, as extract gives it back."""
    return "\n".join(line for line in generated(language, 2400, seed).split("\n") if line.strip())


# The pages, by name: (page as given, charset given, encoding and how it
# is found, the body on it).
EN = page("english", 1, title=EN_TITLE)
ZH = page("chinese", 1, title=ZH_TITLE)
PAGES = {
    "utf-8": (EN.encode("utf-8"), None, ("UTF-8", "content"), paragraphs("english", 1)),
    "utf-8 with BOM": (codecs.BOM_UTF8 + EN.encode("utf-8"), None, ("UTF-8", "bom"), paragraphs("english", 1)),
    "str": (EN, None, ("UTF-8", "header"), paragraphs("english", 1)),
    "gbk with meta": (page("chinese", 1, title=ZH_TITLE, meta_charset="gbk").encode("gbk"), None,
                      ("GB18030", "meta"), paragraphs("chinese", 1)),
    "gbk with charset": (ZH.encode("gbk"), "gbk", ("GB18030", "header"), paragraphs("chinese", 1)),
    # A page the caller decoded: its <meta> no longer holds.
    "str with gbk meta": (page("chinese", 1, title=ZH_TITLE, meta_charset="gbk"), None, ("UTF-8", "header"),
                          paragraphs("chinese", 1)),
    "bytearray": (bytearray(ZH.encode("utf-8")), None, ("UTF-8", "content"), paragraphs("chinese", 1)),
    "memoryview": (memoryview(ZH.encode("gb18030")), "GB2312", ("GB18030", "header"), paragraphs("chinese", 1)),
}


def as_bytes(data):
    return data.encode("utf-8") if isinstance(data, str) else bytes(data)


@pytest.mark.parametrize("name", PAGES)
def test_extract_finds_the_article(name):
    data, charset, (encoding, source), body = PAGES[name]
    a = qilvo.extract(data, charset=charset)
    chinese = "gb" in name or name in ("bytearray", "memoryview")
    assert (a.title, a.text) == ((ZH_TITLE if chinese else EN_TITLE), body)
    assert (a.encoding, a.encoding_source) == (encoding, source)
    assert a.lang == ("zh" if chinese else "en")
    assert a.site_name in ("", "新桥日报", "The Bridge Post")


@pytest.mark.parametrize("name", PAGES)
def test_article_json_is_the_clis(cli, name):
    data, charset, _, _ = PAGES[name]
    # qilvo-cli reads a saved page as bytes; a str page is its UTF-8, which
    # --encoding utf-8 makes the charset from outside, as for the str.
    args = ["--extract"] + (["--encoding", "utf-8"] if isinstance(data, str) else
                            ["--encoding", "gbk"] if charset else [])
    expected = cli.page_json(as_bytes(data), args)
    a = qilvo.extract(data, charset=charset)
    assert a.to_json() == expected
    assert a.to_dict() == json.loads(expected)
    assert list(a.to_dict()) == [f.name for f in dataclasses.fields(qilvo.Article)]


def test_article_is_a_frozen_dataclass():
    a = qilvo.extract(EN)
    with pytest.raises(dataclasses.FrozenInstanceError):
        a.title = "changed"
    assert pickle.loads(pickle.dumps(a)) == a and hash(a) == hash(qilvo.extract(EN))
    # One made by hand writes its JSON by the same writer.
    by_hand = qilvo.Article(*(f'"{name}"\n\t\x01' for name in "abcdefghi"))
    assert by_hand.to_dict() == {f.name: f'"{c}"\n\t\x01' for f, c in zip(dataclasses.fields(by_hand), "abcdefghi")}
    assert by_hand.to_json().startswith(r'{"title":"\"a\"\n\t\u0001","text":')


def test_url_is_the_pages_canonical_else_the_one_given():
    given = "https://news.example/2026/bridge?from=feed"
    assert qilvo.extract(EN, url=given).url == given
    canonical = '<link rel="canonical" href="https://news.example/2026/bridge">'
    assert qilvo.extract(page("english", 1, head=canonical), url=given).url == "https://news.example/2026/bridge"
    assert qilvo.extract(EN).url == ""


# --- A page's summary is its article's --------------------------------------

@pytest.mark.parametrize("name", PAGES)
def test_summary_of_a_page_is_its_articles(name):
    data, charset, _, _ = PAGES[name]
    a = qilvo.extract(data, charset=charset)
    for length in (qilvo.LENGTHS[0], qilvo.LENGTHS[-1]):
        for explain in (False, True):
            expected = qilvo.summarize(a.text, a.title, length, explain)
            got = qilvo.summarize(html=data, charset=charset, length=length, explain=explain)
            assert got == expected and got.to_json() == expected.to_json()
    # A headline given takes the page's place; an empty one does not.
    assert qilvo.summarize(html=data, charset=charset, title="桥") == qilvo.summarize(a.text, "桥")
    assert qilvo.summarize(html=data, charset=charset, title="".encode()) == qilvo.summarize(a.text, a.title)


def test_summary_of_a_page_is_the_clis(cli):
    data = PAGES["gbk with meta"][0]
    assert qilvo.summarize(html=data, length=300).to_json() == cli.page_json(data, ["--length", "300"])
    assert qilvo.summarize(html=EN.encode(), title="Bridge").to_json() == cli.page_json(
        EN.encode(), ["--title", "Bridge"])


def test_summarize_many_pages():
    pages = [data for data, _, _, _ in PAGES.values()]
    titles = [None, "Bridge"] * (len(pages) // 2)
    expected = [qilvo.summarize(html=p, title=t, length=300) for p, t in zip(pages, titles)]
    assert qilvo.summarize_many(html=pages, titles=titles, length=300, workers=3) == expected
    # charset= is for every page given as bytes; a str page stays UTF-8.
    assert qilvo.summarize_many(html=iter([ZH.encode("gbk"), ZH]), charset="gbk", workers=2) == [
        qilvo.summarize(html=ZH)] * 2


def test_summarize_many_pages_errors_in_place():
    pages = [EN, b"", NO_ARTICLE, ZH.encode("gbk")]
    results = qilvo.summarize_many(html=pages, errors="return", workers=2)
    assert [getattr(r, "kind", None) for r in results] == [None, "not_html", "no_article", None]
    assert results[2].index == 2 and str(results[2]) == "article 2: no article found on the page"
    assert results[3] == qilvo.summarize(html=ZH)
    with pytest.raises(qilvo.InputError, match="^article 1: the page is empty$"):
        qilvo.summarize_many(html=pages)


# --- Errors -----------------------------------------------------------------

NO_ARTICLE = ('<!doctype html><html><head><title>Site</title></head><body><nav><a href="/">Home</a> '
              '<a href="/news">News</a></nav><footer>Copyright 2026 <a href="/about">About</a></footer></body>'
              '</html>')

PAGE_ERRORS = [
    # page, kind, offset, message
    (b"", "not_html", None, "the page is empty"),
    (" \r\n\t ", "not_html", None, "the page is empty"),
    (b"\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR", "not_html", 0, "binary data, not a web page (at byte offset 0)"),
    (b"<html><body>\x00\x01\x02", "not_html", 12, "binary data, not a web page (at byte offset 12)"),
    (NO_ARTICLE, "no_article", None, "no article found on the page"),
    (NO_ARTICLE.encode("utf-16"), "no_article", None, "no article found on the page"),
    ("<p>的\ud800</p>", "invalid_utf8", 6, "lone surrogate (no UTF-8 form) at byte offset 6"),
]


@pytest.mark.parametrize("data, kind, offset, message", PAGE_ERRORS)
def test_page_errors(data, kind, offset, message):
    for call in (qilvo.extract, lambda p: qilvo.summarize(html=p)):
        with pytest.raises(qilvo.InputError) as caught:
            call(data)
        e = caught.value
        assert (e.kind, e.offset, str(e), e.index) == (kind, offset, message, None)
        assert pickle.loads(pickle.dumps(e)) == e


def test_headline_errors():
    # A headline that cannot be read at all is found before the page is
    # read; the rest as summarize finds them, once the page has been read.
    with pytest.raises(qilvo.InputError, match="^headline: lone surrogate"):
        qilvo.summarize(html=b"", title="\udcff")
    with pytest.raises(qilvo.InputError, match="^headline: NUL byte at byte offset 1$"):
        qilvo.summarize(html=EN, title="a\x00")


def test_a_page_over_the_limit_is_refused_by_its_size():
    # Untouched pages of an anonymous mapping: refused before a copy is made.
    huge = mmap.mmap(-1, qilvo.MAX_PAGE_BYTES + 1)
    try:
        message = "page of 67108865 bytes is larger than the 64 MiB Qilvo takes"
        for call in (qilvo.extract, lambda p: qilvo.summarize(html=p),
                     lambda p: qilvo.summarize_many(html=[p], errors="return")[0]):
            try:
                error = call(huge)
            except qilvo.InputError as raised:
                error = raised
            assert (error.kind, error.message) == ("too_large", message)
    finally:
        huge.close()


@pytest.mark.parametrize("call, error, match", [
    (lambda: qilvo.extract(3), TypeError, "page must be str or bytes, not int"),
    (lambda: qilvo.extract(EN, charset=b"gbk"), TypeError, "charset must be str or None, not bytes"),
    (lambda: qilvo.summarize("的的的", html=EN), TypeError, "not both"),
    (lambda: qilvo.summarize(), TypeError, "give one"),
    (lambda: qilvo.summarize("的的的", charset="gbk"), TypeError, "charset and url are for a page"),
    (lambda: qilvo.summarize("的的的", url="https://news.example/"), TypeError, "for a page"),
    (lambda: qilvo.summarize(html=EN, length=250), qilvo.InputError, "length 250 is not one of"),
    (lambda: qilvo.summarize_many(["的的的"], html=[EN]), TypeError, "not both"),
    (lambda: qilvo.summarize_many(["的的的"], charset="gbk"), TypeError, "charset is for pages"),
    (lambda: qilvo.summarize_many(html=EN), TypeError, "html must be a list of texts, not one str"),
    (lambda: qilvo.summarize_many(html=[EN, None]), TypeError, "page 1 must be str or bytes, not NoneType"),
])
def test_bad_arguments(call, error, match):
    with pytest.raises(error, match=match):
        call()


# --- The GIL ----------------------------------------------------------------

# A long page, and a long article.
LONG_PAGE = page("english", 7, title=EN_TITLE, size=60000).encode("utf-8")
LONG_TEXT = generated("english", 60000, 7)


@pytest.mark.parametrize("run", [
    lambda: qilvo.extract(LONG_PAGE),
    lambda: qilvo.summarize(html=LONG_PAGE),
    lambda: qilvo.summarize(LONG_TEXT),
], ids=["extract", "summarize html", "summarize"])
def test_the_gil_is_let_go_while_a_page_is_read(run):
    # With a switch interval far longer than the test, Python hands the GIL
    # from one thread to another only when the holder lets it go. A thread
    # reads a page over and over; the main thread, started after it, gets
    # to look only when the GIL is let go: inside a call if the call lets it
    # go, else not before the reader has finished.
    state = {"in_call": False, "stop": False, "calls": 0}

    def reader():
        while not state["stop"] and state["calls"] < 400:
            state["in_call"] = True
            run()
            state["in_call"] = False
            state["calls"] += 1

    interval = sys.getswitchinterval()
    sys.setswitchinterval(1000.0)
    try:
        thread = threading.Thread(target=reader)
        thread.start()
        seen_in_call = False
        while thread.is_alive():
            if state["in_call"]:
                seen_in_call = True
                state["stop"] = True
            thread.join(0.001)
    finally:
        sys.setswitchinterval(interval)
        state["stop"] = True
        thread.join()
    assert seen_in_call, f"the main thread never ran during a call in {state['calls']} calls"
