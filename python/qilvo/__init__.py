"""Qilvo: extractive summaries of Chinese and English news articles.

Qilvo picks the most telling sentences of an article, as many as fit in the
chosen length, and gives them in article order, with a keyword line naming
the three heaviest keywords and a status line with the lengths of article
and summary. It is statistical and rule based: no dictionary, no model, no
network. A text containing "的" is summarised as Chinese; otherwise one
containing "the" as English; anything else is not summarised.

    >>> import qilvo
    >>> s = qilvo.summarize(article, title=headline, length=300)
    >>> s.summary, s.keyword_line, s.status_line
    >>> s.to_dict()        # what `qilvo-cli --format json` prints, as a dict

    >>> qilvo.summarize_many(articles, workers=4)   # on threads, in input order

Web pages come in whole, as served or saved: Qilvo finds the article on
the page (headline, body, byline, date...) and summarises that, with the
page's headline unless one is given.

    >>> a = qilvo.extract(page_bytes, url="https://example.com/news/1")
    >>> a.title, a.text, a.published, a.encoding
    >>> s = qilvo.summarize(html=page_bytes)   # == qilvo.summarize(a.text, title=a.title)

Texts are ``str``, or ``bytes`` as files hold them (``encoding="auto"`` lets
a byte-order mark decide, else valid UTF-8 is UTF-8, else GB18030/GBK).
Every run releases the GIL, so threads summarise side by side. For a corpus
on a cluster, see :mod:`qilvo.dask`.
"""
from __future__ import annotations

import dataclasses
import json
import os
from dataclasses import dataclass
from typing import Any, ClassVar, Dict, Iterable, List, Literal, Optional, Tuple, Union, overload

from . import _qilvo

__all__ = [
    "DEFAULT_LENGTH",
    "LENGTHS",
    "MAX_ARTICLE_BYTES",
    "MAX_PAGE_BYTES",
    "Article",
    "InputError",
    "Sentence",
    "Summary",
    "Text",
    "__version__",
    "extract",
    "summarize",
    "summarize_many",
]

__version__: str = _qilvo.version()

#: The four summary lengths: a Chinese summary holds at most this many
#: characters, an English one at most twice as many bytes.
LENGTHS: Tuple[int, ...] = _qilvo.LENGTHS

#: The length when none is given.
DEFAULT_LENGTH: int = _qilvo.DEFAULT_LENGTH

#: The largest article Qilvo takes, in bytes (of the UTF-8 form of a
#: ``str``, or as given): 1 GiB. A larger one is refused by its size, before
#: any work, with an :class:`InputError` of kind ``"too_large"``.
MAX_ARTICLE_BYTES: int = _qilvo.MAX_ARTICLE_BYTES

#: The largest web page Qilvo reads, in bytes (of the UTF-8 form of a
#: ``str``, or as given): 64 MiB. A larger one is refused by its size with an
#: :class:`InputError` of kind ``"too_large"``.
MAX_PAGE_BYTES: int = _qilvo.MAX_PAGE_BYTES

#: An article or headline: text, or bytes as a file holds them.
Text = Union[str, bytes, bytearray, memoryview]


