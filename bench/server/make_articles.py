"""Writes articles for the server's benchmark as JSON lines, one request
object per line ({"text", "title"}), as /v1/summarize takes them and
qilvo-cli --jsonl reads them.

The articles are generated from the built-in samples (tests/python/articles.py):
half Chinese, half English, news-sized (1 to 8 KB as the engine counts
bytes, spread evenly on a log scale; about 3.5 KB of UTF-8 on average),
each with a headline. The same count gives the same file.

    /usr/bin/python3 bench/server/make_articles.py OUT.jsonl [COUNT]
"""
from __future__ import annotations

import json
import math
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "python"))

from articles import Rng, generated  # noqa: E402


def main() -> None:
    out = Path(sys.argv[1])
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 2000
    rng = Rng(17)
    with out.open("w", encoding="utf-8") as f:
        for i in range(count):
            language = "english" if i % 2 else "chinese"
            size = int(1000 * math.pow(8.0, rng.below(1000) / 1000))
            item = {"text": generated(language, size, 100 + i), "title": generated(language, 24, 50000 + i)}
            f.write(json.dumps(item, ensure_ascii=False) + "\n")


if __name__ == "__main__":
    main()
