"""qilvo.dask on a distributed cluster of two worker processes: a bag and a
DataFrame of a few hundred generated articles, and of web pages, give
exactly the serial results, in order."""
from __future__ import annotations

import pytest

dask = pytest.importorskip("dask")  # scripts/test installs python3-dask; this keeps plain pytest usable
import dask.bag as db  # noqa: E402
import dask.dataframe as dd  # noqa: E402
import pandas as pd  # noqa: E402
from distributed import Client, LocalCluster  # noqa: E402

import qilvo  # noqa: E402
from articles import generated, page  # noqa: E402
from qilvo.dask import RESULT_COLUMNS, summarize_bag, summarize_dataframe  # noqa: E402

COUNT = 300


# Without a cluster (Dask's synchronous scheduler), before it starts.

def test_dataframe_error_and_sentences_columns():
    frame = pd.DataFrame({"text": ["的的的", "ab\x00", "the the the"]})
    got = summarize_dataframe(dd.from_pandas(frame, npartitions=2), explain=True, errors="return").compute(
        scheduler="sync")
    assert list(got.columns) == ["text", *RESULT_COLUMNS, "sentences", "error"]
    assert got["error"].tolist() == [None, "NUL byte at byte offset 2", None]
    assert got["language"].tolist() == ["chinese", None, "english"]
    assert got["sentences"][2] == list(qilvo.summarize("the the the", explain=True).sentences)


def test_errors_raised_name_the_row():
    frame = pd.DataFrame({"text": ["的的的", "ab\x00", "the the the"]}, index=[10, 20, 30])
    with pytest.raises(qilvo.InputError, match="^row 20: NUL byte at byte offset 2$"):
        summarize_dataframe(dd.from_pandas(frame, npartitions=2)).compute(scheduler="sync")
    with pytest.raises(qilvo.InputError, match="^NUL byte at byte offset 2$"):
        summarize_bag(db.from_sequence(frame["text"].tolist(), npartitions=2)).compute(scheduler="sync")


def test_one_summarize_many_per_partition(monkeypatch):
    calls = []
    many = qilvo.summarize_many

    def counted(texts, *args, **kwargs):
        calls.append(len(texts))
        return many(texts, *args, **kwargs)

    monkeypatch.setattr(qilvo, "summarize_many", counted)
    texts = [generated(("chinese", "english")[i % 2], 600, 4000 + i) for i in range(12)]
    summarize_bag(db.from_sequence(texts, npartitions=3)).compute(scheduler="sync")
    assert calls == [4, 4, 4]
    calls.clear()
    summarize_dataframe(dd.from_pandas(pd.DataFrame({"text": texts}), npartitions=3)).compute(scheduler="sync")
    assert [n for n in calls if n > 0] == [4, 4, 4]  # and one on the empty frame that gives the columns' types


def pages_and_texts():
    """Records as a --jsonl batch holds them: texts and pages (bytes in GBK
    or UTF-8, or str), with and without a headline; and the serial results."""
    records = [
        {"html": page("chinese", 1, meta_charset="gbk").encode("gbk")},
        {"text": generated("english", 900, 11), "title": "Bridge"},
        {"html": page("english", 2), "title": "Bridge"},
        generated("chinese", 900, 12),
        {"html": page("english", 3).encode("utf-8")},
    ]
    serial = [qilvo.summarize(html=r["html"], title=r.get("title")) if isinstance(r, dict) and "html" in r else
              qilvo.summarize(r["text"], r["title"]) if isinstance(r, dict) else qilvo.summarize(r)
              for r in records]
    return records, serial


def test_bag_of_pages_and_texts():
    records, serial = pages_and_texts()
    assert summarize_bag(db.from_sequence(records, npartitions=2)).compute(scheduler="sync") == serial
    no_article = {"html": "<html><body><nav><a href='/'>Home</a></nav></body></html>"}
    got = summarize_bag(db.from_sequence(records + [no_article], npartitions=2), errors="return").compute(
        scheduler="sync")
    assert got[:-1] == serial and got[-1] == qilvo.InputError("no article found on the page", None, "no_article")


@pytest.mark.parametrize("record, error, match", [
    ({"text": "的的的", "html": "<p>的的的</p>"}, ValueError, 'both a "text" and an "html"'),
    ({"title": "的"}, KeyError, 'needs a "text" or an "html"'),
])
def test_bad_records_fail_the_bag(record, error, match):
    with pytest.raises(error, match=match):
        summarize_bag(db.from_sequence([record]), errors="return").compute(scheduler="sync")


