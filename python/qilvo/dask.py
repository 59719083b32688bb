"""Qilvo over a corpus with Dask, on one machine or on a cluster.

Each partition is summarised by :func:`qilvo.summarize_many` (once for its
texts, once for its pages) inside the worker that holds it, and every result is exactly what
:func:`qilvo.summarize` gives for its article, in the order of the input.
Works with Dask's threads, its processes and any ``distributed`` cluster;
every worker needs ``qilvo`` installed.

    >>> from dask.distributed import Client, LocalCluster
    >>> import dask.bag as db
    >>> from qilvo.dask import summarize_bag
    >>> client = Client(LocalCluster(n_workers=4, threads_per_worker=1))
    >>> lines = db.read_text("articles/*.jsonl").map(json.loads)   # {"text" or "html", "title"} each
    >>> summarize_bag(lines, length=300).map(qilvo.Summary.to_dict).map(json.dumps).to_textfiles("out/*.jsonl")

Articles come as their text or as their web page (``"html"``): a page's
summary is exactly that of the article on it, with the page's headline
unless the record gives one (see :func:`qilvo.summarize`).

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


def _split_item(item: Any) -> Tuple[bool, Any, Any]:
    """An item of a bag as (is a page, text or page, title)."""
    if isinstance(item, Mapping):
        if "text" in item and "html" in item:
            raise ValueError('a bag item has both a "text" and an "html": give one')
        if "text" not in item and "html" not in item:
            raise KeyError('a bag item that is a mapping needs a "text" or an "html"')
        page = "html" in item
        return page, item["html" if page else "text"], item.get("title")
    return False, item, None


def _summarize_split(items: List[Tuple[bool, Any, Any]], length: int, explain: bool, encoding: str,
                     workers: int) -> List[Any]:
    """Summaries (or InputErrors) of (is a page, text or page, title) items,
    in order: one summarize_many for the texts and one for the pages, each
    when there are any."""
    results: List[Any] = [None] * len(items)
    for pages in (False, True):
        places = [i for i, (page, _, _) in enumerate(items) if page == pages]
        if not places:
            continue
        given = [items[i][1] for i in places]
        titles = [items[i][2] for i in places]
        runs = qilvo.summarize_many(None if pages else given, titles, length, workers, explain=explain,
                                    encoding=encoding, errors="return", html=given if pages else None)
        for i, result in zip(places, runs):
            results[i] = result
    return results


def _unplaced(error: qilvo.InputError) -> qilvo.InputError:
    """The error without its place in the partition, which says nothing of
    its place in the whole collection."""
    return qilvo.InputError(error.message, error.offset, error.kind)


def _summarize_partition(items: Iterable[Any], length: int, explain: bool, encoding: str, errors: Errors,
                         workers: int) -> List[Any]:
    results = _summarize_split([_split_item(item) for item in items], length, explain, encoding, workers)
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
            ``"text"`` or ``"html"`` (the article's web page, ``str`` or
            ``bytes``) and, if it likes, ``"title"`` (the shape of a
            ``qilvo-cli --jsonl`` input line after ``json.loads``). A
            mapping with both ``"text"`` and ``"html"`` fails the
            computation with a ValueError, one with neither with a
            KeyError, whatever ``errors`` says.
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


def _given(value: Any) -> bool:
    """A cell that holds something: not None, NaN or NA."""
    import pandas

    return not (pandas.api.types.is_scalar(value) and pandas.isna(value))


def _summarize_frame(frame: "pandas.DataFrame", text: str, title: Optional[str], html: Optional[str], length: int,
                     explain: bool, encoding: str, errors: Errors, workers: int) -> "pandas.DataFrame":
    import pandas

    titles = [None] * len(frame)
    if title is not None:
        titles = [t if _given(t) else None for t in frame[title].tolist()]
    if html is None:
        results = qilvo.summarize_many(frame[text].tolist(), titles if title is not None else None, length, workers,
                                       explain=explain, encoding=encoding, errors="return")
    else:
        # Each row an article's text or its page, as a bag's mapping is.
        texts = frame[text].tolist() if text in frame.columns else [None] * len(frame)
        items = []
        for label, t, page, headline in zip(frame.index, texts, frame[html].tolist(), titles):
            if _given(t) == _given(page):
                raise ValueError(f"row {label!r}: " + (f"both {text!r} and {html!r}: give one" if _given(t) else
                                                       f"neither {text!r} nor {html!r}"))
            items.append((_given(page), page if _given(page) else t, headline))
        results = _summarize_split(items, length, explain, encoding, workers)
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
                        html: Optional[str] = None, length: int = qilvo.DEFAULT_LENGTH, explain: bool = False,
                        encoding: str = "auto", errors: Errors = "raise",
                        workers: int = 1) -> "dask.dataframe.DataFrame":
    """``ddf`` with each row's summary in new columns.

    Args:
        ddf: a Dask DataFrame with a column of articles (``str`` or
            ``bytes``), or of their web pages, or both.
        text: the column of articles.
        title: the column of headlines (None or NaN for none), or None. A
            page's own headline stands where none is given.
        html: the column of web pages (``str`` or ``bytes``), or None. With
            it, each row holds either an article (in ``text``, which then
            need not be a column of ``ddf``) or a page, and a row with both
            or neither fails the computation with a ValueError naming the
            row, whatever ``errors`` says.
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
            lacks ``text`` (without ``html``), ``title`` or ``html``.
    """
    if errors not in ("raise", "return"):
        raise ValueError(f"errors must be 'raise' or 'return', not {errors!r}")
    needed = ([text] if html is None else [html]) + ([title] if title is not None else [])
    for name in needed:
        if name not in ddf.columns:
            raise ValueError(f"the DataFrame has no column {name!r}")
    clashes = [c for c in _result_columns(explain, errors) if c in ddf.columns]
    if clashes:
        raise ValueError(f"the DataFrame already has columns {clashes}: rename them first")
    args = (text, title, html, length, explain, encoding, errors, workers)
    meta = _summarize_frame(ddf._meta, *args)
    return ddf.map_partitions(_summarize_frame, *args, meta=meta)
