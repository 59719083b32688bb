"""qilvo.summarize_many: every result what summarize gives, in input order,
on any number of threads; errors raised or returned in place."""
from __future__ import annotations

import threading

import pytest

import qilvo
from articles import generated


def articles(count):
    # Sizes that differ a lot, so that on several threads the runs finish
    # out of order.
    return [generated(("chinese", "english")[i % 2], (300, 9000, 1200, 20000)[i % 4], 700 + i)
            for i in range(count)]


@pytest.fixture(scope="module")
def batch():
    texts = articles(40)
    titles = [generated(("chinese", "english")[i % 2], 24, 900 + i) if i % 3 else None for i in range(40)]
    serial = [qilvo.summarize(t, h, 300) for t, h in zip(texts, titles)]
    return texts, titles, serial


@pytest.mark.parametrize("workers", [1, 2, 3, 64, None])
def test_results_in_input_order(batch, workers):
    texts, titles, serial = batch
    assert qilvo.summarize_many(texts, titles, 300, workers) == serial


def test_any_iterables_and_no_titles(batch):
    texts, _, _ = batch
    expected = [qilvo.summarize(t, length=500, explain=True) for t in texts[:6]]
    assert qilvo.summarize_many(iter(texts[:6]), None, 500, 2, explain=True) == expected
    assert qilvo.summarize_many((t.encode("gb18030") for t in texts[:6:2]), length=500, explain=True,
                                encoding="gbk") == expected[::2]
    assert qilvo.summarize_many([]) == []


BAD = [0, 3, 5]  # places of articles that cannot run


def mixed():
    texts = articles(6)
    texts[0] = "的\x00"
    texts[3] = b"\xff\xfe\x00\xd8"
    titles = [None] * 6
    titles[5] = b"\x81 "
    return texts, titles


def test_errors_raise_the_first_with_its_place():
    texts, titles = mixed()
    with pytest.raises(qilvo.InputError) as caught:
        qilvo.summarize_many(texts, titles, workers=2)
    e = caught.value
    assert (e.index, e.kind, e.offset, str(e)) == (0, "nul_byte", 3, "article 0: NUL byte at byte offset 3")


def test_errors_returned_in_place():
    texts, titles = mixed()
    results = qilvo.summarize_many(texts, titles, workers=2, errors="return")
    for i, result in enumerate(results):
        if i in BAD:
            with pytest.raises(qilvo.InputError) as alone:
                qilvo.summarize(texts[i], titles[i])
            assert isinstance(result, qilvo.InputError) and result.index == i
            assert (result.message, result.kind, result.offset) == (
                alone.value.message, alone.value.kind, alone.value.offset)
        else:
            assert result == qilvo.summarize(texts[i], titles[i])


@pytest.mark.parametrize("kwargs, error, match", [
    ({"titles": ["a"]}, ValueError, "titles has 1 items for 2 texts"),
    ({"workers": 0}, ValueError, "workers must be at least 1"),
    ({"errors": "ignore"}, ValueError, "errors must be 'raise' or 'return'"),
    ({"encoding": "latin-1"}, ValueError, "unknown encoding"),
    ({"length": 250}, qilvo.InputError, "article 0: length 250"),
])
def test_bad_arguments(kwargs, error, match):
    with pytest.raises(error, match=match):
        qilvo.summarize_many(["的的的", "the the"], **kwargs)


def test_copied_buffers_short_and_long():
    # bytearrays and memoryviews are copied before the run; short copies
    # live inside the copy's own object, which moves with it.
    texts = [bytearray(t.encode("utf-8")) for t in articles(16)]
    texts += [bytearray("的的的".encode("utf-8")), memoryview(b"the the the"), bytearray(b"")] * 8
    expected = [qilvo.summarize(bytes(t)) for t in texts]
    assert qilvo.summarize_many(texts, workers=3) == expected


def test_texts_of_the_wrong_type():
    with pytest.raises(TypeError, match="article 1 must be str or bytes, not NoneType"):
        qilvo.summarize_many(["的的的", None])
    with pytest.raises(TypeError, match="texts must be a list of texts, not one str"):
        qilvo.summarize_many("的的的")


def test_python_threads_share_the_module(batch):
    # Many Python threads at once, each with its own batch: every result is
    # still its own article's.
    texts, titles, serial = batch
    results = {}

    def run(k):
        results[k] = qilvo.summarize_many(texts[k::4], titles[k::4], 300, 2)

    threads = [threading.Thread(target=run, args=(k,)) for k in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for k in range(4):
        assert results[k] == serial[k::4]
