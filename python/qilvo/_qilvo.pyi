# Types of qilvo._qilvo, the native half of the package (python/qilvo_module.cc).
# Use the functions of the qilvo package, which document the arguments.
from typing import List, Optional, Sequence, Tuple, Union

_Text = Union[str, bytes, bytearray, memoryview]
_Keyword = Tuple[str, float]
_SentenceFields = Tuple[int, str, float, int, int, Tuple[str, ...], float, Tuple[Tuple[str, float], ...], bool, str]
# language, summary, keyword_line, status_line, keywords, sentences (with explain), the run's JSON
_Fields = Tuple[str, str, str, str, Tuple[_Keyword, ...], Optional[Tuple[_SentenceFields, ...]], str]
# kind, message, byte offset
_Error = Tuple[str, str, Optional[int]]
_Outcome = Union[Tuple[_Fields, None], Tuple[None, _Error]]
# title, text, byline, published, site_name, url, lang, encoding, encoding_source
_ArticleFields = Tuple[str, str, str, str, str, str, str, str, str]
_ArticleOutcome = Union[Tuple[_ArticleFields, None], Tuple[None, _Error]]

LENGTHS: Tuple[int, ...]
DEFAULT_LENGTH: int
MAX_ARTICLE_BYTES: int
MAX_PAGE_BYTES: int

def version() -> str: ...
# With html, each article is a web page (charset: from outside, for bytes; "" for none).
def summarize(article: _Text, title: Optional[_Text], length: int, explain: bool, encoding: str,
              html: bool = ..., charset: str = ..., url: str = ...) -> _Outcome: ...
def summarize_many(articles: Sequence[_Text], titles: Optional[Sequence[Optional[_Text]]], length: int,
                   explain: bool, encoding: str, workers: int, html: bool = ...,
                   charset: str = ...) -> List[_Outcome]: ...
def extract(page: _Text, charset: str, url: str) -> _ArticleOutcome: ...
# The JSON of a summary's fields (without the run's JSON): for a Summary made in Python.
def fields_to_json(fields: Tuple[str, str, str, str, Tuple[_Keyword, ...],
                                 Optional[Tuple[_SentenceFields, ...]]]) -> str: ...
# The JSON of an article's fields, as qilvo-cli --extract --format json prints it.
def article_fields_to_json(fields: _ArticleFields) -> str: ...
def _time_summarize(article: str, title: str, length: int, explain: bool, repeat: int) -> float: ...
