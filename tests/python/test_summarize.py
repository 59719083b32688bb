"""qilvo.summarize and Summary: the same runs as qilvo-cli, texts in every
encoding the tool reads, and every error with its offset."""
from __future__ import annotations

import dataclasses
import json
import mmap
import pickle
import re

import pytest

import qilvo
from articles import ROOT, SAMPLE_NAMES, generated, sample


def sample_pair(name):
    return sample(f"{name}_article"), sample(f"{name}_title").strip()


# --- The same runs as qilvo-cli ---------------------------------------------

@pytest.mark.parametrize("explain", [False, True], ids=["plain", "explain"])
@pytest.mark.parametrize("length", qilvo.LENGTHS)
@pytest.mark.parametrize("name", SAMPLE_NAMES)
def test_samples_match_cli_json(cli, name, length, explain):
    article, title = sample_pair(name)
    expected = cli.json_line(article, title, length, explain)
    summary = qilvo.summarize(article, title, length, explain)
    # Byte for byte, and as the object a JSON reader gets.
    assert summary.to_json() == expected
    assert summary.to_dict() == json.loads(expected)
    assert json.dumps(summary.to_dict()) == json.dumps(json.loads(expected))


def test_default_length_is_the_clis(cli):
    article, title = sample_pair("sample2")
    assert qilvo.DEFAULT_LENGTH in qilvo.LENGTHS
    assert qilvo.summarize(article, title).to_json() == cli.json_line(article, title, None, False)


