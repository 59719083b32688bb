"""Articles for the Python tests and benchmarks, all from the project's own
texts: the built-in samples, text of any length generated from them, and
web pages around such text.

The generator is the one in tests/testing/articles.cc, step for step: the
same seed gives the same article, byte for byte, in C++ and in Python.
"""
from __future__ import annotations

import html
import math
from pathlib import Path
from typing import Dict, List, Tuple

ROOT = Path(__file__).resolve().parents[2]
SAMPLES = ROOT / "app" / "samples"

#: The built-in samples: (article file, headline file) by name.
SAMPLE_NAMES = ("default", "sample2", "sample3")

_MASK = (1 << 64) - 1


class Rng:
    """splitmix64, seeded as tests/testing/testing.h seeds it."""

    def __init__(self, seed: int) -> None:
        self.state = (seed * 0x9E3779B97F4A7C15 + 1) & _MASK

    def next(self) -> int:
        self.state = (self.state + 0x9E3779B97F4A7C15) & _MASK
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & _MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & _MASK
        return z ^ (z >> 31)

    def below(self, n: int) -> int:
        return self.next() % n


def sample(name: str) -> str:
    """A built-in sample ("default_article", "sample2_title"...) as its file holds it."""
    return (SAMPLES / f"{name}.txt").read_text(encoding="utf-8")


def _is_sentence_end(token: str) -> bool:
    return token in ("。", "！", "？") or token.endswith((".", "?", '."'))


class _Chain:
    """Which token follows which in the samples: characters (Chinese) or
    words (English), and "\\n" for a paragraph break."""

    def __init__(self, chinese: bool) -> None:
        self.chinese = chinese
        self.ids: Dict[str, int] = {}
        self.tokens: List[str] = []
        self.next: List[List[int]] = []
        self.starts: List[int] = []
        sources = ("default_article", "sample2_article") if chinese else ("sample3_article",)
        for name in sources:
            self._learn(sample(name))

    def _id(self, token: str) -> int:
        found = self.ids.get(token)
        if found is None:
            found = self.ids[token] = len(self.tokens)
            self.tokens.append(token)
            self.next.append([])
        return found

    def _learn(self, text: str) -> None:
        sequence: List[int] = []
        word = ""
        for c in text:
            if c == "\n":
                if word:
                    sequence.append(self._id(word))
                word = ""
                if not sequence or self.tokens[sequence[-1]] != "\n":
                    sequence.append(self._id("\n"))
            elif self.chinese:
                sequence.append(self._id(c))
            elif c == " ":
                if word:
                    sequence.append(self._id(word))
                word = ""
            else:
                word += c
        if word:
            sequence.append(self._id(word))
        for a, b in zip(sequence, sequence[1:]):
            self.next[a].append(b)
            if _is_sentence_end(self.tokens[a]) and self.tokens[b] != "\n":
                self.starts.append(b)
        if sequence:
            self.starts.append(sequence[0])

    def generate(self, size: int, seed: int) -> str:
        rng = Rng(seed)
        out: List[str] = []
        engine_bytes = 0
        token = self.starts[rng.below(len(self.starts))]
        at_line_start = True
        while True:
            t = self.tokens[token]
            if t == "\n":
                if not at_line_start:
                    out.append("\n")
                    engine_bytes += 2
                    at_line_start = True
            else:
                if not self.chinese and not at_line_start:
                    out.append(" ")
                    engine_bytes += 1
                out.append(t)
                engine_bytes += sum(1 if ord(c) < 0x80 else 2 for c in t)
                at_line_start = False
            if engine_bytes >= size and _is_sentence_end(t):
                return "".join(out)
            following = self.next[token]
            token = following[rng.below(len(following))] if following else self.starts[rng.below(len(self.starts))]


_chains: Dict[str, _Chain] = {}


def generated(language: str, size: int, seed: int) -> str:
    """Text in the manner of the built-in samples of `language` ("chinese"
    or "english"), ending at a sentence end once it holds `size` bytes as
    the engine counts them (two for a Chinese character or a line break).
    The same seed gives the same text."""
    if language not in _chains:
        _chains[language] = _Chain(language == "chinese")
    return _chains[language].generate(size, seed)


def batch_mix(count: int = 240) -> List[Tuple[str, str]]:
    """(article, headline) pairs: half Chinese, half English, sizes spread
    evenly on a log scale from 300 bytes to 20 KB; the mix of
    bench/batch/batch_bench.cc."""
    rng = Rng(42)
    mix = []
    for i in range(count):
        language = "english" if i % 2 else "chinese"
        size = 300 * math.pow(20000.0 / 300, rng.below(1000) / 1000)
        mix.append((generated(language, int(size), i + 1), generated(language, 24, i + 10001)))
    return mix


def page(language: str, seed: int, *, title: str = "", meta_charset: str = "", head: str = "",
         size: int = 2400) -> str:
    """A news page around a generated article of `language`, with what
    surrounds an article on a real page: a menu, a share bar, related links,
    comments and a footer. The headline stands in <title> with the site's
    name after it and in <h1>; `meta_charset` adds a <meta charset>, `head`
    more of the head (a canonical link, a date). The article's paragraphs
    are generated(language, size, seed), one <p> each."""
    chinese = language == "chinese"
    title = title or generated(language, 24, seed + 1).split("\n")[0]
    site = "新桥日报" if chinese else "The Bridge Post"
    paragraphs = "".join(f"<p>{html.escape(line)}</p>\n" for line in generated(language, size, seed).split("\n")
                         if line.strip())
    menu = ["首页", "新闻", "体育", "财经"] if chinese else ["Home", "News", "Sport", "Business"]
    related = (["新桥通车仪式回顾", "市民热议新桥"] if chinese else
               ["Bridge opening in pictures", "What the new bridge means for traffic"])
    comment = "写得好，支持！" if chinese else "Great piece, thanks for writing."
    return (
        f"<!DOCTYPE html>\n<html><head>{f'<meta charset={meta_charset}>' if meta_charset else ''}"
        f"<title>{html.escape(title)}{'_' if chinese else ' - '}{site}</title>{head}</head>\n<body>\n"
        "<nav><ul>" + "".join(f'<li><a href="/{i}">{m}</a></li>' for i, m in enumerate(menu)) + "</ul></nav>\n"
        f"<article><h1>{html.escape(title)}</h1>\n"
        '<div class="share"><a href="/share/wx">WeChat</a> <a href="/share/x">X</a></div>\n'
        f"{paragraphs}</article>\n"
        "<aside><ul>" + "".join(f'<li><a href="/r{i}">{r}</a></li>' for i, r in enumerate(related)) + "</ul></aside>\n"
        f'<section class="comments"><p>{comment}</p></section>\n'
        f"<footer>{'版权所有' if chinese else 'Copyright'} 2026 {site} <a href=\"/about\">About</a></footer>\n"
        "</body></html>\n")
