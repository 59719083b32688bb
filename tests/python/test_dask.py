"""qilvo.dask on a distributed cluster of two worker processes: a bag and a
DataFrame of a few hundred generated articles give exactly the serial
results, in order."""
from __future__ import annotations

import pytest

dask = pytest.importorskip("dask")  # scripts/test installs python3-dask; this keeps plain pytest usable
import dask.bag as db  # noqa: E402
import dask.dataframe as dd  # noqa: E402
import pandas as pd  # noqa: E402
from distributed import Client, LocalCluster  # noqa: E402

import qilvo  # noqa: E402
from articles import generated  # noqa: E402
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


@pytest.mark.parametrize("kwargs, match", [
    ({"text": "body"}, "no column 'body'"),
    ({"title": "headline"}, "no column 'headline'"),
    ({"errors": "skip"}, "errors must be"),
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
