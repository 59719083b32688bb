"""Qilvo over a corpus with Dask, on one machine or on a cluster.

Each partition is summarised by :func:`qilvo.summarize_many` inside the
worker that holds it, and every result is exactly what
:func:`qilvo.summarize` gives for its article, in the order of the input.
Works with Dask's threads, its processes and any ``distributed`` cluster;
every worker needs ``qilvo`` installed.

    >>> from dask.distributed import Client, LocalCluster
    >>> import dask.bag as db
    >>> from qilvo.dask import summarize_bag
    >>> client = Client(LocalCluster(n_workers=4, threads_per_worker=1))
    >>> lines = db.read_text("articles/*.jsonl").map(json.loads)   # {"text", "title"} each
    >>> summarize_bag(lines, length=300).map(qilvo.Summary.to_dict).map(json.dumps).to_textfiles("out/*.jsonl")

Needs Dask (``dask.bag``; ``dask.dataframe`` and pandas for
:func:`summarize_dataframe`), which ``import qilvo`` alone does not.
"""
from __future__ import annotations

from typing import TYPE_CHECKING, Any, Iterable, List, Literal, Mapping, Optional, Tuple

import qilvo

if TYPE_CHECKING:
    import dask.bag
    import dask.dataframe
    import pandas

__all__ = ["RESULT_COLUMNS", "summarize_bag", "summarize_dataframe"]

#: The columns :func:`summarize_dataframe` adds, in order; ``sentences``
#: follows with explain, ``error`` with ``errors="return"``.
RESULT_COLUMNS: Tuple[str, ...] = ("language", "summary", "keyword_line", "status_line", "keywords")

Errors = Literal["raise", "return"]


def _split_item(item: Any) -> Tuple[Any, Any]:
    """An item of a bag as (text, title)."""
    if isinstance(item, Mapping):
        if "text" not in item:
            raise KeyError('a bag item that is a mapping needs a "text"')
        return item["text"], item.get("title")
    return item, None


def _unplaced(error: qilvo.InputError) -> qilvo.InputError:
    """The error without its place in the partition, which says nothing of
    its place in the whole collection."""
    return qilvo.InputError(error.message, error.offset, error.kind)


def _summarize_partition(items: Iterable[Any], length: int, explain: bool, encoding: str, errors: Errors,
                         workers: int) -> List[Any]:
    pairs = [_split_item(item) for item in items]
    results = qilvo.summarize_many([text for text, _ in pairs], [title for _, title in pairs], length, workers,
                                   explain=explain, encoding=encoding, errors="return")
    for i, result in enumerate(results):
        if isinstance(result, qilvo.InputError):
            if errors == "raise":
                raise _unplaced(result)
            results[i] = _unplaced(result)
    return results


def summarize_bag(bag: "dask.bag.Bag", *, length: int = qilvo.DEFAULT_LENGTH, explain: bool = False,
                  encoding: str = "auto", errors: Errors = "raise", workers: int = 1) -> "dask.bag.Bag":
    """A bag of :class:`qilvo.Summary`, one for each article of ``bag``, in
    its order.

    Args:
        bag: articles, each a ``str`` or ``bytes``, or a mapping with
            ``"text"`` and, if it likes, ``"title"`` (the shape of a
            ``qilvo-cli --jsonl`` input line after ``json.loads``).
        length, explain, encoding: as for :func:`qilvo.summarize`.
        errors: ``"raise"`` fails the computation at the first article that
            cannot run, with its :class:`qilvo.InputError`; ``"return"``
            puts that error in the article's place instead.
        workers: threads for each partition. 1 suits Dask's usual set-up,
            which already runs one partition per core.

    Returns:
        A lazy bag; compute it, or keep going (``.map(qilvo.Summary.to_dict)``
        gives what ``qilvo-cli --format json`` prints).
    """
    if errors not in ("raise", "return"):
        raise ValueError(f"errors must be 'raise' or 'return', not {errors!r}")
    return bag.map_partitions(_summarize_partition, length, explain, encoding, errors, workers)


def _result_columns(explain: bool, errors: Errors) -> List[str]:
    return list(RESULT_COLUMNS) + (["sentences"] if explain else []) + (["error"] if errors == "return" else [])


def _summarize_frame(frame: "pandas.DataFrame", text: str, title: Optional[str], length: int, explain: bool,
                     encoding: str, errors: Errors, workers: int) -> "pandas.DataFrame":
    import pandas

    texts = frame[text].tolist()
    titles = None
    if title is not None:
        titles = [None if pandas.isna(t) else t for t in frame[title].tolist()]
    results = qilvo.summarize_many(texts, titles, length, workers, explain=explain, encoding=encoding,
                                   errors="return")
    columns = _result_columns(explain, errors)
    rows = []
    for label, result in zip(frame.index, results):
        if isinstance(result, qilvo.InputError):
            if errors == "raise":
                raise qilvo.InputError(f"row {label!r}: {result.message}", result.offset, result.kind)
            rows.append([None] * (len(columns) - 1) + [result.message])
            continue
        row = [result.language, result.summary, result.keyword_line, result.status_line, list(result.keywords)]
        if explain:
            row.append(list(result.sentences or ()))
        if errors == "return":
            row.append(None)
        rows.append(row)
    added = pandas.DataFrame(rows, columns=columns, index=frame.index, dtype=object)
    return pandas.concat([frame, added], axis=1)


def summarize_dataframe(ddf: "dask.dataframe.DataFrame", text: str = "text", title: Optional[str] = None, *,
                        length: int = qilvo.DEFAULT_LENGTH, explain: bool = False, encoding: str = "auto",
                        errors: Errors = "raise", workers: int = 1) -> "dask.dataframe.DataFrame":
    """``ddf`` with each row's summary in new columns.

    Args:
        ddf: a Dask DataFrame with a column of articles (``str`` or
            ``bytes``).
        text: the column of articles.
        title: the column of headlines (None or NaN for none), or None.
        length, explain, encoding: as for :func:`qilvo.summarize`.
        errors: ``"raise"`` fails the computation at the first article that
            cannot run, with its :class:`qilvo.InputError` naming the row's
            index label (``"row 17: NUL byte at byte offset 2"``);
            ``"return"`` adds an ``error`` column holding the message (None
            elsewhere), the other new columns None in that row.
        workers: threads for each partition, as for :func:`summarize_bag`.

    Returns:
        A lazy DataFrame: the columns of ``ddf``, then :data:`RESULT_COLUMNS`
        (``keywords`` a list of ``(keyword, weight)`` pairs), ``sentences``
        (a list of :class:`qilvo.Sentence`) with explain, and ``error`` with
        ``errors="return"``; all of dtype object.

    Raises:
        ValueError: ``ddf`` already has a column of one of those names, or
            lacks ``text`` or ``title``.
    """
    if errors not in ("raise", "return"):
        raise ValueError(f"errors must be 'raise' or 'return', not {errors!r}")
    for name in [text] + ([title] if title is not None else []):
        if name not in ddf.columns:
            raise ValueError(f"the DataFrame has no column {name!r}")
    clashes = [c for c in _result_columns(explain, errors) if c in ddf.columns]
    if clashes:
        raise ValueError(f"the DataFrame already has columns {clashes}: rename them first")
    args = (text, title, length, explain, encoding, errors, workers)
    meta = _summarize_frame(ddf._meta, *args)
    return ddf.map_partitions(_summarize_frame, *args, meta=meta)