class InputError(ValueError):
    """A text or page Qilvo cannot summarise, or a length it does not offer.

    ``str(error)`` is one line, e.g. ``"invalid UTF-8 at byte offset 7"``,
    or ``"headline: NUL byte at byte offset 3"`` when the headline is at
    fault, and in a batch starts with the article's place:
    ``"article 12: ..."``.

    Attributes:
        message: the line, without the article's place.
        offset: the first bad byte, counted from 0, where there is one: in
            the bytes given, or in the UTF-8 form of a ``str``.
        kind: ``"invalid_utf8"``, ``"nul_byte"``, ``"not_text"`` (bytes
            that are neither UTF-8 nor GB18030), ``"invalid_length"``,
            ``"too_large"`` (more than :data:`MAX_ARTICLE_BYTES`, or a page
            of more than :data:`MAX_PAGE_BYTES` or nested deeper than
            browsers lay out), ``"out_of_memory"``; for web pages also
            ``"not_html"`` (an empty page, or binary data such as a PDF or
            an image) and ``"no_article"`` (nothing on the page reads as
            an article: Qilvo does not summarise a menu).
        index: the article's place in a batch (from 0), else None.
    """

    def __init__(self, message: str, offset: Optional[int] = None, kind: str = "invalid_utf8",
                 index: Optional[int] = None) -> None:
        super().__init__(message if index is None else f"article {index}: {message}")
        self.message = message
        self.offset = offset
        self.kind = kind
        self.index = index

    def __reduce__(self) -> Tuple[Any, ...]:
        # Errors travel between processes (Dask workers) whole.
        return (type(self), (self.message, self.offset, self.kind, self.index))

    def __eq__(self, other: object) -> bool:
        if not isinstance(other, InputError):
            return NotImplemented
        return (self.message, self.offset, self.kind, self.index) == (
            other.message, other.offset, other.kind, other.index)

    def __hash__(self) -> int:
        return hash((self.message, self.offset, self.kind, self.index))


@dataclass(frozen=True)
class Sentence:
    """One sentence of the article as the run saw it (``explain=True``).

    Attributes:
        ordinal: its place among the article's sentences, from 1.
        text: the sentence as it would stand in the summary.
        score: 1 plus its keywords' weights, after the penalties.
        rank_key: the whole part of the score, which the ranking compares.
        rank: its place in the ranking, from 1.
        keywords: the keywords it holds among the six that count.
        divisor: all penalties together; 1 for none.
        penalties: ``(reason, divisor)`` pairs: a numeral or list mark at
            its start, a colon, a question word, a question mark.
        picked: it stands in the summary.
        reason: when not picked, why not; else "".
    """

    ordinal: int
    text: str
    score: float
    rank_key: int
    rank: int
    keywords: Tuple[str, ...]
    divisor: float
    penalties: Tuple[Tuple[str, float], ...]
    picked: bool
    reason: str


@dataclass(frozen=True)
class Summary:
    """The outcome of one run. Immutable; equal when every field is.

    Attributes:
        language: ``"chinese"``, ``"english"``, or ``"none"`` for a text of
            neither language (then every text is empty: no error).
        summary: the picked sentences in article order, ``"\\n"`` between
            lines.
        keyword_line: ``"关键词： "`` and the three heaviest keywords.
        status_line: ``"原文" N "字，摘要" M "字"``.
        keywords: ``(keyword, weight)`` pairs, heaviest first; the weight
            counts occurrences, with those of longer keywords holding it,
            doubled when the headline holds it.
        sentences: with ``explain=True``, every sentence of the article in
            order (:class:`Sentence`); else None.
    """

    language: str
    summary: str
    keyword_line: str
    status_line: str
    keywords: Tuple[Tuple[str, float], ...]
    sentences: Optional[Tuple[Sentence, ...]] = None
    # The run's own JSON as the library wrote it, set on the instance when
    # the run made it (and kept through pickling, which copies the instance's
    # attributes). Not a dataclass field, so repr, ==, hash, asdict and
    # astuple know nothing of it. None for a Summary made by hand or by
    # dataclasses.replace: its JSON is written from its fields, by the same
    # writer in the native module.
    _json: ClassVar[Optional[str]] = None

    def to_json(self) -> str:
        """The one line ``qilvo-cli --format json`` prints for this run."""
        if self._json is not None:
            return self._json
        sentences = None
        if self.sentences is not None:
            sentences = tuple(
                (s.ordinal, s.text, s.score, s.rank_key, s.rank, s.keywords, s.divisor, s.penalties, s.picked,
                 s.reason) for s in self.sentences)
        return _qilvo.fields_to_json((self.language, self.summary, self.keyword_line, self.status_line,
                                      self.keywords, sentences))

    def to_dict(self) -> Dict[str, Any]:
        """The JSON object ``qilvo-cli --format json`` prints, as a new dict:
        ``language``, ``summary``, ``keyword_line``, ``status_line``,
        ``keywords`` (``{"keyword", "weight"}`` each), and with explain
        ``sentences``. Whole numbers are ints, as the CLI writes them."""
        return json.loads(self.to_json())