def test_generated_articles_match_cli_jsonl(cli):
    # Both languages, a few sentences to a long feature, every length, with
    # and without headline and explain, through one --jsonl batch.
    cases = []
    for i in range(48):
        language = ("chinese", "english")[i % 2]
        cases.append({
            "id": i,
            "text": generated(language, 300 + 700 * i, 100 + i),
            "title": generated(language, 24, 500 + i) if i % 3 else None,
            "length": qilvo.LENGTHS[(i // 2) % 4],
            "explain": i % 5 == 0,
        })
    lines = cli.jsonl(cases)
    assert len(lines) == len(cases)
    for case, line in zip(cases, lines):
        summary = qilvo.summarize(case["text"], case["title"], case["length"], case["explain"])
        # --jsonl echoes the id first, then the object --format json prints.
        assert line == '{"id":%d,' % case["id"] + summary.to_json()[1:], case


def test_summary_fields_agree_with_its_json():
    article, title = sample_pair("default")
    s = qilvo.summarize(article, title, 300, explain=True)
    d = s.to_dict()
    assert (s.language, s.summary, s.keyword_line, s.status_line) == (
        d["language"], d["summary"], d["keyword_line"], d["status_line"])
    assert s.keywords == tuple((k["keyword"], k["weight"]) for k in d["keywords"])
    assert s.language == "chinese" and s.keyword_line.startswith("关键词： ")
    picked = [x.text for x in s.sentences if x.picked]
    assert picked and all(text in s.summary for text in picked)
    assert all(x.reason for x in s.sentences if not x.picked)
    assert [x.ordinal for x in s.sentences] == list(range(1, len(s.sentences) + 1))


def test_text_of_neither_language_is_no_error():
    s = qilvo.summarize("12345 67890")
    assert s == qilvo.Summary("none", "", "", "", ())
    assert s.to_dict() == {"language": "none", "summary": "", "keyword_line": "", "status_line": "",
                           "keywords": []}
    assert qilvo.summarize("", explain=True).sentences == ()


def test_summary_is_immutable_hashable_and_pickles():
    s = qilvo.summarize(*sample_pair("sample3"), explain=True)
    with pytest.raises(dataclasses.FrozenInstanceError):
        s.summary = "changed"
    with pytest.raises(dataclasses.FrozenInstanceError):
        s.sentences[0].picked = False
    assert hash(s) == hash(qilvo.summarize(*sample_pair("sample3"), explain=True))
    copy = pickle.loads(pickle.dumps(s))
    assert copy == s and copy.to_json() == s.to_json()
    assert copy._json is not None  # the run's own JSON travels with it
    assert dataclasses.fields(s)[-1].name == "sentences" and len(dataclasses.astuple(s)) == 6


# A Summary made by hand (or by dataclasses.replace) has no JSON from a run:
# its JSON is written from its fields, byte for byte as the library writes it.

@pytest.mark.parametrize("name", SAMPLE_NAMES)
def test_summary_made_by_hand_writes_the_same_json(name):
    for length in qilvo.LENGTHS:
        for explain in (False, True):
            s = qilvo.summarize(*sample_pair(name), length, explain)
            by_hand = dataclasses.replace(s)
            assert by_hand._json is None
            assert by_hand.to_json() == s.to_json()
            assert by_hand.to_dict() == s.to_dict()


def test_summary_made_by_hand_escapes_and_numbers():
    s = qilvo.Summary("english", 'a "quoted"\\ line\nand a tab\t\x01', "", "", (("bridge", 6), ("x", 7 / 3)))
    assert s.to_json() == (
        r'{"language":"english","summary":"a \"quoted\"\\ line\nand a tab\t\u0001","keyword_line":"",'
        r'"status_line":"","keywords":[{"keyword":"bridge","weight":6},{"keyword":"x","weight":2.333333333333}]}')
    assert qilvo.Summary("none", "", "", "", (("y", 1e15), ("z", float("nan")))).to_json().endswith(
        '"keywords":[{"keyword":"y","weight":1e+15},{"keyword":"z","weight":null}]}')


# --- Encodings --------------------------------------------------------------

def encoded(text, how):
    return {
        "str with CR LF": text.replace("\n", "\r\n"),
        "utf-8": text.encode("utf-8"),
        "utf-8 with BOM": text.encode("utf-8-sig"),
        "gbk": text.encode("gbk"),
        "gb18030": text.encode("gb18030"),
        "utf-16 LE with BOM": b"\xff\xfe" + text.encode("utf-16-le"),
        "utf-16 BE with BOM": b"\xfe\xff" + text.encode("utf-16-be"),
        "bytearray": bytearray(text.encode("utf-8")),
        "memoryview": memoryview(text.encode("gbk")),
    }[how]


ENCODED = ["str with CR LF", "utf-8", "utf-8 with BOM", "gbk", "gb18030", "utf-16 LE with BOM",
           "utf-16 BE with BOM", "bytearray", "memoryview"]


@pytest.mark.parametrize("how", ENCODED)
@pytest.mark.parametrize("name", ["default", "sample3"])
def test_bytes_in_any_encoding_give_the_same_summary(name, how):
    article, title = sample_pair(name)
    expected = qilvo.summarize(article, title, 400)
    assert qilvo.summarize(encoded(article, how), encoded(title, how), 400) == expected


@pytest.mark.parametrize("names, data", [
    (["utf-8", "UTF8", "auto"], "新桥今天的通车仪式吸引了许多市民。".encode("utf-8")),
    (["gbk", "GB18030", "gb2312", "cp936", "auto"], "新桥今天的通车仪式吸引了许多市民。".encode("gbk")),
])
def test_encoding_names(names, data):
    results = {qilvo.summarize(data, encoding=name) for name in names}
    assert results == {qilvo.summarize("新桥今天的通车仪式吸引了许多市民。")}


def test_gbk_bytes_that_start_no_character_show_as_replacement():
    # Read as GBK outright, a lone lead byte is one U+FFFD, not an error.
    s = qilvo.summarize(("的" * 3).encode("gbk") + b"\x81", encoding="gbk", explain=True)
    assert s.language == "chinese"
    with pytest.raises(qilvo.InputError):
        qilvo.summarize(("的" * 3).encode("gbk") + b"\x81", encoding="utf-8")


@pytest.mark.parametrize("how", ["str", "utf-8", "utf-16 LE", "gb18030"])
def test_a_byte_order_mark_is_dropped_once(how):
    # The first U+FEFF goes as a mark; a second is text, which the status
    # line counts (two characters: four GB18030 bytes).
    article, title = sample_pair("default")
    once, twice = "\ufeff" + article, "\ufeff\ufeff" + article
    form = {
        "str": lambda text: text,
        "utf-8": lambda text: text.encode("utf-8"),
        "utf-16 LE": lambda text: text.encode("utf-16-le"),  # the first U+FEFF is its mark
        "gb18030": lambda text: text.encode("gb18030"),
    }[how]
    plain = qilvo.summarize(article, title)
    assert qilvo.summarize(form(once), title) == plain
    kept = qilvo.summarize(form(twice), title)
    assert kept == qilvo.summarize(twice, title)
    n = int(plain.status_line[2:plain.status_line.index("字")])
    assert kept.status_line.startswith(f"原文{n + 2}字")


def test_an_article_over_the_limit_is_refused_by_its_size():
    # An anonymous mapping of untouched pages: refused before a byte is read
    # or copied.
    huge = mmap.mmap(-1, qilvo.MAX_ARTICLE_BYTES + 1)
    try:
        with pytest.raises(qilvo.InputError) as caught:
            qilvo.summarize(huge)
        assert (caught.value.kind, caught.value.offset) == ("too_large", None)
        assert str(caught.value) == "text of 1073741825 bytes is larger than the 1 GiB Qilvo takes"
        [error] = qilvo.summarize_many([huge], errors="return", workers=1)
        assert (error.kind, error.index) == ("too_large", 0)
    finally:
        huge.close()


def test_encoding_applies_to_bytes_only():
    # A str is text already, whatever encoding= says.
    assert qilvo.summarize("的的的", encoding="gbk") == qilvo.summarize("的的的")


# --- Errors -----------------------------------------------------------------

ERRORS = [
    # text, keyword arguments, kind, offset, message
    (b"abc\xffdef", {"encoding": "utf-8"}, "invalid_utf8", 3, "invalid UTF-8 at byte offset 3"),
    (b"\xef\xbb\xbfab\xc3", {"encoding": "utf-8"}, "invalid_utf8", 5, "invalid UTF-8 at byte offset 5"),
    ("ab\x00cd", {}, "nul_byte", 2, "NUL byte at byte offset 2"),
    ("的\x00", {}, "nul_byte", 3, "NUL byte at byte offset 3"),  # offsets count UTF-8 bytes
    (b"ab\x00cd", {}, "nul_byte", 2, "NUL byte at byte offset 2"),
    (b"\xff\xfea\x00\x00\x00", {}, "nul_byte", 4, "NUL byte at byte offset 4"),  # UTF-16 "a", NUL
    (b"\xff\xfe\x00\xd8", {}, "invalid_utf8", 2, "invalid UTF-16 at byte offset 2"),  # a lone surrogate
    (b"\xe7\x9a\x84\xff", {}, "not_text", 2,
     "neither UTF-8 (invalid at byte offset 3) nor GB18030 (invalid at byte offset 2)"),
    ("的\ud800的", {}, "invalid_utf8", 3, "lone surrogate (no UTF-8 form) at byte offset 3"),
    ("的的的", {"title": "新\x00"}, "nul_byte", 3, "headline: NUL byte at byte offset 3"),
    ("的的的", {"title": b"\xe6\x96", "encoding": "utf-8"}, "invalid_utf8", 0,
     "headline: invalid UTF-8 at byte offset 0"),
    ("的的的", {"title": b"ab\x81 "}, "not_text", 2,
     "headline: neither UTF-8 (invalid at byte offset 2) nor GB18030 (invalid at byte offset 2)"),
    ("的的的", {"title": "\udcff"}, "invalid_utf8", 0,
     "headline: lone surrogate (no UTF-8 form) at byte offset 0"),
    ("的的的", {"length": 250}, "invalid_length", None, "length 250 is not one of 200, 300, 400, 500"),
    ("的的的", {"length": 0}, "invalid_length", None, "length 0 is not one of 200, 300, 400, 500"),
]


@pytest.mark.parametrize("text, kwargs, kind, offset, message", ERRORS)
def test_input_errors(text, kwargs, kind, offset, message):
    with pytest.raises(qilvo.InputError) as caught:
        qilvo.summarize(text, **kwargs)
    error = caught.value
    assert (str(error), error.message, error.kind, error.offset, error.index) == (message, message, kind, offset, None)
    assert isinstance(error, ValueError)
    assert pickle.loads(pickle.dumps(error)) == error


def test_the_headline_is_looked_at_first():
    with pytest.raises(qilvo.InputError, match="^headline: "):
        qilvo.summarize("a\x00", title="b\x00")


@pytest.mark.parametrize("call, error, match", [
    (lambda: qilvo.summarize(b"abc", encoding="latin-1"), ValueError, "unknown encoding 'latin-1'"),
    (lambda: qilvo.summarize(123), TypeError, "article must be str or bytes, not int"),
    (lambda: qilvo.summarize("abc", title=["x"]), TypeError, "headline must be str or bytes, not list"),
    (lambda: qilvo.summarize("abc", length="200"), TypeError, ""),
])
def test_bad_arguments(call, error, match):
    with pytest.raises(error, match=match):
        call()
    assert not issubclass(error, qilvo.InputError)


def test_version_is_the_projects():
    project = re.search(r"project\(Qilvo VERSION ([0-9.]+)", (ROOT / "CMakeLists.txt").read_text()).group(1)
    assert qilvo.__version__ == project
