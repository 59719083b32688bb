"""The memory a large article takes: qilvo-cli summarises a generated 20 MB
article (Chinese in GBK, and English), and its peak resident memory, as the
kernel counts it for the child, must stay under a multiple of the article's
size. Not a timing: a change that makes the engine hold more copies of the
text fails here.

    memory_test.py QILVO_CLI MAKE_ARTICLE
"""
from __future__ import annotations

import os
import subprocess
import sys
import tempfile

SIZE = 20 * 1024 * 1024
# Peak resident memory over the article's size, at most. Measured at 4.6x
# (Chinese: the marked article the sentence rows point into, the keyword
# text, and the keyword passes' tables) and 2.9x (English) when this bound
# was set; the room above that is for allocators and libraries, not for
# another copy of the text. Lower them as the engine holds less.
LIMITS = {"zh-gbk": 6.0, "en": 3.5}


def peak_of_child_kib(args: list[str]) -> int:
    """Runs `args` in a child of its own and gives its peak resident memory
    (the grandchild's, so that nothing this script holds is counted)."""
    code = (
        "import resource, subprocess, sys\n"
        "r = subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)\n"
        "if r.returncode != 0: sys.exit(r.stderr.decode(errors='replace'))\n"
        "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n"
    )
    out = subprocess.run([sys.executable, "-c", code, *args], capture_output=True, text=True, timeout=600)
    if out.returncode != 0:
        raise SystemExit(f"{args}: {out.stderr}")
    return int(out.stdout)


def main() -> int:
    cli, make_article = sys.argv[1], sys.argv[2]
    failed = False
    with tempfile.TemporaryDirectory() as tmp:
        for kind, limit in LIMITS.items():
            path = os.path.join(tmp, kind + ".txt")
            subprocess.run([make_article, kind, str(SIZE), path], check=True, timeout=600)
            size = os.path.getsize(path)
            encoding = ["--encoding", "gbk"] if kind == "zh-gbk" else []
            peak = peak_of_child_kib([cli, *encoding, "--format", "json", path]) * 1024
            ratio = peak / size
            verdict = "ok" if ratio <= limit else "OVER"
            print(f"{kind}: {size / 1e6:.1f} MB article, peak {peak / 1e6:.1f} MB = {ratio:.2f}x "
                  f"(at most {limit}x) {verdict}")
            failed = failed or ratio > limit
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