def _summary(fields: Tuple[Any, ...]) -> Summary:
    language, summary, keyword_line, status_line, keywords, sentences, json_line = fields
    if sentences is not None:
        sentences = tuple(Sentence(*s) for s in sentences)
    result = Summary(language, summary, keyword_line, status_line, keywords, sentences)
    object.__setattr__(result, "_json", json_line)  # frozen: set once, here
    return result


@dataclass(frozen=True)
class Article:
    """The article on a web page, as :func:`extract` finds it. Immutable;
    equal when every field is. Every field is a ``str``, empty where the
    page does not say.

    Attributes:
        title: the headline, without the site's name after it (" - Site",
            "_新浪网").
        text: the body, one paragraph per line (``"\\n"`` between), without
            the headline, menus, share bars, related links, comments or
            footer.
        byline: the author as the page names them.
        published: the date in ISO 8601: ``"2005-03-01"``,
            ``"2005-03-01T10:21"``, ``"2005-03-01T10:21:00+08:00"``.
        site_name: the site's name.
        url: the canonical address the page names, else the one given.
        lang: the language the page declares (``"zh-CN"``), else ``"zh"``
            or ``"en"`` by its text.
        encoding: what the bytes were read as: ``"UTF-8"``, ``"GB18030"``
            (also for pages in GBK or GB2312), ``"windows-1252"``...
        encoding_source: how that was found: ``"bom"``, ``"header"`` (the
            ``charset`` given, or a ``str`` page), ``"meta"``, ``"content"``
            or ``"default"``.
    """

    title: str
    text: str
    byline: str
    published: str
    site_name: str
    url: str
    lang: str
    encoding: str
    encoding_source: str

    def to_json(self) -> str:
        """The one line ``qilvo-cli --extract --format json`` prints for
        this page."""
        return _qilvo.article_fields_to_json(dataclasses.astuple(self))

    def to_dict(self) -> Dict[str, str]:
        """The JSON object ``qilvo-cli --extract --format json`` prints, as a
        new dict, its keys the fields' names in their order."""
        return json.loads(self.to_json())


def _error(error: Tuple[str, str, Optional[int]], index: Optional[int] = None) -> Exception:
    kind, message, offset = error
    if kind == "internal":  # a broken installation, never the input's fault
        return RuntimeError(message)
    return InputError(message, offset, kind, index)


def _page_options(charset: Optional[str], url: Optional[str]) -> Tuple[str, str]:
    for name, value in (("charset", charset), ("url", url)):
        if value is not None and not isinstance(value, str):
            raise TypeError(f"{name} must be str or None, not {type(value).__name__}")
    return charset or "", url or ""