def test_dataframe_of_pages_and_texts():
    records, serial = pages_and_texts()
    frame = pd.DataFrame({
        "text": [r.get("text") if isinstance(r, dict) else r for r in records],
        "page": [r.get("html") if isinstance(r, dict) else None for r in records],
        "headline": [r.get("title") if isinstance(r, dict) else None for r in records],
    })
    got = summarize_dataframe(dd.from_pandas(frame, npartitions=2), title="headline", html="page").compute(
        scheduler="sync")
    assert got["summary"].tolist() == [s.summary for s in serial]
    # Pages alone need no text column.
    pages = frame[frame["page"].notna()][["page"]]
    got = summarize_dataframe(dd.from_pandas(pages, npartitions=1), html="page").compute(scheduler="sync")
    assert got["keyword_line"].tolist() == [qilvo.summarize(html=p).keyword_line for p in pages["page"]]


@pytest.mark.parametrize("row, match", [
    ({"text": "的的的", "page": "<p>的的的</p>"}, "^row 1: both 'text' and 'page': give one$"),
    ({"text": None, "page": float("nan")}, "^row 1: neither 'text' nor 'page'$"),
])
def test_dataframe_rows_with_both_or_neither(row, match):
    frame = pd.DataFrame([{"text": "的的的", "page": None}, row])
    with pytest.raises(ValueError, match=match):
        summarize_dataframe(dd.from_pandas(frame, npartitions=1), html="page", errors="return").compute(
            scheduler="sync")


@pytest.mark.parametrize("kwargs, match", [
    ({"text": "body"}, "no column 'body'"),
    ({"title": "headline"}, "no column 'headline'"),
    ({"errors": "skip"}, "errors must be"),
    ({"html": "page"}, "no column 'page'"),
])
def test_dataframe_bad_arguments(kwargs, match):
    ddf = dd.from_pandas(pd.DataFrame({"text": ["的的的"], "summary": ["x"]}), npartitions=1)
    with pytest.raises(ValueError, match=match):
        summarize_dataframe(ddf, **kwargs)
    with pytest.raises(ValueError, match=r"already has columns \['summary'\]"):
        summarize_dataframe(ddf)


@pytest.fixture(scope="module")
def corpus():
    rows = []
    for i in range(COUNT):
        language = ("chinese", "english")[i % 2]
        rows.append({"text": generated(language, 300 + (i * 37) % 4000, 2000 + i),
                     "title": generated(language, 24, 3000 + i) if i % 4 else None})
    serial = [qilvo.summarize(r["text"], r["title"], 300) for r in rows]
    return rows, serial


@pytest.fixture(scope="module")
def client():
    cluster = LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None)
    with cluster, Client(cluster) as c:
        yield c


def test_bag_gives_the_serial_results(client, corpus):
    rows, serial = corpus
    # Mappings as a --jsonl line holds them, and plain texts.
    items = [r if i % 2 else r["text"] for i, r in enumerate(rows)]
    expected = [s if i % 2 else qilvo.summarize(r["text"], length=300) for i, (r, s) in
                enumerate(zip(rows, serial))]
    bag = db.from_sequence(items, npartitions=12)
    assert summarize_bag(bag, length=300).compute() == expected


def test_dataframe_gives_the_serial_results(client, corpus):
    rows, serial = corpus
    frame = pd.DataFrame({"id": range(COUNT), "body": [r["text"] for r in rows],
                          "headline": [r["title"] for r in rows]})
    ddf = dd.from_pandas(frame, npartitions=10)
    result = summarize_dataframe(ddf, text="body", title="headline", length=300)
    assert list(result.columns) == ["id", "body", "headline", *RESULT_COLUMNS]
    got = result.compute()
    assert got["id"].tolist() == list(range(COUNT))
    for (_, row), s in zip(got.iterrows(), serial):
        assert (row.language, row.summary, row.keyword_line, row.status_line, tuple(row.keywords)) == (
            s.language, s.summary, s.keyword_line, s.status_line, s.keywords)


def test_errors_returned_in_place_on_the_cluster(client, corpus):
    rows, serial = corpus
    items = [r["text"] for r in rows[:20]]
    items[7] = b"ab\x00"
    got = summarize_bag(db.from_sequence(items, npartitions=3), errors="return", explain=True).compute()
    assert got[7] == qilvo.InputError("NUL byte at byte offset 2", 2, "nul_byte")
    assert got[:7] + got[8:] == [qilvo.summarize(t, explain=True) for t in items[:7] + items[8:]]


def test_pages_on_the_cluster(client):
    records, serial = pages_and_texts()
    assert summarize_bag(db.from_sequence(records * 4, npartitions=3)).compute() == serial * 4