def extract(page: Text, charset: Optional[str] = None, url: Optional[str] = None) -> Article:
    """The article on a web page, without summarising it.

    Args:
        page: the page: ``bytes`` as served or saved, decoded as a browser
            decodes them (a byte-order mark, then ``charset``, then the
            page's ``<meta charset>``, then valid UTF-8, else a guess from
            its bytes; GBK and GB2312 read as GB18030); or a ``str``, the
            page already decoded, whatever its ``<meta>`` says. At most
            :data:`MAX_PAGE_BYTES`.
        charset: the page's charset from outside, as an HTTP
            ``Content-Type`` gives it (``"gbk"``, ``"utf-8"``), or None. A
            name the page reader does not know is passed over, as browsers
            pass it over; a ``str`` page needs none.
        url: the page's address, or None: :attr:`Article.url` when the page
            names no canonical address of its own.

    Returns:
        The :class:`Article`; :meth:`Article.to_dict` is what
        ``qilvo-cli --extract --format json`` prints.

    Raises:
        InputError: kind ``"not_html"`` for an empty page or binary data
            (with the offset of the first binary byte), ``"no_article"``
            for a page on which nothing reads as an article,
            ``"too_large"`` for a page over :data:`MAX_PAGE_BYTES` or nested
            deeper than browsers lay out; ``"invalid_utf8"`` for a ``str``
            with a lone surrogate.
        TypeError: a page that is neither ``str`` nor bytes.
    """
    fields, error = _qilvo.extract(page, *_page_options(charset, url))
    if error is not None:
        raise _error(error)
    return Article(*fields)


def summarize(text: Optional[Text] = None, title: Optional[Text] = None, length: int = DEFAULT_LENGTH,
              explain: bool = False, *, encoding: str = "auto", html: Optional[Text] = None,
              charset: Optional[str] = None, url: Optional[str] = None) -> Summary:
    """Summarises one article, given as its text or as its web page.

    Args:
        text: the article: a ``str``, or ``bytes`` as a file holds them.
            Line breaks may be CR LF, LF or CR; a leading byte-order mark is
            dropped, once (a U+FEFF after it is text). At most
            :data:`MAX_ARTICLE_BYTES`.
        title: the headline, or None. Keywords it holds count double. For a
            page, None (or an empty headline) takes the page's own.
        length: one of :data:`LENGTHS`: the most characters a Chinese
            summary holds (an English one: twice as many bytes).
        explain: also report every sentence and why it was or was not
            picked (:attr:`Summary.sentences`).
        encoding: how ``bytes`` of the text and the headline are read
            (``str`` is text already): ``"auto"`` lets a byte-order mark
            decide (UTF-8, UTF-16 LE or BE), else valid UTF-8 is UTF-8,
            else GB18030; or ``"utf-8"`` (``"utf8"``), ``"gbk"``
            (``"gb18030"``, ``"gb2312"``, ``"cp936"``), in any letter case.
        html: in place of ``text``, the article's web page, as for
            :func:`extract`. The summary is exactly that of the page's
            article: ``summarize(a.text, title=title or a.title)`` for
            ``a = extract(html)``.
        charset, url: for ``html``, as for :func:`extract`.

    Returns:
        The :class:`Summary`. A text of neither language is no error: its
        language is ``"none"`` and its texts are empty.

    Raises:
        InputError: the text or headline is not valid in its encoding or
            holds a NUL byte (with the byte offset), the text is larger than
            :data:`MAX_ARTICLE_BYTES`, or the length is not one of
            :data:`LENGTHS`; for a page, first any error of :func:`extract`.
        ValueError: an unknown encoding name.
        TypeError: a text that is neither ``str`` nor bytes; both ``text``
            and ``html``, or neither; ``charset`` or ``url`` without
            ``html``.
    """
    if (text is None) == (html is None):
        raise TypeError("summarize takes an article's text or its page's html: " +
                        ("not both" if text is not None else "give one"))
    if html is None:
        if charset is not None or url is not None:
            raise TypeError("charset and url are for a page: give it as html=")
        fields, error = _qilvo.summarize(text, title, length, explain, encoding)
    else:
        fields, error = _qilvo.summarize(html, title, length, explain, encoding, True, *_page_options(charset, url))
    if error is not None:
        raise _error(error)
    return _summary(fields)


def _usable_cores() -> int:
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:  # not on Linux
        return os.cpu_count() or 1


@overload
def summarize_many(texts: Optional[Iterable[Text]] = ..., titles: Optional[Iterable[Optional[Text]]] = ...,
                   length: int = ..., workers: Optional[int] = ..., *, explain: bool = ..., encoding: str = ...,
                   errors: Literal["raise"] = ..., html: Optional[Iterable[Text]] = ...,
                   charset: Optional[str] = ...) -> List[Summary]: ...


@overload
def summarize_many(texts: Optional[Iterable[Text]] = ..., titles: Optional[Iterable[Optional[Text]]] = ...,
                   length: int = ..., workers: Optional[int] = ..., *, explain: bool = ..., encoding: str = ...,
                   errors: Literal["return"], html: Optional[Iterable[Text]] = ...,
                   charset: Optional[str] = ...) -> List[Union[Summary, InputError]]: ...


def summarize_many(texts: Optional[Iterable[Text]] = None, titles: Optional[Iterable[Optional[Text]]] = None,
                   length: int = DEFAULT_LENGTH,
                   workers: Optional[int] = None, *, explain: bool = False, encoding: str = "auto",
                   errors: Literal["raise", "return"] = "raise", html: Optional[Iterable[Text]] = None,
                   charset: Optional[str] = None) -> List[Any]:
    """Summarises many articles, given as texts or as web pages, on a pool
    of threads, one run per article, and returns the results in input order.

    Each result is exactly what :func:`summarize` gives for its article. The
    runs hold no GIL: other Python threads go on meanwhile.

    Args:
        texts: the articles (``str`` or ``bytes``, as for :func:`summarize`).
        titles: a headline (or None) for each article, or None for none.
        length, explain, encoding: as for :func:`summarize`, for every
            article.
        workers: threads to run on; None for one per usable core.
        errors: ``"raise"`` raises the :class:`InputError` of the first
            article that cannot run (its ``index`` says which), after all
            have run; ``"return"`` puts each such error in that article's
            place in the list and returns.
        html: in place of ``texts``, the articles' web pages, as for
            :func:`summarize`; each page's headline is its summary's unless
            ``titles`` gives one.
        charset: for ``html``: the charset from outside of every page given
            as bytes, as for :func:`extract`, or None.

    Raises:
        InputError: with ``errors="raise"``, as :func:`summarize` does.
        ValueError: titles of another count than texts; an unknown encoding
            name or ``errors`` value; workers below 1.
        TypeError: a text that is neither ``str`` nor bytes; one text in
            place of the list; both ``texts`` and ``html``, or neither;
            ``charset`` without ``html``.
    """
    if (texts is None) == (html is None):
        raise TypeError("summarize_many takes articles' texts or their pages' html: " +
                        ("not both" if texts is not None else "give one"))
    if html is None and charset is not None:
        raise TypeError("charset is for pages: give them as html=")
    if errors not in ("raise", "return"):
        raise ValueError(f"errors must be 'raise' or 'return', not {errors!r}")
    if workers is None:
        workers = _usable_cores()
    elif workers < 1:
        raise ValueError(f"workers must be at least 1, not {workers}")
    pages = html is not None
    items = html if pages else texts
    for name, given in (("html" if pages else "texts", items), ("titles", titles)):
        if isinstance(given, (str, bytes, bytearray, memoryview)):
            raise TypeError(f"{name} must be a list of texts, not one {type(given).__name__}")
    if not isinstance(items, (list, tuple)):
        items = list(items)  # type: ignore[arg-type]
    if titles is not None and not isinstance(titles, (list, tuple)):
        titles = list(titles)
    if pages:
        outcomes = _qilvo.summarize_many(items, titles, length, explain, encoding, workers, True,
                                         _page_options(charset, None)[0])
    else:
        outcomes = _qilvo.summarize_many(items, titles, length, explain, encoding, workers)
    results: List[Any] = []
    for index, (fields, error) in enumerate(outcomes):
        if error is None:
            results.append(_summary(fields))
            continue
        failure = _error(error, index)
        if errors == "raise" or not isinstance(failure, InputError):
            raise failure
        results.append(failure)
    return results
